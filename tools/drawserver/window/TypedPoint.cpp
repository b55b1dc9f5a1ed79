/*
 * Parses typed coordinates into a point or an error text, normalising the characters first, so
 * "１，２" reads as "1,2".
 */
#include "TypedPoint.h"

#include <QStringList>

#include <cmath>

namespace drawserver::window {

TypedPoint typedPoint(const QString& text, const std::optional<ordanex::cad::Point>& basePoint)
{
    QString s = text.normalized(QString::NormalizationForm_KC).trimmed();
    const bool relative = s.startsWith(u'@');
    if (relative)
        s.remove(0, 1);
    const QStringList parts = s.split(u',');
    double xyz[3] = {0, 0, 0};
    bool ok = parts.size() == 2 || parts.size() == 3;
    for (qsizetype i = 0; ok && i < parts.size(); ++i) {
        xyz[i] = parts[i].trimmed().toDouble(&ok);
        ok = ok && std::isfinite(xyz[i]);
    }
    if (!ok)
        return {{}, QStringLiteral("点は x,y か @dx,dy の形で入力してください: %1").arg(text.trimmed())};
    ordanex::cad::Point p{xyz[0], xyz[1], xyz[2]};
    if (relative) {
        if (!basePoint)
            return {{}, QStringLiteral("基点がないため @ で始まる相対座標は使えません")};
        // From base (10, 5, 2), "@3,-2" gives (13, 3, 2): an omitted dz is 0 and keeps the base
        // height.
        p = {basePoint->x + p.x, basePoint->y + p.y, basePoint->z + p.z};
    }
    return {p, {}};
}

} // namespace drawserver::window
