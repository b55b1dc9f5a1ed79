#include "common/TextFile.h"

#include "common/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ordanex {

namespace {

constexpr const char* kLegacyCodec = "windows-31j";

// A U+FEFF right after the mark is text, not a second mark: the decoder must keep it.
QString decodeWith(QStringDecoder::Encoding encoding, QByteArrayView bytes)
{
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

bool startsWith(const QByteArray& bytes, std::initializer_list<unsigned char> mark)
{
    if (bytes.size() < qsizetype(mark.size()))
        return false;
    qsizetype i = 0;
    for (unsigned char b : mark)
        if (static_cast<unsigned char>(bytes[i++]) != b)
            return false;
    return true;
}

// Length of the well-formed UTF-8 sequence starting at p, or 0 when it is not one.
int utf8SequenceLength(const unsigned char* p, const unsigned char* end)
{
    const unsigned char b = *p;
    int len;
    char32_t min;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (end - p < len)
        return 0;
    char32_t cp = b & (0x7F >> len);
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

// The first run of non-ASCII bytes within the sniffing window: is it well-formed UTF-8?
bool firstNonAsciiRunIsUtf8(const QByteArray& bytes)
{
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* end = begin + std::min<qsizetype>(bytes.size(), 16384);
    const auto* p = begin;
    while (p < end && *p < 0x80)
        ++p;
    if (p == end)
        return false;
    // A sequence cut by the window's edge is judged on the bytes that follow in the file.
    const auto* fileEnd = begin + bytes.size();
    bool any = false;
    while (p < end && *p >= 0x80) {
        const int len = utf8SequenceLength(p, fileEnd);
        if (len == 0)
            return false;
        p += len;
        any = true;
    }
    return any;
}

} // namespace

QString decodeLegacy(QByteArrayView bytes)
{
    QStringDecoder decoder(kLegacyCodec, QStringDecoder::Flag::Stateless);
    Q_ASSERT(decoder.isValid());
    return decoder.decode(bytes);
}

QString decodeText(QByteArrayView bytes, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return decodeWith(QStringDecoder::Utf8, bytes);
    case TextEncoding::Utf16LE:
        return decodeWith(QStringDecoder::Utf16LE, bytes);
    case TextEncoding::Utf16BE:
        return decodeWith(QStringDecoder::Utf16BE, bytes);
    case TextEncoding::Legacy:
        break;
    }
    return decodeLegacy(bytes);
}

DecodedText decodeWithBom(const QByteArray& bytes)
{
    if (startsWith(bytes, {0xEF, 0xBB, 0xBF}))
        return {decodeWith(QStringDecoder::Utf8, QByteArrayView(bytes).sliced(3)), TextEncoding::Utf8};
    if (startsWith(bytes, {0xFF, 0xFE}))
        return {decodeWith(QStringDecoder::Utf16LE, QByteArrayView(bytes).sliced(2)), TextEncoding::Utf16LE};
    if (startsWith(bytes, {0xFE, 0xFF}))
        return {decodeWith(QStringDecoder::Utf16BE, QByteArrayView(bytes).sliced(2)), TextEncoding::Utf16BE};
    return {decodeLegacy(bytes), TextEncoding::Legacy};
}

DecodedText decodeSniffing(const QByteArray& bytes)
{
    DecodedText withMark = decodeWithBom(bytes);
    if (withMark.encoding != TextEncoding::Legacy)
        return withMark;
    if (firstNonAsciiRunIsUtf8(bytes))
        return {decodeWith(QStringDecoder::Utf8, bytes), TextEncoding::Utf8};
    return withMark;
}

QByteArray encodeText(const QString& text, TextEncoding encoding, bool withBom)
{
    QByteArray out;
    switch (encoding) {
    case TextEncoding::Utf8:
        if (withBom)
            out = QByteArray("\xEF\xBB\xBF");
        return out + text.toUtf8();
    case TextEncoding::Utf16LE: {
        if (withBom)
            out = QByteArray("\xFF\xFE", 2);
        QStringEncoder enc(QStringEncoder::Utf16LE);
        return out + QByteArray(enc.encode(text));
    }
    case TextEncoding::Utf16BE: {
        if (withBom)
            out = QByteArray("\xFE\xFF", 2);
        QStringEncoder enc(QStringEncoder::Utf16BE);
        return out + QByteArray(enc.encode(text));
    }
    case TextEncoding::Legacy:
        break;
    }
    QStringEncoder enc(kLegacyCodec);
    return enc.encode(text);
}

QList<QStringView> splitLines(QStringView text, FinalBreak finalBreak, LineSeparators separators)
{
    QList<QStringView> lines;
    const bool u2028 = separators == LineSeparators::CrLfAndU2028;
    qsizetype start = 0;
    const qsizetype n = text.size();
    const QChar* p = text.data();
    // The next of each break character, each found by the vectorised search and looked for
    // again only once passed: far quicker on large lists than testing every character.
    auto next = [&](char16_t c, qsizetype from) {
        const qsizetype at = text.indexOf(QChar(c), from);
        return at < 0 ? n : at;
    };
    qsizetype cr = next(u'\r', 0), lf = next(u'\n', 0), ls = u2028 ? next(0x2028, 0) : n;
    for (;;) {
        if (cr < start)
            cr = next(u'\r', start);
        if (lf < start)
            lf = next(u'\n', start);
        if (ls < start)
            ls = next(0x2028, start);
        qsizetype i = std::min({cr, lf, ls});
        if (i == n)
            break;
        lines.append(text.sliced(start, i - start));
        if (p[i] == u'\r' && i + 1 < n && p[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n || (start == n && n > 0 && finalBreak == FinalBreak::AddsEmptyLine))
        lines.append(text.sliced(start, n - start));
    return lines;
}

namespace {

[[noreturn]] void failToRead(const QString& path, const QString& reason)
{
    throw Error(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason));
}

// Only a regular file is read: opening a named pipe or a device would block or never end.
void openRegularFile(QFile& file, const QString& path)
{
#ifdef Q_OS_UNIX
    // Opened without blocking and checked on the open descriptor, so nothing can be swapped in
    // between the check and the read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        failToRead(path, qt_error_string(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const QString reason =
            S_ISDIR(st.st_mode) ? QStringLiteral("file to open is a directory") : QStringLiteral("not a regular file");
        ::close(fd);
        failToRead(path, reason);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        failToRead(path, file.errorString());
    }
#else
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        failToRead(path,
                   info.isDir() ? QStringLiteral("file to open is a directory") : QStringLiteral("not a regular file"));
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        failToRead(path, file.errorString());
#endif
}

} // namespace

QByteArray readWholeFile(const QString& path)
{
    QFile file;
    openRegularFile(file, path);
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        failToRead(path, file.errorString());
    return bytes;
}

} // namespace ordanex
