#include "common/TextFile.h"

#include "common/CodePage932.h"
#include "common/Error.h"
#include "common/RegularFile.h"
#include "text/Simd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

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

namespace {

// Code page 932 as a table of the platform converter's answers, one character at a time, with
// one rule for what the code page does not map, so that every platform decodes alike: a byte
// that is neither a character nor a lead byte, a pair that maps to nothing, a lead byte
// without a trail (the trail byte then read anew) and a lead byte at the end each decode to
// U+FFFD.
class LegacyTable {
public:
    static const LegacyTable& instance()
    {
        static const LegacyTable table;
        return table;
    }

    QString decode(QByteArrayView bytes) const
    {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const qsizetype n = bytes.size();
        QString out(n, Qt::Uninitialized);
        char16_t* o = reinterpret_cast<char16_t*>(out.data());
        qsizetype i = 0;
        while (i < n) {
#if ORDANEX_SSE2
            // Sixteen ASCII bytes widen to sixteen characters at once.
            const __m128i zero = _mm_setzero_si128();
            while (i + 16 <= n) {
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
                if (_mm_movemask_epi8(b) != 0)
                    break;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(b, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(b, zero));
                i += 16;
                o += 16;
            }
            if (i == n)
                break;
#endif
            const unsigned char b = p[i];
            const int lead = leadIndex_[b];
            if (lead < 0) {
                *o++ = singles_[b];
                ++i;
            } else if (i + 1 < n && isTrail(p[i + 1])) {
                *o++ = pairs_[size_t(lead) * 256 + p[i + 1]];
                i += 2;
            } else {
                *o++ = QChar::ReplacementCharacter;
                ++i;
            }
        }
        out.truncate(o - reinterpret_cast<const char16_t*>(out.constData()));
        return out;
    }

private:
    static bool isLead(int b)
    {
        return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    }
    static bool isTrail(int b)
    {
        return b >= 0x40 && b <= 0xFC && b != 0x7F;
    }
    // The half-width kana; ASCII is itself (a converter may swap control characters around),
    // and the rest of the single bytes are no characters here (some converters give them
    // private or control characters of their own).
    static bool isKana(int b)
    {
        return b >= 0xA1 && b <= 0xDF;
    }

    // One character of the converter per piece of `pieces`, each piece one character's bytes;
    // a piece the converter refuses decodes to U+FFFD.
    static void decodePieces(const QList<QByteArray>& pieces, char16_t* out)
    {
        // Most calls answer a whole lead byte's pairs at once.
        const QByteArray all = pieces.join();
        if (const auto d = codepage932::decodeExactly(all); d && d->size() == pieces.size()) {
            for (QChar c : *d)
                *out++ = c.unicode();
            return;
        }
        for (const QByteArray& piece : pieces) {
            const auto d = codepage932::decodeExactly(piece);
            *out++ = d && d->size() == 1 ? d->front().unicode() : char16_t(QChar::ReplacementCharacter);
        }
    }

    LegacyTable()
    {
        std::fill(std::begin(leadIndex_), std::end(leadIndex_), -1);
        std::fill(std::begin(singles_), std::end(singles_), char16_t(QChar::ReplacementCharacter));
        for (int b = 0; b < 0x80; ++b)
            singles_[b] = char16_t(b);
        QList<QByteArray> singles;
        for (int b = 0; b < 256; ++b)
            if (isKana(b))
                singles.append(QByteArray(1, char(b)));
        char16_t decoded[256];
        decodePieces(singles, decoded);
        for (qsizetype k = 0; k < singles.size(); ++k)
            singles_[static_cast<unsigned char>(singles[k][0])] = decoded[k];

        int next = 0;
        for (int lead = 0; lead < 256; ++lead)
            if (isLead(lead))
                leadIndex_[lead] = next++;
        pairs_.assign(size_t(next) * 256, QChar::ReplacementCharacter);
        for (int lead = 0; lead < 256; ++lead) {
            if (!isLead(lead))
                continue;
            QList<QByteArray> pieces;
            QList<int> trails;
            for (int trail = 0; trail < 256; ++trail)
                if (isTrail(trail)) {
                    pieces.append(QByteArray(1, char(lead)) + char(trail));
                    trails.append(trail);
                }
            decodePieces(pieces, decoded);
            for (qsizetype k = 0; k < pieces.size(); ++k) {
                const char16_t c = decoded[k];
                // A converter's stand-ins for an unmapped pair are no characters.
                if (c != 0x1A && !QChar::isSurrogate(c))
                    pairs_[size_t(leadIndex_[lead]) * 256 + trails[k]] = c;
            }
        }
    }

    int leadIndex_[256];
    char16_t singles_[256];
    std::vector<char16_t> pairs_;
};

} // namespace

QString decodeLegacy(QByteArrayView bytes)
{
    return LegacyTable::instance().decode(bytes);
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

namespace {

void appendLegacyRun(QStringView run, QByteArray& out)
{
    if (auto exact = codepage932::encodeExactly(run)) {
        out += *exact;
        return;
    }
    // Character by character, a surrogate pair as one, each without a form written as '?'.
    for (qsizetype i = 0; i < run.size();) {
        const qsizetype len = run[i].isHighSurrogate() && i + 1 < run.size() && run[i + 1].isLowSurrogate() ? 2 : 1;
        const auto bytes = codepage932::encodeExactly(run.sliced(i, len));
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
        const qsizetype cut = atEnd ? filled : afterLastBreak(QByteArrayView(buffer.constData(), filled));
        if (cut == 0)
            continue;
        if (!take(QByteArrayView(buffer.constData(), cut)))
            return;
        std::memmove(buffer.data(), buffer.constData() + cut, size_t(filled - cut));
        filled -= cut;
    }
}

} // namespace ordanex
