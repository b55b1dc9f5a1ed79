/*
 * Checks the line pairs of an ASCII DXF and cuts them into groups of a code and a value.
 * checkGroups runs first over the text, throws through fail at the first bad line, and returns the
 * offset of each record's group 0 with the highest handle. groupsOf then splits the stretch
 * between two such offsets without checking again, and realValue and integerValue rely on the same
 * check. Group values are views into the caller's text, which must outlive them.
 */
#include "DxfGroups.h"

#include "cad/AutomationError.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace drawserver::dxf {

// Never returns. The checks below go on after a call to it as if the condition had been met.
void fail(const QString& text)
{
    throw ordanex::cad::AutomationError(text.toStdString());
}

namespace {

bool isBlank(char c)
{
    // The carriage return counts as blank, so files with Windows line ends parse like the others.
    return c == ' ' || c == '\t' || c == '\r';
}

} // namespace

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The codes whose value has to be a finite number; a code in neither this list nor the integer one
// is not checked for its form.
bool isDoubleCode(int code)
{
    return (code >= 10 && code <= 59) || (code >= 110 && code <= 149) || (code >= 210 && code <= 239)
        || (code >= 460 && code <= 469) || (code >= 1010 && code <= 1059);
}

bool isIntegerCode(int code)
{
    return (code >= 60 && code <= 99) || (code >= 160 && code <= 179) || (code >= 270 && code <= 299)
        || (code >= 370 && code <= 389) || (code >= 400 && code <= 459) || (code >= 1060 && code <= 1071);
}

namespace {

bool parsesAsDouble(std::string_view v)
{
    v = trimmed(v);
    // Declared outside the if because v may point into it until the end of the function.
    std::string comma;
    if (v.find(',') != std::string_view::npos) {
        comma = v;
        std::replace(comma.begin(), comma.end(), ',', '.'); // a decimal comma, as some writers put it
        v = comma;
    }
    double d = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
    // Not a number and infinity are no coordinates of a drawing.
    return !v.empty() && ec == std::errc() && end == v.data() + v.size() && std::isfinite(d);
}

bool parsesAsInteger(std::string_view v)
{
    v = trimmed(v);
    if (!v.empty() && v.front() == '+')
        v.remove_prefix(1);
    long long i = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), i);
    return !v.empty() && ec == std::errc() && end == v.data() + v.size();
}

// The groups that give the number of items to follow.
bool isCount(std::string_view type, int code)
{
    return (type == "LWPOLYLINE" && code == 90) || (type == "SPLINE" && code >= 72 && code <= 74)
        || (type == "LEADER" && code == 76) || (type == "HATCH" && (code == 91 || code == 93));
}

} // namespace

