/*
 * Thin Qt wrappers that hand UTF-16 views to the character rules in `text` and turn the results
 * back into Qt views and strings. Nothing is converted on the way in, since u16 looks at the same
 * buffer.
 */
#include "common/TextUtil.h"

#include "text/CharRules.h"

#include <algorithm>

namespace ordanex {

namespace {
std::u16string_view u16(QStringView s)
{
    return {reinterpret_cast<const char16_t*>(s.utf16()), std::size_t(s.size())};
}
} // namespace

QStringView trimmedView(QStringView s)
{
    const std::u16string_view t = text::trimmed(u16(s));
    // Rebuilt from its offset in `s`, so the result views the caller's buffer: for "  ab " the
    // offset is 2 and the size 2.
    return s.sliced(t.data() - u16(s).data(), qsizetype(t.size()));
}

QString trimmed(QStringView s)
{
    return trimmedView(s).toString();
}

bool isBlank(QStringView s)
{
    return text::isBlank(u16(s));
}

void asciiUpperInPlace(QString& s)
{
    // Touch the buffer only when there is something to change, so shared copies stay shared.
    const std::u16string_view v = u16(s);
    const auto first = std::find_if(v.begin(), v.end(), [](char16_t c) { return text::asciiUpper(c) != c; });
    if (first == v.end())
        return;
    // data() may detach to a new buffer, so from here `v` and `first` serve only for their
    // distance.
    char16_t* w = reinterpret_cast<char16_t*>(s.data());
    text::asciiUpperInPlace(w + (first - v.begin()), w + s.size());
}

QString asciiUpper(QStringView s)
{
    QString r = s.toString();
    asciiUpperInPlace(r);
    return r;
}

QStringList trimmedNonEmptyLines(const QStringList& lines)
{
    QStringList kept;
    kept.reserve(lines.size());
    for (const QString& line : lines)
        if (const QStringView t = trimmedView(line); !t.isEmpty())
            kept.append(t.size() == line.size() ? line : t.toString());
    return kept;
}

bool wildcardMatch(QStringView pattern, QStringView name)
{
    return text::wildcardMatch(u16(pattern), u16(name), [](char16_t a, char16_t b) {
        // Folds single UTF-16 units; the halves of a surrogate pair have to match exactly.
        return QChar(a).toCaseFolded() == QChar(b).toCaseFolded();
    });
}

} // namespace ordanex
