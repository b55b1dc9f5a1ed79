#pragma once

#include "text/LineBreaks.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace ordanex {

// Lines as stretches of a few shared texts: a pasted text of a million lines is one text and a
// table of stretches, not a million strings. Texts are never written once a store holds them,
// so stores copy in constant time and share what they have in common; a store taken from a
// list of strings holds that very list as its texts.
class LineStore {
public:
    // Where a line lies: `length` units from `start` of text `text`. Twelve bytes, as a million
    // of them are held for each version of a text: a text longer than MaxText is not shared
    // but split up.
    struct Span {
        qint32 start = 0;
        qint32 length = 0;
        qint32 text = 0;
    };
    static constexpr qsizetype MaxText = 0x7fffffff;
    // Where the editor's lines end: CR LF, LF, CR and U+2028; a U+2029 stays inside its line.
    static constexpr text::LineBreaks Breaks = text::LineBreaks::CrLfAndU2028;
    static bool hasBreak(QStringView text)
    {
        return text::hasBreak(std::u16string_view(text.utf16(), size_t(text.size())), Breaks);
    }
    static Span spanOf(qsizetype start, qsizetype length, qsizetype text)
    {
        return Span{qint32(start), qint32(length), qint32(text)};
    }

    LineStore() = default;
    // One line per string, the strings shared.
    static LineStore fromStrings(const QStringList& lines);
    // `text` broken at CR LF, LF, CR and U+2028, the text itself shared. An empty text is one
    // empty line.
    static LineStore split(const QString& text);
    // Lines that hold a line break split there; the store itself when none does.
    static LineStore withoutBreaks(const LineStore& lines);

    int size() const { return int(spans_.size()); }
    bool isEmpty() const { return spans_.isEmpty(); }
    QStringView at(int y) const
    {
        const Span& s = spans_.at(y);
        return QStringView(texts_.at(s.text)).sliced(s.start, s.length);
    }
    int length(int y) const { return spans_.at(y).length; }
    const Span& span(int y) const { return spans_.at(y); }
    const QList<QString>& texts() const { return texts_; }
    const QList<Span>& spans() const { return spans_; }

    QStringList toStringList() const;
    // The lines joined by `separator`.
    QString joined(QChar separator) const;
    // Units of the lines and what their stretches and texts take, for the undo history's budget.
    qsizetype bytes() const;

    // Lines [first, first + count), holding only the texts they use.
    LineStore mid(int first, int count) const;
    // Puts `lines` in the place of [first, first + oldCount).
    void splice(int first, int oldCount, const LineStore& lines);

    // Building: a line of its own text, or a stretch of a text this store already holds.
    void append(const QString& line);
    void appendSpan(Span span) { spans_.append(span); }
    // Texts to build from: another store's texts shared (no lines), or a new one at the end.
    static LineStore sharingTexts(const LineStore& other);
    int addText(const QString& text);
    // The lines of units [from, to) of text `text`, broken as split() breaks them.
    void appendSplit(const char16_t* units, qsizetype from, qsizetype to, qint32 text);
    void reserve(qsizetype lines) { spans_.reserve(lines); }

private:
    // Drops texts no line uses, and copies out the lines of texts mostly unused.
    void compact();

    QList<QString> texts_;
    QList<Span> spans_;
    qsizetype compactAt_ = 64;
};

} // namespace ordanex
