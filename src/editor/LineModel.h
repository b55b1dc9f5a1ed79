#pragma once

#include "editor/LineStore.h"
#include "editor/TextCoord.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <compare>
#include <deque>
#include <vector>

namespace ordanex {

// The text of an editor as lines in a LineStore, with its undo history. A whole-text
// replacement (a million lines) costs no more than handing over the store: unchanged lines are
// shared, never copied. The history keeps what each edit removed, not the lines it touched,
// and forgets its oldest steps beyond HistoryBudget bytes; the latest step always stays.
// There is always at least one line; a text of one empty line is empty.
class LineModel {
public:
    // What the editor had selected before and after an edit, for undo and redo to restore.
    struct Selection {
        LinePos anchor;
        LinePos caret;
    };

    LineModel();

    const LineStore& store() const { return lines_; }
    // The lines as strings of their own: a copy, for tests and rare whole-text steps.
    QStringList lines() const { return lines_.toStringList(); }
    int count() const { return lines_.size(); }
    QStringView at(int y) const { return lines_.at(y); }
    int length(int y) const { return lines_.length(y); }
    bool isEmpty() const { return lines_.size() == 1 && lines_.length(0) == 0; }
    // Changes with every edit; unique across all models of the process.
    quint64 revision() const { return revision_; }

    // The place pulled onto the text.
    LinePos clamp(LinePos p) const;

    // The text between two places, lines joined by `separator`.
    QString text(LinePos from, LinePos to, QChar separator = u'\n') const;
    // Replaces [from, to) by `text` (broken into lines at LineStore::Breaks) and returns where
    // the inserted text ends. `before` is the selection to restore on undo. Consecutive typing on
    // one line merges into one undo step while `merge` is true.
    LinePos replace(LinePos from, LinePos to, const QString& text, const Selection& before, bool merge = false);
    LinePos replace(LinePos from, LinePos to, QStringView text, const Selection& before, bool merge = false)
    {
        return replace(from, to, text.toString(), before, merge);
    }
    // A stretch of the text that changed: from `from`, `removed` characters gave way to
    // `inserted` (offsets as offsetOf).
    struct Change {
        qsizetype from = 0;
        qsizetype removed = 0;
        qsizetype inserted = 0;
    };
    // Replaces lines [first, first + count) by `newLines` (which hold no line breaks).
    void replaceStore(int first, int count, const LineStore& newLines, const Selection& before, const Selection& after,
                      Change* changed = nullptr);
    void replaceLines(int first, int count, const QStringList& newLines, const Selection& before,
                      const Selection& after, Change* changed = nullptr)
    {
        replaceStore(first, count, LineStore::fromStrings(newLines), before, after, changed);
    }
    // The whole text replaced by `text`, in which lines [first, first + count) of the old text
    // became [first, first + newCount): one undo step that keeps the old text whole.
    void replaceText(const LineStore& text, int first, int count, int newCount, const Selection& before,
                     const Selection& after, Change* changed = nullptr);
    // The whole text, as one undo step or forgetting the history.
    void setStore(const LineStore& lines, const Selection& before);
    void setLines(const QStringList& lines, const Selection& before)
    {
        setStore(LineStore::fromStrings(lines), before);
    }
    // Lines taken from another model hold no line break and need no look for one.
    enum class Breaks { MayHold, None };
    void resetStore(const LineStore& lines, Breaks breaks = Breaks::MayHold);
    void resetLines(const QStringList& lines, Breaks breaks = Breaks::MayHold)
    {
        resetStore(LineStore::fromStrings(lines), breaks);
    }

    // Edits between beginGroup and endGroup undo as one step.
    void beginGroup();
    void endGroup();
    // Set after an edit: where its caret and anchor end.
    void setSelectionAfter(const Selection& after);
    // The next typing starts an undo step of its own.
    void closeMerge() { mergeOpen_ = false; }

    // What the history may hold before it forgets its oldest steps.
    static constexpr qsizetype HistoryBudget = 32 * 1024 * 1024;
    // The bytes the undo and redo steps hold, about.
    qsizetype historyBytes() const { return historyBytes_; }

    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    // Both return the selection to restore, and the change when asked.
    Selection undo(Change* changed = nullptr);
    Selection redo(Change* changed = nullptr);
    void clearHistory();

    // Offsets in the text with lines joined by one character.
    qsizetype offsetOf(LinePos p) const;
    LinePos posOf(qsizetype offset) const;
    qsizetype characterCount() const;

    // The longest line in UTF-16 units (at least; shrinking edits may leave it larger).
    int longestLine() const;

private:
    // One step of the history, in one of two shapes. A stretch: the model holds [from, to) where
    // it held `removed` (lines joined by '\n'). Whole lines: the model holds lines
    // [first, first + count) where it held `stored`.
    struct Record {
        bool wholeLines = false;
        LinePos from;
        LinePos to;
        QString removed;
        int first = 0;
        int count = 0;
        LineStore stored;
        Selection before;
        Selection after;
        int group = 0;
        bool typing = false;
        qsizetype bytes = 0;
    };

    LinePos splice(LinePos from, LinePos to, const QString& text);
    void spliceLines(int first, int oldCount, const LineStore& newLines);
    // Where one step changed the text: from an offset, up to the `kept` characters at its end.
    struct Step {
        qsizetype from = 0;
        qsizetype kept = 0;
    };
    Step swap(Record& record, bool measure);
    Step stepOfLines(int first, int oldCount, int newCount, qsizetype length) const;
    Change changeOf(Step step, qsizetype oldLength) const;
    Selection travel(std::deque<Record>& from, std::deque<Record>& to, bool back, Change* changed);
    void touched(int first, int count);
    void push(Record record);
    static qsizetype bytesOf(const Record& record);
    void forgetBeyondBudget();

    LineStore lines_;
    std::deque<Record> undo_;
    std::deque<Record> redo_;
    qsizetype historyBytes_ = 0;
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
