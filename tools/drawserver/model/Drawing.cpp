/*
 * Holds a drawing's entities, their order and its block definitions, and works out picks, boxes
 * and curve points from them. Copies of a drawing share their data until one is written to, so
 * writers get it through data() and entities through the non-const find(). While recording is on,
 * touch() keeps an entity's state before its first change, and append() and removeFrom() log the
 * list edits. takeChange() turns these into one change, which revert() and reapply() play back or
 * forth. An edit that goes round these helpers is missing from undo.
 */
#include "model/Drawing.h"

#include "model/TextMetric.h"
#include "text/CharRules.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_set>

namespace drawserver {

namespace {

struct KindNames {
    EntityKind kind;
    std::u16string_view dxf;
    std::u16string_view object;
};

// namesOf() uses the enum value as the index, so each entry must stand at the position of its kind
// in EntityKind.
constexpr KindNames Names[] = {
    {EntityKind::Text, u"TEXT", u"AcDbText"},
    {EntityKind::Attribute, u"ATTRIB", u"AcDbAttribute"},
    {EntityKind::Line, u"LINE", u"AcDbLine"},
    {EntityKind::Polyline, u"LWPOLYLINE", u"AcDbPolyline"},
    {EntityKind::MText, u"MTEXT", u"AcDbMText"},
    {EntityKind::Circle, u"CIRCLE", u"AcDbCircle"},
    {EntityKind::BlockReference, u"INSERT", u"AcDbBlockReference"},
    {EntityKind::AttributeDefinition, u"ATTDEF", u"AcDbAttributeDefinition"},
};

const KindNames& namesOf(EntityKind kind)
{
    return Names[static_cast<int>(kind)];
}

Point operator+(const Point& a, const Point& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Point operator-(const Point& a, const Point& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The axis-aligned box of the rectangle [x0, x1] × [y0, y1] turned by `angle` about `origin`.
Box turnedRectangle(const Point& origin, double x0, double x1, double y0, double y1, double angle)
{
    Box box{origin, origin};
    bool first = true;
    for (double x : {x0, x1}) {
        for (double y : {y0, y1}) {
            const Point p = origin + turned(x, y, angle);
            // The first corner replaces the starting box instead of widening it, since the origin
            // need not lie inside the rectangle.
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

// * any run, ? one character, letters without regard to ASCII case.
bool wildcardMatch(std::u16string_view pattern, std::u16string_view name)
{
    using ordanex::text::asciiUpper;
    return ordanex::text::wildcardMatch(pattern, name,
                                        [](char16_t a, char16_t b) { return asciiUpper(a) == asciiUpper(b); });
}

} // namespace

std::u16string_view dxfType(EntityKind kind)
{
    return namesOf(kind).dxf;
}

std::u16string_view entityName(EntityKind kind)
{
    return namesOf(kind).object;
}

std::optional<EntityKind> kindFromDxfType(std::u16string_view type)
{
    for (const auto& n : Names)
        if (ordanex::text::equalsAsciiCaseInsensitive(type, n.dxf))
            return n.kind;
    return std::nullopt;
}

bool isSingleLineText(EntityKind kind)
{
    return kind == EntityKind::Text || kind == EntityKind::Attribute || kind == EntityKind::AttributeDefinition;
}

// The fourth column is the shift. The fourth row is not read, so only matrices that scale, turn,
// shear or shift give a right result.
Point Matrix::apply(const Point& p) const
{
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
            m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}

// The product applies `inner` first and this matrix second, which is why an outer block's matrix
// stands on the left.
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

// Tries the comma-separated patterns one by one, with the blanks around each removed. For the
// filter "LINE, M*" and an MTEXT entity, LINE fails and M* matches.
bool matchesTypeFilter(std::u16string_view patterns, EntityKind kind)
{
    const std::u16string_view type = dxfType(kind);
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = patterns.find(u',', start);
        const std::u16string_view pattern =
            patterns.substr(start, comma == std::u16string_view::npos ? std::u16string_view::npos : comma - start);
        if (wildcardMatch(ordanex::text::trimmed(pattern), type))
            return true;
        if (comma == std::u16string_view::npos)
            return false;
        start = comma + 1;
    }
}

std::optional<std::u16string> normalHandle(std::u16string_view handle)
{
    // Sixteen hex digits fill 64 bits, so add() can convert an accepted handle without overflow.
    // The length is tested before leading zeros go.
    if (handle.empty() || handle.size() > 16)
        return std::nullopt;
    for (char16_t c : handle)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return std::nullopt;
    // Leading zeros do not make another handle.
    std::u16string h = upper(handle);
    // When all digits are zero the search finds nothing, and the minimum keeps the last one: 000
    // becomes 0, while 00a1 becomes A1.
    const std::size_t first = std::min(h.find_first_not_of(u'0'), h.size() - 1);
    return h.substr(first);
}

// --- text placement

namespace text {

// The lines are views into `text`, which must outlive them. The list is never empty: an empty text
// gives one empty line, and a break at the end adds an empty last line. A lone carriage return is
// not a break.
std::vector<std::u16string_view> mtextLines(std::u16string_view text)
{
    std::vector<std::u16string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::size_t breakLength = 0;
        if (text[i] == u'\n')
            breakLength = 1;
        else if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            breakLength = 2;
        else if (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'P')
            breakLength = 2;
        if (breakLength == 0)
            continue;
        lines.push_back(text.substr(start, i - start));
        start = i + breakLength;
        // The loop adds one more, so the next character looked at is the first after the break.
        i += breakLength - 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

Rectangle rectangle(const Entity& e)
{
    Rectangle f;
    f.ux = std::cos(e.rotation);
    f.uy = std::sin(e.rotation);
    if (e.kind == EntityKind::MText) {
        const auto lines = mtextLines(e.text);
        double w = e.width;
        // With no positive width set, the longest line gives the width.
        if (w <= 0)
            for (const std::u16string_view line : lines)
                w = std::max(w, textLength(line, e.height, 1.0));
        // Attached at its top left corner.
        f.origin = e.insertion;
        f.length = w;
        // Each line counts as one text height: three lines of height 2.5 reach 7.5 below the
        // insertion point.
        f.bottom = -e.height * double(lines.size());
        return f;
    }
    f.length = length(e);
    f.top = e.height;
    // An aligned text stands about its alignment point, whatever first point a file gave it.
    f.origin = firstPoint(e);
    f.origin.z = e.insertion.z;
    return f;
}

} // namespace text

// --- drawing

Drawing::Drawing() : d_(std::make_shared<Data>())
{}

// Gives the data for writing, after splitting it from other copies of the drawing. The split
// copies the table but not the entities, which stay shared through their pointers until the
// non-const find() splits them one at a time.
Drawing::Data& Drawing::data()
{
    if (d_.use_count() > 1)
        d_ = std::make_shared<Data>(*d_);
    return *d_;
}

const Entity* Drawing::find(std::u16string_view handle) const
{
    const auto h = normalHandle(handle);
    if (!h)
        return nullptr;
    const auto it = d_->entities.find(*h);
    return it == d_->entities.cend() ? nullptr : it->second.get();
}

// Use the pointer only until the drawing is next copied or takeChange() is called. A later write
// through it would also show in the copy, or be missing from the recorded change.
Entity* Drawing::find(std::u16string_view handle)
{
    const auto h = normalHandle(handle);
    if (!h)
        return nullptr;
    auto& entities = data().entities;
    const auto it = entities.find(*h);
    if (it == entities.end())
        return nullptr;
    // Whoever holds it may change it.
    touch(it->first);
    // Copies of the drawing share the entity until then.
    if (it->second.use_count() > 1)
        it->second = std::make_shared<Entity>(*it->second);
    return it->second.get();
}

const Entity& Drawing::at(std::u16string_view handle) const
{
    if (const Entity* e = find(handle))
        return *e;
    fail("ハンドル " + utf8(handle) + " の図形はありません");
}

Entity& Drawing::at(std::u16string_view handle)
{
    if (Entity* e = find(handle))
        return *e;
    fail("ハンドル " + utf8(handle) + " の図形はありません");
}

std::u16string Drawing::newHandle()
{
    Data& d = data();
    std::u16string h;
    // Handles given by callers can lie ahead of the counter, so numbers in use are passed over.
    // revert() does not set the counter back, so the handle of an undone entity is not generated
    // again.
    do {
        h = hex(d.nextHandle++);
    } while (d.entities.contains(h));
    return h;
}

// Stores the entity in one of three places: under its block reference, in a block definition or in
// the drawing's own order. Each branch makes its checks before it changes a list, so a refused
// entity is left in none of them.
std::u16string Drawing::add(Entity entity)
{
    Data& d = data();
    if (entity.handle.empty()) {
        entity.handle = newHandle();
    } else {
        const auto h = normalHandle(entity.handle);
        if (!h)
            fail("ハンドルが 16 進数ではありません: " + utf8(entity.handle));
        if (d.entities.contains(*h))
            fail("ハンドル " + utf8(*h) + " が重複しています");
        entity.handle = *h;
        const std::uint64_t value = std::stoull(utf8(*h), nullptr, 16);
        // Keeps the counter ahead of given handles: after A1, which is 161, it stands at 162 or
        // higher.
        if (value >= d.nextHandle)
            d.nextHandle = value + 1;
    }
    if (entity.kind == EntityKind::Attribute) {
        // The owner must be in the drawing already, so references are added before their
        // attributes. The writing find() also records the owner's state before its attribute list
        // grows.
        Entity* owner = find(entity.owner);
        if (!owner || owner->kind != EntityKind::BlockReference)
            fail("属性 " + utf8(entity.handle) + " の持ち主のブロック参照がありません");
        entity.owner = owner->handle;
        entity.definition = owner->definition;
        owner->attributes.push_back(entity.handle);
    } else if (!entity.definition.empty()) {
        BlockDefinition* definition = blockFor(entity.definition);
        if (!definition)
            fail("ブロック定義 " + utf8(entity.definition) + " がありません");
        // A reference to B inside A is refused when B is A or leads to A through its own
        // references. boundingBox() relies on this, as its descent through nested blocks would
        // otherwise not end.
        if (entity.kind == EntityKind::BlockReference && blockReaches(entity.blockName, definition->name))
            fail("ブロック " + utf8(definition->name) + " は自分自身を含むことになります");
        entity.owner.clear();
        entity.definition = definition->name;
        // The list is named by the upper-case key, because list() uses that name to find the
        // definition again on undo and redo.
        append(definition->entities, upper(definition->name), entity.handle);
    } else {
        if (entity.kind == EntityKind::AttributeDefinition)
            fail("属性定義 " + utf8(entity.handle) + " はブロック定義の中にだけ置けます");
        entity.owner.clear();
        append(d.order, {}, entity.handle);
    }
    if (entity.kind == EntityKind::BlockReference)
        entity.attributes.clear(); // attributes join one by one
    if (isSingleLineText(entity.kind))
        text::place(entity);
    std::u16string handle = entity.handle;
    // Touched while the entity is not yet stored, so its earlier state is recorded as absent and
    // an undo removes it.
    touch(handle);
    d.entities.insert_or_assign(handle, std::make_shared<Entity>(std::move(entity)));
    return handle;
}

void Drawing::reserve(std::size_t entities)
{
    Data& d = data();
    d.entities.reserve(entities);
    d.order.reserve(entities);
}

const BlockDefinition* Drawing::block(std::u16string_view name) const
{
    const auto it = d_->blocks.find(upper(name));
    return it == d_->blocks.cend() ? nullptr : &it->second;
}

// Nothing is recorded here, so changes to the entity list of the definition have to go through
// append() or removeFrom().
BlockDefinition* Drawing::blockFor(std::u16string_view name)
{
    auto& blocks = data().blocks;
    const auto it = blocks.find(upper(name));
    return it == blocks.end() ? nullptr : &it->second;
}

void Drawing::addBlock(const std::u16string& name, const Point& base)
{
    if (ordanex::text::isBlank(name))
        fail("ブロック定義に名前がありません");
    Data& d = data();
    std::u16string key = upper(name);
    if (d.blocks.contains(key))
        fail("ブロック定義 " + utf8(name) + " が重複しています");
    d.blocks.emplace(std::move(key), BlockDefinition{name, base, {}});
    d.blockOrder.push_back(name);
    // Recorded without entities, as those added later are recorded as list edits of their own.
    if (recording_)
        pending_.blocksAdded.push_back(BlockDefinition{name, base, {}});
}

// Searches the nested references from `from` with a stack of names. A block reaches itself, and a
// name without a definition leads nowhere.
bool Drawing::blockReaches(std::u16string_view from, std::u16string_view to) const
{
    std::unordered_set<std::u16string> seen;
    Handles pending{upper(from)};
    const std::u16string target = upper(to);
    while (!pending.empty()) {
        const std::u16string key = std::move(pending.back());
        pending.pop_back();
        if (key == target)
            return true;
        // A block can be reached by several ways; its entities are searched only once.
        if (!seen.insert(key).second)
            continue;
        const auto it = d_->blocks.find(key);
        if (it == d_->blocks.cend())
            continue;
        for (const std::u16string& h : it->second.entities) {
            const auto e = d_->entities.find(h);
            if (e != d_->entities.cend() && e->second->kind == EntityKind::BlockReference)
                pending.push_back(upper(e->second->blockName));
        }
    }
    return false;
}

// Builds the matrix from the definition's space to the space the reference stands in: scale first,
// then rotation about z, then the shift. A missing definition counts as having its base at the
// origin.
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
    // With base (1, 0), scale 2, no rotation and insertion (10, 0), `moved` is (-2, 0) and the
    // shift is 8, so the base goes to 2 + 8 = 10.
    m.m[0][3] = reference.insertion.x + moved.x;
    m.m[1][3] = reference.insertion.y + moved.y;
    m.m[2][3] = reference.insertion.z + moved.z;
    return m;
}

// The copy keeps the definition of the original, so an entity inside a block is copied within that
// block. add() empties the attribute list of a reference, so the attributes are copied one by one
// with the new reference as their owner.
std::u16string Drawing::copy(std::u16string_view handle)
{
    const Entity original = at(handle);
    if (original.kind == EntityKind::Attribute)
        fail("属性だけを複写することはできません");
    Entity duplicate = original;
    duplicate.handle.clear();
    const std::u16string copyHandle = add(duplicate);
    for (const std::u16string& attributeHandle : original.attributes) {
        Entity attribute = at(attributeHandle);
        attribute.handle.clear();
        attribute.owner = copyHandle;
        add(attribute);
    }
    return copyHandle;
}

// Shifts these points whatever the kind of the entity, so a new point field that places an entity
// has to be added here as well.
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

void Drawing::move(std::u16string_view handle, const Point& from, const Point& to)
{
    Entity& e = at(handle);
    if (e.kind == EntityKind::Attribute)
        fail("属性だけを移動することはできません");
    // Only the difference counts: from (1, 1) to (4, 3) shifts by (3, 2). Attributes hold their
    // own positions, so they are shifted along with the reference.
    const Point delta = to - from;
    translate(e, delta);
    for (const std::u16string& attributeHandle : e.attributes)
        translate(at(attributeHandle), delta);
}

void Drawing::erase(std::u16string_view handle)
{
    erase(Handles{std::u16string(handle)});
}

void Drawing::erase(const Handles& handles)
{
    // All handles are checked before anything is removed, so one bad handle leaves the drawing
    // whole. The set holds stored handles, so a1 and 0A1 count as one entity.
    std::unordered_set<std::u16string> erased;
    for (const std::u16string& handle : handles) {
        const Entity& e = at(handle);
        if (e.kind == EntityKind::Attribute)
            fail("属性だけを削除することはできません");
        erased.insert(e.handle);
    }
    Data& d = data();
    std::unordered_set<std::u16string> definitions;
    for (const std::u16string& key : erased) {
        const auto it = d.entities.find(key);
        if (it == d.entities.end())
            continue;
        // The entity outlives its own entry while its attributes go.
        const std::shared_ptr<const Entity> entity = it->second;
        if (!entity->definition.empty())
            definitions.insert(upper(entity->definition));
        for (const std::u16string& attributeHandle : entity->attributes) {
            // The state has to be saved before the entry goes, or an undo could not bring the
            // attribute back.
            touch(attributeHandle);
            d.entities.erase(attributeHandle);
        }
        touch(key);
        d.entities.erase(key);
    }
    // The lists are cleaned once at the end, each in one pass for all erased handles.
    removeFrom(d.order, {}, erased);
    for (const std::u16string& key : definitions)
        removeFrom(d.blocks[key].entities, key, erased);
}

// Follows a path of handles from the outside in, separated by slashes. For 2A/3F, 2A is a block
// reference in the drawing and 3F an entity of its definition: the pick names 3F, lists 2A as its
// reference and carries the matrix of 2A. An empty path or step fails in at().
NestedPick Drawing::resolvePick(std::u16string_view path) const
{
    NestedPick pick;
    const Entity* reference = nullptr;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find(u'/', start);
        const std::u16string_view step =
            path.substr(start, slash == std::u16string_view::npos ? std::u16string_view::npos : slash - start);
        const Entity& e = at(step);
        // The first step must stand in the drawing itself, as an entity of a definition has no
        // place until a reference gives it one. An attribute picked directly still lists its
        // owner.
        if (!reference) {
            if (!e.definition.empty())
                fail("図形 " + utf8(e.handle) + " はブロック定義の中にあります: ブロック参照から選びます");
            if (e.kind == EntityKind::Attribute)
                pick.references.push_back(e.owner);
        } else if (e.kind == EntityKind::Attribute && e.owner == reference->handle) {
            // Attributes stand in the same space as their reference.
            pick.references.push_back(reference->handle);
        } else if (reference->kind == EntityKind::BlockReference && !e.definition.empty()
                   && e.kind != EntityKind::Attribute
                   && ordanex::text::equalsAsciiCaseInsensitive(e.definition, reference->blockName)) {
            pick.references.push_back(reference->handle);
            // The inner reference goes on the right, so for 2A/3F/40 a point of 40 passes through
            // the matrix of 3F first and then that of 2A.
            pick.matrix = pick.matrix * blockTransform(*reference);
        } else {
            fail("図形 " + utf8(e.handle) + " は " + utf8(reference->handle) + " の中にありません");
        }
        reference = &e;
        if (slash == std::u16string_view::npos)
            break;
        start = slash + 1;
    }
    pick.entity = reference->handle;
    return pick;
}

// Without `subEntity` the outermost reference is the target, so a pick inside nested blocks, or on
// an attribute, selects the whole insert.
const Entity& Drawing::pickTarget(std::u16string_view path, bool subEntity) const
{
    const NestedPick pick = resolvePick(path);
    if (subEntity)
        return at(pick.entity);
    return at(pick.references.empty() ? pick.entity : pick.references.front());
}

// Calls itself for attributes and for the entities of a block, down through nested references. The
// result lies in the space the entity itself stands in.
Box Drawing::boundingBox(const Entity& e) const
{
    switch (e.kind) {
    case EntityKind::Text:
    case EntityKind::Attribute:
    case EntityKind::AttributeDefinition:
    case EntityKind::MText: {
        const text::Rectangle f = text::rectangle(e);
        return turnedRectangle(f.origin, 0, f.length, f.bottom, f.top, e.rotation);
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
        for (const Point& v : e.bulges.empty() ? e.vertices : polylinePoints(e))
            include(box, v);
        return box;
    }
    case EntityKind::Circle:
        return {{e.center.x - e.radius, e.center.y - e.radius, e.center.z},
                {e.center.x + e.radius, e.center.y + e.radius, e.center.z}};
    case EntityKind::BlockReference: {
        // The insertion point, the attributes and the definition's entities as placed.
        Box box{e.insertion, e.insertion};
        for (const std::u16string& attributeHandle : e.attributes) {
            const Box a = boundingBox(at(attributeHandle));
            include(box, a.min);
            include(box, a.max);
        }
        if (const BlockDefinition* definition = block(e.blockName)) {
            const Matrix m = blockTransform(e);
            // Collected in the definition's own space and transformed once as a whole. It stays
            // empty for a block with nothing to show, and then only the insertion point and the
            // attributes count.
            std::optional<Box> inside;
            const auto add = [&](const Box& b) {
                if (!inside)
                    inside = b;
                include(*inside, b.min);
                include(*inside, b.max);
            };
            for (const std::u16string& h : definition->entities) {
                const Entity& inner = at(h);
                // Attribute definitions are templates; the attributes show instead.
                if (inner.kind != EntityKind::AttributeDefinition)
                    add(boundingBox(inner));
            }
            if (blockShapes)
                if (const auto it = blockShapes->find(upper(e.blockName)); it != blockShapes->cend())
                    for (const Shape& s : it->second)
                        add(s.box);
            if (inside) {
                // An array spreads the copies along the reference's own axes.
                const double c = std::cos(e.rotation), s = std::sin(e.rotation);
                // Three columns 10 apart put the last copy at 20. A count of 0 is treated like 1.
                // The first and last copies are enough for the box, because the others lie between
                // them.
                const double across = std::max(e.columns - 1, 0) * e.columnSpacing;
                const double up = std::max(e.rows - 1, 0) * e.rowSpacing;
                // All eight corners are needed, since a rotation or a negative scale can make any
                // of them the outermost.
                for (double x : {inside->min.x, inside->max.x})
                    for (double y : {inside->min.y, inside->max.y})
                        for (double z : {inside->min.z, inside->max.z}) {
                            const Point p = m.apply({x, y, z});
                            for (double a : {0.0, across})
                                for (double b : {0.0, up})
                                    include(box, {p.x + a * c - b * s, p.y + a * s + b * c, p.z});
                        }
            }
        }
        return box;
    }
    }
    return {};
}

std::optional<Box> Drawing::extents() const
{
    std::optional<Box> all;
    const auto add = [&](const Box& b) {
        if (!all) {
            all = b;
            return;
        }
        include(*all, b.min);
        include(*all, b.max);
    };
    // Entities of block definitions are not in this order, so they count only where a reference
    // places them.
    for (const std::u16string& h : order())
        add(boundingBox(at(h)));
    for (const Shape& s : shapes)
        add(s.box);
    return all;
}

// Turns the vertices into a chain of points, with arcs replaced by short chords. A closed polyline
// gets a last segment back to its first vertex, so the first point is repeated at the end.
std::vector<Point> polylinePoints(const Entity& e)
{
    std::vector<Point> points;
    const std::size_t n = e.vertices.size();
    if (n == 0)
        return points;
    points.reserve(n + 1);
    const std::size_t segments = e.closed ? n : n - 1;
    points.push_back(e.vertices.front());
    for (std::size_t i = 0; i < segments; ++i) {
        const Point& p0 = e.vertices[i];
        const Point& p1 = e.vertices[(i + 1) % n];
        const double bulge = i < e.bulges.size() ? e.bulges[i] : 0.0;
        const double dx = p1.x - p0.x, dy = p1.y - p0.y;
        const double chord = std::hypot(dx, dy);
        // Taken as straight, because the arc formula below divides by the chord and by a tangent
        // that is 0 for a bulge of 0.
        if (bulge == 0 || !std::isfinite(bulge) || chord == 0) {
            points.push_back(p1);
            continue;
        }
        // The bulge is the tangent of a quarter of the arc's angle, positive counter-clockwise.
        const double angle = 4 * std::atan(bulge);
        // The centre lies on the chord's perpendicular bisector. From (0, 0) to (2, 0) with bulge
        // 1 the angle is pi and the offset practically 0, so the centre is (1, 0) and the arc runs
        // through (1, -1).
        const double offset = chord / 2 / std::tan(angle / 2);
        const double cx = (p0.x + p1.x) / 2 - dy / chord * offset, cy = (p0.y + p1.y) / 2 + dx / chord * offset;
        const double r = std::hypot(p0.x - cx, p0.y - cy);
        const double a0 = std::atan2(p0.y - cy, p0.x - cx);
        // A half circle gives 16 steps, thus 15 points between its ends.
        const int steps = std::max(2, int(std::ceil(std::abs(angle) / (std::numbers::pi / 16))));
        for (int k = 1; k < steps; ++k) {
            const double a = a0 + angle * k / steps;
            points.push_back({cx + r * std::cos(a), cy + r * std::sin(a), p0.z});
        }
        // The vertex itself is added, not a computed point, so rounding leaves no gap to the next
        // segment.
        points.push_back(p1);
    }
    return points;
}

std::vector<Point> shapePoints(const Shape& s)
{
    std::vector<Point> points;
    if (s.kind == Shape::Kind::Box) {
        const double z = s.box.min.z;
        points = {{s.box.min.x, s.box.min.y, z},
                  {s.box.max.x, s.box.min.y, z},
                  {s.box.max.x, s.box.max.y, z},
                  {s.box.min.x, s.box.max.y, z},
                  {s.box.min.x, s.box.min.y, z}};
        return points;
    }
    double sweep = s.end - s.start;
    // Brings the end past the start: from 350 to 10 degrees the sweep of -340 becomes 20. Equal
    // angles become a full turn.
    while (sweep <= 0)
        sweep += 2 * std::numbers::pi;
    if (!std::isfinite(sweep) || sweep > 2 * std::numbers::pi)
        sweep = 2 * std::numbers::pi;
    // A full turn takes 64 steps and gives 65 points, as both ends are included.
    const int steps = std::max(4, int(std::ceil(sweep / (std::numbers::pi / 32))));
    points.reserve(std::size_t(steps) + 1);
    for (int k = 0; k <= steps; ++k) {
        const double t = s.start + sweep * k / steps;
        // Any other kind left here is drawn as an ellipse, whose second axis is the major axis
        // turned by 90 degrees and scaled by the ratio. With major axis (4, 0) and ratio 0.5, a
        // quarter turn gives (0, 2) from the centre.
        if (s.kind == Shape::Kind::Arc)
            points.push_back({s.center.x + s.radius * std::cos(t), s.center.y + s.radius * std::sin(t), s.center.z});
        else
            points.push_back({s.center.x + s.majorAxis.x * std::cos(t) - s.ratio * s.majorAxis.y * std::sin(t),
                              s.center.y + s.majorAxis.y * std::cos(t) + s.ratio * s.majorAxis.x * std::sin(t),
                              s.center.z});
    }
    return points;
}

Point Drawing::pickPoint(const Entity& e) const
{
    const Box b = boundingBox(e);
    return {(b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2, (b.min.z + b.max.z) / 2};
}

// --- recording changes

void Drawing::touch(const std::u16string& handle)
{
    // Only the first touch since the last takeChange() saves a state; a second would put a
    // half-changed entity in place of the original.
    if (!recording_ || pending_.entities.contains(handle))
        return;
    const auto it = d_->entities.find(handle);
    pending_.entities[handle].before = it == d_->entities.cend() ? std::nullopt : std::optional<Entity>(*it->second);
}

// An empty name means the drawing's own order. Any other name must be the upper-case key of an
// existing block, as at() throws for an unknown one.
Handles& Drawing::list(Data& d, const std::u16string& name)
{
    if (name.empty())
        return d.order;
    return d.blocks.at(name).entities;
}

void Drawing::append(Handles& list, const std::u16string& name, const std::u16string& handle)
{
    // Recorded before the handle is added, while the size of the list is still the index it will
    // get.
    if (recording_)
        pending_.edits.push_back({name, handle, list.size(), true});
    list.push_back(handle);
}

template <typename Set>
void Drawing::removeFrom(Handles& list, const std::u16string& name, const Set& erased)
{
    if (recording_) {
        // Each at its index at the moment it goes, so that the edits replay one by one.
        std::size_t gone = 0;
        // Erasing B and D from A, B, C, D records B at 1 and D at 3 - 1 = 2, its place once B is
        // gone.
        for (std::size_t i = 0; i < list.size(); ++i)
            if (erased.contains(list[i]))
                pending_.edits.push_back({name, list[i], i - gone++, false});
    }
    std::erase_if(list, [&erased](const std::u16string& h) { return erased.contains(h); });
}

// Compares the touched entities with their saved states and leaves the record as it is, so it can
// be asked at any time without ending a step.
bool Drawing::hasChange() const
{
    if (!pending_.edits.empty() || !pending_.blocksAdded.empty())
        return true;
    for (const auto& [handle, states] : pending_.entities) {
        const auto it = d_->entities.find(handle);
        const bool exists = it != d_->entities.cend();
        if (exists != states.before.has_value() || (exists && !(*it->second == *states.before)))
            return true;
    }
    return false;
}

DrawingChange Drawing::takeChange()
{
    DrawingChange change = std::move(pending_);
    // A moved-from record is not sure to be empty, so it is reset before new changes are noted.
    pending_ = {};
    for (auto& [handle, states] : change.entities) {
        const auto it = d_->entities.find(handle);
        // An entity no longer in the drawing keeps an empty `after`, which makes reapply() erase
        // it.
        if (it != d_->entities.cend())
            states.after = *it->second;
    }
    // Entities that were only looked at are no change.
    std::erase_if(change.entities, [](const auto& entry) { return entry.second.before == entry.second.after; });
    return change;
}

// Writes without touch(), so that an undo is not recorded as a change itself. Changes still
// pending must be taken first, as Document does by ending the step, because the recorded indexes
// fit only the state right after this change.
void Drawing::revert(const DrawingChange& change)
{
    Data& d = data();
    for (const auto& [handle, states] : change.entities) {
        if (states.before)
            d.entities.insert_or_assign(handle, std::make_shared<Entity>(*states.before));
        else
            d.entities.erase(handle);
    }
    // Backwards, since each index is right only for the list as it was just after that edit.
    for (auto edit = change.edits.rbegin(); edit != change.edits.rend(); ++edit) {
        Handles& l = list(d, edit->list);
        if (edit->inserted)
            l.erase(l.begin() + std::ptrdiff_t(edit->index));
        else
            l.insert(l.begin() + std::ptrdiff_t(edit->index), edit->handle);
    }
    // Added blocks go last, because the edits above still look up their lists.
    for (auto block = change.blocksAdded.rbegin(); block != change.blocksAdded.rend(); ++block) {
        d.blocks.erase(upper(block->name));
        std::erase(d.blockOrder, block->name);
    }
}

void Drawing::reapply(const DrawingChange& change)
{
    Data& d = data();
    // Blocks come first here, so that the edits below find the lists they belong to.
    for (const BlockDefinition& block : change.blocksAdded) {
        d.blocks.emplace(upper(block.name), block);
        d.blockOrder.push_back(block.name);
    }
    for (const auto& [handle, states] : change.entities) {
        if (states.after)
            d.entities.insert_or_assign(handle, std::make_shared<Entity>(*states.after));
        else
            d.entities.erase(handle);
    }
    // In the recorded order, as each index counts on the edits before it.
    for (const DrawingChange::ListEdit& edit : change.edits) {
        Handles& l = list(d, edit.list);
        if (edit.inserted)
            l.insert(l.begin() + std::ptrdiff_t(edit.index), edit.handle);
        else
            l.erase(l.begin() + std::ptrdiff_t(edit.index));
    }
}

} // namespace drawserver
