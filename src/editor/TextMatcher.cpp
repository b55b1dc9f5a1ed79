/*
 * Finds and replaces a pattern within single lines, through either a plain search or a compiled
 * regular expression. The constructor does the preparation once: it picks the search path, builds
 * the regular expression and cuts the replacement into pieces, so that the const methods
 * afterwards only read this state. Single searches go through first() and last(), while all() and
 * replaceAllIn() share one walk over the matches. Whole words are tested either inside the regular
 * expression or by looking at the characters on both sides of a candidate.
 */
#include "editor/TextMatcher.h"

#include "common/Error.h"
#include "editor/LineStore.h"
#include "text/CaseBlindSearch.h"

#include <QChar>

#include <algorithm>

namespace ordanex {

namespace {

// The index after the character at `i`, stepping over a whole surrogate pair.
qsizetype nextCharacter(QStringView line, qsizetype i)
{
    // At the end of the line this gives one past the size, which ends the loop in first(). Landing
    // between two surrogates would start a search in the middle of a character.
    if (i + 1 < line.size() && line[i].isHighSurrogate() && line[i + 1].isLowSurrogate())
        return i + 2;
    return i + 1;
}

// Needs i >= 1. A surrogate without its partner is returned as it stands, and its category makes
// it a separator.
char32_t codePointBefore(QStringView line, qsizetype i)
{
    const QChar c = line[i - 1];
    if (c.isLowSurrogate() && i >= 2 && line[i - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(line[i - 2], c);
    return c.unicode();
}

char32_t codePointAt(QStringView line, qsizetype i)
{
    const QChar c = line[i];
    if (c.isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, line[i + 1]);
    return c.unicode();
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

bool isWordCharacter(char32_t c)
{
    // These categories equal the L, N, M and Pc of the class used in the constructor; both lists
    // must change together, or whole words would differ between a wrapped expression and the test
    // after the match.
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Punctuation_Connector:
        return true;
    default:
        return false;
    }
}

TextMatcher::TextMatcher(const QString& pattern, const QString& replacement, SearchOptions options, SearchEngine engine)
    : pattern_(pattern),
      engine_(engine),
      caseSensitivity_(options.testFlag(ssoMatchCase) ? Qt::CaseSensitive : Qt::CaseInsensitive),
      wholeWord_(options.testFlag(ssoWholeWord))
{
    // An empty pattern never matches in either engine, so it takes this short path and no regular
    // expression is compiled.
    if (engine_ == SearchEngine::Plain || pattern_.isEmpty()) {
        // Only two characters beyond ASCII fold to an ASCII letter: the long s and the Kelvin
        // sign. A pattern of other ASCII characters is sought by its code units, case set aside.
        asciiBlind_ =
            caseSensitivity_ == Qt::CaseInsensitive && std::all_of(pattern_.cbegin(), pattern_.cend(), [](QChar c) {
                const char16_t u = c.unicode();
                // Setting bit 0x20 maps an upper-case ASCII letter to its lower-case one, so each
                // comparison excludes both cases: 'K' is 0x4B and becomes 0x6B, 'k'.
                return u < 0x80 && (u | 0x20) != u's' && (u | 0x20) != u'k';
            });
        if (asciiBlind_)
            for (QChar c : pattern_)
                upperPattern_ += QChar(c >= u'a' && c <= u'z' ? c.unicode() - 0x20 : c.unicode());
        plainReplacement_ = replacement;
        replacementBreaks_ = LineStore::hasBreak(replacement);
        return;
    }
    QRegularExpression::PatternOptions patternOptions = QRegularExpression::UseUnicodePropertiesOption;
    if (caseSensitivity_ == Qt::CaseInsensitive)
        patternOptions |= QRegularExpression::CaseInsensitiveOption;
    // The pattern is compiled alone first, so that wrapping cannot make a faulty one valid: "a)(b"
    // is an error by itself but would balance inside the added group.
    regex_ = QRegularExpression(pattern_, patternOptions);
    if (!regex_.isValid())
        throw Error(regex_.errorString());
    if (wholeWord_) {
        // The word test goes into the pattern, so that the engine can still try another
        // alternative or a shorter repeat where the first candidate is no whole word. The
        // stray "\E" closes a "\Q" left open at the pattern's end and is ignored otherwise.
        static const QString word = QStringLiteral("[\\p{L}\\p{N}\\p{M}\\p{Pc}]");
        // The added group captures nothing, so group numbers stay those of the user's pattern.
        // Passing both strings in one arg() call keeps a "%1" within the pattern from being
        // replaced.
        QRegularExpression bounded(QStringLiteral("(?<!%1)(?:%2\\E)(?!%1)").arg(word, pattern_), patternOptions);
        // A pattern that cannot be wrapped (a leading verb such as "(*UCP)") keeps the test
        // after the match.
        if (bounded.isValid()) {
            regex_ = std::move(bounded);
            wordsInPattern_ = true;
        }
    }
    regex_.optimize();
    // This needs the final regex_, because the number of its groups decides how "$12" is read.
    compileReplacement(replacement);
    for (const Piece& piece : std::as_const(pieces_))
        replacementBreaks_ = replacementBreaks_ || LineStore::hasBreak(piece.literal);
}

bool TextMatcher::boundedByNonWords(QStringView line, qsizetype start, qsizetype end) const
{
    // The expression has already tested both sides.
    if (wordsInPattern_)
        return true;
    if (start > 0 && isWordCharacter(codePointBefore(line, start)))
        return false;
    if (end < line.size() && isWordCharacter(codePointAt(line, end)))
        return false;
    return true;
}

std::optional<qsizetype> TextMatcher::nextPlainMatch(QStringView line, qsizetype from, qsizetype to) const
{
    const qsizetype length = pattern_.size();
    qsizetype pos = from;
    while (pos + length <= to) {
        qsizetype i = -1;
        if (asciiBlind_) {
            // The view starts at the line's beginning, so indices need no shift, and it stops at
            // `to`, so no hit can cross the cut. QChar and char16_t have the same layout.
            const std::u16string_view units(reinterpret_cast<const char16_t*>(line.data()), size_t(to));
            const std::u16string_view want(reinterpret_cast<const char16_t*>(upperPattern_.constData()),
                                           size_t(length));
            if (const size_t at = text::findAsciiCaseBlind(units, size_t(pos), want); at != units.npos)
                i = qsizetype(at);
        } else {
            i = line.indexOf(pattern_, pos, caseSensitivity_);
        }
        // indexOf() searches to the end of the line, so its hit may cross the cut. Any later one
        // would end further right still, hence the search is over.
        if (i < 0 || i + length > to)
            return std::nullopt;
        if (!wholeWord_ || boundedByNonWords(line, i, i + length))
            return i;
        // Moves on by one unit, not by the pattern's length, so overlapping candidates are tried
        // too. For the whole word "cat" in "concat cat", the hit at 3 is refused and the search
        // from 4 finds 7.
        pos = i + 1;
    }
    return std::nullopt;
}

std::optional<LineMatch> TextMatcher::first(QStringView line, qsizetype from, qsizetype to) const
{
    if (pattern_.isEmpty())
        return std::nullopt;
    if (engine_ == SearchEngine::Plain) {
        if (const auto i = nextPlainMatch(line, from, to))
            return LineMatch{*i, pattern_.size(), {}};
        return std::nullopt;
    }
    qsizetype pos = from;
    while (pos <= to) {
        QRegularExpressionMatch m = regex_.match(line, pos);
        // A match starting at `to` could only be empty or cross the cut, and later ones start no
        // earlier.
        if (!m.hasMatch() || m.capturedStart() >= to)
            return std::nullopt;
        const qsizetype start = m.capturedStart();
        const qsizetype end = m.capturedEnd();
        // A greedy match may run past the cut; a later start may still fit.
        if (end <= to && end > start && (!wholeWord_ || boundedByNonWords(line, start, end)))
            return LineMatch{start, end - start, std::move(m)};
        // Goes on from the start of the refused match, not its end. With "abc|b" on "abc" and `to`
        // = 2, the match at 0 ends at 3 and is refused; the next try, from 1, finds "b".
        pos = nextCharacter(line, start);
    }
    return std::nullopt;
}

std::optional<LineMatch> TextMatcher::last(QStringView line, qsizetype from, qsizetype to) const
{
    if (pattern_.isEmpty())
        return std::nullopt;
    if (engine_ == SearchEngine::Plain) {
        const qsizetype length = pattern_.size();
        // The rightmost start that still fits. A range shorter than the pattern puts this below
        // `from`, so the loop is skipped; that also keeps negative positions, which count from the
        // end, away from lastIndexOf().
        qsizetype pos = to - length;
        while (pos >= from) {
            const qsizetype i = line.lastIndexOf(pattern_, pos, caseSensitivity_);
            // Covers both no hit (-1) and a hit left of the range.
            if (i < from)
                return std::nullopt;
            if (!wholeWord_ || boundedByNonWords(line, i, i + length))
                return LineMatch{i, length, {}};
            pos = i - 1;
        }
        return std::nullopt;
    }
    // The last of the matches a forward scan finds, each one searched from the end of the one
    // before: a match is then the same whichever direction reached it, and the scan is linear.
    std::optional<LineMatch> best;
    qsizetype pos = from;
    // first() returns no empty match, so `pos` advances each time and the loop ends. For "aa" in
    // "aaa" this yields the match at 0, while the plain search above yields 1.
    while (auto m = first(line, pos, to)) {
        pos = m->end();
        best = std::move(m);
    }
    return best;
}

template <class F>
void TextMatcher::forEachMatch(QStringView line, qsizetype from, qsizetype to, F&& f) const
{
    if (pattern_.isEmpty())
        return;
    if (engine_ == SearchEngine::Plain) {
        const qsizetype length = pattern_.size();
        // Resuming at the end of the match keeps matches apart: "aa" in "aaaa" is found at 0 and
        // 2.
        for (auto i = nextPlainMatch(line, from, to); i; i = nextPlainMatch(line, *i + length, to))
            f(LineMatch{*i, length, {}});
        return;
    }
    // The iterator itself moves past empty matches, so they are passed on here without the loop
    // standing still.
    auto it = regex_.globalMatch(line, from);
    while (it.hasNext()) {
        QRegularExpressionMatch m = it.next();
        const qsizetype start = m.capturedStart();
        const qsizetype end = m.capturedEnd();
        if (end > to)
            break;
        if (wholeWord_ && !boundedByNonWords(line, start, end))
            continue;
        f(LineMatch{start, end - start, std::move(m)});
    }
}

QList<LineMatch> TextMatcher::all(QStringView line, qsizetype from, qsizetype to) const
{
    QList<LineMatch> matches;
    forEachMatch(line, from, to, [&](LineMatch&& m) { matches.append(std::move(m)); });
    return matches;
}

// Splits the replacement into literal runs and group references, kept in order. A piece with group
// >= 0 is a numbered group, one with a name is a named group, and the rest are literal text.
void TextMatcher::compileReplacement(const QString& replacement)
{
    const int groupCount = regex_.captureCount();
    QString literal;
    auto flush = [&] {
        // Stores the pending text and empties it; this must run before a group is appended, or the
        // text would end up behind it.
        if (!literal.isEmpty())
            pieces_.append(Piece{std::exchange(literal, QString()), -1, {}});
    };
    const qsizetype n = replacement.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = replacement[i];
        const QChar next = i + 1 < n ? replacement[i + 1] : QChar();
        if (c == u'\\' && !next.isNull()) {
            if (next == u'n') {
                literal += u'\n';
            } else if (next == u't') {
                literal += u'\t';
            } else if (next == u'\\') {
                literal += u'\\';
            } else if (isAsciiDigit(next)) {
                // The backslash form takes one digit only: "\12" is group 1 followed by a literal
                // "2".
                flush();
                pieces_.append(Piece{{}, next.unicode() - u'0', {}});
            } else {
                // An unknown escape keeps its backslash, and the next character is then read in
                // its own right: "\$1" gives a backslash and group 1.
                literal += c;
                continue;
            }
            ++i;
            continue;
        }
        if (c == u'$' && next == u'$') {
            literal += u'$';
            ++i;
            continue;
        }
        if (c == u'$' && isAsciiDigit(next)) {
            int group = next.unicode() - u'0';
            ++i;
            // A second digit belongs to the number only when such a group exists.
            if (i + 1 < n && isAsciiDigit(replacement[i + 1])) {
                // With 5 groups "$12" means group 1 and then "2"; with 12 groups it means group
                // 12.
                const int two = group * 10 + (replacement[i + 1].unicode() - u'0');
                if (two <= groupCount) {
                    group = two;
                    ++i;
                }
            }
            flush();
            pieces_.append(Piece{{}, group, {}});
            continue;
        }
        if (c == u'$' && next == u'{') {
            const qsizetype close = replacement.indexOf(u'}', i + 2);
            // "${}" or a missing brace fails this test, and the dollar sign falls through as
            // literal text.
            if (close > i + 2) {
                const QString name = replacement.mid(i + 2, close - i - 2);
                bool isNumber = false;
                const int group = name.toInt(&isNumber);
                flush();
                if (isNumber && group >= 0)
                    pieces_.append(Piece{{}, group, {}});
                else
                    pieces_.append(Piece{{}, -1, name});
                i = close;
                continue;
            }
        }
        literal += c;
    }
    flush();
}

QString TextMatcher::replacementFor(const LineMatch& match) const
{
    if (engine_ == SearchEngine::Plain)
        return plainReplacement_;
    QString out;
    appendReplacement(match, out);
    return out;
}

void TextMatcher::appendReplacement(const LineMatch& match, QString& out) const
{
    if (engine_ == SearchEngine::Plain) {
        out += plainReplacement_;
        return;
    }
    for (const Piece& piece : pieces_) {
        if (piece.group >= 0) {
            // Leaves out groups the pattern lacks as well as trailing ones that captured nothing.
            if (piece.group <= match.groups.lastCapturedIndex())
                out += match.groups.capturedView(piece.group);
        } else if (!piece.name.isEmpty()) {
            out += match.groups.capturedView(piece.name);
        } else {
            out += piece.literal;
        }
    }
}

int TextMatcher::replaceAllIn(QStringView line, qsizetype from, qsizetype to, QString& out, qsizetype& firstStart,
                              qsizetype& lastEnd, qsizetype& outEnd) const
{
    int count = 0;
    // Starts at 0 and not at `from`, so the text before the range is copied too.
    qsizetype copied = 0;
    // Each replacement goes straight into `out`, with no string of its own.
    forEachMatch(line, from, to, [&](LineMatch&& m) {
        if (count++ == 0)
            firstStart = m.start;
        out += line.sliced(copied, m.start - copied);
        appendReplacement(m, out);
        outEnd = out.size();
        copied = m.end();
    });
    if (count > 0) {
        // Replacing "-" by "=>" in "a-b-c" with an empty `out` gives "a=>b=>c", with firstStart 1,
        // lastEnd 4 and outEnd 6.
        lastEnd = copied;
        out += line.sliced(copied);
    }
    return count;
}

} // namespace ordanex
