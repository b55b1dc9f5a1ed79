/*
 * Splits text into lines and reads files whole or in pieces that end at line breaks. The piece
 * reader keeps one buffer, passes on the part up to the last certain break and carries the rest
 * over to the next read.
 */
#include "common/TextFile.h"

#include "common/Error.h"
#include "common/RegularFile.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace ordanex {

// The lines are views into `text`, which must outlive them. "a\nb\n" gives "a" and "b", plus an
// empty third line with AddsEmptyLine; an empty text gives no line in either mode.
QList<QStringView> splitLines(QStringView text, FinalBreak finalBreak, text::LineBreaks breaks)
{
    QList<QStringView> lines;
    const std::u16string_view units(text.utf16(), size_t(text.size()));
    size_t start = 0;
    for (size_t at = text::nextBreak(units, 0, breaks); at < units.size(); at = text::nextBreak(units, start, breaks)) {
        lines.append(text.sliced(qsizetype(start), qsizetype(at - start)));
        start = text::afterBreak(units, at);
    }
    if (start < units.size() || (!units.empty() && finalBreak == FinalBreak::AddsEmptyLine))
        lines.append(text.sliced(qsizetype(start)));
    return lines;
}

QByteArray readWholeFile(const QString& path)
{
    return *readRegularFile(path, NotRegular::Fails);
}

namespace {

// Just after the last line break of `bytes` known to be whole, or 0: a CR at the very end may
// yet be followed by its LF.
qsizetype afterLastBreak(QByteArrayView bytes)
{
    // For "ab\r" the answer is 0, for "ab\rc" it is 3.
    for (qsizetype i = bytes.size(); i > 0; --i) {
        const char c = bytes[i - 1];
        if (c == '\n' || (c == '\r' && i < bytes.size()))
            return i;
    }
    return 0;
}

} // namespace

void readLinePieces(const QString& path, qsizetype pieceSize, const std::function<bool(QByteArrayView)>& take)
{
    QFile file;
    openRegularFile(file, path, NotRegular::Fails);
    QByteArray buffer(std::max<qsizetype>(pieceSize, 1), Qt::Uninitialized);
    qsizetype filled = 0;
    bool atEnd = false;
    while (!atEnd || filled > 0) {
        if (!atEnd) {
            // A full buffer here holds a line without a certain break, so it has to grow for the
            // read to go on.
            if (filled == buffer.size())
                buffer.resize(buffer.size() * 2);
            const qint64 n = file.read(buffer.data() + filled, buffer.size() - filled);
            if (n < 0)
                failToRead(path, file.errorString());
            atEnd = n == 0;
            filled += qsizetype(n);
            if (!atEnd && filled < pieceSize)
                continue;
        }
        // At the end of the file the rest goes out even without a break.
        const qsizetype cut = atEnd ? filled : afterLastBreak(QByteArrayView(buffer.constData(), filled));
        if (cut == 0)
            continue;
        // The view holds only during the call, since the buffer is shifted and refilled
        // afterwards.
        if (!take(QByteArrayView(buffer.constData(), cut)))
            return;
        std::memmove(buffer.data(), buffer.constData() + cut, size_t(filled - cut));
        filled -= cut;
    }
}

} // namespace ordanex
