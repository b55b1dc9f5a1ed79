/*
 * Turns what the operator types for a row of texts into numbers: an x,y offset and a list of
 * increments. Malformed parts become 0 instead of raising an error.
 */
#include "textcreate/RowInputs.h"

#include "common/Numbers.h"
#include "common/TextUtil.h"

namespace ordanex {

BaseOffset baseOffset(QStringView text)
{
    // "5," gives x 5 and y 0, but ",5" has its comma at index 0 and gives no offset.
    const qsizetype comma = text.indexOf(u',');
    if (comma < 1)
        return {};
    return {parseNumberOr(text.first(comma), 0), parseNumberOr(text.sliced(comma + 1), 0)};
}

QStringList incrementEntries(QStringView text)
{
    // One comma anywhere, even inside quotes, makes the comma the delimiter; spaces then stay part
    // of the entries.
    const QChar delimiter = text.contains(u',') ? u',' : u' ';
    const QStringView t = trimmedView(text);
    QStringList entries;
    qsizetype i = 0;
    while (i < t.size()) {
        QString entry;
        if (t[i] == u'"') {
            // A doubled quote inside stands for one quote.
            for (++i; i < t.size(); ++i) {
                if (t[i] == u'"') {
                    if (i + 1 < t.size() && t[i + 1] == u'"') {
                        entry += u'"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                entry += t[i];
            }
        } else {
            const qsizetype begin = i;
            while (i < t.size() && t[i] != delimiter)
                ++i;
            entry = t.sliced(begin, i - begin).toString();
        }
        entries.append(entry);
        if (i < t.size() && t[i] == delimiter) {
            ++i;
            // A delimiter at the very end opens one more, empty entry: "1,2," gives three.
            if (i == t.size())
                entries.append(QString());
        }
    }
    return entries;
}

std::vector<double> xIncrements(QStringView text)
{
    std::vector<double> increments;
    for (const QString& entry : incrementEntries(text))
        increments.push_back(parseNumberOr(entry, 0));
    return increments;
}

} // namespace ordanex
