#pragma once

#include "text/LineBreaks.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <functional>

namespace ordanex {

enum class TextEncoding { Legacy, Utf8, Utf16LE, Utf16BE };

struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::Legacy;
};

// A byte-order mark selects UTF-8, UTF-16 LE or UTF-16 BE; without one the bytes are in the
// legacy code page, which stands for Windows-31J (Shift_JIS, code page 932). Whatever that code
// page does not map decodes to U+FFFD; a character it cannot write is written as '?'.
DecodedText decodeWithBom(const QByteArray& bytes);

// As decodeWithBom, but without a mark the first run of non-ASCII bytes in the first 16384
// bytes decides: well-formed UTF-8 reads as UTF-8, anything else (or no such run) as legacy.
DecodedText decodeSniffing(const QByteArray& bytes);

QString decodeLegacy(QByteArrayView bytes);
QByteArray encodeLegacy(QStringView text);
// The bytes in exactly that encoding, with no mark expected or removed.
QString decodeText(QByteArrayView bytes, TextEncoding encoding);
QByteArray encodeText(const QString& text, TextEncoding encoding, bool withBom);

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
