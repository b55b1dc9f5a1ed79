#include "partslist/PartsFilter.h"

#include "common/TextUtil.h"
#include "partslist/FieldSplitter.h"

namespace ordanex {

namespace {

bool occursInAField(const FieldList& fields, QStringView word)
{
    const QString& text = fields.text();
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype pos = text.indexOf(word, from);
        if (pos < 0)
            return false;
        const int field = fields.fieldAt(pos);
        if (pos + word.size() <= fields.end(field))
            return true;
        from = fields.end(field);   // every later start in this field runs past its end too
    }
    return false;
}

bool allBlank(const FieldList& fields)
{
    for (int i = 0; i < fields.count(); ++i)
        if (!isBlank(fields.at(i)))
            return false;
    return true;
}

} // namespace

PartsFilter::PartsFilter(QStringView filterText)
{
    const QString f = asciiUpper(trimmedView(filterText));
    m_words = splitFields(f, QChar(u' '));
    // Without a double quote, a word inside a field's value is also inside the raw line, so a
    // line that lacks it can be dropped before it is split.
    for (const QString& w : std::as_const(m_words))
        m_quickReject.append(!w.contains(u'"'));
}

bool PartsFilter::accepts(QStringView line, QStringView upperLine, QChar delimiter, FieldList& fields)
{
    for (qsizetype i = 0; i < m_words.size(); ++i) {
        if (m_words[i].isEmpty())
            return false;
        if (m_quickReject[i] && !upperLine.contains(m_words[i]))
            return false;
    }
    splitFields(line, delimiter, fields);
    if (allBlank(fields))
        return false;
    if (m_words.isEmpty())
        return true;
    splitFields(upperLine, delimiter, m_upperFields);
    return everyWordInAField(m_upperFields);
}

bool PartsFilter::accepts(QStringView line, QChar delimiter)
{
    FieldList fields;
    return accepts(line, hasWords() ? QStringView(asciiUpper(line)) : line, delimiter, fields);
}

bool PartsFilter::everyWordInAField(const FieldList& upperFields) const
{
    for (const QString& w : m_words)
        if (!occursInAField(upperFields, w))
            return false;
    return true;
}

} // namespace ordanex
