/*
 * Holds a drawing in memory as a table of entities keyed by handle, and works out where they
 * stand. Entities enter through add, which settles the handle and then links the entity into one
 * parent list: a block reference's attributes, a block definition's entities or the top-level
 * order. copy goes through add as well, and erase takes the links out again, so table and lists
 * stay in step. Single-line text has two points, one of which text::place derives from the other.
 * References are placed by blockTransform, whose matrices resolvePick multiplies along a pick path
 * and boundingBox applies to nested entities. Refused operations throw through fail.
 */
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

// The rows must stand in the order of the EntityKind values, because namesOf uses the enum value
// as the index and does not compare the kind field. A new kind needs its row at the matching
// place.
constexpr KindNames Names[] = {
    {EntityKind::Text, "TEXT", "AcDbText"},
    {EntityKind::Attribute, "ATTRIB", "AcDbAttribute"},
    {EntityKind::Line, "LINE", "AcDbLine"},
    {EntityKind::Polyline, "LWPOLYLINE", "AcDbPolyline"},
    {EntityKind::MText, "MTEXT", "AcDbMText"},
    {EntityKind::Circle, "CIRCLE", "AcDbCircle"},
    {EntityKind::BlockReference, "INSERT", "AcDbBlockReference"},
    {EntityKind::AttributeDefinition, "ATTDEF", "AcDbAttributeDefinition"},
};

const KindNames& namesOf(EntityKind kind)
{
    return Names[static_cast<int>(kind)];
}

// Declared noreturn so that functions with a result, such as at, can end in it without a return
// statement.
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
    // Codes 0 and 9 both fall to the default: they share the left end and differ in height, 0
    // standing on the baseline and 9 at half the text height.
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
    // The origin need not lie inside the rectangle, so the first corner replaces the starting box
    // instead of growing it.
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

// Grows the box to hold p. The box must already contain a real point, because its old corners take
// part in the comparison.
void include(Box& box, const Point& p)
{
    box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
    box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
}

QStringList mtextLines(const QString& text)
{
    QString plain = text;
    // Explicit breaks alone make lines here. Text without a break gives one line, and so does
    // empty text, so the caller's line count is at least 1.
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
    return kind == EntityKind::Text || kind == EntityKind::Attribute || kind == EntityKind::AttributeDefinition;
}

Point Matrix::apply(const Point& p) const
{
    // The fourth row is left out: these matrices are affine, and the last column is the shift.
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
            m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}

