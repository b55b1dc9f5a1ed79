#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <compare>
#include <vector>

namespace ordanex {

// A place in the model: line and column (UTF-16 unit), both from 0.
struct LinePos {
    int y = 0;
    int x = 0;
    friend auto operator<=>(const LinePos&, const LinePos&) = default;
};

// The text of an editor as a list of lines, with its undo history. Edits replace a stretch of
// whole lines, so that an edit of one line costs that line, and a whole-text replacement
// (hundreds of thousands of lines) costs no more than handing over the list: unchanged lines
// are shared, never copied. There is always at least one line; a text of one empty line is empty.
class LineModel {
public:
    // What the editor had selected before and after an edit, for undo and redo to restore.
    struct Selection {
        LinePos anchor;
        LinePos caret;
    };

    LineModel();

    const QStringList& lines() const { return lines_; }
    int count() const { return int(lines_.size()); }
    const QString& at(int y) const { return lines_.at(y); }
    bool isEmpty() const { return lines_.size() == 1 && lines_.front().isEmpty(); }
    // Changes with every edit; unique across all models of the process.
    quint64 revision() const { return revision_; }

    // The place pulled onto the text.
    LinePos clamp(LinePos p) const;

    // The text between two places, lines joined by `separator`.
    QString text(LinePos from, LinePos to, QChar separator = u'\n') const;
    // Replaces [from, to) by `text` (CR LF, LF, CR and U+2029 break lines) and returns where the
    // inserted text ends. `before` is the selection to restore on undo. Consecutive typing on
    // one line merges into one undo step while `merge` is true.
    LinePos replace(LinePos from, LinePos to, QStringView text, const Selection& before, bool merge = false);
    // Replaces lines [first, first + count) by `newLines` (which hold no line breaks).
    void replaceLines(int first, int count, QStringList newLines, const Selection& before, const Selection& after);
    // The whole text, as one undo step or forgetting the history.
    void setLines(QStringList lines, const Selection& before);
    // Lines taken from another model hold no line break and need no look for one.
    enum class Breaks { MayHold, None };
    void resetLines(QStringList lines, Breaks breaks = Breaks::MayHold);

    // Edits between beginGroup and endGroup undo as one step.
    void beginGroup();
    void endGroup();
    // Set after an edit: where its caret and anchor end.
    void setSelectionAfter(const Selection& after);
    // The next typing starts an undo step of its own.
    void closeMerge() { mergeOpen_ = false; }

    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    // Both return the selection to restore.
    Selection undo();
    Selection redo();
    void clearHistory();

    // Offsets in the text with lines joined by one character.
    qsizetype offsetOf(LinePos p) const;
    LinePos posOf(qsizetype offset) const;
    qsizetype characterCount() const;

    // The longest line in UTF-16 units (at least; shrinking edits may leave it larger).
    int longestLine() const;

    // Splits a text at CR LF, LF, CR and U+2029.
    static QStringList splitText(QStringView text);
    // Lines with a line break inside split, so that the model's lines hold none.
    static QStringList withoutBreaks(QStringList lines);

private:
    struct Record {
        int first = 0;
        int count = 0;      // lines the edit put in the model
        QStringList stored; // what the model held there before
        Selection before;
        Selection after;
        int group = 0;
        bool typing = false;
    };

    void swap(Record& record);
    void touched(int first, int count);
    void push(Record record);

    QStringList lines_;
    std::vector<Record> undo_;
    std::vector<Record> redo_;
    quint64 revision_ = 0;
    int groupDepth_ = 0;
    int groupId_ = 0;
    int nextGroup_ = 1;
    bool mergeOpen_ = false;
    mutable std::vector<qsizetype> starts_;
    mutable bool startsValid_ = false;
    mutable int longest_ = -1;
};

} // namespace ordanex
