/*
 * Holds the editable text as a line store, with its undo history and a table of character offsets.
 * Edits pass through splice for a stretch of characters or spliceLines for whole lines; changes of
 * the whole text replace the store directly. Both ways end in touched, which gives a new revision
 * and marks the offsets stale. A record keeps the content its edit displaced, and undo and redo
 * exchange that content with the text while moving the record to the other stack. The text keeps
 * at least one line, which clamp and the offset table rely on.
 */
#include "editor/LineModel.h"

#include <QAtomicInteger>

#include <algorithm>
#include <utility>

namespace ordanex {

namespace {

// Counted across all models, so an edit here does not get a number that another model's edit got.
QAtomicInteger<quint64> revisions;

QString concat(QStringView a, QStringView b, QStringView c = {})
{
    QString out;
    out.reserve(a.size() + b.size() + c.size());
    out.append(a).append(b).append(c);
    return out;
}

} // namespace

LineModel::LineModel() : lines_(LineStore::split(QString())), revision_(++revisions)
{}

LinePos LineModel::clamp(LinePos p) const
{
    if (p.y < 0)
        return LinePos{};
    if (p.y >= count())
        return LinePos{Line{count() - 1}, Column{lines_.length(count() - 1)}};
    return LinePos{Line{p.y}, Column{std::clamp(p.x, 0, lines_.length(p.y))}};
}

QString LineModel::text(LinePos from, LinePos to, QChar separator) const
{
    from = clamp(from);
    to = clamp(to);
    if (to < from)
        std::swap(from, to);
    if (from.y == to.y)
        return lines_.at(from.y).sliced(from.x, to.x - from.x).toString();
    // Each line before the last adds its length and a separator, and from.x is what the first line
    // leaves out. From column 1 of "abc" to column 2 of "de" this gives 6, one more than the 5
    // needed.
    qsizetype total = to.x + 1 - from.x;
    for (int y = from.y; y < to.y; ++y)
        total += lines_.length(y) + 1;
    QString out;
    out.reserve(total);
    out += lines_.at(from.y).sliced(from.x);
    for (int y = from.y + 1; y < to.y; ++y) {
        out += separator;
        out += lines_.at(y);
    }
    out += separator;
    out += lines_.at(to.y).first(to.x);
    return out;
}

void LineModel::touched(int first, int count)
{
    revision_ = ++revisions;
    startsValid_ = false;
    // -1 stands for unknown and leaves the scan to longestLine. Otherwise the value can only grow
    // here, so lines that went must have been dealt with before, as spliceLines does.
    if (longest_ < 0 || count > 64) {
        longest_ = -1;
        return;
    }
    for (int y = first; y < first + count; ++y)
        longest_ = std::max(longest_, lines_.length(y));
}

void LineModel::spliceLines(int first, int oldCount, const LineStore& newLines)
{
    // The longest line may be among those that go.
    if (longest_ >= 0) {
        if (oldCount > 64)
            longest_ = -1;
        // Reads the old lines, so it runs before the splice. With a longest of 10, losing a line
        // of 7 changes nothing, while losing one of 10 makes the value unknown, as no other line
        // may be that long.
        for (int y = first; longest_ >= 0 && y < first + oldCount; ++y)
            if (lines_.length(y) >= longest_)
                longest_ = -1;
    }
    const int newCount = newLines.size();
    lines_.splice(first, oldCount, newLines);
    if (lines_.isEmpty())
        lines_ = LineStore::split(QString());
    touched(first, std::min(newCount, count() - first));
}

// Expects clamped positions in order and returns where the inserted text ends. Putting "x\nyz"
// over the "c" of "abcd" gives the lines "abx" and "yzd", with the end at column 2 of the second.
LinePos LineModel::splice(LinePos from, LinePos to, const QString& text)
{
    // The text's lines stay stretches of the text itself; only the first and the last, which
    // take up what stood before and after the stretch replaced, are strings of their own.
    LineStore pieces = LineStore::split(text);
    const int last = pieces.size() - 1;
    // Both are views into lines_, so the new lines must be complete before spliceLines changes it.
    const QStringView head = lines_.at(from.y).first(from.x);
    const QStringView tail = lines_.at(to.y).sliced(to.x);
    LinePos end{Line{from.y + last}, Column{pieces.length(last)}};
    if (last == 0)
        end.x += from.x;
    if (last == 0) {
        if (!head.isEmpty() || !tail.isEmpty()) {
            LineStore one;
            one.append(concat(head, pieces.at(0), tail));
            pieces = std::move(one);
        }
    } else if (!head.isEmpty() || !tail.isEmpty()) {
        // The shared texts keep their numbers, so the middle lines' spans can be taken over as
        // they are; the two joined lines come in as further texts.
        LineStore joined = LineStore::sharingTexts(pieces);
        joined.reserve(pieces.size());
        const QString firstLine = concat(head, pieces.at(0));
        const QString lastLine = concat(pieces.at(last), tail);
        joined.appendSpan(LineStore::spanOf(0, firstLine.size(), joined.addText(firstLine)));
        for (int y = 1; y < last; ++y)
            joined.appendSpan(pieces.span(y));
        joined.appendSpan(LineStore::spanOf(0, lastLine.size(), joined.addText(lastLine)));
        pieces = std::move(joined);
    }
    spliceLines(from.y, to.y - from.y + 1, pieces);
    return end;
}

qsizetype LineModel::bytesOf(const Record& record)
{
    return qsizetype(sizeof(Record)) + record.removed.size() * 2 + record.stored.bytes();
}

void LineModel::push(Record record)
{
    // The group is 0 outside beginGroup and endGroup, and such a step is undone alone.
    record.group = groupId_;
    record.bytes = bytesOf(record);
    historyBytes_ += record.bytes;
    undo_.push_back(std::move(record));
    // A new edit makes the undone steps unusable. Their bytes count in the same total, so they go
    // before the budget is checked, which drops only from undo_.
    for (const Record& r : redo_)
        historyBytes_ -= r.bytes;
    redo_.clear();
    forgetBeyondBudget();
}

void LineModel::forgetBeyondBudget()
{
    while (historyBytes_ > HistoryBudget && undo_.size() > 1) {
        // A group goes as a whole, or undoing its rest would leave a text that never was.
        const int group = undo_.front().group;
        // The oldest group also holds the newest step, so nothing can go without splitting it or
        // losing the last step. The history may then stay over the budget.
        if (group != 0 && undo_.back().group == group)
            return;
        do {
            historyBytes_ -= undo_.front().bytes;
            undo_.pop_front();
        } while (group != 0 && !undo_.empty() && undo_.front().group == group);
    }
}

LinePos LineModel::replace(LinePos from, LinePos to, const QString& text, const Selection& before, bool merge)
{
    from = clamp(from);
    to = clamp(to);
    if (to < from)
        std::swap(from, to);
    const bool oneLine = from.y == to.y && !LineStore::hasBreak(text);
    // Typing goes on in the last step only when it inserts exactly where that step ended. After
    // "a" at column 4 the step ends at 5, so "b" at 5 moves its end to 6 and one undo removes
    // both.
    const bool merges = merge && oneLine && from == to && mergeOpen_ && groupDepth_ == 0 && !undo_.empty()
        && undo_.back().typing && undo_.back().to == from;
    // Has to be read before splice overwrites the stretch.
    QString removed = this->text(from, to);
    const LinePos end = splice(from, to, text);
    if (merges) {
        // The step's `removed` and `before` stay those of the first insertion, so its byte count
        // still holds. No record is pushed, hence the redo steps are dropped here.
        undo_.back().to = end;
        for (const Record& r : redo_)
            historyBytes_ -= r.bytes;
        redo_.clear();
    } else {
        Record record;
        record.from = from;
        record.to = end;
        record.removed = std::move(removed);
        record.before = before;
        record.typing = merge && oneLine;
        push(std::move(record));
    }
    if (!undo_.empty())
        undo_.back().after = Selection{end, end};
    mergeOpen_ = merge;
    return end;
}

void LineModel::replaceStore(int first, int count, const LineStore& newLines, const Selection& before,
                             const Selection& after, Change* changed)
{
    const int newCount = newLines.size();
    // Replacing 600 of 1000 lines keeps the whole old text, while 100 of 1000 or 60 of 80 keeps
    // just those lines.
    if (count > 64 && count >= this->count() / 2) {
        // Most of the text: the step keeps the old text whole, shared, rather than a copy of
        // most of its lines.
        LineStore next = lines_;
        next.splice(first, count, newLines);
        replaceText(next, first, count, newCount, before, after, changed);
        return;
    }
    // Measured before the edit, while the old lines are still there; changeOf completes the result
    // afterwards. Without `changed` the pass over the lines is spared.
    const qsizetype oldLength = changed ? characterCount() : 0;
    const Step step = changed ? stepOfLines(first, count, newCount, oldLength) : Step{};
    Record record;
    record.wholeLines = true;
    record.before = before;
    record.after = after;
    record.first = first;
    record.stored = lines_.mid(first, count);
    // A text emptied keeps one empty line, which the step then holds.
    const bool emptied = newCount == 0 && first == 0 && count == this->count();
    spliceLines(first, count, newLines);
    record.count = emptied ? 1 : newCount;
    push(std::move(record));
    mergeOpen_ = false;
    if (changed)
        *changed = changeOf(step, oldLength);
}

// `first`, `count` and `newCount` serve only to report the change; the step itself covers the
// whole text.
void LineModel::replaceText(const LineStore& text, int first, int count, int newCount, const Selection& before,
                            const Selection& after, Change* changed)
{
    const qsizetype oldLength = changed ? characterCount() : 0;
    const Step step = changed ? stepOfLines(first, count, newCount, oldLength) : Step{};
    Record record;
    record.wholeLines = true;
    record.before = before;
    record.after = after;
    record.stored = std::exchange(lines_, text.isEmpty() ? LineStore::split(QString()) : text);
    longest_ = -1;
    touched(0, this->count());
    record.first = 0;
    record.count = this->count();
    push(std::move(record));
    mergeOpen_ = false;
    if (changed)
        *changed = changeOf(step, oldLength);
}

void LineModel::setStore(const LineStore& newLines, const Selection& before)
{
    LineStore lines = LineStore::withoutBreaks(newLines);
    if (lines.isEmpty())
        lines = LineStore::split(QString());
    Record record;
    record.wholeLines = true;
    record.first = 0;
    record.count = lines.size();
    record.stored = std::move(lines_);
    // `after` is left unset here; setSelectionAfter can fill it in.
    record.before = before;
    lines_ = std::move(lines);
    longest_ = -1;
    touched(0, count());
    push(std::move(record));
    mergeOpen_ = false;
}

void LineModel::resetStore(const LineStore& lines, Breaks breaks)
{
    // The old steps hold positions in the text that is going and could not be applied to the new
    // one.
    clearHistory();
    lines_ = breaks == Breaks::None ? lines : LineStore::withoutBreaks(lines);
    if (lines_.isEmpty())
        lines_ = LineStore::split(QString());
    longest_ = -1;
    touched(0, count());
}

void LineModel::beginGroup()
{
    // Nested groups take the id of the outermost one, so they are undone together with it.
    if (groupDepth_++ == 0)
        groupId_ = nextGroup_++;
    mergeOpen_ = false;
}

void LineModel::endGroup()
{
    // A call without an open group does nothing.
    if (groupDepth_ > 0 && --groupDepth_ == 0)
        groupId_ = 0;
}

void LineModel::setSelectionAfter(const Selection& after)
{
    if (!undo_.empty())
        undo_.back().after = after;
}

LineModel::Step LineModel::stepOfLines(int first, int oldCount, int newCount, qsizetype length) const
{
    Step step;
    // Must run before the edit. `from` counts the characters before the change and `kept` those
    // after it: for "ab", "cd", "ef", of length 8, replacing the middle line gives 3 and 3.
    if (oldCount > 0 && newCount > 0) {
        const int last = first + oldCount - 1;
        step.from = offsetOf(LinePos{Line{first}, Column{0}});
        step.kept = length - offsetOf(LinePos{Line{last}, Column{lines_.length(last)}});
    } else {
        // Lines come or go with their breaks: from the break before them to the end.
        step.from = first > 0 ? offsetOf(LinePos{Line{first - 1}, Column{lines_.length(first - 1)}}) : 0;
    }
    return step;
}

LineModel::Change LineModel::changeOf(Step step, qsizetype oldLength) const
{
    const qsizetype newLength = characterCount();
    // The limits keep both ends from overlapping in the shorter text. With 3 and 3 kept, going
    // from length 8 to 9 reports 2 characters out and 3 in at offset 3.
    const qsizetype from = std::min({step.from, oldLength, newLength});
    const qsizetype kept = std::min({step.kept, oldLength - from, newLength - from});
    return Change{from, oldLength - kept - from, newLength - kept - from};
}

// Exchanges the record's content with the text, so the same record then works in the other
// direction. Undoing a typed "ab" leaves "ab" in `removed` and an empty stretch in the text, which
// redo fills again.
LineModel::Step LineModel::swap(Record& record, bool measure)
{
    historyBytes_ -= record.bytes;
    Step step;
    // Offsets cost a pass over the lines after an edit: only measured when asked.
    const qsizetype length = measure ? characterCount() : 0;
    if (record.wholeLines) {
        const int oldCount = record.count;
        const int newCount = record.stored.size();
        if (measure)
            step = stepOfLines(record.first, oldCount, newCount, length);
        LineStore current = lines_.mid(record.first, oldCount);
        // Decided before the splice changes count(): an emptied text still has one line, and the
        // record must cover it to be swapped back.
        const bool wasEmpty = newCount == 0 && record.first == 0 && oldCount == count();
        spliceLines(record.first, oldCount, record.stored);
        record.count = wasEmpty ? 1 : newCount;
        record.stored = std::move(current);
    } else {
        if (measure)
            step = Step{offsetOf(record.from), length - offsetOf(record.to)};
        QString current = text(record.from, record.to);
        record.to = splice(record.from, record.to, record.removed);
        record.removed = std::move(current);
    }
    record.bytes = bytesOf(record);
    historyBytes_ += record.bytes;
    return step;
}

LineModel::Selection LineModel::travel(std::deque<Record>& from, std::deque<Record>& to, bool back, Change* changed)
{
    Selection restore;
    const int group = from.empty() ? 0 : from.back().group;
    const qsizetype oldLength = changed ? characterCount() : 0;
    // Each step of a group can only lower these, so the reported stretch covers them all. With no
    // step to take, they give a change of 0 out and 0 in.
    qsizetype start = oldLength, kept = oldLength;
    while (!from.empty()) {
        Record record = std::move(from.back());
        from.pop_back();
        const Step step = swap(record, changed != nullptr);
        start = std::min(start, step.from);
        kept = std::min(kept, step.kept);
        // The last step taken decides: undo ends with the selection before the group's first edit,
        // redo with the one after its last.
        restore = back ? record.before : record.after;
        to.push_back(std::move(record));
        if (group == 0 || from.empty() || from.back().group != group)
            break;
    }
    // Typing after an undo or redo starts a step of its own.
    mergeOpen_ = false;
    if (changed)
        *changed = changeOf(Step{start, kept}, oldLength);
    return Selection{clamp(restore.anchor), clamp(restore.caret)};
}

LineModel::Selection LineModel::undo(Change* changed)
{
    return travel(undo_, redo_, true, changed);
}

LineModel::Selection LineModel::redo(Change* changed)
{
    return travel(redo_, undo_, false, changed);
}

void LineModel::clearHistory()
{
    undo_.clear();
    redo_.clear();
    historyBytes_ = 0;
    mergeOpen_ = false;
}

qsizetype LineModel::offsetOf(LinePos p) const
{
    p = clamp(p);
    posOf(0); // builds the line starts
    return starts_[p.y] + p.x;
}

LinePos LineModel::posOf(qsizetype offset) const
{
    if (!startsValid_) {
        // One entry more than there are lines, each line counting one for its break: "ab" and
        // "cde" give 0, 3 and 7.
        starts_.resize(size_t(lines_.size()) + 1);
        qsizetype at = 0;
        auto start = starts_.begin();
        for (const LineStore::Span& s : lines_.spans()) {
            *start++ = at;
            at += s.length + 1;
        }
        starts_.back() = at;
        startsValid_ = true;
    }
    if (offset <= 0)
        return LinePos{};
    const auto next = std::upper_bound(starts_.begin(), starts_.end() - 1, offset);
    const int y = int(next - starts_.begin()) - 1;
    return clamp(LinePos{Line{y}, Column{int(offset - starts_[y])}});
}

qsizetype LineModel::characterCount() const
{
    posOf(0);
    // The last line has no break after it, so the one counted for it comes off.
    return starts_.back() - 1;
}

int LineModel::longestLine() const
{
    // Scans all lines once after the value became unknown and keeps the result for later calls.
    if (longest_ < 0) {
        longest_ = 0;
        for (const LineStore::Span& s : lines_.spans())
            longest_ = std::max(longest_, int(s.length));
    }
    return longest_;
}

} // namespace ordanex
