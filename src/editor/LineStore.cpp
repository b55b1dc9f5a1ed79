/*
 * Keeps lines as a table of spans into a list of shared texts; splitting, cutting out and splicing
 * mostly rewrite the table and leave the characters alone. A span names its text by index, so a
 * method that drops, merges or reorders texts has to renumber the spans with them. Splices let
 * texts pile up that no line uses any more; compactAt_ is the number of texts beyond which
 * splice() calls compact() to clear them out.
 */
#include "editor/LineStore.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace ordanex {

namespace {

// Positions count from the start of `units`, not from `from`. A result equal to `size` means that
// no break is left, which the callers test for.
qsizetype nextBreak(const char16_t* units, qsizetype from, qsizetype size)
{
    return qsizetype(text::nextBreak(std::u16string_view(units, size_t(size)), size_t(from), LineStore::Breaks));
}

// A CR LF counts as one break of two units: in "a\r\nb" the break is at 1 and the next line starts
// at 3.
qsizetype afterBreak(const char16_t* units, qsizetype at, qsizetype size)
{
    return qsizetype(text::afterBreak(std::u16string_view(units, size_t(size)), size_t(at)));
}

} // namespace

LineStore LineStore::fromStrings(const QStringList& lines)
{
    LineStore out;
    out.texts_ = lines;
    out.spans_.resize(lines.size());
    Span* spans = out.spans_.data();
    for (qsizetype i = 0; i < lines.size(); ++i)
        spans[i] = spanOf(0, lines[i].size(), i);
    out.compactAt_ = 2 * lines.size() + 64;
    return out;
}

LineStore LineStore::split(const QString& text)
{
    if (text.size() > MaxText) {
        // Beyond what a stretch can address: one string per line.
        LineStore pieces;
        pieces.texts_.append(text);
        pieces.appendSplit(reinterpret_cast<const char16_t*>(text.utf16()), 0, text.size(), 0);
        return fromStrings(pieces.toStringList());
    }
    LineStore out;
    out.texts_.append(text);
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    // Counted first: a table grown step by step would be moved about several times.
    qsizetype lines = 1;
    for (qsizetype at = nextBreak(units, 0, text.size()); at < text.size();
         at = nextBreak(units, afterBreak(units, at, text.size()), text.size()))
        ++lines;
    out.spans_.reserve(lines);
    out.appendSplit(units, 0, text.size(), 0);
    return out;
}

// Each break ends a line and the rest up to `to` is the last one, empty when the stretch is empty
// or ends in a break. So at least one span is added, and "a\n" gives two.
void LineStore::appendSplit(const char16_t* units, qsizetype from, qsizetype to, qint32 text)
{
    for (qsizetype start = from;;) {
        const qsizetype end = nextBreak(units, start, to);
        spans_.append(spanOf(start, end - start, text));
        if (end == to)
            return;
        start = afterBreak(units, end, to);
    }
}

// Finds the first line with a break; the spans before it are kept, those from there on are cut
// anew within the same texts. A line "a\nb" at start 10 becomes two spans, start 10 and start 12,
// each of length 1, with no characters copied.
LineStore LineStore::withoutBreaks(const LineStore& lines)
{
    auto broken = [&](int y) {
        const Span& s = lines.spans_.at(y);
        const auto* units = reinterpret_cast<const char16_t*>(lines.texts_.at(s.text).utf16());
        return nextBreak(units, s.start, s.start + s.length) < s.start + s.length;
    };
    int y = 0;
    while (y < lines.size() && !broken(y))
        ++y;
    if (y == lines.size())
        return lines;
    LineStore out = sharingTexts(lines);
    out.spans_ = lines.spans_.first(y);
    for (; y < lines.size(); ++y) {
        const Span& s = lines.spans_.at(y);
        const auto* units = reinterpret_cast<const char16_t*>(lines.texts_.at(s.text).utf16());
        out.appendSplit(units, s.start, s.start + s.length, s.text);
    }
    return out;
}

QStringList LineStore::toStringList() const
{
    QStringList out;
    out.reserve(spans_.size());
    for (int y = 0; y < size(); ++y) {
        const Span& s = spans_.at(y);
        const QString& text = texts_.at(s.text);
        // A whole text is handed out shared.
        out.append(s.start == 0 && s.length == text.size() ? text : at(y).toString());
    }
    return out;
}

QString LineStore::joined(QChar separator) const
{
    qsizetype total = 0;
    for (const Span& s : spans_)
        total += s.length + 1;
    QString out;
    out.reserve(total);
    for (int y = 0; y < size(); ++y) {
        if (y > 0)
            out += separator;
        out += at(y);
    }
    return out;
}

// Counts what the lines cover, not the length of the texts: a big text of which one short line is
// left adds little here.
qsizetype LineStore::bytes() const
{
    qsizetype units = 0;
    for (const Span& s : spans_)
        units += s.length;
    // A text of one line, as lines given as strings are, costs its string and block header too.
    return units * 2 + spans_.size() * qsizetype(sizeof(Span)) + texts_.size() * qsizetype(sizeof(QString) + 16);
}

