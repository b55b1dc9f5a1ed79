#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVarLengthArray>

namespace ordanex {

// The fields of one line kept back to back in one string: one allocation per row instead of one
// per field, which is what keeps a large parts list small and quick to fill.
class FieldList {
public:
    int count() const { return int(m_ends.size()); }
    bool isEmpty() const { return m_ends.isEmpty(); }
    // The empty view for an index at or past the end.
    QStringView at(int i) const;

    void clear();
    void reserveText(qsizetype chars) { m_text.reserve(chars); }
    void append(QStringView field);
    // Builds a field piece by piece; endField() closes it.
    void appendToField(QStringView piece) { m_text.append(piece); }
    void appendToField(QChar c) { m_text.append(c); }
    void endField() { m_ends.append(int(m_text.size())); }

    // Replaces field i, adding empty fields when the list is shorter.
    void set(int i, QStringView value);

    // The fields one after another, without separators.
    const QString& text() const { return m_text; }
    int start(int i) const { return i == 0 ? 0 : m_ends[i - 1]; }
    int end(int i) const { return m_ends[i]; }
    // The field holding text position pos (pos < text().size()); -1 when none does.
    int fieldAt(qsizetype pos) const;

    QStringList toStringList() const;

private:
    QString m_text;
    QVarLengthArray<int, 12> m_ends;
};

} // namespace ordanex