// The inner matrix acts first: (a * b).apply(p) equals a.apply(b.apply(p)). resolvePick depends on
// this order when it goes from an outer reference to a nested one.
Matrix Matrix::operator*(const Matrix& inner) const
{
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += m[i][k] * inner.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

bool isSupportedAlignment(int code)
{
    return code == 0 || code == 9 || code == 10 || code == 11;
}

bool matchesTypeFilter(QStringView patterns, EntityKind kind)
{
    const QString type = dxfType(kind);
    // The filter is a comma-separated list in which one match is enough. Spaces around a pattern
    // are dropped, so "TEXT, LINE" works like "TEXT,LINE".
    for (QStringView pattern : patterns.split(u','))
        if (ordanex::wildcardMatch(ordanex::trimmedView(pattern), type))
            return true;
    return false;
}

// Gives the one spelling used as the key of the entity table, or nothing when the input cannot be
// a handle. Sixteen hexadecimal digits are the most that fit a 64-bit value.
std::optional<QString> normalHandle(QStringView handle)
{
    if (handle.isEmpty() || handle.size() > 16)
        return std::nullopt;
    for (QChar c : handle)
        if (!c.isDigit() && !((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return std::nullopt;
    // Leading zeros do not make another handle.
    QString h = handle.toString().toUpper();
    // One digit is kept even when it is zero: "00a1" becomes "A1", and "000" becomes "0".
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

// Brings the two text points into agreement. For left-aligned text (0) the insertion point leads
// and the alignment point copies it; for other codes the alignment point leads. With code 10,
// height 10, length 40, no rotation and alignment point (100, 50), the insertion point becomes
// (80, 45). After a change to text, height, scale factor or rotation the derived point is stale
// until this runs again.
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
    // Nothing moves when the code stays the same, so the stored points, which may come from a
    // file, are not recomputed.
    if (code == e.alignment)
        return;
    // Start from the text's left end on the baseline so that it stays where it stands.
    const Point baseLeft = e.insertion;
    // The code must be set before place runs, since place chooses the leading point by it. Going
    // from 0 to 10 with insertion (80, 45), height 10 and length 40 puts the alignment point at
    // (100, 50), and place then leads back to (80, 45).
    e.alignment = code;
    e.alignmentPoint = baseLeft + turned(horizontalAnchor(code) * length(e), code == 0 ? 0 : e.height / 2,
                                         e.rotation);
    e.alignmentPoint.z = baseLeft.z;
    place(e);
}

void setAlignmentPoint(Entity& e, const Point& p)
{
    // Refused because place would overwrite the point with the insertion point at once.
    if (e.alignment == 0)
        fail(QStringLiteral("左寄せの文字には位置合わせ点を設定できません"));
    e.alignmentPoint = p;
    place(e);
}

} // namespace text

// --- drawing

const Entity* Drawing::find(QStringView handle) const
{
    // Any spelling of a handle is accepted: "0a1" finds the entity stored as "A1". A malformed
    // handle gives null just like an unknown one. Use the pointer only until the table next gains
    // or loses an entry, as that may move the entities.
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
    // Handles already in the table are skipped, and the counter moves past each one tried. With
    // the counter at 255 and "FF" free, the result is "FF" and the counter becomes 256.
    do {
        h = QString::number(nextHandle_++, 16).toUpper();
    } while (entities_.contains(h));
    return h;
}

// Stores an entity and returns its final handle. The checks of each branch come before the first
// append to a parent list, so a refused entity leaves no link behind; at most the handle counter
// has moved on.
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
        // Keeps the counter above handles given from outside: adding "1F" makes the next new
        // handle at least "20".
        const quint64 value = h->toULongLong(&ok, 16);
        if (ok && value >= nextHandle_)
            nextHandle_ = value + 1;
    }
    if (entity.kind == EntityKind::Attribute) {
        // The owner must be in the table before its attributes. An attribute takes over the
        // owner's definition and is listed with the owner alone, not in the definition or the
        // top-level order.
        Entity* owner = find(entity.owner);
        if (!owner || owner->kind != EntityKind::BlockReference)
            fail(QStringLiteral("属性 %1 の持ち主のブロック参照がありません").arg(entity.handle));
        entity.owner = owner->handle;
        entity.definition = owner->definition;
        owner->attributes.append(entity.handle);
    } else if (!entity.definition.isEmpty()) {
        BlockDefinition* definition = blockFor(entity.definition);
        if (!definition)
            fail(QStringLiteral("ブロック定義 %1 がありません").arg(entity.definition));
        // A reference is refused when its block already leads back to the definition it would
        // join, directly or through others. The recursion in boundingBox ends because of this.
        if (entity.kind == EntityKind::BlockReference && blockReaches(entity.blockName, definition->name))
            fail(QStringLiteral("ブロック %1 は自分自身を含むことになります").arg(definition->name));
        entity.owner.clear();
        entity.definition = definition->name;
        definition->entities.append(entity.handle);
    } else {
        if (entity.kind == EntityKind::AttributeDefinition)
            fail(QStringLiteral("属性定義 %1 はブロック定義の中にだけ置けます").arg(entity.handle));
        entity.owner.clear();
        order_.append(entity.handle);
    }
    if (entity.kind == EntityKind::BlockReference)
        entity.attributes.clear(); // attributes join one by one
    // For codes other than 0 this recomputes the insertion point from the alignment point, so a
    // caller that must keep both stored points, as the DXF reader does, sets them again after
    // adding.
    if (isSingleLineText(entity.kind))
        text::place(entity);
    // Copied first, because the next statement moves the entity away.
    const QString handle = entity.handle;
    entities_.insert(handle, std::move(entity));
    return handle;
}

const BlockDefinition* Drawing::block(QStringView name) const
{
    const auto it = blocks_.constFind(name.toString().toUpper());
    return it == blocks_.cend() ? nullptr : &*it;
}

BlockDefinition* Drawing::blockFor(QStringView name)
{
    const auto it = blocks_.find(name.toString().toUpper());
    return it == blocks_.end() ? nullptr : &*it;
}

void Drawing::addBlock(const QString& name, const Point& base)
{
    if (name.trimmed().isEmpty())
        fail(QStringLiteral("ブロック定義に名前がありません"));
    const QString key = name.toUpper();
    if (blocks_.contains(key))
        fail(QStringLiteral("ブロック定義 %1 が重複しています").arg(name));
    // The key is upper case so that lookups ignore case, while the definition and blockOrder_ keep
    // the name as spelled.
    blocks_.insert(key, BlockDefinition{name, base, {}});
    blockOrder_.append(name);
}

bool Drawing::blockReaches(const QString& from, const QString& to) const
{
    // Walks from block to block through the references inside them, with a list of pending names
    // instead of recursion. A block reaches itself at once. The seen set keeps a block used many
    // times from being expanded again, and a name without a definition is a dead end.
    QSet<QString> seen;
    QStringList pending{from.toUpper()};
    const QString target = to.toUpper();
    while (!pending.isEmpty()) {
        const QString key = pending.takeLast();
        if (key == target)
            return true;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        const auto it = blocks_.constFind(key);
        if (it == blocks_.cend())
            continue;
        for (const QString& h : it->entities) {
            const auto e = entities_.constFind(h);
            if (e != entities_.cend() && e->kind == EntityKind::BlockReference)
                pending.append(e->blockName.toUpper());
        }
    }
    return false;
}

// Maps coordinates of the block definition into the space of the reference: subtract the base
// point, scale, rotate, then shift to the insertion point. With base (10, 0), scale 2, rotation
// 90° and insertion (100, 100), the point (15, 0) is 5 from the base, scaled to 10, turned to (0,
// 10) and lands on (100, 110).
Matrix Drawing::blockTransform(const Entity& reference) const
{
    const BlockDefinition* definition = block(reference.blockName);
    const Point base = definition ? definition->base : Point{};
    const double c = std::cos(reference.rotation), s = std::sin(reference.rotation);
    const Point& k = reference.scale;
    Matrix m;
    m.m[0][0] = c * k.x;
    m.m[0][1] = -s * k.y;
    m.m[1][0] = s * k.x;
    m.m[1][1] = c * k.y;
    m.m[2][2] = k.z;
    // The base point lands on the insertion point.
    const Point moved = m.apply({-base.x, -base.y, -base.z});
    m.m[0][3] = reference.insertion.x + moved.x;
    m.m[1][3] = reference.insertion.y + moved.y;
    m.m[2][3] = reference.insertion.z + moved.z;
    return m;
}

QString Drawing::copy(QStringView handle)
{
    // A copy by value, since add inserts into the table and a reference into it might not survive.
    const Entity original = at(handle);
    if (original.kind == EntityKind::Attribute)
        fail(QStringLiteral("属性だけを複写することはできません"));
    Entity duplicate = original;
    duplicate.handle.clear();
    const QString copyHandle = add(duplicate);
    // The attributes follow once the new reference exists, because add looks up their owner. The
    // list comes from the original: add empties that of the duplicate, which would otherwise share
    // attributes with it.
    for (const QString& attributeHandle : original.attributes) {
        Entity attribute = at(attributeHandle);
        attribute.handle.clear();
        attribute.owner = copyHandle;
        add(attribute);
    }
    return copyHandle;
}

// Shifts the point fields of all kinds without asking which ones this kind uses. Both text points
// move by the same amount, so place need not run again.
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
    // Attributes store their own positions in the space of the reference and have to be moved too.
    // The block's contents need nothing, as blockTransform derives their place from the insertion
    // point.
    for (const QString& attributeHandle : e.attributes)
        translate(at(attributeHandle), delta);
}

