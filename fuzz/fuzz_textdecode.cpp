// The text decoder: marks, sniffing, exact decoding and line splitting.
#include "FuzzSupport.h"

#include "common/TextFile.h"

#include <QStringDecoder>

using namespace ordanex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    // The quick legacy decoder answers as the general one, whatever the bytes.
    QStringDecoder general("windows-31j", QStringDecoder::Flag::Stateless);
    FUZZ_CHECK(decodeLegacy(bytes) == general.decode(bytes));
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
