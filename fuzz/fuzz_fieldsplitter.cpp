// The field splitter of parts-list lines, comma- and tab-separated.
#include "FuzzSupport.h"

#include "partslist/FieldSplitter.h"

using namespace ordanex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    const QChar delimiter = provider.ConsumeBool() ? u',' : u'\t';
    const QString line = fuzz::remainingUnits(provider);

    FieldList fields;
    splitFields(line, delimiter, fields);
    const QStringList list = splitFields(line, delimiter);
    FUZZ_CHECK(fields.toStringList() == list);
    // Fields never hold more text than the line.
    FUZZ_CHECK(fields.text().size() <= line.size());
    FUZZ_CHECK(line.isEmpty() == list.isEmpty());
    for (int i = 0; i < fields.count(); ++i)
        FUZZ_CHECK(fields.start(i) <= fields.end(i));
    return 0;
}
