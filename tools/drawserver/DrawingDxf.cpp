/*
 * Turns DXF bytes into a drawing and a drawing back into DXF bytes. Reader takes entity reports
 * from dxflib and, alongside, gathers the raw groups of each record, from which it fills in what
 * the reports lack, such as long handles, attribute definitions and arcs. It gathers items first;
 * readDrawingDxf then settles the handle seed and adds blocks before entities, because
 * Drawing::add needs that order. The bytes and the handle belonging to each record stay with the
 * drawing in a Source. writeDrawingDxf rewrites from that Source if there is one and otherwise
 * builds a new file.
 */
#include "DrawingDxf.h"

#include "DxfGroups.h"
#include "DxfRewriter.h"
#include "DxfSource.h"
#include "DxfStream.h"
#include "DxfText.h"
#include "DxfWriter.h"
#include "QtStrings.h"
#include "cad/AutomationError.h"

#include <dl_creationadapter.h>
#include <dl_dxf.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <optional>
#include <unordered_set>
#include <utility>

namespace drawserver {

using namespace dxf;

namespace {

using Groups = std::vector<std::pair<int, std::string>>;

// Finds the first group with this code. Codes that repeat within a record, such as the text pieces
// of MTEXT, need a loop of their own. The pointer is valid while the groups are unchanged.
const std::string* group(const Groups& groups, int code)
{
    for (const auto& [c, v] : groups)
        if (c == code)
            return &v;
    return nullptr;
}

// The fallback stands for a missing group; a group that is present but not a number reads as 0.
int intGroup(const Groups& groups, int code, int fallback)
{
    const std::string* v = group(groups, code);
    if (!v)
        return fallback;
    return std::atoi(std::string(trimmed(*v)).c_str());
}

double toReal(const std::string& value)
{
    std::string t(trimmed(value));
    // Some files carry a decimal comma: "12,5" is read as 12.5.
    std::replace(t.begin(), t.end(), ',', '.');
    return std::strtod(t.c_str(), nullptr);
}

double realGroup(const Groups& groups, int code, double fallback)
{
    const std::string* v = group(groups, code);
    return v ? toReal(*v) : fallback;
}

// DXF keeps y ten codes above x and z twenty above, so code 11 reads groups 11, 21 and 31. Missing
// coordinates become 0.
Point pointGroup(const Groups& groups, int code)
{
    return {realGroup(groups, code, 0), realGroup(groups, code + 10, 0), realGroup(groups, code + 20, 0)};
}

bool isFinite(const Point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Collects what dxflib reports, in file order, without touching handles or links yet. Record-level
// state (completed_, completedRecord_) is set by processCodeValuePair before the report for that
// record arrives, and the add methods rely on it.
class Reader final : public DL_CreationAdapter {
public:
    // Entities in file order; an attribute names its block reference by index.
    struct Item {
        Entity entity;
        Point first; // texts: the first alignment point as the file has it
        Point second;
        // Index into items of the block reference an attribute belongs to, or -1. Handles cannot
        // serve here, since a file may have none.
        int owner = -1;
        std::size_t record = 0; // in the file, counting every group 0
    };
    std::vector<Item> items;
    // Block definitions in file order, with their base points.
    std::vector<std::pair<std::u16string, Point>> blocks;
    DrawingFile file;
    // The value of $HANDSEED, or 0 when the header has none or it is not hexadecimal.
    quint64 handleSeed = 0;
    std::string version;
    std::string codePage;
    bool hasHandles = false;
    std::size_t records = 0; // group 0s read

    // dxflib reports an entity when the next one begins: the groups it was read from are then
    // the completed ones.
    void processCodeValuePair(unsigned int code, const std::string& value) override
    {
        if (code == 0) {
            completed_ = std::move(current_);
            current_.clear();
            // Index of the record that has just ended, not of the one beginning. At the sixth
            // group 0 records is still 5, so the finished record has index 4.
            completedRecord_ = records++ - 1;
            if (!completed_.empty()) {
                // ATTDEF is taken from any section, as it belongs in block definitions. Shapes are
                // taken from ENTITIES alone, so those inside blocks are left out.
                const std::string_view type = trimmed(completed_.front().second);
                if (type == "ATTDEF")
                    addAttributeDefinition();
                else if (section_ == "ENTITIES")
                    addShape(type);
            }
        } else if (code == 2 && current_.size() == 1 && trimmed(current_.front().second) == "SECTION") {
            // The section name is the group 2 directly after "0 SECTION"; the size check above
            // keeps later groups 2 from being mistaken for it.
            section_ = trimmed(value);
        }
        current_.emplace_back(int(code), value);
    }

    void setVariableString(const std::string& key, const std::string& value, int) override
    {
        // The decoder learns the version and code page here, before the variable itself is
        // decoded, and uses them for the names and texts that follow.
        if (key == "$ACADVER") {
            text_.setVersion(value);
            version = trimmed(value);
        } else if (key == "$DWGCODEPAGE") {
            text_.setCodePage(value);
            codePage = trimmed(value);
        }
        if (key == "$HANDSEED") {
            // The handle seed is hexadecimal and is kept apart; the early return keeps it out of
            // the drawing's variables.
            bool ok = false;
            handleSeed = QByteArray::fromStdString(std::string(trimmed(value))).toULongLong(&ok, 16);
            return;
        }
        variable(key, text_.decode(value));
    }
    void setVariableInt(const std::string& key, int value, int code) override
    {
        // Group 70 is the one saving writes back; other integer groups differ by variable.
        if (code == 70)
            variable(key, std::int16_t(value));
        else
            variable(key, std::int32_t(value));
    }
    void setVariableDouble(const std::string& key, double value, int) override { variable(key, value); }
    void setVariableVector(const std::string& key, double x, double y, double z, int) override
    {
        // A z that is not finite counts as absent and becomes 0.
        variable(key, Point{x, y, std::isfinite(z) ? z : 0.0});
    }

    void addLayer(const DL_LayerData& data) override
    {
        Layer layer;
        layer.name = text_.decode(data.name);
        // Taken from the raw group so that a negative number, which DXF uses for a layer switched
        // off, keeps its sign.
        layer.color = intGroup(completed_, 62, 7);
        layer.flags = data.flags;
        file.drawing.layers.push_back(layer);
    }

    void addTextStyle(const DL_StyleData& data) override
    {
        TextStyle style;
        style.name = text_.decode(data.name);
        style.font = text_.decode(data.primaryFontFile);
        style.bigFont = text_.decode(data.bigFontFile);
        style.height = data.fixedTextHeight;
        style.widthFactor = data.widthFactor;
        style.obliqueAngle = data.obliqueAngle;
        style.flags = data.flags;
        file.drawing.textStyles.push_back(style);
    }

    void addBlock(const DL_BlockData& data) override
    {
        finishPolyline();
        // Layout blocks are *Model_Space and *Paper_Space…, in R12 files also with a $.
        const QString raw = QString::fromStdString(data.name).mid(1);
        // The prefix alone does not make a layout block. An anonymous block such as *U1 matches
        // neither name below and is kept as an ordinary definition, star included.
        const bool layout = data.name.starts_with('*') || data.name.starts_with('$');
        const bool modelSpace = layout && raw.compare(u"Model_Space", Qt::CaseInsensitive) == 0;
        inPaperSpace_ = layout && raw.startsWith(u"Paper_Space", Qt::CaseInsensitive);
        // Left empty for the model space block, so entities inside it count as model space. Those
        // of a paper space block are dropped by taken.
        block_.clear();
        if (!modelSpace && !inPaperSpace_) {
            block_ = text_.decode(data.name);
            blocks.emplace_back(block_, Point{data.bpx, data.bpy, data.bpz});
        }
    }
    void endBlock() override
    {
        finishPolyline();
        inPaperSpace_ = false;
        block_.clear();
    }

    void addText(const DL_TextData& data) override
    {
        Entity e = common(EntityKind::Text);
        // common has to run first, because it sets the paper space flag that taken reads.
        if (!taken(e))
            return;
        // TEXT has its vertical alignment in group 73, while ATTRIB and ATTDEF have theirs in 74.
        addSingleLineText(std::move(e), data, 73, -1);
    }

    void addAttribute(const DL_AttributeData& data) override
    {
        // ATTRIBs belong to the block reference before them; ATTDEFs dxflib does not report.
        Entity e = common(EntityKind::Attribute);
        if (!taken(e))
            return;
        // common clears lastInsert_ for every kind but attributes, so an attribute after some
        // other entity is refused rather than joined to an earlier reference.
        if (lastInsert_ < 0)
            fail(QStringLiteral("ブロック参照の外に属性 (ATTRIB) があります"));
        e.tag = text_.decode(data.tag);
        addSingleLineText(std::move(e), data, 74, lastInsert_);
    }

    void addMText(const DL_MTextData& data) override
    {
        Entity e = common(EntityKind::MText);
        if (!taken(e))
            return;
        // The text comes in pieces of 250 bytes (group 3) and a last one (group 1); a multi-byte
        // character may straddle two pieces, so the bytes are joined before decoding.
        std::string raw;
        for (const auto& [code, value] : completed_)
            if (code == 3)
                raw += value;
        if (const std::string* last = group(completed_, 1))
            raw += *last;
        e.text = text_.decode(raw);
        e.style = styleName(data.style);
        e.insertion = {data.ipx, data.ipy, data.ipz};
        e.height = data.height;
        e.width = data.width;
        e.attachment = data.attachmentPoint;
        // An angle in group 50 wins over the direction vector in group 11; with neither the
        // rotation keeps its default. A direction of (0, 1) gives a quarter turn. std::stod throws
        // on a value that is no number, and readDrawingDxf reports that as an unreadable file.
        if (group(completed_, 50))
            e.rotation = std::stod(std::string(trimmed(*group(completed_, 50)))) * std::numbers::pi / 180;
        else if (group(completed_, 11))
            e.rotation = std::atan2(data.diry, data.dirx);
        push(std::move(e));
    }

    void addLine(const DL_LineData& data) override
    {
        Entity e = common(EntityKind::Line);
        if (!taken(e))
            return;
        e.start = {data.x1, data.y1, data.z1};
        e.end = {data.x2, data.y2, data.z2};
        push(std::move(e));
    }

    void addCircle(const DL_CircleData& data) override
    {
        Entity e = common(EntityKind::Circle);
        if (!taken(e))
            return;
        e.center = {data.cx, data.cy, data.cz};
        e.radius = data.radius;
        push(std::move(e));
    }

    // LWPOLYLINE and POLYLINE alike: the vertices follow as separate reports.
    void addPolyline(const DL_PolylineData& data) override
    {
        Entity e = common(EntityKind::Polyline);
        if (!taken(e))
            return;
        e.closed = (data.flags & 1) != 0;
        // Held back until its vertices have come; finishPolyline moves it into items.
        polyline_ = std::move(e);
        // Remembered now, because the VERTEX records of an old-style POLYLINE move
        // completedRecord_ on.
        polylineRecord_ = completedRecord_;
    }

    void addVertex(const DL_VertexData& data) override
    {
        // The vertices of a polyline that was not taken, for example one in paper space, arrive
        // all the same and are dropped here.
        if (!polyline_)
            return;
        polyline_->vertices.push_back({data.x, data.y, std::isfinite(data.z) ? data.z : 0.0});
        const double bulge = std::isfinite(data.bulge) ? data.bulge : 0.0;
        // Either bulges is empty, meaning all segments are straight, or it is as long as vertices.
        // With bulges 0, 0, 0.5 the third vertex creates the list {0, 0, 0.5}, and a straight
        // fourth one extends it to {0, 0, 0.5, 0}.
        if (bulge != 0)
            polyline_->bulges.resize(polyline_->vertices.size(), 0.0);
        if (!polyline_->bulges.empty()) {
            polyline_->bulges.resize(polyline_->vertices.size(), 0.0);
            polyline_->bulges.back() = bulge;
        }
    }

    void endEntity() override { finishPolyline(); }
    void endSequence() override
    {
        finishPolyline();
        // The sequence of attributes is over, so a later attribute no longer finds a reference.
        lastInsert_ = -1;
    }

    void addInsert(const DL_InsertData& data) override
    {
        Entity e = common(EntityKind::BlockReference);
        if (!taken(e))
            return;
        e.blockName = text_.decode(data.name);
        e.insertion = {data.ipx, data.ipy, data.ipz};
        e.scale = {data.sx, data.sy, data.sz};
        e.rotation = data.angle * std::numbers::pi / 180;
        push(std::move(e));
        // Set after push, when the reference is the last item. common has reset it to -1 just
        // before.
        lastInsert_ = int(items.size()) - 1;
    }

    void finish() { finishPolyline(); }

    // dxflib neither reports ATTDEF nor hands its groups to an entity report, so it is read from
    // the groups here.
    void addAttributeDefinition()
    {
        Entity e = common(EntityKind::AttributeDefinition);
        // Attribute definitions outside a block are skipped, since Drawing::add would refuse them
        // and the whole file with them.
        if (!taken(e) || e.definition.empty())
            return;
        const Groups& g = completed_;
        e.tag = text_.decode(group(g, 2) ? *group(g, 2) : std::string());
        e.prompt = text_.decode(group(g, 3) ? *group(g, 3) : std::string());
        e.text = text_.decode(group(g, 1) ? *group(g, 1) : std::string());
        e.style = styleName(group(g, 7) ? *group(g, 7) : std::string());
        e.height = realGroup(g, 40, 1);
        e.scaleFactor = realGroup(g, 41, 1);
        e.rotation = realGroup(g, 50, 0) * std::numbers::pi / 180;
        e.alignment = alignmentFromDxf(intGroup(g, 72, 0), intGroup(g, 74, 0));
        const Point first = pointGroup(g, 10);
        // Left-aligned text usually has no second point; the first stands in, so both are defined.
        const Point second = group(g, 11) ? pointGroup(g, 11) : first;
        e.insertion = first;
        e.alignmentPoint = e.alignment == 0 ? first : second;
        push({std::move(e), first, second, -1});
    }

    // Model-space entities of the kinds the model does not edit: drawn and counted in the
    // extents, and written back as they are.
    void addShape(std::string_view type)
    {
        // Kinds that arrive through the other methods, along with VERTEX and SEQEND, which are
        // parts of other entities, and ENDSEC, which closes the section.
        static const std::unordered_set<std::string_view> modelled{"TEXT",     "MTEXT",  "LINE",   "LWPOLYLINE",
                                                                   "POLYLINE", "VERTEX", "SEQEND", "CIRCLE",
                                                                   "INSERT",   "ATTRIB", "ATTDEF", "ENDSEC"};
        const Groups& g = completed_;
        if (modelled.contains(type) || intGroup(g, 67, 0) == 1)
            return;
        Shape s;
        s.layer = text_.decode(group(g, 8) ? trimmed(*group(g, 8)) : std::string_view("0"));
        s.color = intGroup(g, 62, 256);
        // Arcs and ellipses of a mirrored plane (extrusion 0, 0, -1) run the other way round.
        const bool mirrored = realGroup(g, 230, 1) < 0;
        if (type == "ARC" || type == "ELLIPSE") {
            // DXF gives arc angles in degrees but ellipse parameters in radians, so the factor for
            // an ellipse is 1.
            const double degrees = type == "ARC" ? std::numbers::pi / 180 : 1;
            s.kind = type == "ARC" ? Shape::Kind::Arc : Shape::Kind::Ellipse;
            s.center = pointGroup(g, 10);
            // Group 40 is the radius of an arc and the axis ratio of an ellipse. Both fields are
            // filled from it, and the kind tells which one counts.
            s.radius = realGroup(g, 40, 0);
            s.majorAxis = pointGroup(g, 11);
            s.ratio = realGroup(g, 40, 1);
            s.start = realGroup(g, type == "ARC" ? 50 : 41, 0) * degrees;
            s.end = realGroup(g, type == "ARC" ? 51 : 42, 2 * std::numbers::pi) * degrees;
            if (mirrored && s.kind == Shape::Kind::Arc) {
                // Mirroring turns x into -x and an angle a into 180° - a, which reverses the
                // direction. Start and end therefore change places: an arc from 0° to 90° becomes
                // one from 90° to 180°.
                s.center.x = -s.center.x;
                const double start = std::numbers::pi - s.end;
                s.end = std::numbers::pi - s.start;
                s.start = start;
            }
            const auto points = shapePoints(s);
            // Without a usable first point there is nothing to start the box from, so the shape is
            // left out.
            if (points.empty() || !isFinite(points.front()))
                return;
            s.box = {points.front(), points.front()};
            for (const Point& p : points)
                include(s.box, p);
        } else {
            // The points of any kind: x in 10 to 18, y ten above; a hatch's first point is only
            // its elevation.
            bool any = false;
            bool elevation = type == "HATCH";
            for (std::size_t i = 0; i < g.size(); ++i) {
                const int code = g[i].first;
                // A point counts when its y group follows directly, as 20 after 10. A lone group
                // in this range is some other value and is passed over.
                if (code < 10 || code > 18 || i + 1 >= g.size() || g[i + 1].first != code + 10)
                    continue;
                // Skips the first pair of a hatch and clears the flag in one step, so later pairs
                // count.
                if (std::exchange(elevation, false))
                    continue;
                const Point p{toReal(g[i].second), toReal(g[i + 1].second), 0};
                if (!isFinite(p))
                    continue;
                // The first good point starts the box, so the default corners do not stretch it to
                // the origin.
                if (!any)
                    s.box = {p, p};
                include(s.box, p);
                any = true;
            }
            if (!any)
                return;
        }
        file.drawing.shapes.push_back(std::move(s));
    }

private:
    static void include(Box& box, const Point& p)
    {
        box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
        box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
    }

    void variable(const std::string& key, ordanex::cad::Variant value)
    {
        QString name = QString::fromLatin1(key);
        if (name.startsWith(u'$'))
            name.remove(0, 1);
        // Names are stored without the dollar sign and in upper case, so "$TextSize" becomes
        // "TEXTSIZE". A variable that occurs twice keeps its last value.
        file.variables[upper(qtext::u16(name))] = std::move(value);
    }

    // Kind, handle, layer and colour of the entity just completed; everything reported goes
    // through here, so it also ends a pending polyline.
    Entity common(EntityKind kind)
    {
        if (kind != EntityKind::Polyline)
            finishPolyline();
        if (kind != EntityKind::Attribute)
            lastInsert_ = -1;
        Entity e;
        e.kind = kind;
        // Handles as the file has them: dxflib's own reading of them is an int and loses long ones.
        if (const std::string* h = group(completed_, 5)) {
            e.handle = qtext::u16(QString::fromLatin1(trimmed(*h)));
            hasHandles = true;
        }
        if (kind == EntityKind::AttributeDefinition) {
            // Not reported, so dxflib's current attributes are another entity's.
            e.layer = text_.decode(group(completed_, 8) ? *group(completed_, 8) : std::string("0"));
            e.color = intGroup(completed_, 62, 256);
            inPaperSpaceEntity_ = intGroup(completed_, 67, 0) == 1;
        } else {
            e.layer = text_.decode(attributes.getLayer());
            e.color = attributes.getColor();
            inPaperSpaceEntity_ = attributes.isInPaperSpace();
        }
        // Empty outside block definitions, which makes Drawing::add put the entity in the
        // top-level order.
        e.definition = block_;
        return e;
    }

    // Model space and block definitions; paper space is not part of the model.
    bool taken(const Entity&) const { return !inPaperSpace_ && !inPaperSpaceEntity_; }

    void addSingleLineText(Entity e, const DL_TextData& data, int verticalCode, int owner)
    {
        e.text = text_.decode(data.text);
        e.style = styleName(data.style);
        e.height = data.height;
        e.scaleFactor = data.xScaleFactor;
        // Already in radians, unlike the angle in addInsert, which has to be converted.
        e.rotation = data.angle;
        e.alignment = alignmentFromDxf(intGroup(completed_, 72, 0), intGroup(completed_, verticalCode, 0));
        const Point first{data.ipx, data.ipy, data.ipz};
        Point second{data.apx, data.apy, data.apz};
        // Files may leave out the second point or just its z. The first point fills the gap, so
        // that later arithmetic does not meet undefined coordinates.
        if (!group(completed_, 11) || !isFinite(second))
            second = first;
        if (!group(completed_, 31))
            second.z = first.z;
        e.insertion = first;
        e.alignmentPoint = e.alignment == 0 ? first : second;
        // The points travel beside the entity as well, because Drawing::add may move the entity's
        // own; readDrawingDxf puts these back.
        push({std::move(e), first, second, owner});
    }

    std::u16string styleName(const std::string& raw)
    {
        const std::u16string name = text_.decode(trimmed(raw));
        // An entity that names no style uses Standard, as DXF prescribes.
        return name.empty() ? u"Standard" : name;
    }

    void push(Item item)
    {
        // Right for entities reported as soon as their record ends. Polylines finish later and
        // bypass this method.
        item.record = completedRecord_;
        items.push_back(std::move(item));
    }
    void push(Entity e) { push(Item{std::move(e), {}, {}, -1}); }

    // Closes the pending polyline, if there is one. Calling it again does nothing, so each place
    // where a polyline might end can call it freely.
    void finishPolyline()
    {
        if (!polyline_)
            return;
        // Fewer than two vertices make no segment, and such a polyline is dropped. The record
        // number is that of the polyline itself, since completedRecord_ may by now belong to a
        // vertex or a later entity.
        if (polyline_->vertices.size() >= 2)
            items.push_back(Item{std::move(*polyline_), {}, {}, -1, polylineRecord_});
        polyline_.reset();
    }

    TextDecoder text_;
    // The record being read, its group 0 first. It moves to completed_ when the next group 0
    // arrives.
    Groups current_;
    Groups completed_;
    // Holds for a whole layout block, while inPaperSpaceEntity_ is set anew by common for each
    // entity. Either one excludes an entity.
    bool inPaperSpace_ = false;
    bool inPaperSpaceEntity_ = false;
    std::u16string block_; // the block definition being read
    // Index into items of the reference that receives the next attributes, or -1 when there is
    // none.
    int lastInsert_ = -1;
    std::optional<Entity> polyline_;
    std::size_t polylineRecord_ = 0;
    std::size_t completedRecord_ = 0;
    std::string section_;
};

} // namespace

DrawingFile readDrawingDxf(const QByteArray& content)
{
    // A byte order mark of UTF-8 is no part of the first group code.
    const bool bom = content.startsWith("\xEF\xBB\xBF");
    auto source = std::make_shared<Source>();
    source->bom = bom ? content.left(3) : QByteArray();
    // The positions of the records are found in these bytes, so the mark is kept separately and
    // must not be counted in them.
    source->bytes = bom ? content.mid(3) : content;
    const QByteArray& dxf = source->bytes;
    const Records records = checkGroups(dxf);
    source->records = records.starts;
    Reader reader;
    DL_Dxf library;
    const FileStream stream = readStream(dxf);
    if (!stream)
        fail(QStringLiteral("DXF を読めません: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    try {
        while (library.readDxfGroups(stream.get(), &reader)) {}
    } catch (const ordanex::cad::AutomationError&) {
        // Errors raised by fail inside the callbacks already carry their own message and pass
        // unchanged. Other exceptions, such as one from std::stod, are wrapped below.
        throw;
    } catch (const std::exception& e) {
        fail(QStringLiteral("DXF を読めません: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    // A polyline at the very end may still be pending, with no later entity to close it.
    reader.finish();

    DrawingFile file = std::move(reader.file);
    // New entities and those without a handle (R12 files may have none) get theirs above every
    // handle of the file, tables and objects included.
    quint64 seed = std::max<quint64>(reader.handleSeed, records.highestHandle + 1);
    for (const Reader::Item& item : reader.items) {
        if (const auto h = normalHandle(item.entity.handle))
            seed = std::max<quint64>(seed, std::stoull(utf8(*h), nullptr, 16) + 1);
        else if (!item.entity.handle.empty())
            fail(QStringLiteral("ハンドルが 16 進数ではありません: %1").arg(qtext::str(item.entity.handle)));
    }
    // Done before any entity is added. Otherwise an entity without a handle could be given one
    // that a later entity of the file carries, and add would then refuse that one as a duplicate.
    file.drawing.raiseHandleSeed(seed);
    // The definitions come first, since add refuses an entity whose block is unknown. A reference
    // may thus also name a block that stands later in the file.
    for (const auto& [name, base] : reader.blocks)
        file.drawing.addBlock(name, base);

    // Saving finds each entity's record again by the count of group 0s before it.
    source->handles.resize(source->records.size());
    Handles handles;
    handles.reserve(reader.items.size());
    for (const Reader::Item& item : reader.items) {
        Entity e = item.entity;
        // The owner was read before its attributes, so its handle is already in the list, at the
        // same index as its item.
        if (item.owner >= 0)
            e.owner = handles[size_t(item.owner)];
        const std::u16string handle = file.drawing.add(std::move(e));
        handles.push_back(handle);
        // Reader and checkGroups count the records separately. If they disagree, handles could be
        // tied to the wrong records and saving would alter other entities, so reading stops.
        if (item.record >= source->handles.size())
            fail(QStringLiteral("DXF を読めません: レコードの数が合いません"));
        // Records that gave no entity, such as tables, vertices and shapes, keep an empty handle.
        source->handles[item.record] = handle;
        if (isSingleLineText(item.entity.kind)) {
            // Both points as the file stores them, not as our text metric would place them.
            Entity& added = file.drawing.at(handle);
            added.insertion = item.first;
            added.alignmentPoint = added.alignment == 0 ? item.first : item.second;
        }
    }
    // Copied once the text points are final, so that this copy holds the state as read. It must
    // also precede attaching the source below: a later copy would point back to the Source that
    // contains it, and neither would be freed.
    source->original = file.drawing;
    source->variables = file.variables;
    // A file without these header variables is taken as R12 (AC1009) with the Western code page.
    source->version = reader.version.empty() ? "AC1009" : reader.version;
    source->codePage = reader.codePage.empty() ? "ANSI_1252" : reader.codePage;
    source->hasHandles = reader.hasHandles;
    source->handleSeed = reader.handleSeed;
    file.drawing.source = std::move(source);
    return file;
}

QByteArray writeDrawingDxf(const Drawing& drawing, const Variables& variables)
{
    // The cast gives null both for a drawing without a source and for a source of another type;
    // both are written as a new file.
    if (const auto* source = dynamic_cast<const Source*>(drawing.source.get()))
        return rewriteDrawingDxf(*source, drawing, variables);
    return writeNewDrawingDxf(drawing, variables);
}

} // namespace drawserver
