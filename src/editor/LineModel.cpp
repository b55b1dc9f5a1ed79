#include "editor/LineModel.h"

#include <QAtomicInteger>

#include <algorithm>

namespace ordanex {

namespace {

QAtomicInteger<quint64> revisions;

bool isBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029';
}

bool hasBreak(QStringView line)
{
    // No early exit: the loop vectorises, and whole texts of unbroken lines pass through here.
    bool found = false;
    const char16_t* text = line.utf16();
    for (qsizetype i = 0; i < line.size(); ++i)
        found |= (text[i] == u'\n') | (text[i] == u'\r') | ((text[i] | 1) == u'\u2029');
    return found;
}

} // namespace

LineModel::LineModel() : lines_{QString()}, revision_(++revisions)
{}

LinePos LineModel::clamp(LinePos p) const
{
    if (p.y < 0)
        return {0, 0};
    if (p.y >= count())
        return {count() - 1, int(lines_.back().size())};
    return {p.y, std::clamp(p.x, 0, int(lines_[p.y].size()))};
}

QString LineModel::text(LinePos from, LinePos to, QChar separator) const
{
    from = clamp(from);
    to = clamp(to);
    if (to < from)
        std::swap(from, to);
    if (from.y == to.y)
        return lines_[from.y].mid(from.x, to.x - from.x);
    QString out = lines_[from.y].mid(from.x);
    for (int y = from.y + 1; y < to.y; ++y) {
        out += separator;
        out += lines_[y];
    }
    out += separator;
    out += QStringView(lines_[to.y]).first(to.x);
    return out;
}

QStringList LineModel::splitText(QStringView text)
{
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!isBreak(c))
            continue;
        out.append(text.sliced(start, i - start).toString());
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    out.append(text.sliced(start).toString());
    return out;
}

QStringList LineModel::withoutBreaks(QStringList lines)
{
    const auto broken = std::find_if(lines.cbegin(), lines.cend(), [](const QString& l) { return hasBreak(l); });
    if (broken == lines.cend())
        return lines;
    QStringList out;
    out.reserve(lines.size());
    for (const QString& line : lines) {
        if (hasBreak(line))
            out.append(splitText(line));
        else
            out.append(line);
    }
    return out;
}

void LineModel::touched(int first, int count)
{
    revision_ = ++revisions;
    startsValid_ = false;
    if (longest_ < 0 || count > 64) {
        longest_ = -1;
        return;
    }
    for (int y = first; y < first + count; ++y)
        longest_ = std::max(longest_, int(lines_[y].size()));
}

// Puts `newLines` in the place of lines [first, first + oldCount).
static void spliceList(QStringList& lines, int first, int oldCount, QStringList newLines)
{
    const int newCount = int(newLines.size());
    if (first == 0 && oldCount == lines.size()) {
        lines = std::move(newLines);
        return;
    }
    if (newCount > oldCount)
        lines.insert(first, newCount - oldCount, QString());
    else if (newCount < oldCount)
        lines.remove(first, oldCount - newCount);
    for (int i = 0; i < newCount; ++i)
        lines[first + i] = std::move(newLines[i]);
}

void LineModel::spliceLines(int first, int oldCount, QStringList newLines)
{
    // The longest line may be among those that go.
    if (longest_ >= 0) {
        if (oldCount > 64)
            longest_ = -1;
        for (int y = first; longest_ >= 0 && y < first + oldCount; ++y)
            if (lines_[y].size() >= longest_)
                longest_ = -1;
    }
    const int newCount = int(newLines.size());
    spliceList(lines_, first, oldCount, std::move(newLines));
    if (lines_.isEmpty())
        lines_.append(QString());
    touched(first, std::min(newCount, count() - first));
}

LinePos LineModel::splice(LinePos from, LinePos to, QStringView text)
{
    QStringList pieces = splitText(text);
    const QStringView head = QStringView(lines_[from.y]).first(from.x);
    const QStringView tail = QStringView(lines_[to.y]).sliced(to.x);
    LinePos end{from.y + int(pieces.size()) - 1, int(pieces.back().size())};
    if (pieces.size() == 1)
        end.x += from.x;
    pieces.front().prepend(head);
    pieces.back().append(tail);
    spliceLines(from.y, to.y - from.y + 1, std::move(pieces));
    return end;
}

qsizetype LineModel::bytesOf(const Record& record)
{
    qsizetype bytes = qsizetype(sizeof(Record)) + record.removed.size() * 2;
    for (const QString& line : record.stored)
        bytes += qsizetype(sizeof(QString)) + 16 + line.size() * 2;
    return bytes;
}

void LineModel::push(Record record)
{
    record.group = groupId_;
    record.bytes = bytesOf(record);
    historyBytes_ += record.bytes;
    undo_.push_back(std::move(record));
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
        if (group != 0 && undo_.back().group == group)
            return;
        do {
            historyBytes_ -= undo_.front().bytes;
            undo_.pop_front();
        } while (group != 0 && !undo_.empty() && undo_.front().group == group);
    }
}