void Drawing::erase(QStringView handle)
{
    erase(QStringList{handle.toString()});
}

void Drawing::erase(const QStringList& handles)
{
    // The first loop checks all handles before anything is removed, so one bad handle leaves the
    // drawing as it was. The set also merges repeats such as "A1" and "0a1".
    QSet<QString> erased;
    for (const QString& handle : handles) {
        const Entity& e = at(handle);
        if (e.kind == EntityKind::Attribute)
            fail(QStringLiteral("属性だけを削除することはできません"));
        erased.insert(e.handle);
    }
    QSet<QString> definitions;
    for (const QString& key : erased) {
        // Removing from the table may move its entries: take what is needed first.
        const Entity e = entities_.value(key);
        if (!e.definition.isEmpty())
            definitions.insert(e.definition.toUpper());
        // Attributes stand in no list but that of their reference, so dropping their table entries
        // is enough.
        for (const QString& attributeHandle : e.attributes)
            entities_.remove(attributeHandle);
        entities_.remove(key);
    }
    const auto isErased = [&erased](const QString& h) { return erased.contains(h); };
    // The lists are cleaned once after the loop, and just those definitions that lost an entity
    // are visited.
    order_.removeIf(isErased);
    for (const QString& key : definitions)
        blocks_[key].entities.removeIf(isErased);
}

