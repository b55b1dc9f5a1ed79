#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <QString>

#include <cstdio>
#include <cstdlib>

namespace fuzz {

// Text as UTF-16 code units straight from the bytes, so that lone surrogates, NUL and every
// other unit reach the code under test.
inline QString units(const std::vector<uint8_t>& bytes)
{
    QString s(qsizetype(bytes.size() / 2), Qt::Uninitialized);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        s[qsizetype(i / 2)] = QChar(char16_t(bytes[i] | bytes[i + 1] << 8));
    return s;
}

inline QString consumeUnits(FuzzedDataProvider& data, size_t maxUnits)
{
    const std::string bytes = data.ConsumeRandomLengthString(maxUnits * 2);
    return units(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

inline QString remainingUnits(FuzzedDataProvider& data)
{
    return units(data.ConsumeRemainingBytes<uint8_t>());
}

// A broken property: report it the way a crash is reported, with the input saved.
[[noreturn]] inline void failed(const char* what)
{
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

#define FUZZ_CHECK(condition)           \
    do {                                \
        if (!(condition))               \
            ::fuzz::failed(#condition); \
    } while (false)

} // namespace fuzz