LinePos LineModel::replace(LinePos from, LinePos to, QStringView text, const Selection& before, bool merge)
{
    from = clamp(from);
    to = clamp(to);
    if (to < from)
        std::swap(from, to);
    const bool oneLine =
        from.y == to.y && std::none_of(text.begin(), text.end(), [](QChar c) { return isBreak(c.unicode()); });
    const bool merges = merge && oneLine && from == to && mergeOpen_ && groupDepth_ == 0 && !undo_.empty()
        && undo_.back().typing && undo_.back().to == from;
    QString removed = this->text(from, to);
    const LinePos end = splice(from, to, text);
    if (merges) {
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

void LineModel::replaceLines(int first, int count, QStringList newLines, const Selection& before,
                             const Selection& after, Change* changed)
{
    const qsizetype oldLength = changed ? characterCount() : 0;
    const Step step = changed ? stepOfLines(first, count, int(newLines.size()), oldLength) : Step{};
    Record record;
    record.wholeLines = true;
    record.first = first;
    record.stored = lines_.mid(first, count);
    record.before = before;
    record.after = after;
    const int newCount = int(newLines.size());
    // A text emptied keeps one empty line, which the step then holds.
    const bool emptied = newCount == 0 && first == 0 && count == this->count();
    spliceLines(first, count, std::move(newLines));
    record.count = emptied ? 1 : newCount;
    push(std::move(record));
    mergeOpen_ = false;
    if (changed)
        *changed = changeOf(step, oldLength);
}

void LineModel::setLines(QStringList lines, const Selection& before)
{
    lines = withoutBreaks(std::move(lines));
    if (lines.isEmpty())
        lines.append(QString());
    Record record;
    record.wholeLines = true;
    record.first = 0;
    record.count = int(lines.size());
    record.stored = std::move(lines_);
    record.before = before;
    lines_ = std::move(lines);
    longest_ = -1;
    touched(0, count());
    push(std::move(record));
    mergeOpen_ = false;
}

void LineModel::resetLines(QStringList lines, Breaks breaks)
{
    clearHistory();
    lines_ = breaks == Breaks::None ? std::move(lines) : withoutBreaks(std::move(lines));
    if (lines_.isEmpty())
        lines_.append(QString());
    longest_ = -1;
    touched(0, count());
}

void LineModel::beginGroup()
{
    if (groupDepth_++ == 0)
        groupId_ = nextGroup_++;
    mergeOpen_ = false;
}

void LineModel::endGroup()
{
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
    if (oldCount > 0 && newCount > 0) {
        const int last = first + oldCount - 1;
        step.from = offsetOf(LinePos{first, 0});
        step.kept = length - offsetOf(LinePos{last, int(lines_[last].size())});
    } else {
        // Lines come or go with their breaks: from the break before them to the end.
        step.from = first > 0 ? offsetOf(LinePos{first - 1, int(lines_[first - 1].size())}) : 0;
    }
    return step;
}

LineModel::Change LineModel::changeOf(Step step, qsizetype oldLength) const
{
    const qsizetype newLength = characterCount();
    const qsizetype from = std::min({step.from, oldLength, newLength});
    const qsizetype kept = std::min({step.kept, oldLength - from, newLength - from});
    return Change{from, oldLength - kept - from, newLength - kept - from};
}

LineModel::Step LineModel::swap(Record& record, bool measure)
{
    historyBytes_ -= record.bytes;
    Step step;
    // Offsets cost a pass over the lines after an edit: only measured when asked.
    const qsizetype length = measure ? characterCount() : 0;
    if (record.wholeLines) {
        const int oldCount = record.count;
        const int newCount = int(record.stored.size());
        if (measure)
            step = stepOfLines(record.first, oldCount, newCount, length);
        QStringList current = lines_.mid(record.first, oldCount);
        const bool wasEmpty = newCount == 0 && record.first == 0 && oldCount == count();
        spliceLines(record.first, oldCount, std::move(record.stored));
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
    qsizetype start = oldLength, kept = oldLength;
    while (!from.empty()) {
        Record record = std::move(from.back());
        from.pop_back();
        const Step step = swap(record, changed != nullptr);
        start = std::min(start, step.from);
        kept = std::min(kept, step.kept);
        restore = back ? record.before : record.after;
        to.push_back(std::move(record));
        if (group == 0 || from.empty() || from.back().group != group)
            break;
    }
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
        starts_.resize(lines_.size() + 1);
        qsizetype at = 0;
        for (qsizetype y = 0; y < lines_.size(); ++y) {
            starts_[y] = at;
            at += lines_[y].size() + 1;
        }
        starts_.back() = at;
        startsValid_ = true;
    }
    if (offset <= 0)
        return {0, 0};
    const auto next = std::upper_bound(starts_.begin(), starts_.end() - 1, offset);
    const int y = int(next - starts_.begin()) - 1;
    return clamp(LinePos{y, int(offset - starts_[y])});
}

qsizetype LineModel::characterCount() const
{
    posOf(0);
    return starts_.back() - 1;
}

int LineModel::longestLine() const
{
    if (longest_ < 0) {
        longest_ = 0;
        for (const QString& line : lines_)
            longest_ = std::max(longest_, int(line.size()));
    }
    return longest_;
}

} // namespace ordanex
