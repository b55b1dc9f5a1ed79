#pragma once

#include "partslist/FieldSplitter.h"

#include <QChar>
#include <QStringList>
#include <QStringView>

namespace ordanex {

// The AND filter of the parts list together with the test that hides blank lines.
class PartsFilter {
public:
    // The filter text is trimmed, ASCII upper-cased and split at spaces by the field rules, so
    // two spaces make an empty word (which matches nothing) and a quoted phrase is one word.
    explicit PartsFilter(QStringView filterText);

    const QStringList& words() const { return words_; }
    bool hasWords() const { return !words_.isEmpty(); }

    // Splits `line` into `fields` and tells whether it is shown: every word inside one field
    // (ASCII letters compared without case, nothing else folded) and not every field blank.
    // `upperLine` is `line` with its ASCII letters upper-cased; it is only read with words.
    // `fields` is complete only when the line is shown.
    bool accepts(QStringView line, QStringView upperLine, QChar delimiter, LineFields& fields) const;
    bool accepts(QStringView line, QChar delimiter) const;

private:
    QStringList words_;
    QList<bool> quickReject_; // the word can be sought in the raw line
};

} // namespace ordanex
