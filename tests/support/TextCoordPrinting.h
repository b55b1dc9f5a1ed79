#pragma once

#include "editor/TextCoord.h"

#include <QTest>

// Lets QCOMPARE print editor positions as (x,y).
namespace ordanex {
inline char* toString(const TextCoord& c)
{
    return QTest::toString(QStringLiteral("(%1,%2)").arg(c.x).arg(c.y));
}
} // namespace ordanex
