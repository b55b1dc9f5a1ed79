#include "editor/EditorSearch.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace ordanex {

namespace {

LinePos placeAt(int y, qsizetype x)
{
    return LinePos{Line{y}, Column{int(x)}};
}

// Where the caret stands after `text` was put in at `begin`.
LinePos endAfterInsert(LinePos begin, const QString& text)
{
    const qsizetype lastBreak = text.lastIndexOf(u'\n');
    if (lastBreak < 0)
        return placeAt(begin.y, begin.x + text.size());
    return placeAt(begin.y + int(text.count(u'\n')), text.size() - lastBreak - 1);
}

// The stretch a search covers, or nothing when its ends are crossed.
std::optional<std::pair<LinePos, LinePos>> scopeOf(const LineStore& lines, SearchOptions options,
                                                   const EditorPlace& place)
{
    const int lineCount = lines.size();
    auto clamped = [&](LinePos p) {
        if (p.y < 0)
            return LinePos{};
        if (p.y >= lineCount)
            return placeAt(lineCount - 1, lines.length(lineCount - 1));
        return placeAt(p.y, std::clamp(p.x, 0, lines.length(p.y)));
    };

    const bool backwards = options.testFlag(ssoBackwards);
    LinePos begin;
    LinePos end = placeAt(lineCount - 1, lines.length(lineCount - 1));
    if (options.testFlag(ssoSelectedOnly) && place.blockBegin != place.blockEnd) {
        begin = clamped(std::min(place.blockBegin, place.blockEnd));
        end = clamped(std::max(place.blockBegin, place.blockEnd));
    } else if (!options.testFlag(ssoEntireScope)) {
        (backwards ? end : begin) = clamped(place.caret);
    }
    if (end < begin)
        return std::nullopt;
    return std::pair{begin, end};
}

} // namespace

SearchOutcome searchText(const LineStore& lines, const QString& search, const QString& replace, SearchOptions options,
                         SearchEngine engine, const EditorPlace& place)
{
    SearchOutcome outcome;
    const int lineCount = lines.size();
    if (search.isEmpty() || lineCount == 0)
        return outcome;
    const bool replacing = options.testFlag(ssoReplace);
    if (replacing && options.testFlag(ssoReplaceAll)) {
        // One edit from the first match to the end of the last.
        LinesReplacement r = replaceAllLines(lines, search, replace, options, engine, place);
        if (r.count == 0)
            return outcome;
        const qsizetype before = r.begin.x;
        const qsizetype after = lines.length(r.end.y) - r.end.x;
        const QString joined = r.text.mid(r.first, r.newCount).joined(u'\n');
        outcome.count = r.count;
        outcome.begin = r.begin;
        outcome.end = r.end;
        outcome.replaces = true;
        outcome.newText = joined.mid(before, joined.size() - before - after);
        outcome.caret = r.caret;
        return outcome;
    }
    const TextMatcher matcher(search, replace, options, engine);
    const auto scope = scopeOf(lines, options, place);
    if (!scope)
        return outcome;
    const auto [begin, end] = *scope;
    const bool backwards = options.testFlag(ssoBackwards);

    for (int i = 0; i <= end.y - begin.y; ++i) {
        const int y = backwards ? end.y - i : begin.y + i;
        const QStringView line = lines.at(y);
        const qsizetype from = y == begin.y ? begin.x : 0;
        const qsizetype to = y == end.y ? end.x : line.size();
        const auto m = backwards ? matcher.last(line, from, to) : matcher.first(line, from, to);
        if (!m)
            continue;
        outcome.count = 1;
        outcome.begin = placeAt(y, m->start);
        outcome.end = placeAt(y, m->end());
        if (replacing) {
            outcome.replaces = true;
            outcome.newText = matcher.replacementFor(*m);
            outcome.caret = endAfterInsert(outcome.begin, outcome.newText);
        } else {
            outcome.caret = backwards ? outcome.begin : outcome.end;
        }
        return outcome;
    }
    return outcome;
}

LinesReplacement replaceAllLines(const LineStore& lines, const QString& search, const QString& replace,
                                 SearchOptions options, SearchEngine engine, const EditorPlace& place)
{
    LinesReplacement r;
    if (search.isEmpty() || lines.isEmpty())
        return r;
    const TextMatcher matcher(search, replace, options, engine);
    const auto scope = scopeOf(lines, options, place);
    if (!scope)
        return r;
    const auto [begin, end] = *scope;
    const bool breaks = matcher.replacementBreaksLines();
    // Changed lines go into one new text, added after the texts shared with `lines`.
    // The whole new text: the lines before and after the scope as they were. All its room at
    // once: pages never written cost nothing, and a table grown step by step would leave the
    // blocks it grew out of behind in the heap.
    LineStore out = LineStore::sharingTexts(lines);
    out.reserve(lines.size());
    for (int y = 0; y < begin.y; ++y)
        out.appendSpan(lines.span(y));
    qint32 changedText = qint32(lines.texts().size());
    QString changed;
    // Room for the scope's lines at once, for the same reason.
    qsizetype scopeUnits = 0;
    for (int y = begin.y; y <= end.y; ++y)
        scopeUnits += lines.length(y);
    changed.reserve(std::min(scopeUnits, LineStore::MaxText));
    int kept = 0;
    for (int y = begin.y; y <= end.y; ++y) {
        const QStringView line = lines.at(y);
        const qsizetype from = y == begin.y ? begin.x : 0;
        const qsizetype to = y == end.y ? end.x : line.size();
        qsizetype firstStart = 0, lastEnd = 0, outEnd = 0;
        qsizetype mark = changed.size();
        const int n = matcher.replaceAllIn(line, from, to, changed, firstStart, lastEnd, outEnd);
        if (n == 0) {
            out.appendSpan(lines.span(y));
            continue;
        }
        if (changed.size() > LineStore::MaxText) {
            // Too far for a stretch: the changed lines so far become a text, this one starts the next.
            QString next = changed.sliced(mark);
            changed.truncate(mark);
            out.addText(std::exchange(changed, std::move(next)));
            ++changedText;
            outEnd -= mark;
            mark = 0;
        }
        if (r.count == 0) {
            r.first = y;
            r.begin = placeAt(y, firstStart);
        }
        r.count += n;
        r.end = placeAt(y, lastEnd);
        r.oldCount = y - r.first + 1;
        const int at = out.size() - r.first;
        if (breaks) {
            const auto* units = reinterpret_cast<const char16_t*>(changed.utf16());
            out.appendSplit(units, mark, changed.size(), changedText);
            // The caret's line and column: the breaks before the last replacement's end.
            const std::u16string_view upToCaret(units, size_t(outEnd));
            size_t lineStart = size_t(mark);
            int linesBefore = 0;
            for (size_t cut = text::nextBreak(upToCaret, lineStart, LineStore::Breaks); cut < upToCaret.size();
                 cut = text::nextBreak(upToCaret, lineStart, LineStore::Breaks)) {
                lineStart = text::afterBreak(upToCaret, cut);
                ++linesBefore;
            }
            r.caret = placeAt(r.first + at + linesBefore, outEnd - qsizetype(lineStart));
        } else {
            r.caret = placeAt(r.first + at, outEnd - mark);
            out.appendSpan(LineStore::spanOf(mark, changed.size() - mark, changedText));
        }
        kept = out.size();
    }
    r.newCount = kept - r.first;
    for (int y = end.y + 1; y < lines.size(); ++y)
        out.appendSpan(lines.span(y));
    out.addText(changed);
    r.text = std::move(out);
    return r;
}

} // namespace ordanex