// Checked before anything reads, so that reading can take every numeric group as a number and a
// damaged file is refused whole, naming its line.
Records checkGroups(const QByteArray& dxf)
{
    if (dxf.startsWith("AutoCAD Binary DXF"))
        fail(QStringLiteral("バイナリ形式の DXF は読めません (ASCII 形式で保存してください)"));
    const std::string_view text(dxf.constData(), size_t(dxf.size()));
    size_t at = 0;
    int line = 0;
    // Gives the next line without its line feed and counts it; false at the end. A last line
    // without a line feed still counts, and at then lies one past the size, hence the >= above
    // all.
    const auto nextLine = [&](std::string_view& out) {
        if (at >= text.size())
            return false;
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        out = text.substr(at, end - at);
        at = end + 1;
        ++line;
        return true;
    };
    // Names the line read last: the code's line while the code is checked, the value's line
    // afterwards.
    const auto bad = [&](const QString& what) { fail(QStringLiteral("DXF の %1 行目: %2").arg(line).arg(what)); };
    std::string_view codeLine, value, type;
    bool first = true;
    bool ended = false;
    Records records;
    int previousCode = -1;
    while (true) {
        // Kept before the code line is read, so a record's start includes the line with its 0.
        const size_t groupBegin = at;
        if (!nextLine(codeLine))
            break;
        if (trimmed(codeLine).empty() && at >= text.size())
            break; // a final line break
        int code = 0;
        const std::string_view c = trimmed(codeLine);
        const auto [end, ec] = std::from_chars(c.data(), c.data() + c.size(), code);
        if (c.empty() || ec != std::errc() || end != c.data() + c.size())
            bad(first ? QStringLiteral("DXF ファイルではありません")
                      : QStringLiteral("グループコードが整数ではありません"));
        if (!nextLine(value))
            bad(QStringLiteral("グループコード %1 の値がありません").arg(code));
        if (isDoubleCode(code) && !parsesAsDouble(value))
            bad(QStringLiteral("グループコード %1 の値が数値ではありません").arg(code));
        if (isIntegerCode(code) && !parsesAsInteger(value))
            bad(QStringLiteral("グループコード %1 の値が整数ではありません").arg(code));
        // A handle, unless it is the value of a header variable ($HANDSEED).
        if ((code == 5 || code == 105) && previousCode != 9) {
            const std::string_view h = trimmed(value);
            std::uint64_t handle = 0;
            const auto [end, ec] = std::from_chars(h.data(), h.data() + h.size(), handle, 16);
            if (ec == std::errc() && end == h.data() + h.size())
                records.highestHandle = std::max(records.highestHandle, handle);
        }
        if (code == 0) {
            // Remembered for the groups that follow, since the same code is a count in one type of
            // record and something else in another.
            type = trimmed(value);
            records.starts.push_back(groupBegin);
        }
        // A count beyond what the file can hold is a damaged file, and a reader that makes room
        // for the items would ask for any amount of memory.
        if (isCount(type, code) && std::atoll(std::string(trimmed(value)).c_str()) > qint64(text.size()))
            bad(QStringLiteral("グループコード %1 の数が大きすぎます").arg(code));
        // Only comments (999) may stand before the first SECTION; they leave first set.
        if (first && code != 999 && !(code == 0 && trimmed(value) == "SECTION"))
            bad(QStringLiteral("DXF ファイルではありません (SECTION で始まっていません)"));
        if (code != 999)
            first = false;
        previousCode = code;
        // EOF has already been added to starts, so the list ends with it and every real record has
        // a following start to end at.
        if (code == 0 && trimmed(value) == "EOF") {
            ended = true; // what follows (an end-of-file character, padding) is no concern
            break;
        }
    }
    // Also reached by a file that holds nothing but comments, and tested before the missing EOF to
    // give the more exact message.
    if (first)
        fail(QStringLiteral("DXF ファイルが空です"));
    if (!ended)
        fail(QStringLiteral("DXF が途中で終わっています (EOF がありません)"));
    return records;
}

std::vector<Group> groupsOf(std::string_view text, std::size_t begin, std::size_t end)
{
    std::vector<Group> groups;
    groupsOf(text, begin, end, groups);
    return groups;
}

// Refills the caller's vector, so one vector reused for many records seldom allocates.
void groupsOf(std::string_view text, std::size_t begin, std::size_t end, std::vector<Group>& groups)
{
    groups.clear();
    const char* const base = text.data();
    // The search stops at end, so a line is never followed into the next record.
    const auto lineEnd = [&](std::size_t from) {
        const void* e = from < end ? std::memchr(base + from, '\n', end - from) : nullptr;
        return e ? std::size_t(static_cast<const char*>(e) - base) : end;
    };
    std::size_t at = begin;
    while (at < end) {
        Group g;
        g.begin = at;
        const std::size_t codeEnd = lineEnd(at);
        const std::string_view c = trimmed(text.substr(at, codeEnd - at));
        std::from_chars(c.data(), c.data() + c.size(), g.code);
        // Clamped so that a code on the last line without a value gives an empty value instead of
        // reading past the record.
        const std::size_t valueBegin = std::min(codeEnd + 1, end);
        const std::size_t valueEnd = lineEnd(valueBegin);
        g.value = text.substr(valueBegin, valueEnd - valueBegin);
        // Only the carriage return goes; other blanks may belong to a text, so callers trim where
        // they do not matter.
        if (!g.value.empty() && g.value.back() == '\r')
            g.value.remove_suffix(1);
        // Includes the line break, so each group begins where the one before ends and together
        // they cover the whole record.
        g.end = std::min(valueEnd + 1, end);
        at = g.end;
        groups.push_back(g);
    }
}

// Gives 0 for a value that is no number, and accepts a decimal comma: "2,5" is 2.5.
double realValue(std::string_view value)
{
    value = trimmed(value);
    double d = 0;
    if (value.find(',') == std::string_view::npos) {
        std::from_chars(value.data(), value.data() + value.size(), d);
        return d;
    }
    std::string t(value);
    std::replace(t.begin(), t.end(), ',', '.');
    std::from_chars(t.data(), t.data() + t.size(), d);
    return d;
}

int integerValue(std::string_view value)
{
    value = trimmed(value);
    // std::from_chars does not accept a plus sign, so "+7" would otherwise give 0.
    if (!value.empty() && value.front() == '+')
        value.remove_prefix(1);
    long long i = 0;
    std::from_chars(value.data(), value.data() + value.size(), i);
    return int(i);
}

} // namespace drawserver::dxf
