#include "Drawing.h"

#include "TextMetric.h"
#include "cad/AutomationError.h"
#include "common/TextUtil.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace drawserver {

namespace {

struct KindNames {
    EntityKind kind;
    const char* dxf;
    const char* object;
};

constexpr KindNames Names[] = {
    {EntityKind::Text, "TEXT", "AcDbText"},
    {EntityKind::Attribute, "ATTRIB", "AcDbAttribute"},
    {EntityKind::Line, "LINE", "AcDbLine"},
    {EntityKind::Polyline, "LWPOLYLINE", "AcDbPolyline"},
    {EntityKind::MText, "MTEXT", "AcDbMText"},
    {EntityKind::Circle, "CIRCLE", "AcDbCircle"},
    {EntityKind::BlockReference, "INSERT", "AcDbBlockReference"},
};

const KindNames& namesOf(EntityKind kind)
{
    return Names[static_cast<int>(kind)];
}

[[noreturn]] void fail(const QString& text)
{
    throw cad::AutomationError(text.toStdString());
}

Point operator+(const Point& a, const Point& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Point operator-(const Point& a, const Point& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// Offset (dx, dy) turned by `angle`, in the XY plane.
Point turned(double dx, double dy, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    return {dx * c - dy * s, dx * s + dy * c, 0};
}

// Where along the text the alignment point sits: 0 left, 0.5 centre, 1 right.
double horizontalAnchor(int alignment)
{
    switch (alignment) {
    case 10:
        return 0.5;
    case 11:
        return 1.0;
    default:
        return 0.0;
    }
}

// The axis-aligned box of the rectangle [x0, x1] × [y0, y1] turned by `angle` about `origin`.
Box turnedRectangle(const Point& origin, double x0, double x1, double y0, double y1, double angle)
{
    Box box{origin, origin};
    bool first = true;
    for (double x : {x0, x1}) {
        for (double y : {y0, y1}) {
            const Point p = origin + turned(x, y, angle);
            if (first) {
                box.min.x = box.max.x = p.x;
                box.min.y = box.max.y = p.y;
                first = false;
            }
            box.min.x = std::min(box.min.x, p.x);
            box.min.y = std::min(box.min.y, p.y);
            box.max.x = std::max(box.max.x, p.x);
            box.max.y = std::max(box.max.y, p.y);
        }
    }
    box.min.z = box.max.z = origin.z;
    return box;
}

void include(Box& box, const Point& p)
{
    box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
    box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
}

QStringList mtextLines(const QString& text)
{
    QString plain = text;
    plain.replace(QStringLiteral("\\P"), QStringLiteral("\n"));
    return plain.split(u'\n');
}

} // namespace

QString dxfType(EntityKind kind)
{
    return QLatin1String(namesOf(kind).dxf);
}

QString entityName(EntityKind kind)
{
    return QLatin1String(namesOf(kind).object);
}

std::optional<EntityKind> kindFromDxfType(QStringView type)
{
    for (const auto& n : Names)
        if (type.compare(QLatin1String(n.dxf), Qt::CaseInsensitive) == 0)
            return n.kind;
    return std::nullopt;
}

bool isSingleLineText(EntityKind kind)
{
    return kind == EntityKind::Text || kind == EntityKind::Attribute;
}

bool isSupportedAlignment(int code)
{
    return code == 0 || code == 9 || code == 10 || code == 11;
}

bool matchesTypeFilter(QStringView patterns, EntityKind kind)
{
    const QString type = dxfType(kind);
    for (QStringView pattern : patterns.split(u','))
        if (ordanex::wildcardMatch(ordanex::trimmedView(pattern), type))
            return true;
    return false;
}

std::optional<QString> normalHandle(QStringView handle)
{
    if (handle.isEmpty() || handle.size() > 16)
        return std::nullopt;
    for (QChar c : handle)
        if (!c.isDigit() && !((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return std::nullopt;
    // Leading zeros do not make another handle.
    QString h = handle.toString().toUpper();
    while (h.size() > 1 && h.front() == u'0')
        h.remove(0, 1);
    return h;
}

// --- text placement

namespace text {

double length(const Entity& e)
{
    return textLength(e.text, e.height, e.scaleFactor);
}

void place(Entity& e)
{
    if (e.alignment == 0) {
        e.alignmentPoint = e.insertion;
        return;
    }
    const double ax = horizontalAnchor(e.alignment);
    e.insertion = e.alignmentPoint + turned(-ax * length(e), -e.height / 2, e.rotation);
}

void setAlignment(Entity& e, int code)
{
    if (!isSupportedAlignment(code))
        fail(QStringLiteral("対応していない文字位置合わせです: %1").arg(code));
    if (code == e.alignment)
        return;
    // Start from the text's left end on the baseline so that it stays where it stands.
    const Point baseLeft = e.insertion;
    e.alignment = code;
    e.alignmentPoint = baseLeft + turned(horizontalAnchor(code) * length(e), code == 0 ? 0 : e.height / 2,
                                         e.rotation);
    e.alignmentPoint.z = baseLeft.z;
    place(e);
}

void setAlignmentPoint(Entity& e, const Point& p)
{
    if (e.alignment == 0)
        fail(QStringLiteral("左寄せの文字には位置合わせ点を設定できません"));
    e.alignmentPoint = p;
    place(e);
}

} // namespace text

// --- drawing

const Entity* Drawing::find(QStringView handle) const
{
    const auto h = normalHandle(handle);
    if (!h)
        return nullptr;
    const auto it = entities_.constFind(*h);
    return it == entities_.cend() ? nullptr : &*it;
}

Entity* Drawing::find(QStringView handle)
{
    const auto h = normalHandle(handle);
    if (!h)
        return nullptr;
    const auto it = entities_.find(*h);
    return it == entities_.end() ? nullptr : &*it;
}

const Entity& Drawing::at(QStringView handle) const
{
    if (const Entity* e = find(handle))
        return *e;
    fail(QStringLiteral("ハンドル %1 の図形はありません").arg(handle));
}

Entity& Drawing::at(QStringView handle)
{
    if (Entity* e = find(handle))
        return *e;
    fail(QStringLiteral("ハンドル %1 の図形はありません").arg(handle));
}

QString Drawing::newHandle()
{
    QString h;
    do {
        h = QString::number(nextHandle_++, 16).toUpper();
    } while (entities_.contains(h));
    return h;
}

QString Drawing::add(Entity entity)
{
    if (entity.handle.isEmpty()) {
        entity.handle = newHandle();
    } else {
        const auto h = normalHandle(entity.handle);
        if (!h)
            fail(QStringLiteral("ハンドルが 16 進数ではありません: %1").arg(entity.handle));
        if (entities_.contains(*h))
            fail(QStringLiteral("ハンドル %1 が重複しています").arg(*h));
        entity.handle = *h;
        bool ok = false;
        const quint64 value = h->toULongLong(&ok, 16);
        if (ok && value >= nextHandle_)
            nextHandle_ = value + 1;
    }
    if (entity.kind == EntityKind::Attribute) {
        Entity* owner = find(entity.owner);
        if (!owner || owner->kind != EntityKind::BlockReference)
            fail(QStringLiteral("属性 %1 の持ち主のブロック参照がありません").arg(entity.handle));
        entity.owner = owner->handle;
        owner->attributes.append(entity.handle);
    } else {
        entity.owner.clear();
        order_.append(entity.handle);
    }
    if (entity.kind == EntityKind::BlockReference)
        entity.attributes.clear(); // attributes join one by one
    if (isSingleLineText(entity.kind))
        text::place(entity);
    const QString handle = entity.handle;
    entities_.insert(handle, std::move(entity));
    return handle;
}

QString Drawing::copy(QStringView handle)
{
    const Entity original = at(handle);
    if (original.kind == EntityKind::Attribute)
        fail(QStringLiteral("属性だけを複写することはできません"));
    Entity duplicate = original;
    duplicate.handle.clear();
    const QString copyHandle = add(duplicate);
    for (const QString& attributeHandle : original.attributes) {
        Entity attribute = at(attributeHandle);
        attribute.handle.clear();
        attribute.owner = copyHandle;
        add(attribute);
    }
    return copyHandle;
}

void Drawing::translate(Entity& e, const Point& delta)
{
    e.insertion = e.insertion + delta;
    e.alignmentPoint = e.alignmentPoint + delta;
    e.start = e.start + delta;
    e.end = e.end + delta;
    e.center = e.center + delta;
    for (Point& v : e.vertices)
        v = v + delta;
}

void Drawing::move(QStringView handle, const Point& from, const Point& to)
{
    Entity& e = at(handle);
    if (e.kind == EntityKind::Attribute)
        fail(QStringLiteral("属性だけを移動することはできません"));
    const Point delta = to - from;
    translate(e, delta);
    for (const QString& attributeHandle : e.attributes)
        translate(at(attributeHandle), delta);
}

void Drawing::erase(QStringView handle)
{
    erase(QStringList{handle.toString()});
}

void Drawing::erase(const QStringList& handles)
{
    QSet<QString> erased;
    for (const QString& handle : handles) {
        const Entity& e = at(handle);
        if (e.kind == EntityKind::Attribute)
            fail(QStringLiteral("属性だけを削除することはできません"));
        erased.insert(e.handle);
    }
    for (const QString& key : erased) {
        // Removing from the table may move its entries: take what is needed first.
        const QStringList attributes = entities_.value(key).attributes;
        for (const QString& attributeHandle : attributes)
            entities_.remove(attributeHandle);
        entities_.remove(key);
    }
    order_.removeIf([&erased](const QString& h) { return erased.contains(h); });
}

const Entity& Drawing::pickTarget(QStringView handle, bool subEntity) const
{
    const Entity& e = at(handle);
    if (e.kind == EntityKind::Attribute && !subEntity)
        return at(e.owner);
    return e;
}

Box Drawing::boundingBox(const Entity& e) const
{
    switch (e.kind) {
    case EntityKind::Text:
    case EntityKind::Attribute: {
        const double len = text::length(e);
        if (e.alignment == 0)
            return turnedRectangle(e.insertion, 0, len, 0, e.height, e.rotation);
        const double ax = horizontalAnchor(e.alignment);
        return turnedRectangle(e.alignmentPoint, -ax * len, (1 - ax) * len, -e.height / 2, e.height / 2,
                               e.rotation);
    }
    case EntityKind::MText: {
        const QStringList lines = mtextLines(e.text);
        double w = e.width;
        if (w <= 0)
            for (const QString& line : lines)
                w = std::max(w, textLength(line, e.height, 1.0));
        // Attached at its top left corner.
        return turnedRectangle(e.insertion, 0, w, -e.height * lines.size(), 0, e.rotation);
    }
    case EntityKind::Line: {
        Box box{e.start, e.start};
        include(box, e.end);
        return box;
    }
    case EntityKind::Polyline: {
        if (e.vertices.empty())
            return {};
        Box box{e.vertices.front(), e.vertices.front()};
        for (const Point& v : e.vertices)
            include(box, v);
        return box;
    }
    case EntityKind::Circle:
        return {{e.center.x - e.radius, e.center.y - e.radius, e.center.z},
                {e.center.x + e.radius, e.center.y + e.radius, e.center.z}};
    case EntityKind::BlockReference: {
        // Only the attributes of a block are drawn here, so they and the insertion point span it.
        Box box{e.insertion, e.insertion};
        for (const QString& attributeHandle : e.attributes) {
            const Box a = boundingBox(at(attributeHandle));
            include(box, a.min);
            include(box, a.max);
        }
        return box;
    }
    }
    return {};
}

Point Drawing::pickPoint(const Entity& e) const
{
    const Box b = boundingBox(e);
    return {(b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2, (b.min.z + b.max.z) / 2};
}

void Drawing::restore(const Drawing& older)
{
    const quint64 next = std::max(nextHandle_, older.nextHandle_);
    *this = older;
    nextHandle_ = next;
}

} // namespace drawserver
