#include "editor/LineModel.h"

#include <QAtomicInteger>

#include <algorithm>

namespace ordanex {

namespace {

QAtomicInteger<quint64> revisions;

bool isBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == u'\u2029';
}

bool hasBreak(QStringView line)
{
    // No early exit: the loop vectorises, and whole texts of unbroken lines pass through here.
    bool found = false;
    const char16_t* text = line.utf16();
    for (qsizetype i = 0; i < line.size(); ++i)
        found |= (text[i] == u'\n') | (text[i] == u'\r') | (text[i] == u'\u2029');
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
static void splice(QStringList& lines, int first, int oldCount, QStringList newLines)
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

void LineModel::push(Record record)
{
    record.group = groupId_;
    undo_.push_back(std::move(record));
    redo_.clear();
}

LinePos LineModel::replace(LinePos from, LinePos to, QStringView text, const Selection& before, bool merge)
{
    from = clamp(from);
    to = clamp(to);
    if (to < from)
        std::swap(from, to);
    QStringList pieces = splitText(text);
    const int oldCount = to.y - from.y + 1;
    const QStringView head = QStringView(lines_[from.y]).first(from.x);
    const QStringView tail = QStringView(lines_[to.y]).sliced(to.x);
    LinePos end{from.y + int(pieces.size()) - 1, int(pieces.back().size())};
    if (pieces.size() == 1)
        end.x += from.x;
    pieces.front().prepend(head);
    pieces.back().append(tail);
    const int newCount = int(pieces.size());

    const bool merges = merge && mergeOpen_ && groupDepth_ == 0 && !undo_.empty() && undo_.back().typing
        && undo_.back().first == from.y && undo_.back().count == 1 && oldCount == 1 && newCount == 1;
    if (merges) {
        lines_[from.y] = std::move(pieces.front());
        redo_.clear();
    } else {
        Record record;
        record.first = from.y;
        record.count = newCount;
        record.stored = lines_.mid(from.y, oldCount);
        record.before = before;
        record.typing = merge && oldCount == 1 && newCount == 1;
        splice(lines_, from.y, oldCount, std::move(pieces));
        push(std::move(record));
    }
    undo_.back().after = Selection{end, end};
    mergeOpen_ = merge;
    touched(from.y, newCount);
    return end;
}

void LineModel::replaceLines(int first, int count, QStringList newLines, const Selection& before,
                             const Selection& after)
{
    Record record;
    record.first = first;
    record.count = int(newLines.size());
    record.stored = lines_.mid(first, count);
    record.before = before;
    record.after = after;
    const int newCount = record.count;
    splice(lines_, first, count, std::move(newLines));
    if (lines_.isEmpty()) {
        lines_.append(QString());
        record.count = 1;
    }
    push(std::move(record));
    mergeOpen_ = false;
    touched(first, newCount);
}

void LineModel::setLines(QStringList lines, const Selection& before)
{
    lines = withoutBreaks(std::move(lines));
    if (lines.isEmpty())
        lines.append(QString());
    Record record;
    record.first = 0;
    record.count = int(lines.size());
    record.stored = std::move(lines_);
    record.before = before;
    lines_ = std::move(lines);
    push(std::move(record));
    mergeOpen_ = false;
    touched(0, count());
}

void LineModel::resetLines(QStringList lines, Breaks breaks)
{
    clearHistory();
    lines_ = breaks == Breaks::None ? std::move(lines) : withoutBreaks(std::move(lines));
    if (lines_.isEmpty())
        lines_.append(QString());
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

void LineModel::swap(Record& record)
{
    QStringList current = lines_.mid(record.first, record.count);
    record.count = int(record.stored.size());
    splice(lines_, record.first, int(current.size()), std::move(record.stored));
    record.stored = std::move(current);
    touched(record.first, record.count);
}

LineModel::Selection LineModel::undo()
{
    Selection restore;
    const int group = undo_.empty() ? 0 : undo_.back().group;
    while (!undo_.empty()) {
        Record record = std::move(undo_.back());
        undo_.pop_back();
        swap(record);
        restore = record.before;
        redo_.push_back(std::move(record));
        if (group == 0 || undo_.empty() || undo_.back().group != group)
            break;
    }
    mergeOpen_ = false;
    return Selection{clamp(restore.anchor), clamp(restore.caret)};
}

LineModel::Selection LineModel::redo()
{
    Selection restore;
    const int group = redo_.empty() ? 0 : redo_.back().group;
    while (!redo_.empty()) {
        Record record = std::move(redo_.back());
        redo_.pop_back();
        swap(record);
        restore = record.after;
        undo_.push_back(std::move(record));
        if (group == 0 || redo_.empty() || redo_.back().group != group)
            break;
    }
    mergeOpen_ = false;
    return Selection{clamp(restore.anchor), clamp(restore.caret)};
}

void LineModel::clearHistory()
{
    undo_.clear();
    redo_.clear();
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
