// The parts-list reader: file bytes through decoding, splitting and the AND filter.
#include "FuzzSupport.h"

#include "common/TextFile.h"
#include "partslist/PartsListReader.h"

using namespace ordanex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    // The filter is taken first, because ConsumeRemainingBytes leaves nothing for a later call.
    const QString filter = QString::fromUtf8(provider.ConsumeRandomLengthString(64));
    const std::vector<uint8_t> file = provider.ConsumeRemainingBytes<uint8_t>();
    const QByteArray bytes(reinterpret_cast<const char*>(file.data()), qsizetype(file.size()));
    const QString text = decodeWithBom(bytes).text;

    const auto content = parsePartsList(text, filter);
    if (!content)
        return 0;
    FUZZ_CHECK(content->rowCount >= 2 && content->colCount >= 1);
    // CR and LF are counted separately, so a CRLF pair only loosens the bound. A text without
    // breaks allows a rowCount of 2 at most.
    FUZZ_CHECK(content->rowCount - 1 <= text.count(u'\n') + text.count(u'\r') + 1);
    return 0;
}