LineStore LineStore::mid(int first, int count) const
{
    if (first == 0 && count == size())
        return *this;
    LineStore out;
    // A big part of many texts shares the list of them rather than sort out its own.
    if (texts_.size() > 4096 && count >= size() / 4) {
        // Texts that none of these lines use may come along; in return the spans keep their
        // indexes and need no renumbering.
        out.texts_ = texts_;
        out.spans_ = spans_.sliced(first, count);
        out.compactAt_ = compactAt_;
        return out;
    }
    out.spans_.reserve(count);
    // Texts renumbered in the order their lines come.
    std::vector<qint32> small;
    QHash<qint32, qint32> large;
    const bool few = texts_.size() <= 4096;
    if (few)
        small.assign(size_t(texts_.size()), -1);
    for (int y = first; y < first + count; ++y) {
        Span s = spans_.at(y);
        qint32 to;
        if (few) {
            qint32& known = small[size_t(s.text)];
            if (known < 0) {
                // The index is taken before the text is added. Lines on texts 5, 2, 5 come out on
                // 0, 1, 0.
                known = qint32(out.texts_.size());
                out.texts_.append(texts_.at(s.text));
            }
            to = known;
        } else {
            auto found = large.find(s.text);
            if (found == large.end()) {
                found = large.insert(s.text, qint32(out.texts_.size()));
                out.texts_.append(texts_.at(s.text));
            }
            to = *found;
        }
        s.text = to;
        out.spans_.append(s);
    }
    out.compactAt_ = 2 * out.texts_.size() + 64;
    return out;
}

void LineStore::splice(int first, int oldCount, const LineStore& lines)
{
    if (first == 0 && oldCount == size()) {
        *this = lines;
        return;
    }
    // Lines built on this store's texts (as replace-all builds them) use the same texts at the
    // same places: only what follows the common part is added. Texts never change, so the same
    // data means the same text.
    const qsizetype shared = std::min(texts_.size(), lines.texts_.size());
    qsizetype common = 0;
    while (common < shared && texts_.at(common).constData() == lines.texts_.at(common).constData()
           && texts_.at(common).size() == lines.texts_.at(common).size())
        ++common;
    // The shift for texts that are not common: with 5 texts here, 3 in `lines` and 2 of them
    // common, base is 3 and text 2 of `lines` becomes text 5, the first one appended.
    const qint32 base = qint32(texts_.size() - common);
    texts_.append(lines.texts_.sliced(common));
    const int newCount = lines.size();
    if (newCount > oldCount)
        spans_.insert(first + oldCount, newCount - oldCount, Span{});
    else if (newCount < oldCount)
        spans_.remove(first + newCount, oldCount - newCount);
    Span* spans = spans_.data();
    for (int i = 0; i < newCount; ++i) {
        Span s = lines.spans_.at(i);
        if (s.text >= common)
            s.text += base;
        spans[first + i] = s;
    }
    // Done last, since compact() judges the texts by the spans as they now stand.
    if (texts_.size() > compactAt_)
        compact();
}

void LineStore::append(const QString& line)
{
    // The span goes first: the size of the list is then the index the line's text is about to get.
    spans_.append(spanOf(0, line.size(), texts_.size()));
    texts_.append(line);
}

LineStore LineStore::sharingTexts(const LineStore& other)
{
    LineStore out;
    out.texts_ = other.texts_;
    out.compactAt_ = other.compactAt_;
    return out;
}

int LineStore::addText(const QString& text)
{
    texts_.append(text);
    return int(texts_.size()) - 1;
}

// Lines keep their numbers and contents; only their texts and offsets change. A view taken with
// at() before may point into a text that is gone afterwards.
void LineStore::compact()
{
    // What of each text the lines use.
    std::vector<qsizetype> used(size_t(texts_.size()), 0);
    for (const Span& s : std::as_const(spans_))
        used[size_t(s.text)] += s.length;
    constexpr qsizetype Small = 4096;
    std::vector<qint32> remap(used.size(), -1);
    QList<QString> texts;
    qsizetype repacked = 0;
    for (size_t t = 0; t < used.size(); ++t) {
        const qsizetype size = texts_.at(qsizetype(t)).size();
        // An empty text is kept, as its count of zero does not tell whether a line stands on it.
        // An unused one with characters goes; an empty line still pointing to it is moved to
        // `rest` below.
        if (used[t] == 0 && size > 0)
            continue;
        // A big text of which a few lines are left is let go: they get a text of their own.
        if (size > Small && used[t] * 2 < size) {
            // Of a text of 10000 units, 4000 used ones are repacked (8000 < 10000), while 6000
            // used ones leave it whole.
            repacked += used[t];
            continue;
        }
        remap[t] = qint32(texts.size());
        texts.append(texts_.at(qsizetype(t)));
    }
    QString rest;
    rest.reserve(std::min(repacked, MaxText));
    qint32 restIndex = qint32(texts.size());
    bool restUsed = false;
    Span* spans = spans_.data();
    for (qsizetype y = 0; y < spans_.size(); ++y) {
        Span& s = spans[y];
        if (const qint32 to = remap[size_t(s.text)]; to >= 0) {
            s.text = to;
            continue;
        }
        // Offsets are 32 bits wide, so a `rest` that would grow too long is closed as a text and a
        // new one begun; restIndex is the place it will take in the list.
        if (rest.size() + s.length > MaxText) {
            texts.append(std::exchange(rest, QString()));
            restIndex = qint32(texts.size());
        }
        const qsizetype start = rest.size();
        rest += QStringView(texts_.at(s.text)).sliced(s.start, s.length);
        s = spanOf(start, s.length, restIndex);
        restUsed = true;
    }
    // A flag rather than a look at `rest`: empty lines alone leave it empty, yet their spans name
    // restIndex and need a text there.
    if (restUsed)
        texts.append(rest);
    texts_ = std::move(texts);
    // More texts than remain now must be added before the next run, which keeps compacting rare.
    compactAt_ = 2 * texts_.size() + 64;
}

} // namespace ordanex
