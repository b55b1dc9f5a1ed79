#include "common/TextUtil.h"

namespace ordanex {

QStringView trimmedView(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s[begin].unicode() <= 32)
        ++begin;
    while (end > begin && s[end - 1].unicode() <= 32)
        --end;
    return s.sliced(begin, end - begin);
}

QString trimmed(QStringView s)
{
    return trimmedView(s).toString();
}

bool isBlank(QStringView s)
{
    return trimmedView(s).isEmpty();
}

void asciiUpperInPlace(QString& s)
{
    // Touch the buffer only when there is something to change, so shared copies stay shared.
    const QChar* p = s.constData();
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n && !(p[i].unicode() >= u'a' && p[i].unicode() <= u'z'))
        ++i;
    if (i == n)
        return;
    QChar* w = s.data();
    for (; i < n; ++i) {
        const char16_t c = w[i].unicode();
        if (c >= u'a' && c <= u'z')
            w[i] = QChar(char16_t(c - (u'a' - u'A')));
    }
}

QString asciiUpper(QStringView s)
{
    QString r = s.toString();
    asciiUpperInPlace(r);
    return r;
}

bool wildcardMatch(QStringView pattern, QStringView name)
{
    // Iterative matcher with backtracking to the last star: linear in practice, no recursion.
    qsizetype p = 0, n = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size()
                   && (pattern[p] == u'?' || pattern[p].toCaseFolded() == name[n].toCaseFolded())) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

} // namespace ordanex
