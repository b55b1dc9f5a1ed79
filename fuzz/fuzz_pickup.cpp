// The pick-up order: tokens and the columns they name.
#include "FuzzSupport.h"

#include "partslist/PickUpOrder.h"

using namespace ordanex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    const int colCount = provider.ConsumeIntegralInRange(0, 300);
    const QString order = fuzz::remainingUnits(provider);

    const QStringList tokens = pickUpTokens(order);
    const QList<int> columns = pickUpColumns(order, colCount);
    for (const QString& token : tokens)
        FUZZ_CHECK(!token.contains(u','));
    // With at least one token, each token must yield exactly one entry in columns. This holds
    // whatever colCount is, so a count of 0 must not shorten the result either.
    if (!tokens.isEmpty())
        FUZZ_CHECK(columns.size() == tokens.size());
    return 0;
}
