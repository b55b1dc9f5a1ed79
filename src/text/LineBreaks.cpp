#include "text/LineBreaks.h"

#include "text/Simd.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace ordanex::text {

size_t nextBreak(std::u16string_view text, size_t from, LineBreaks breaks)
{
    const char16_t* t = text.data();
    const size_t size = text.size();
    // Without U+2028 in the set, LF stands in for it: the test stays one comparison.
    const char16_t separator = breaks == LineBreaks::CrLfAndU2028 ? u'\u2028' : u'\n';
    size_t i = from;
#if ORDANEX_SSE2
    // Eight units at a time.
    const __m128i lf = _mm_set1_epi16(u'\n'), cr = _mm_set1_epi16(u'\r');
    const __m128i ls = _mm_set1_epi16(short(separator));
    for (; i + 8 <= size; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(x, lf), _mm_cmpeq_epi16(x, cr)), _mm_cmpeq_epi16(x, ls));
        if (const unsigned mask = unsigned(_mm_movemask_epi8(hit)); mask != 0)
            return i + size_t(std::countr_zero(mask)) / 2;
    }
#endif
    for (; i < size; ++i)
        if (const char16_t c = t[i]; c == u'\n' || c == u'\r' || c == separator)
            return i;
    return size;
}

int countLines(std::string_view body, bool& loneCr)
{
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t low7 = 0x7F * ones;
    // The top bit of each byte of t that is zero.
    auto zeroBytes = [](std::uint64_t t) { return ~(((t & low7) + low7) | t | low7); };
    // How many top bits a mask of zeroBytes holds: the bytes summed by one multiplication.
    auto count = [](std::uint64_t mask) { return std::ptrdiff_t(((mask >> 7) * ones) >> 56); };
    const size_t n = body.size();
    std::ptrdiff_t breaks = 0;
    std::ptrdiff_t lone = 0;
    bool crAtEnd = false; // the previous word ended with a CR
    size_t i = 0;
#if ORDANEX_SSE2
    // Sixteen bytes at a time, with byte counters summed before they can overflow; a CR is
    // followed by LF when the byte one further on is an LF.
    std::ptrdiff_t crs = 0, pairs = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(body.data());
    const __m128i lfs = _mm_set1_epi8('\n'), cres = _mm_set1_epi8('\r'), zero = _mm_setzero_si128();
    auto sum = [&](__m128i counts) {
        const __m128i s = _mm_sad_epu8(counts, zero);
        return std::ptrdiff_t(_mm_cvtsi128_si64(s) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(s, s)));
    };
    while (i + 17 <= n) {
        const size_t blocks = std::min<size_t>((n - 1 - i) / 16, 255);
        __m128i lfCount = zero, crCount = zero, pairCount = zero;
        for (size_t k = 0; k < blocks; ++k, i += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
            const __m128i cr = _mm_cmpeq_epi8(x, cres);
            lfCount = _mm_sub_epi8(lfCount, _mm_cmpeq_epi8(x, lfs));
            crCount = _mm_sub_epi8(crCount, cr);
            pairCount = _mm_sub_epi8(pairCount, _mm_and_si128(cr, _mm_cmpeq_epi8(next, lfs)));
        }
        breaks += sum(lfCount);
        crs += sum(crCount);
        pairs += sum(pairCount);
    }
    lone = crs - pairs;
#endif
    // Eight bytes at a time.
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x;
        std::memcpy(&x, body.data() + i, 8);
        const std::uint64_t lf = zeroBytes(x ^ ('\n' * ones));
        const std::uint64_t cr = zeroBytes(x ^ ('\r' * ones));
        breaks += count(lf);
        if (crAtEnd && !(lf & 0x80))
            ++lone;
        crAtEnd = false;
        if (cr) {
            // Bytes are in memory order from the lowest: a CR's follower is one byte higher.
            const std::uint64_t followedByLf = lf >> 8;
            const std::uint64_t last = 0x80ull << 56;
            lone += count(cr & ~followedByLf & ~last);
            crAtEnd = (cr & last) != 0;
        }
    }
    for (; i < n; ++i) {
        if (crAtEnd && body[i] != '\n')
            ++lone;
        crAtEnd = body[i] == '\r';
        breaks += body[i] == '\n';
    }
    if (crAtEnd)
        ++lone;
    loneCr = lone > 0;
    const bool tail = n > 0 && body.back() != '\n' && body.back() != '\r';
    return int(breaks + lone + (tail ? 1 : 0));
}

} // namespace ordanex::text
