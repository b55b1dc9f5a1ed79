#pragma once

#include <QFlags>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace ordanex {

// The option set of an editor's search-and-replace function.
enum SearchOption : unsigned {
    ssoMatchCase = 0x01,
    ssoWholeWord = 0x02,
    ssoBackwards = 0x04,
    ssoEntireScope = 0x08,
    ssoSelectedOnly = 0x10,
    ssoReplace = 0x20,
    ssoReplaceAll = 0x40,
};
Q_DECLARE_FLAGS(SearchOptions, SearchOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(SearchOptions)

// Plain text, or Perl-compatible regular expressions (PCRE2 through QRegularExpression) with
// Unicode properties, so that \w, \d and \b know kanji, kana and full-width digits.
enum class SearchEngine { Plain, Regex };

// Word characters for whole-word matching: letters (kanji, kana and the prolonged sound mark
// included), digits and other numbers, combining marks, and connector punctuation such as '_'.
// Everything else (blanks, the ideographic space, punctuation, symbols) separates words, so in
// Japanese running text a whole word is usually a whole run of script between punctuation.
bool isWordCharacter(char32_t c);

// One match inside a line; `groups` carries the captures of a regular expression.
struct LineMatch {
    qsizetype start = 0;
    qsizetype length = 0;
    QRegularExpressionMatch groups;
    qsizetype end() const { return start + length; }
};

// A search text compiled for one engine, matched against single lines. A match always lies
// wholly inside [from, to) of its line, but the engine sees the whole line, so anchors,
// lookarounds and word boundaries refer to the line and not to the cut.
class TextMatcher {
public:
    // Throws ordanex::Error with the engine's message when a regular expression is invalid.
    TextMatcher(const QString& pattern, const QString& replacement, SearchOptions options, SearchEngine engine);

    bool isEmpty() const { return pattern_.isEmpty(); }

    // The leftmost match starting at or after `from`. Empty matches of a regular expression
    // are skipped: an empty selection shows nothing and a repeated search would stand still.
    std::optional<LineMatch> first(QStringView line, qsizetype from, qsizetype to) const;
    // Plain: the match that starts furthest to the right. Regex: the last match of a forward
    // scan, where each match is sought from the end of the one before.
    std::optional<LineMatch> last(QStringView line, qsizetype from, qsizetype to) const;
    // Every match from left to right without overlaps, as a global substitution takes them
    // (empty matches included, so "^" can prefix every line).
    QList<LineMatch> all(QStringView line, qsizetype from, qsizetype to) const;

    // The replacement for a match. Plain: the replace text as it stands. Regex: "\n" and "\t"
    // become a line break and a tab, "\\" a backslash; $0..$99, ${n}, ${name} and \0..\9 insert
    // groups (an unknown group inserts nothing); "$$" is a dollar sign.
    QString replacementFor(const LineMatch& match) const;
    void appendReplacement(const LineMatch& match, QString& out) const;

    // Appends `line` to `out` with every match in [from, to) replaced, as all() finds them, and
    // returns the number of matches; without one, `out` stays as it was. With a match,
    // `firstStart` and `lastEnd` get where the first match starts in `line` and `outEnd` where
    // the last replacement ends in `out`.
    int replaceAllIn(QStringView line, qsizetype from, qsizetype to, QString& out, qsizetype& firstStart,
                     qsizetype& lastEnd, qsizetype& outEnd) const;
    // Whether a replacement may hold a line break.
    bool replacementBreaksLines() const { return replacementBreaks_; }

private:
    struct Piece {
        QString literal;
        int group = -1;
        QString name;
    };

    bool boundedByNonWords(QStringView line, qsizetype start, qsizetype end) const;
    // Calls f(LineMatch&&) for every match all() finds, from left to right.
    template <class F>
    void forEachMatch(QStringView line, qsizetype from, qsizetype to, F&& f) const;
    // Where the plain pattern next stands wholly inside [from, to), whole words honoured.
    std::optional<qsizetype> nextPlainMatch(QStringView line, qsizetype from, qsizetype to) const;
    void compileReplacement(const QString& replacement);

    QString pattern_;
    QString upperPattern_;
    bool asciiBlind_ = false;
    QString plainReplacement_;
    SearchEngine engine_;
    Qt::CaseSensitivity caseSensitivity_;
    bool wholeWord_;
    bool wordsInPattern_ = false;
    QRegularExpression regex_;
    QList<Piece> pieces_;
    bool replacementBreaks_ = false;
};

} // namespace ordanex
