#include "partslist/PartsFilter.h"

#include "common/TextUtil.h"
#include "partslist/FieldSplitter.h"

#include <string_view>

namespace ordanex {

namespace {

// A short word in a short line: a plain search beats the set-up of a general one.
qsizetype find(QStringView text, QStringView word, qsizetype from = 0)
{
    const std::u16string_view t(text.utf16(), size_t(text.size()));
    const size_t at = t.find(std::u16string_view(word.utf16(), size_t(word.size())), size_t(from));
    return at == std::u16string_view::npos ? -1 : qsizetype(at);
}

// A word is in a field when it lies inside one: found in the upper-cased line within a field
// that is a piece of the line, or in an unescaped quoted field.
bool occursInAField(QStringView line, QStringView upperLine, const LineFields& fields, QStringView word)
{
    qsizetype from = 0;
    int f = 0;
    const int count = fields.count();
    for (;;) {
        const qsizetype pos = find(upperLine, word, from);
        if (pos < 0)
            break;
        // Fields of the line come in line order; skip those that end before the hit.
        while (f < count
               && (fields.spans[f].inUnquoted || fields.spans[f].start + fields.spans[f].size < pos + word.size()))
            ++f;
        if (f == count)
            break;
        if (fields.spans[f].start <= pos)
            return true;
        from = pos + 1;
    }
    for (int i = 0; i < count; ++i)
        if (fields.spans[i].inUnquoted && asciiUpper(fields.at(line, i)).contains(word))
            return true;
    return false;
}

bool allBlank(QStringView line, const LineFields& fields)
{
    for (int i = 0; i < fields.count(); ++i)
        if (!isBlank(fields.at(line, i)))
            return false;
    return true;
}

} // namespace

PartsFilter::PartsFilter(QStringView filterText)
{
    const QString f = asciiUpper(trimmedView(filterText));
    words_ = splitFields(f, QChar(u' '));
    // Without a double quote, a word inside a field's value is also inside the raw line, so a
    // line that lacks it can be dropped before it is split.
    for (const QString& w : std::as_const(words_))
        quickReject_.append(!w.contains(u'"'));
}

bool PartsFilter::accepts(QStringView line, QStringView upperLine, QChar delimiter, LineFields& fields) const
{
    for (qsizetype i = 0; i < words_.size(); ++i) {
        if (words_[i].isEmpty())
            return false;
        if (quickReject_[i] && find(upperLine, words_[i]) < 0)
            return false;
    }
    splitFields(line, delimiter, fields);
    if (allBlank(line, fields))
        return false;
    for (const QString& w : words_)
        if (!occursInAField(line, upperLine, fields, w))
            return false;
    return true;
}

bool PartsFilter::accepts(QStringView line, QChar delimiter) const
{
    LineFields fields;
    const QString upper = hasWords() ? asciiUpper(line) : QString();
    return accepts(line, hasWords() ? QStringView(upper) : line, delimiter, fields);
}

} // namespace ordanex
