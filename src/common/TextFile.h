#pragma once

#include "common/TextEncoding.h"
#include "text/LineBreaks.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <functional>

namespace ordanex {

// Whether a line break at the very end of a text is followed by one more, empty line.
enum class FinalBreak { AddsNoLine, AddsEmptyLine };

// Views into `text`: valid while `text` lives unchanged. An empty text has no lines.
QList<QStringView> splitLines(QStringView text, FinalBreak finalBreak,
                              text::LineBreaks breaks = text::LineBreaks::CrLf);

// The whole file, or an ordanex::Error with the platform's reason and the path. Anything but
// a regular file (a folder, a named pipe, a device) is refused without waiting on it.
QByteArray readWholeFile(const QString& path);

// Reads the file as readWholeFile does, in pieces of whole lines, each of about `pieceSize`
// bytes or of one longer line: a piece but the last ends just after a line break, never between
// the CR and the LF of a pair. `take` sees each piece, valid during the call, and stops the
// reading by returning false. Only as much of the file as a piece is held at once.
void readLinePieces(const QString& path, qsizetype pieceSize, const std::function<bool(QByteArrayView)>& take);

} // namespace ordanex
