#include "common/TextEncoding.h"

#include "common/CodePage932.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace ordanex {

namespace {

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

namespace {

void appendLegacyRun(QStringView run, QByteArray& out)
{
    if (auto exact = encodeCodePage932Exactly(run)) {
        out += *exact;
        return;
    }
    // Character by character, a surrogate pair as one, each without a form written as '?'.
    for (qsizetype i = 0; i < run.size();) {
        const qsizetype len = run[i].isHighSurrogate() && i + 1 < run.size() && run[i + 1].isLowSurrogate() ? 2 : 1;
        const auto bytes = encodeCodePage932Exactly(run.sliced(i, len));
        out += bytes ? *bytes : QByteArray("?");
        i += len;
    }
}

} // namespace

QByteArray encodeLegacy(QStringView text)
{
    // ASCII is written as itself (a converter may swap control characters around); the rest
    // goes to the converter a run at a time.
    QByteArray out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        qsizetype j = i;
        while (j < n && text[j].unicode() < 0x80)
            ++j;
        out += text.sliced(i, j - i).toLatin1();
        for (i = j; j < n && text[j].unicode() >= 0x80;)
            ++j;
        if (j > i)
            appendLegacyRun(text.sliced(i, j - i), out);
        i = j;
    }
    return out;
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
    return encodeLegacy(text);
}

} // namespace ordanex
