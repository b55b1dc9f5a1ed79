#include "text/CaseBlindSearch.h"

#include "text/CharRules.h"
#include "text/Simd.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace ordanex::text {

CaseBlindSearch::CaseBlindSearch(std::string word) : word_(std::move(word))
{
    // Horspool's skips by the byte under the word's end, with a zero skip that stops the tight
    // loop where the word's last letter lies.
    const size_t m = word_.size();
    skip_.fill(m);
    for (size_t i = 0; i + 1 < m; ++i)
        setSkip(word_[i], m - 1 - i);
    lastShift_ = skip_[static_cast<unsigned char>(word_[m - 1])];
    setSkip(word_[m - 1], 0);
}

void CaseBlindSearch::setSkip(char c, size_t skip)
{
    skip_[static_cast<unsigned char>(c)] = skip;
    if (c >= 'A' && c <= 'Z')
        skip_[static_cast<unsigned char>(c + ('a' - 'A'))] = skip;
}

bool CaseBlindSearch::matchesAt(std::string_view text, size_t at) const
{
    for (size_t i = 0; i < word_.size(); ++i)
        if (asciiUpper(text[at + i]) != word_[i])
            return false;
    return true;
}

size_t CaseBlindSearch::find(std::string_view text, size_t from) const
{
    const size_t m = word_.size();
    const size_t n = text.size();
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
#if ORDANEX_SSE2
    // Sixteen places at a time: where the first and the last letter both fit, try the word.
    // Setting the case bit folds exactly the two cases of a letter together.
    if (m > 1) {
        const auto bit = [](char c) { return char(c >= 'A' && c <= 'Z' ? 0x20 : 0); };
        const char first = word_[0], last = word_[m - 1];
        const __m128i firstBit = _mm_set1_epi8(bit(first)), lastBit = _mm_set1_epi8(bit(last));
        const __m128i firstWanted = _mm_set1_epi8(char(first | bit(first)));
        const __m128i lastWanted = _mm_set1_epi8(char(last | bit(last)));
        for (; from + m - 1 + 16 <= n; from += 16) {
            const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + from)), firstBit);
            const __m128i b =
                _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + from + m - 1)), lastBit);
            unsigned mask = unsigned(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, firstWanted), _mm_cmpeq_epi8(b, lastWanted))));
            for (; mask; mask &= mask - 1) {
                const size_t at = from + size_t(std::countr_zero(mask));
                if (matchesAt(text, at))
                    return at;
            }
        }
    }
#endif
    size_t end = from + m - 1; // where the word's last letter would lie
    for (;;) {
        size_t s;
        while (end < n && (s = skip_[t[end]]) != 0)
            end += s;
        if (end >= n)
            return std::string_view::npos;
        if (matchesAt(text, end + 1 - m))
            return end + 1 - m;
        end += lastShift_;
    }
}

size_t findAsciiCaseBlind(std::u16string_view text, size_t from, std::u16string_view want)
{
    const size_t n = want.size();
    const size_t size = text.size();
    if (n == 0)
        return from <= size ? from : std::u16string_view::npos;
    const char16_t* t = text.data();
    // Setting the case bit folds exactly the two cases of an ASCII letter together.
    const auto bit = [](char16_t c) { return char16_t(c >= u'A' && c <= u'Z' ? 0x20 : 0); };
    const char16_t firstBit = bit(want[0]), lastBit = bit(want[n - 1]);
    const char16_t first = want[0] | firstBit, last = want[n - 1] | lastBit;
    const auto same = [](char16_t c, char16_t w) { return asciiUpper(c) == w; };
    const auto rest = [&](size_t at) {
        size_t k = 1;
        while (k < n - 1 && same(t[at + k], want[k]))
            ++k;
        return k >= n - 1;
    };
    size_t i = from;
#if ORDANEX_SSE2
    // Most places fail on the first or the last unit: both compared eight places at a time.
    const __m128i firsts = _mm_set1_epi16(short(first)), lasts = _mm_set1_epi16(short(last));
    const __m128i firstBits = _mm_set1_epi16(short(firstBit)), lastBits = _mm_set1_epi16(short(lastBit));
    for (; i + n - 1 + 8 <= size; i += 8) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + n - 1));
        a = _mm_or_si128(a, firstBits);
        b = _mm_or_si128(b, lastBits);
        // Two bits per place that passes both.
        auto places = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a, firsts), _mm_cmpeq_epi16(b, lasts))));
        while (places != 0) {
            const int bit = std::countr_zero(places);
            if (rest(i + size_t(bit) / 2))
                return i + size_t(bit) / 2;
            places &= ~(3u << bit);
        }
    }
#endif
    for (; i + n <= size; ++i)
        if ((t[i] | firstBit) == first && (t[i + n - 1] | lastBit) == last && rest(i))
            return i;
    return std::u16string_view::npos;
}

} // namespace ordanex::text
