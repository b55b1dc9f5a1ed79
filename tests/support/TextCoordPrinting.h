#pragma once

#include "editor/TextCoord.h"

#include <QTest>

// Lets QCOMPARE print editor places: a TextCoord as (x,y), a LinePos by name.
namespace ordanex {
inline char* toString(const TextCoord& c)
{
    return QTest::toString(QStringLiteral("(%1,%2)").arg(c.x).arg(c.y));
}
inline char* toString(const LinePos& p)
{
    return QTest::toString(QStringLiteral("line %1 column %2").arg(p.y).arg(p.x));
}
} // namespace ordanex
