#pragma once

#include <QLatin1String>
#include <QObject>

namespace ordanex {

// Gives a control its documented name as its objectName, in the expression that creates it.
template <class T>
T* named(T* control, const char* name)
{
    control->setObjectName(QLatin1String(name));
    return control;
}

} // namespace ordanex
