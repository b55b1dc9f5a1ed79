#pragma once

#include "model/Strings.h"

#include <QString>
#include <QStringList>

// Between the model's standard strings and Qt's, for the Qt hosts of the model.
namespace drawserver::qtext {

inline QString str(std::u16string_view s)
{
    return QStringView(s).toString();
}

inline std::u16string u16(QStringView s)
{
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), std::size_t(s.size()));
}

// A view of Qt's text, for model functions that only read it.
inline std::u16string_view view(QStringView s)
{
    return std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), std::size_t(s.size()));
}

inline QStringList list(const Handles& handles)
{
    QStringList out;
    out.reserve(qsizetype(handles.size()));
    for (const std::u16string& h : handles)
        out << str(h);
    return out;
}

inline Handles handles(const QStringList& list)
{
    Handles out;
    out.reserve(std::size_t(list.size()));
    for (const QString& s : list)
        out.push_back(u16(s));
    return out;
}

} // namespace drawserver::qtext
