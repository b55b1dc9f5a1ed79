#pragma once

#include "editor/LineStore.h"
#include "editor/TextCoord.h"
#include "editor/TextMatcher.h"

#include <QString>

namespace ordanex {

// Where the editor stands when a search starts. Without a selection both block ends equal the caret.
struct EditorPlace {
    LinePos caret;
    LinePos blockBegin;
    LinePos blockEnd;
};

// What a search or replace asks of the editor.
struct SearchOutcome {
    // Matches found (0 or 1) or replaced.
    int count = 0;
    // Searching: the match. Replacing: the stretch of the old text that becomes `newText`.
    LinePos begin;
    LinePos end;
    bool replaces = false;
    QString newText; // lines joined by '\n'
    // Searching: the match's end (forwards) or start (backwards). Replacing: the end of the
    // last replacement, in the new text.
    LinePos caret;
};

// The editor's search and replace over `lines`, without touching them.
// Scope: the selection with ssoSelectedOnly (when there is one), else the whole text, cut at
// the caret unless ssoEntireScope. Line by line, no wrap-around. An empty search text finds nothing.
SearchOutcome searchText(const LineStore& lines, const QString& search, const QString& replace, SearchOptions options,
                         SearchEngine engine, const EditorPlace& place);

// Replace-all as whole lines: the new text, in which lines [first, first + oldCount) of the old
// one became [first, first + newCount). Lines without a match are shared, not copied, and the
// changed ones share one new text. Scope and matches as searchText has them.
struct LinesReplacement {
    int count = 0;
    int first = 0;
    int oldCount = 0;
    int newCount = 0;
    LineStore text;
    // The first match's start and the last match's end in the old text.
    LinePos begin;
    LinePos end;
    // The end of the last replacement in the new text.
    LinePos caret;
};
LinesReplacement replaceAllLines(const LineStore& lines, const QString& search, const QString& replace,
                                 SearchOptions options, SearchEngine engine, const EditorPlace& place);

} // namespace ordanex
