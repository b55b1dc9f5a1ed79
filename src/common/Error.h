#pragma once

#include <QString>
#include <stdexcept>

namespace ordanex {

// An error meant for the operator: its text is what the error box shows.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

// Reading an item by a position that names none (a negative column, no selected entry).
class IndexError : public Error {
public:
    using Error::Error;
};

// The text of a list's index error, naming the position that was asked for.
inline QString listIndexErrorText(qsizetype index)
{
    return QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(index);
}

} // namespace ordanex
