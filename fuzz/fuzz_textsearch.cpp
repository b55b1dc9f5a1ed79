// The paste area's search engine: plain and regular-expression patterns over any text, forward
// and backward, in a selection or not, with replace and replace-all.
#include "FuzzSupport.h"

#include "common/Error.h"
#include "editor/EditorSearch.h"

using namespace ordanex;

namespace {

// Pieces that make valid, interesting expressions far more often than random bytes do.
const char* const kRegexPieces[] = {"a",     "b",      "ab|abc",   "\\w+",   "\\d+",  "\\s",  ".",   ".*",
                                    "+",     "*?",     "?",        "|",      "(",     ")",    "(?:", "[ぁ-ん]+",
                                    "[^a]",  "^",      "$",        "\\b",    "{2,3}", "ア",   " ",   "(?i)",
                                    "(?=a)", "(?<=b)", "\\p{Han}", "(a|b)*", "x{0,}", "漢字", "\\\\"};
const char* const kReplacePieces[] = {"$1", "$0", "${name}", "$$", "\\n", "\\t", "\\\\", "\\1", "x", "全角", ""};

// Joins zero to eight pieces picked at random, so an empty result is possible and the pieces may
// form an invalid expression.
QString build(FuzzedDataProvider& data, const char* const* pieces, size_t count)
{
    QString out;
    const int n = data.ConsumeIntegralInRange(0, 8);
    for (int i = 0; i < n; ++i)
        out += QString::fromUtf8(pieces[data.ConsumeIntegralInRange<size_t>(0, count - 1)]);
    return out;
}

// Needs at least one line, as the upper bound of y would otherwise be -1. The column may equal the
// line's length, which is the place behind its last character.
LinePos placeIn(FuzzedDataProvider& data, const QStringList& lines)
{
    const int y = data.ConsumeIntegralInRange<int>(0, int(lines.size()) - 1);
    return LinePos{Line{y}, Column{data.ConsumeIntegralInRange<int>(0, int(lines[y].size()))}};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    // The text first: integers come from the other end of the input.
    const QString text = QString::fromUtf8(provider.ConsumeRandomLengthString(size));
    // Splitting an empty text still gives one empty line, so lines.front() and the ranges in
    // placeIn hold for every input.
    const QStringList lines = text.split(u'\n');
    const auto options = SearchOptions::fromInt(provider.ConsumeIntegral<uint8_t>() & 0x7F);
    const SearchEngine engine = provider.ConsumeBool() ? SearchEngine::Regex : SearchEngine::Plain;
    const QString pattern = provider.ConsumeBool() ? build(provider, kRegexPieces, std::size(kRegexPieces))
                                                   : QString::fromUtf8(provider.ConsumeRandomLengthString(32));
    const QString replacement = build(provider, kReplacePieces, std::size(kReplacePieces));
    EditorPlace place;
    place.caret = placeIn(provider, lines);
    place.blockBegin = placeIn(provider, lines);
    place.blockEnd = placeIn(provider, lines);
    // Both ends are drawn independently, so they are put in order here before the search sees them
    // as a block.
    if (place.blockEnd < place.blockBegin)
        std::swap(place.blockBegin, place.blockEnd);
    // Collapses the block onto the caret, which stands for a search without a selection.
    if (provider.ConsumeBool())
        place.blockBegin = place.blockEnd = place.caret;

    try {
        const TextMatcher matcher(pattern, replacement, options, engine);
        const QString& line = lines.front();
        // The end is drawn from the range that starts at the beginning, so from <= to always
        // holds. Both may lie at the line's end, which leaves an empty range to search.
        const auto from = provider.ConsumeIntegralInRange<qsizetype>(0, line.size());
        const auto to = provider.ConsumeIntegralInRange<qsizetype>(from, line.size());
        // A match has to lie wholly inside the range and hold at least one character. Patterns
        // such as "x{0,}" or "^" can match nothing at all, and such a match must not be reported.
        for (const auto& m : {matcher.first(line, from, to), matcher.last(line, from, to)})
            if (m)
                FUZZ_CHECK(m->start >= from && m->end() <= to && m->length > 0);
        // Starts at the range's beginning and moves to the end of each match, which proves that
        // the matches come in ascending order and do not overlap.
        qsizetype previousEnd = from;
        for (const LineMatch& m : matcher.all(line, from, to)) {
            FUZZ_CHECK(m.start >= previousEnd && m.end() <= to);
            previousEnd = m.end();
            (void)matcher.replacementFor(m);
        }

        const LineStore source = LineStore::fromStrings(lines);
        const SearchOutcome outcome = searchText(source, pattern, replacement, options, engine, place);
        FUZZ_CHECK(outcome.count >= 0);
        FUZZ_CHECK(outcome.begin <= outcome.end);
        if (outcome.count > 0) {
            // The places are measured against the lines as they were before the search, and only
            // when something was found.
            FUZZ_CHECK(outcome.begin.y >= 0 && outcome.end.y < lines.size());
            FUZZ_CHECK(outcome.end.x <= lines[outcome.end.y].size());
        }
    } catch (const Error&) {
        // An invalid expression is reported to the operator, as it should be.
    }
    return 0;
}