NestedPick Drawing::resolvePick(QStringView path) const
{
    NestedPick pick;
    const Entity* reference = nullptr;
    // A path names handles from the outermost reference inwards. For "20/31/45" the result is
    // entity 45, references 20 and 31, and the matrix of 20 times that of 31. An empty path still
    // yields one empty step, which at refuses, so reference is set after the loop.
    for (QStringView step : path.split(u'/')) {
        const Entity& e = at(step);
        if (!reference) {
            if (!e.definition.isEmpty())
                fail(QStringLiteral("図形 %1 はブロック定義の中にあります: ブロック参照から選びます").arg(e.handle));
            // An attribute picked without its reference still reports its owner, as if the path
            // had named both.
            if (e.kind == EntityKind::Attribute)
                pick.references.append(e.owner);
        } else if (e.kind == EntityKind::Attribute && e.owner == reference->handle) {
            // Attributes stand in the same space as their reference.
            pick.references.append(reference->handle);
        } else if (reference->kind == EntityKind::BlockReference && !e.definition.isEmpty()
                   && e.kind != EntityKind::Attribute
                   && e.definition.compare(reference->blockName, Qt::CaseInsensitive) == 0) {
            pick.references.append(reference->handle);
            // Multiplied on the right, so the innermost transform acts first and the result leads
            // from the deepest definition out to model space.
            pick.matrix = pick.matrix * blockTransform(*reference);
        } else {
            fail(QStringLiteral("図形 %1 は %2 の中にありません").arg(e.handle, reference->handle));
        }
        reference = &e;
    }
    pick.entity = reference->handle;
    return pick;
}

const Entity& Drawing::pickTarget(QStringView path, bool subEntity) const
{
    const NestedPick pick = resolvePick(path);
    if (subEntity)
        return at(pick.entity);
    // The outermost reference stands for whatever was hit inside it: "20/31/45" gives 20 here and
    // 45 with subEntity. An attribute gives its block reference.
    return at(pick.references.isEmpty() ? pick.entity : pick.references.front());
}

Box Drawing::boundingBox(const Entity& e) const
{
    switch (e.kind) {
    case EntityKind::Text:
    case EntityKind::Attribute:
    case EntityKind::AttributeDefinition: {
        const double len = text::length(e);
        // Left-aligned text stands on the insertion point with its baseline; the other codes place
        // the box half a height above and below the alignment point.
        if (e.alignment == 0)
            return turnedRectangle(e.insertion, 0, len, 0, e.height, e.rotation);
        const double ax = horizontalAnchor(e.alignment);
        return turnedRectangle(e.alignmentPoint, -ax * len, (1 - ax) * len, -e.height / 2, e.height / 2,
                               e.rotation);
    }
    case EntityKind::MText: {
        const QStringList lines = mtextLines(e.text);
        // A positive width is taken as given; otherwise the longest line decides. The height comes
        // from the number of explicit lines in both cases.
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
        // Without vertices there is no point to start a box from, so the default box is returned.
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
        // The insertion point, the attributes and the definition's entities as placed.
        Box box{e.insertion, e.insertion};
        for (const QString& attributeHandle : e.attributes) {
            const Box a = boundingBox(at(attributeHandle));
            include(box, a.min);
            include(box, a.max);
        }
        if (const BlockDefinition* definition = block(e.blockName)) {
            // Attribute boxes were already in the space of this reference; the definition's
            // entities have coordinates of their own and need the matrix.
            const Matrix m = blockTransform(e);
            for (const QString& h : definition->entities) {
                const Entity& inner = at(h);
                // Attribute definitions are templates; the attributes show instead.
                if (inner.kind == EntityKind::AttributeDefinition)
                    continue;
                // All eight corners are transformed, because under rotation the two extreme
                // corners no longer bound the box. The result encloses the entity but can be
                // larger than its tightest box.
                const Box b = boundingBox(inner);
                for (double x : {b.min.x, b.max.x})
                    for (double y : {b.min.y, b.max.y})
                        for (double z : {b.min.z, b.max.z})
                            include(box, m.apply({x, y, z}));
            }
        }
        return box;
    }
    }
    return {};
}

// The centre of the bounding box, which need not lie on the entity itself.
Point Drawing::pickPoint(const Entity& e) const
{
    const Box b = boundingBox(e);
    return {(b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2, (b.min.z + b.max.z) / 2};
}

void Drawing::restore(const Drawing& older)
{
    // Read before the assignment overwrites it. Keeping the larger counter means handles given out
    // after the older state are not used again: with 30 in the older state and 35 now, the next is
    // 35.
    const quint64 next = std::max(nextHandle_, older.nextHandle_);
    *this = older;
    nextHandle_ = next;
}

} // namespace drawserver
