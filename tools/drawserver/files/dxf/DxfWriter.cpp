/*
 * Writes DXF groups, from single values up to a complete new drawing. GroupWriter puts down code
 * and value pairs, EntityWriter composes entities from them and leaves out what older versions
 * lack, and DrawingWriter arranges the sections. It collects layers, styles and block names first,
 * then writes tables, blocks, entities and, from AC1015 on, objects; the header is written last
 * but placed in front, since its handle seed depends on the rest. Output buffer, text encoder and
 * handle source are shared throughout, so the order of calls also decides which numbers new
 * objects receive.
 */
#include "DxfWriter.h"

#include "DxfGroups.h"
#include "QtStrings.h"
#include "text/CharRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <tuple>
#include <unordered_set>

namespace drawserver::dxf {

namespace {

// The model keeps entity rotations in radians while the groups hold degrees: pi / 2 is written as
// 90.
double degrees(double radians)
{
    return radians * 180 / std::numbers::pi;
}

} // namespace

std::string real(double value)
{
    char buffer[32];
    // Gives the shortest digits that read back as the same double, with a point as decimal sign
    // whatever the locale.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string s(buffer, ec == std::errc() ? end : buffer);
    // A whole number gets a fraction so that it looks like a real: 2 becomes 2.0, while 1e+20
    // stays as it is because of its exponent.
    if (std::isfinite(value) && s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return s;
}

std::string handleText(std::uint64_t value)
{
    return utf8(hex(value));
}

// Built once and shared by reference. writeNewDrawingDxf accepts exactly the versions of this
// list, so an entry added here must also be handled by DrawingWriter.
const std::vector<Version>& newDrawingVersions()
{
    static const std::vector<Version> versions{{"R12", "AC1009"},   {"R2000", "AC1015"}, {"R2004", "AC1018"},
                                               {"R2007", "AC1021"}, {"R2010", "AC1024"}, {"R2013", "AC1027"},
                                               {"R2018", "AC1032"}};
    return versions;
}

void lost(const QString& what)
{
    fail(QStringLiteral("この図面は失うものなしには保存できません: %1").arg(what));
}

void GroupWriter::put(int code, std::string_view value)
{
    char buffer[16];
    // Codes are right-aligned to three places, as in "  0", " 10" and "100". The value goes out as
    // given, so it must not contain a line break; TextEncoder sees to that for texts.
    std::snprintf(buffer, sizeof buffer, "%3d", code);
    out_ += buffer;
    out_ += eol_;
    out_ += value;
    out_ += eol_;
}

void GroupWriter::point(int code, const Point& p)
{
    // The three coordinates lie ten codes apart: a point at 10 fills 10, 20 and 30.
    real(code, p.x);
    real(code + 10, p.y);
    real(code + 20, p.z);
}

// Output, encoder, drawing and handle source are held by reference and must outlive this object.
// The version settles once which groups are written: subclass markers from AC1012 on, lineweights
// from AC1015 on.
EntityWriter::EntityWriter(GroupWriter& out, TextEncoder& text, std::string_view acadver, bool handles,
                           const Drawing& drawing, HandleSource& handleSource)
    : w_(out),
      text_(text),
      subclasses_(acadver >= "AC1012"),
      lineweights_(acadver >= "AC1015"),
      handles_(handles),
      drawing_(drawing),
      handleSource_(handleSource)
{}

void EntityWriter::start(const char* type, const Entity& e, const std::string& owner, const char* subclass)
{
    w_.put(0, type);
    // The handle source decides what is written here, so that the same code serves writers with
    // different ways of numbering.
    if (handles_)
        w_.put(5, handleSource_.entity(e));
    if (subclasses_) {
        // An empty owner means that no owner group is written at all.
        if (!owner.empty())
            w_.put(330, owner);
        w_.put(100, "AcDbEntity");
    }
    w_.put(8, text_.encode(e.layer));
    w_.integer(62, e.color);
    if (lineweights_)
        w_.put(370, "-1");
    if (subclasses_)
        w_.put(48, "1.0");
    w_.put(6, "BYLAYER");
    // POLYLINE passes null, since it is written only where there are no subclass markers.
    if (subclass)
        this->subclass(subclass);
}

void EntityWriter::subclass(const char* name)
{
    // Does nothing for versions without markers, so callers need not test the version themselves.
    if (subclasses_)
        w_.put(100, name);
}

// The groups TEXT, ATTRIB and ATTDEF share up to the second alignment point.
void EntityWriter::textGroups(const Entity& e, bool generation)
{
    w_.point(10, e.insertion);
    w_.real(40, e.height);
    w_.put(1, text_.encode(e.text));
    w_.real(50, degrees(e.rotation));
    w_.real(41, e.scaleFactor);
    w_.put(7, text_.encode(e.style));
    // ATTDEF is written without this group; TEXT and ATTRIB have it.
    if (generation)
        w_.put(71, "0");
    // Only the horizontal half goes here. The vertical half has code 73 in TEXT but 74 in ATTRIB
    // and ATTDEF, so entity() writes it after the second subclass marker.
    w_.integer(72, alignmentToDxf(e.alignment).first);
    // The second point is written even for alignment 0, where it repeats the insertion point.
    w_.point(11, e.alignment == 0 ? e.insertion : e.alignmentPoint);
}

void EntityWriter::entity(const Entity& e, const std::string& owner)
{
    const int vertical = alignmentToDxf(e.alignment).second;
    switch (e.kind) {
    case EntityKind::Text:
        start("TEXT", e, owner, "AcDbText");
        textGroups(e, true);
        subclass("AcDbText");
        w_.integer(73, vertical);
        break;
    case EntityKind::Attribute:
        start("ATTRIB", e, owner, "AcDbText");
        textGroups(e, true);
        subclass("AcDbAttribute");
        w_.put(2, text_.encode(e.tag));
        if (!subclasses_)
            w_.put(70, "0");
        w_.integer(74, vertical);
        break;
    case EntityKind::AttributeDefinition:
        start("ATTDEF", e, owner, "AcDbText");
        textGroups(e, false);
        subclass("AcDbAttributeDefinition");
        w_.put(3, text_.encode(e.prompt));
        w_.put(2, text_.encode(e.tag));
        w_.put(70, "0");
        w_.integer(74, vertical);
        break;
    case EntityKind::MText:
        // Reported before start(), so no group of this entity has been written when the version
        // cannot hold it.
        if (!subclasses_)
            lost(QStringLiteral("R12 の図面に複数行文字 (MTEXT) %1 を加えること").arg(qtext::str(e.handle)));
        start("MTEXT", e, owner, "AcDbMText");
        w_.point(10, e.insertion);
        w_.real(40, e.height);
        w_.real(41, e.width);
        w_.integer(71, e.attachment);
        w_.put(72, "1");
        // May come out as several groups, and must stay at this place among the others.
        mtextText(text_.encode(e.text));
        w_.put(7, text_.encode(e.style));
        w_.real(50, degrees(e.rotation));
        w_.put({{73, "1"}, {44, "1.0"}});
        break;
    case EntityKind::Line:
        start("LINE", e, owner, "AcDbLine");
        w_.point(10, e.start);
        w_.point(11, e.end);
        break;
    case EntityKind::Polyline:
        polyline(e, utf8(e.handle), owner);
        break;
    case EntityKind::Circle:
        start("CIRCLE", e, owner, "AcDbCircle");
        w_.point(10, e.center);
        w_.real(40, e.radius);
        break;
    case EntityKind::BlockReference:
        start("INSERT", e, owner, "AcDbBlockReference");
        w_.put(2, text_.encode(e.blockName));
        w_.point(10, e.insertion);
        // The factors are left out only when all three are 1; if one differs, all are written.
        if (e.scale.x != 1 || e.scale.y != 1 || e.scale.z != 1) {
            w_.real(41, e.scale.x);
            w_.real(42, e.scale.y);
            w_.real(43, e.scale.z);
        }
        if (e.rotation != 0)
            w_.real(50, degrees(e.rotation));
        if (!e.attributes.empty()) {
            // Without the flag and the SEQEND a reader takes the attributes for loose entities.
            w_.put(66, "1");
            // Attributes belong to their insert and name its handle as owner. If the insert itself
            // was given no owner, they get none either.
            const std::string inner = owner.empty() ? std::string() : utf8(e.handle);
            // Each attribute comes straight after its insert, by a recursive call, and SEQEND
            // closes the list.
            for (const std::u16string& attribute : e.attributes)
                entity(drawing_.at(attribute), inner);
            sequenceEnd(e, inner);
        }
        break;
    }
}

void EntityWriter::sequenceEnd(const Entity& e, const std::string& owner)
{
    w_.put(0, "SEQEND");
    // The closing record has no entity in the model, so it needs a handle of the writer's own.
    if (handles_)
        w_.put(5, handleSource_.next());
    if (subclasses_) {
        if (!owner.empty())
            w_.put(330, owner);
        w_.put(100, "AcDbEntity");
    }
    w_.put(8, text_.encode(e.layer));
}

void EntityWriter::polyline(const Entity& e, const std::string& handle, const std::string& owner)
{
    // The list of bulges may be shorter than that of the vertices; the missing ones count as
    // straight segments.
    const auto bulge = [&](std::size_t k) { return k < e.bulges.size() ? e.bulges[k] : 0.0; };
    if (subclasses_) {
        start("LWPOLYLINE", e, owner, "AcDbPolyline");
        // The vertex count must agree with the number of 10 and 20 pairs written below.
        w_.integer(90, int(e.vertices.size()));
        w_.integer(70, e.closed ? 1 : 0);
        // The elevation: a light polyline lies in one plane, that of its first vertex.
        if (!e.vertices.empty() && e.vertices.front().z != 0)
            w_.real(38, e.vertices.front().z);
        for (std::size_t k = 0; k < e.vertices.size(); ++k) {
            w_.real(10, e.vertices[k].x);
            w_.real(20, e.vertices[k].y);
            // A bulge follows its own vertex directly, as that position is what ties it to the
            // vertex; 0 is left out.
            if (bulge(k) != 0)
                w_.real(42, bulge(k));
        }
        return;
    }
    // The older form is a chain of records: a POLYLINE head, one VERTEX for each point and a
    // closing SEQEND.
    start("POLYLINE", e, owner, nullptr);
    w_.put(66, "1");
    // A zero point in the head; the positions, z included, are in the VERTEX records.
    w_.point(10, {});
    w_.integer(70, e.closed ? 1 : 0);
    for (std::size_t k = 0; k < e.vertices.size(); ++k) {
        w_.put(0, "VERTEX");
        if (handles_)
            w_.put(5, handleSource_.next());
        w_.put(8, text_.encode(e.layer));
        w_.point(10, e.vertices[k]);
        if (bulge(k) != 0)
            w_.real(42, bulge(k));
    }
    sequenceEnd(e, handle);
}

void EntityWriter::mtextText(const std::string& encoded)
{
    constexpr std::size_t Piece = 250;
    std::size_t at = 0;
    // All pieces but the last use code 3 and the last uses code 1. 600 bytes of ASCII give 250,
    // 250 and 100; a text of exactly 250 bytes stays whole in one group.
    while (encoded.size() - at > Piece) {
        std::size_t n = Piece;
        // A cut must not fall inside a character. In UTF-8 it moves back while the byte after it
        // is a continuation byte: a three-byte character starting at offset 249 shortens the piece
        // to 249. In a double-byte code page, giving up one byte is enough.
        if (text_.isUtf8())
            while (n > 1 && (static_cast<unsigned char>(encoded[at + n]) & 0xC0) == 0x80)
                --n;
        else if (endsInLeadByte(encoded, at, n))
            --n;
        w_.put(3, std::string_view(encoded).substr(at, n));
        at += n;
    }
    // Written for an empty text too, so the entity has its group 1 in every case.
    w_.put(1, std::string_view(encoded).substr(at));
}

// Whether the piece [at, at + n) would end in the first byte of a double-byte character.
bool EntityWriter::endsInLeadByte(const std::string& s, std::size_t at, std::size_t n) const
{
    // The scan has to begin at the start of the piece, which lies on a character boundary, because
    // a value in the lead range can also be a second byte. For 95 95 the first sets the flag and
    // the second clears it, so the piece ends cleanly.
    bool lead = false;
    for (std::size_t i = at; i < at + n; ++i)
        lead = !lead && text_.isLeadByte(static_cast<unsigned char>(s[i]));
    return lead;
}

namespace {

// The writer's own objects get handles above the model's: a fixed one below 0x30 for the objects
// every file has, the next one from 0x30 on for the others.
class NewHandles final : public HandleSource {
public:
    explicit NewHandles(std::uint64_t base) : base_(base) {}

    std::uint64_t fixed(unsigned offset) const { return base_ + offset; }
    // Hands out a number without recording it as written; text() does that. With a base of 0x100
    // the first one is 0x130.
    std::uint64_t take() { return base_ + counter_++; }
    // A handle written, or 0 for no object.
    std::string text(std::uint64_t handle)
    {
        // Every handle of the writer's own has to go through here to be written, or seed() could
        // return a number already in use.
        highest_ = std::max(highest_, handle);
        return handleText(handle);
    }
    // Entities keep the model's handles; each one still takes a number of the writer's own, as
    // files written before did.
    std::string entity(const Entity& e) override
    {
        take();
        return utf8(e.handle);
    }
    std::string next() override { return text(take()); }

    // The first handle above every one written.
    std::uint64_t seed(std::uint64_t modelSeed) const { return std::max(modelSeed, highest_ + 1); }

private:
    std::uint64_t base_;
    // Starts above the highest fixed offset, so that the two ranges cannot meet.
    unsigned counter_ = 0x30;
    // Raised only by text(). Numbers taken but not written do not count, and the model's own
    // handles are covered by the model's seed in seed().
    std::uint64_t highest_ = 0;
};

// The fixed handles, as offsets from the first handle above the model's.
enum Fixed : unsigned {
    // The values must be distinct and stay below 0x30, where the running numbers begin. Being
    // known beforehand, they allow objects to point at each other before either has been written.
    BlockRecordTable = 0x1,
    LayerTable = 0x2,
    StyleTable = 0x3,
    LinetypeTable = 0x5,
    ViewTable = 0x6,
    UcsTable = 0x7,
    VportTable = 0x8,
    AppidTable = 0x9,
    DimstyleTable = 0xA,
    RootDictionary = 0xC,
    GroupDictionary = 0xD,
    PlotStyleNameDictionary = 0xE,
    NormalPlotStyle = 0xF,
    LayerZero = 0x10,
    AcadAppid = 0x12,
    ByBlock = 0x14,
    ByLayer = 0x15,
    Continuous = 0x16,
    MlineStyleDictionary = 0x17,
    StandardMlineStyle = 0x18,
    PlotSettingsDictionary = 0x19,
    LayoutDictionary = 0x1A,
    PaperSpaceRecord = 0x1B,
    PaperSpaceBlock = 0x1C,
    PaperSpaceEnd = 0x1D,
    PaperSpaceLayout = 0x1E,
    ModelSpaceRecord = 0x1F,
    ModelSpaceBlock = 0x20,
    ModelSpaceEnd = 0x21,
    ModelSpaceLayout = 0x22,
    PaperSpace0Record = 0x23,
    PaperSpace0Block = 0x24,
    PaperSpace0End = 0x25,
    PaperSpace0Layout = 0x26,
    StandardDimstyle = 0x27,
};

// Ties the name of a space to the fixed offsets of its block record, BLOCK, ENDBLK and layout, so
// that tables() and blocks() refer to the same objects.
struct SpaceBlock {
    const char* name;
    Fixed record, block, end, layout;
    // Controls only whether BLOCK and ENDBLK carry group 67; the layouts get their own setting in
    // objects().
    bool paper;
};

constexpr SpaceBlock SpaceBlocks[] = {
    {"*Model_Space", ModelSpaceRecord, ModelSpaceBlock, ModelSpaceEnd, ModelSpaceLayout, false},
    {"*Paper_Space", PaperSpaceRecord, PaperSpaceBlock, PaperSpaceEnd, PaperSpaceLayout, true},
    {"*Paper_Space0", PaperSpace0Record, PaperSpace0Block, PaperSpace0End, PaperSpace0Layout, false},
};

std::string variableName(const std::u16string& name)
{
    // The model keeps variable names without the dollar sign that the header puts before them.
    return "$" + utf8(name);
}

// A new drawing: R12 has the tables of its entities and the block definitions; from R2000 on the
// file also has every table, block record, layout and dictionary its readers look for.
class DrawingWriter {
public:
    // The drawing's handle seed becomes the base for new handles, so they do not collide with
    // those of its entities. Entities are written with handles in every version, R12 included.
    DrawingWriter(const Drawing& drawing, const Variables& variables, std::string_view acadver)
        : drawing_(drawing),
          variables_(variables),
          acadver_(acadver),
          modern_(acadver >= "AC1015"),
          handles_(drawing.handleSeed()),
          text_(TextEncoder::escaping(acadver)),
          entities_(w_, text_, acadver, true, drawing, handles_)
    {}

    QByteArray write()
    {
        // Has to run first: the tables write the number of names collected here, and blocks() goes
        // through the same list.
        collectNames();
        tables();
        blocks();
        w_.put({{0, "SECTION"}, {2, "ENTITIES"}});
        for (const std::u16string& handle : drawing_.order())
            entity(drawing_.at(handle));
        w_.put(0, "ENDSEC");
        if (modern_)
            objects();
        w_.put(0, "EOF");
        // The body is taken out so that the same writer can start afresh with the header, which is
        // then put before it.
        const std::string body = w_.take();
        // The header comes last: its $HANDSEED is above every handle of the file.
        header(handles_.seed(drawing_.handleSeed()));
        return QByteArray::fromStdString(w_.take() + body);
    }

private:
    void collectNames()
    {
        std::unordered_set<std::u16string> known;
        // The first entry for a name wins, so the order of the calls below decides whose colour
        // and flags are kept.
        const auto addLayer = [&](const Layer& layer) {
            if (known.insert(layer.name).second)
                layers_.push_back(layer);
        };
        addLayer({u"0", 7, 0});
        std::unordered_set<std::u16string> styleNames;
        const auto addStyle = [&](const TextStyle& style) {
            // Names that differ only in case count as one style, and the same goes for blocks
            // below.
            if (styleNames.insert(upper(style.name)).second)
                styles_.push_back(style);
        };
        // The dimension style refers to the first text style, Standard.
        const auto standard =
            std::find_if(drawing_.textStyles.begin(), drawing_.textStyles.end(), [](const TextStyle& s) {
                return ordanex::text::equalsAsciiCaseInsensitive(s.name, u"Standard");
            });
        // Standard has to come first because styleTable() returns the handle of the first style. A
        // drawing without one gets it with the font txt.
        addStyle(standard != drawing_.textStyles.end() ? *standard : TextStyle{u"Standard", u"txt", {}});
        for (const TextStyle& style : drawing_.textStyles)
            addStyle(style);
        // The drawing's own layers are added before those found only on entities, so their
        // properties are not displaced by the defaults.
        for (const Layer& layer : drawing_.layers)
            addLayer(layer);
        // Every definition, and a name for references to none, so that readers find each block.
        std::unordered_set<std::u16string> blockNames;
        const auto addBlock = [&](const std::u16string& name) {
            if (blockNames.insert(upper(name)).second)
                blocks_.push_back(name);
        };
        for (const std::u16string& name : drawing_.blockNames())
            addBlock(name);
        const auto visit = [&](const Handles& handles) {
            for (const std::u16string& handle : handles) {
                const Entity& e = drawing_.at(handle);
                // A layer that an entity names but the drawing does not list gets colour 7 and no
                // flags.
                addLayer({e.layer, 7, 0});
                if (e.kind == EntityKind::Text || e.kind == EntityKind::Attribute || e.kind == EntityKind::MText
                    || e.kind == EntityKind::AttributeDefinition)
                    addStyle({e.style, u"txt", {}});
                if (e.kind == EntityKind::BlockReference)
                    addBlock(e.blockName);
            }
        };
        // Entities inside block definitions are visited as well, since they too can name a layer,
        // style or block that is listed nowhere.
        visit(drawing_.order());
        for (const std::u16string& name : drawing_.blockNames())
            visit(drawing_.block(name)->entities);
        // Layer 0 is first in the table, and its colour is the file's when it had one.
        for (const Layer& layer : drawing_.layers)
            if (layer.name == u"0")
                layers_.front() = layer;
    }

    void header(std::uint64_t seed)
    {
        w_.put({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}});
        w_.put(1, acadver_);
        w_.put(9, "$HANDSEED");
        w_.put(5, handleText(seed));
        // Fits the encoder, which before AC1021 writes everything beyond ASCII as escapes, so the
        // bytes do not depend on this code page.
        w_.put({{9, "$DWGCODEPAGE"}, {3, "ANSI_1252"}});
        // Tells readers of R12 that the entities carry handles.
        if (!modern_)
            w_.put({{9, "$HANDLING"}, {70, "1"}});
        for (const auto& [name, value] : variables_) {
            // These were written above or are left out on purpose for this version; taking them
            // from the session as well could write them twice or with an old value.
            if (name == u"ACADVER" || name == u"HANDSEED" || name == u"DWGCODEPAGE" || name == u"HANDLING")
                continue;
            // Only numbers: the group codes of other variables differ from one to the next.
            if (value.type() == ordanex::cad::Variant::Type::Double) {
                w_.put(9, variableName(name));
                // ANGBASE is an angle and takes code 50, other real values take 40.
                w_.real(name == u"ANGBASE" ? 50 : 40, value.toDouble());
            } else if (value.type() == ordanex::cad::Variant::Type::Int16) {
                w_.put(9, variableName(name));
                w_.integer(70, value.toInt());
            }
        }
        w_.put(0, "ENDSEC");
    }

    // A handle of the writer's own (R12 tables and blocks go without).
    void handle(int code, std::uint64_t handle)
    {
        // Passing through text() also counts the handle for $HANDSEED, so only those really
        // written raise it.
        if (modern_)
            w_.put(code, handles_.text(handle));
    }
    void tableStart(const char* name, Fixed fixed, int count)
    {
        w_.put({{0, "TABLE"}, {2, name}});
        // The table's own handle comes from its fixed offset; the records inside it mostly take
        // running numbers.
        handle(5, handles_.fixed(fixed));
        if (modern_)
            w_.put(100, "AcDbSymbolTable");
        w_.integer(70, count);
    }
    void record(const char* type, std::uint64_t handle, const char* subclass)
    {
        w_.put(0, type);
        // Below AC1015 neither handle nor subclass is written, which is why tables() can pass 0
        // and a null name there.
        this->handle(5, handle);
        if (modern_)
            w_.put({{100, "AcDbSymbolTableRecord"}, {100, subclass}});
    }

    void tables()
    {
        w_.put({{0, "SECTION"}, {2, "TABLES"}});
        // R12 gets just line types, layers and text styles. The line type comes first because each
        // layer refers to CONTINUOUS.
        if (!modern_) {
            tableStart("LTYPE", LinetypeTable, 1);
            record("LTYPE", 0, nullptr);
            w_.put({{2, "CONTINUOUS"}, {70, "0"}, {3, "Solid line"}, {72, "65"}, {73, "0"}, {40, "0.0"}});
            w_.put(0, "ENDTAB");
            layerTable();
            styleTable();
            w_.put(0, "ENDSEC");
            return;
        }
        tableStart("VPORT", VportTable, 1);
        // The first running number of the file goes to this record, 0x30 above the base.
        record("VPORT", handles_.take(), "AcDbViewportTableRecord");
        // A fixed view that does not depend on the drawing. Its height of 297 times the aspect
        // ratio 1.92798 is a width of about 572.61, and the centre (286.31, 148.5) is half of
        // each, so the lower left corner lies at the origin.
        w_.put({{2, "*Active"},
                {70, "0"},
                {10, "0.0"},
                {20, "0.0"},
                {11, "1.0"},
                {21, "1.0"},
                {12, "286.3055555555555"},
                {22, "148.5"},
                {13, "0.0"},
                {23, "0.0"},
                {14, "10.0"},
                {24, "10.0"},
                {15, "10.0"},
                {25, "10.0"},
                {16, "0.0"},
                {26, "0.0"},
                {36, "1.0"},
                {17, "0.0"},
                {27, "0.0"},
                {37, "0.0"},
                {40, "297.0"},
                {41, "1.92798353909465"},
                {42, "50.0"},
                {43, "0.0"},
                {44, "0.0"},
                {50, "0.0"},
                {51, "0.0"},
                {71, "0"},
                {72, "100"},
                {73, "1"},
                {74, "3"},
                {75, "1"},
                {76, "1"},
                {77, "0"},
                {78, "0"},
                {281, "0"},
                {65, "1"},
                {110, "0.0"},
                {120, "0.0"},
                {130, "0.0"},
                {111, "1.0"},
                {121, "0.0"},
                {131, "0.0"},
                {112, "0.0"},
                {122, "1.0"},
                {132, "0.0"},
                {79, "0"},
                {146, "0.0"},
                {0, "ENDTAB"}});

        tableStart("LTYPE", LinetypeTable, 3);
        // BYLAYER has to be among the records because every entity names it as its line type.
        for (const auto& [handle, name, description] :
             {std::tuple(ByBlock, "BYBLOCK", ""), std::tuple(ByLayer, "BYLAYER", ""),
              std::tuple(Continuous, "CONTINUOUS", "Solid line")}) {
            record("LTYPE", handles_.fixed(handle), "AcDbLinetypeTableRecord");
            w_.put({{2, name}, {70, "0"}, {3, description}, {72, "65"}, {73, "0"}, {40, "0.0"}});
        }
        w_.put(0, "ENDTAB");

        layerTable();
        // The handle is kept for the dimension style further down, so the styles must be written
        // before it.
        const std::uint64_t standardStyle = styleTable();
        tableStart("VIEW", ViewTable, 0);
        w_.put(0, "ENDTAB");
        tableStart("UCS", UcsTable, 0);
        w_.put(0, "ENDTAB");
        tableStart("APPID", AppidTable, 1);
        record("APPID", handles_.fixed(AcadAppid), "AcDbRegAppTableRecord");
        w_.put({{2, "ACAD"}, {70, "0"}, {0, "ENDTAB"}});

        tableStart("DIMSTYLE", DimstyleTable, 1);
        // This record does not go through record(), because a dimension style has its handle in
        // group 105 instead of 5.
        w_.put({{100, "AcDbDimStyleTable"}, {71, "0"}, {0, "DIMSTYLE"}});
        handle(105, handles_.fixed(StandardDimstyle));
        w_.put({{100, "AcDbSymbolTableRecord"},
                {100, "AcDbDimStyleTableRecord"},
                {2, "Standard"},
                {41, "2.5"},
                {42, "0.625"},
                {43, "3.75"},
                {44, "0.625"},
                {70, "0"},
                {73, "0"},
                {74, "0"},
                {77, "1"},
                {78, "8"},
                {140, "2.5"},
                {141, "2.5"},
                {143, "0.03937007874016"},
                {147, "0.625"},
                {171, "3"},
                {172, "1"},
                {271, "2"},
                {272, "2"},
                {274, "3"},
                {278, "44"},
                {283, "0"},
                {284, "8"}});
        handle(340, standardStyle);
        w_.put(0, "ENDTAB");

        tableStart("BLOCK_RECORD", BlockRecordTable, 1);
        for (const SpaceBlock& space : SpaceBlocks) {
            record("BLOCK_RECORD", handles_.fixed(space.record), "AcDbBlockTableRecord");
            w_.put(2, space.name);
            // Points to the space's layout, which is written only later in objects() and names
            // this record in turn; fixed handles make that possible.
            handle(340, handles_.fixed(space.layout));
        }
        for (const std::u16string& name : blocks_) {
            record("BLOCK_RECORD", handles_.take(), "AcDbBlockTableRecord");
            w_.put(2, text_.encode(name));
            // The block belongs to no layout. A handle of 0 does not raise the highest one
            // written.
            handle(340, 0);
        }
        w_.put({{0, "ENDTAB"}, {0, "ENDSEC"}});
    }

    void layerTable()
    {
        tableStart("LAYER", LayerTable, int(layers_.size()));
        for (const Layer& layer : layers_) {
            // Layer 0 has a fixed handle; the others take running numbers.
            record("LAYER", layer.name == u"0" ? handles_.fixed(LayerZero) : handles_.take(), "AcDbLayerTableRecord");
            w_.put(2, text_.encode(layer.name));
            w_.integer(70, layer.flags);
            // A layer that is off has its colour negative.
            const int color = layer.color == 0 ? 7 : std::abs(layer.color);
            // The sign of the stored colour is kept: -3 is written as -3. A colour of 0 becomes 7
            // first, as zero could not show whether the layer is on.
            w_.integer(62, layer.color < 0 ? -color : color);
            w_.put(6, "CONTINUOUS");
            // Refers to the plot style placeholder that objects() writes.
            handle(390, handles_.fixed(NormalPlotStyle));
        }
        w_.put(0, "ENDTAB");
    }

    // Returns the handle of the first style, Standard.
    std::uint64_t styleTable()
    {
        tableStart("STYLE", StyleTable, int(styles_.size()));
        // Zero means not set yet; handles from take() are at least 0x30, so the test below holds
        // only for the first style.
        std::uint64_t standardStyle = 0;
        for (const TextStyle& style : styles_) {
            const std::uint64_t handle = handles_.take();
            if (standardStyle == 0)
                standardStyle = handle;
            record("STYLE", handle, "AcDbTextStyleTableRecord");
            w_.put(2, text_.encode(style.name));
            w_.integer(70, style.flags);
            w_.real(40, style.height);
            w_.real(41, style.widthFactor);
            w_.real(50, style.obliqueAngle);
            w_.put({{71, "0"}, {42, "2.5"}});
            w_.put(3, text_.encode(style.font));
            w_.put(4, text_.encode(style.bigFont));
        }
        w_.put(0, "ENDTAB");
        return standardStyle;
    }

    // BLOCK and ENDBLK share their groups up to the subclass.
    void blockRecord(const char* kind, std::uint64_t handle, bool paper, const char* subclass)
    {
        w_.put(0, kind);
        this->handle(5, handle);
        if (modern_)
            w_.put(100, "AcDbEntity");
        if (paper)
            w_.put(67, "1");
        // BLOCK and ENDBLK are put on layer 0 whatever layers their entities use.
        w_.put(8, "0");
        if (modern_)
            w_.put(100, subclass);
    }
    void blockBegin(std::uint64_t handle, bool paper, const std::string& name, int flags, const Point& base)
    {
        blockRecord("BLOCK", handle, paper, "AcDbBlockBegin");
        // The name is expected already encoded, and the same text goes out again as group 3.
        w_.put(2, name);
        w_.integer(70, flags);
        w_.point(10, base);
        w_.put(3, name);
        w_.put(1, "");
    }
    void blockEnd(std::uint64_t handle, bool paper) { blockRecord("ENDBLK", handle, paper, "AcDbBlockEnd"); }

    void blocks()
    {
        w_.put({{0, "SECTION"}, {2, "BLOCKS"}});
        for (const SpaceBlock& space : SpaceBlocks) {
            // R12 has no blocks for the spaces, so the loop ends at once.
            if (!modern_)
                break;
            // The blocks of the spaces stay empty; the entities of the drawing itself go to the
            // ENTITIES section.
            blockBegin(handles_.fixed(space.block), space.paper, space.name, 0, {});
            blockEnd(handles_.fixed(space.end), space.paper);
        }
        for (const std::u16string& name : blocks_) {
            // Null for a name that only references mention. Such a block is written empty with its
            // base at the origin, so that the reference finds it.
            const BlockDefinition* definition = drawing_.block(name);
            bool hasAttributes = false;
            if (definition)
                for (const std::u16string& handle : definition->entities)
                    hasAttributes |= drawing_.at(handle).kind == EntityKind::AttributeDefinition;
            // The flag 2 tells readers that the block holds attribute definitions, which is why
            // its entities are looked through before the BLOCK record is written.
            blockBegin(handles_.take(), false, text_.encode(name), hasAttributes ? 2 : 0,
                       definition ? definition->base : Point{});
            if (definition)
                for (const std::u16string& handle : definition->entities)
                    entity(drawing_.at(handle));
            blockEnd(handles_.take(), false);
        }
        w_.put(0, "ENDSEC");
    }

    // No owner is given, so neither entities nor their attributes carry an owner group in a new
    // drawing.
    void entity(const Entity& e) { entities_.entity(e, {}); }

    void dictionary(std::uint64_t handle, bool hardOwner,
                    std::initializer_list<std::pair<const char*, std::uint64_t>> entries)
    {
        w_.put(0, "DICTIONARY");
        this->handle(5, handle);
        // Written without a test of the version, since dictionaries occur only in objects(), which
        // R12 skips.
        w_.put(100, "AcDbDictionary");
        if (hardOwner)
            w_.put(280, "0");
        w_.put(281, "1");
        // Each entry is a name followed by the handle of its object; the two must stay together in
        // this order.
        for (const auto& [name, entry] : entries) {
            w_.put(3, name);
            this->handle(350, entry);
        }
    }

    void layout(Fixed handle, const char* name, bool paper, int order, Fixed record)
    {
        w_.put(0, "LAYOUT");
        this->handle(5, handles_.fixed(handle));
        // The record has two parts, each opened by its subclass marker. Codes such as 1 and 70
        // occur in both with different meanings, so no group may move across the second marker.
        w_.put({{100, "AcDbPlotSettings"},
                {1, ""},
                {2, "none_device"},
                {4, ""},
                {6, ""},
                {40, "0.0"},
                {41, "0.0"},
                {42, "0.0"},
                {43, "0.0"},
                {44, "0.0"},
                {45, "0.0"},
                {46, "0.0"},
                {47, "0.0"},
                {48, "0.0"},
                {49, "0.0"},
                {140, "0.0"},
                {141, "0.0"},
                {142, "1.0"},
                {143, "1.0"}});
        w_.put({{70, paper ? "688" : "1712"},
                {72, "0"},
                {73, "0"},
                {74, paper ? "5" : "0"},
                {7, ""},
                {75, paper ? "16" : "0"},
                {147, "1.0"},
                {148, "0.0"},
                {149, "0.0"},
                {100, "AcDbLayout"}});
        w_.put(1, name);
        w_.put(70, "1");
        w_.integer(71, order);
        // Only the first layout gets the limits of a 420 by 297 sheet; the model and the second
        // layout keep 12 by 9. Its extents are written with the minimum at 1e+20 and the maximum
        // at -1e+20, the inverted form for extents that hold nothing.
        const bool sheet = order == 1;
        w_.put({{10, "0.0"},
                {20, "0.0"},
                {11, sheet ? "420.0" : "12.0"},
                {21, sheet ? "297.0" : "9.0"},
                {12, "0.0"},
                {22, "0.0"},
                {32, "0.0"},
                {14, sheet ? "1e+20" : "0.0"},
                {24, sheet ? "1e+20" : "0.0"},
                {34, sheet ? "1e+20" : "0.0"},
                {15, sheet ? "-1e+20" : "0.0"},
                {25, sheet ? "-1e+20" : "0.0"},
                {35, sheet ? "-1e+20" : "0.0"},
                {146, "0.0"},
                {13, "0.0"},
                {23, "0.0"},
                {33, "0.0"},
                {16, "1.0"},
                {26, "0.0"},
                {36, "0.0"},
                {17, "0.0"},
                {27, "1.0"},
                {37, "0.0"},
                {76, "0"}});
        // Names the block record whose group 340 points to this layout, so the pair of fixed
        // handles must match the row in SpaceBlocks.
        this->handle(330, handles_.fixed(record));
    }

    void objects()
    {
        w_.put({{0, "SECTION"}, {2, "OBJECTS"}});
        // Taken before the root dictionary is written, because that one already refers to the
        // variable dictionary at the end of the section.
        const std::uint64_t variables = handles_.take();
        const std::uint64_t dimassoc = handles_.take(), hidetext = handles_.take();
        dictionary(handles_.fixed(RootDictionary), true,
                   {{"ACAD_GROUP", handles_.fixed(GroupDictionary)},
                    {"ACAD_LAYOUT", handles_.fixed(LayoutDictionary)},
                    {"ACAD_MLINESTYLE", handles_.fixed(MlineStyleDictionary)},
                    {"ACAD_PLOTSETTINGS", handles_.fixed(PlotSettingsDictionary)},
                    {"ACAD_PLOTSTYLENAME", handles_.fixed(PlotStyleNameDictionary)},
                    {"AcDbVariableDictionary", variables}});
        dictionary(handles_.fixed(GroupDictionary), true, {});
        // Written by hand because this kind of dictionary also names a default entry, which
        // dictionary() does not provide for.
        w_.put(0, "ACDBDICTIONARYWDFLT");
        handle(5, handles_.fixed(PlotStyleNameDictionary));
        w_.put({{100, "AcDbDictionary"}, {281, "1"}, {3, "Normal"}});
        handle(350, handles_.fixed(NormalPlotStyle));
        w_.put(100, "AcDbDictionaryWithDefault");
        handle(340, handles_.fixed(NormalPlotStyle));
        // The object behind the handle that each layer gives in group 390.
        w_.put(0, "ACDBPLACEHOLDER");
        handle(5, handles_.fixed(NormalPlotStyle));
        dictionary(handles_.fixed(MlineStyleDictionary), true, {{"Standard", handles_.fixed(StandardMlineStyle)}});
        w_.put(0, "MLINESTYLE");
        handle(5, handles_.fixed(StandardMlineStyle));
        // The count 2 in group 71 must match the number of elements that follow, here the lines at
        // offsets 0.5 and -0.5.
        w_.put({{100, "AcDbMlineStyle"},
                {2, "STANDARD"},
                {70, "0"},
                {3, ""},
                {62, "256"},
                {51, "90.0"},
                {52, "90.0"},
                {71, "2"},
                {49, "0.5"},
                {62, "256"},
                {6, "BYLAYER"},
                {49, "-0.5"},
                {62, "256"},
                {6, "BYLAYER"}});
        // Empty, but it has to exist because the root dictionary refers to it.
        dictionary(handles_.fixed(PlotSettingsDictionary), true, {});
        // The names here must be the same as those given to layout() below.
        dictionary(handles_.fixed(LayoutDictionary), false,
                   {{"Layout1", handles_.fixed(PaperSpaceLayout)},
                    {"Layout2", handles_.fixed(PaperSpace0Layout)},
                    {"Model", handles_.fixed(ModelSpaceLayout)}});
        layout(PaperSpaceLayout, "Layout1", true, 1, PaperSpaceRecord);
        layout(ModelSpaceLayout, "Model", false, 0, ModelSpaceRecord);
        layout(PaperSpace0Layout, "Layout2", true, 2, PaperSpace0Record);
        dictionary(variables, false, {{"DIMASSOC", dimassoc}, {"HIDETEXT", hidetext}});
        // The two variables are separate objects with the handles taken above, to which the
        // dictionary just written points.
        for (const auto& [handle, value] : {std::pair(dimassoc, "2"), std::pair(hidetext, "1")}) {
            w_.put(0, "DICTIONARYVAR");
            this->handle(5, handle);
            w_.put({{100, "DictionaryVariables"}, {280, "0"}, {1, value}});
        }
        w_.put(0, "ENDSEC");
    }

    // Drawing and variables are referred to, not copied, so both must exist until write() has
    // returned.
    const Drawing& drawing_;
    const Variables& variables_;
    const std::string acadver_;
    const bool modern_;
    NewHandles handles_;
    TextEncoder text_;
    GroupWriter w_;
    // Holds references to the output, encoder and handle source declared above, so all three must
    // live as long as it does.
    EntityWriter entities_;
    // These lists are filled by collectNames() and stay unchanged while the sections are written.
    std::vector<Layer> layers_;
    std::vector<TextStyle> styles_;
    Handles blocks_;
};

} // namespace

} // namespace drawserver::dxf

namespace drawserver {

QByteArray writeNewDrawingDxf(const Drawing& drawing, const Variables& variables, std::string_view acadver)
{
    const auto& versions = dxf::newDrawingVersions();
    // A version outside the list is refused before anything is written. It also means the limits
    // AC1012 in EntityWriter and AC1015 here agree: what gets through is either AC1009 or at least
    // AC1015.
    if (std::none_of(versions.begin(), versions.end(), [&](const dxf::Version& v) { return acadver == v.acadver; }))
        dxf::fail(QStringLiteral("新しい図面を書けない DXF の版です: %1").arg(QString::fromLatin1(acadver)));
    return dxf::DrawingWriter(drawing, variables, acadver).write();
}

} // namespace drawserver
