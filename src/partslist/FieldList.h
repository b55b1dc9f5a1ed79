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
    int count() const { return int(ends_.size()); }
    bool isEmpty() const { return ends_.isEmpty(); }
    // The empty view for an index at or past the end.
    QStringView at(int i) const;

    void clear();
    void reserveText(qsizetype chars) { text_.reserve(chars); }
    void append(QStringView field);
    // Builds a field piece by piece; endField() closes it.
    void appendToField(QStringView piece) { text_.append(piece); }
    void appendToField(QChar c) { text_.append(c); }
    void endField() { ends_.append(int(text_.size())); }

    // Replaces field i, adding empty fields when the list is shorter.
    void set(int i, QStringView value);

    // The fields one after another, without separators.
    const QString& text() const { return text_; }
    int start(int i) const { return i == 0 ? 0 : ends_[i - 1]; }
    int end(int i) const { return ends_[i]; }

    QStringList toStringList() const;

private:
    QString text_;
    QVarLengthArray<int, 12> ends_;
};

} // namespace ordanex
