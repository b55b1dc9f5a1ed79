// The text decoder: marks, sniffing, exact decoding and line splitting.
#include "FuzzSupport.h"

#include "common/CodePage932.h"
#include "common/TextFile.h"

#include <optional>
#include <vector>

using namespace ordanex;

namespace {

// The legacy code page one character at a time through the platform converter, by the rule
// every platform shares: ASCII is itself, a converter's stand-ins (U+001A, surrogates) and
// whatever it refuses are U+FFFD, and a lead byte without a trail is U+FFFD on its own.
QString legacyByCharacter(QByteArrayView bytes)
{
    const auto lead = [](unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); };
    const auto trail = [](unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; };
    QString out;
    for (qsizetype i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const qsizetype len =
            lead(b) && i + 1 < bytes.size() && trail(static_cast<unsigned char>(bytes[i + 1])) ? 2 : 1;
        const std::size_t key = len == 2 ? b << 8 | static_cast<unsigned char>(bytes[i + 1]) : b;
        // The converter's answers, remembered: asking it anew for each byte is slow.
        static std::vector<std::optional<QChar>> known(1 << 16);
        if (!known[key]) {
            QChar c = QChar::ReplacementCharacter;
            if (b < 0x80) {
                c = QChar(b);
            } else if (len == 2 || (b >= 0xA1 && b <= 0xDF)) {
                const auto d = decodeCodePage932Exactly(bytes.sliced(i, len));
                if (d && d->size() == 1 && d->front() != QChar(0x1A) && !d->front().isSurrogate())
                    c = d->front();
            }
            known[key] = c;
        }
        out += *known[key];
        i += len;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    // The quick legacy decoder answers as the converter does a character at a time.
    FUZZ_CHECK(decodeLegacy(bytes) == legacyByCharacter(bytes));
    for (const DecodedText& d : {decodeWithBom(bytes), decodeSniffing(bytes)}) {
        // Whatever came in, writing it out in its own encoding and reading it again is stable.
        const bool mark = d.encoding != TextEncoding::Legacy;
        const QByteArray again = encodeText(d.text, d.encoding, mark);
        // (Bytes the code page cannot decode become U+FFFD, which it cannot encode.)
        if (mark || !d.text.contains(QChar::ReplacementCharacter))
            FUZZ_CHECK(decodeWithBom(again).text == d.text);

        qsizetype total = 0;
        for (auto finalBreak : {FinalBreak::AddsNoLine, FinalBreak::AddsEmptyLine})
            for (auto separators : {text::LineBreaks::CrLf, text::LineBreaks::CrLfAndU2028})
                for (QStringView line : splitLines(d.text, finalBreak, separators)) {
                    FUZZ_CHECK(line.data() >= d.text.constData()
                               && line.data() + line.size() <= d.text.constData() + d.text.size());
                    total += line.size();
                }
        FUZZ_CHECK(total <= 4 * d.text.size());
    }
    return 0;
}
