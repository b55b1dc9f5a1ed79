/*
 * Turns the bytes of an ASCII DXF into a DrawingFile and chooses how a drawing is written back.
 * checkGroups first verifies the groups and lists where records start; Reader then walks the
 * records once, loading each into a Record for lookup by code, and gathers tables, blocks, shapes
 * and a queue of entities. The entities join the drawing only after that pass, when the lowest
 * free handle is known. A Source with the bytes, the record starts and a copy of the drawing as
 * read stays attached to the result, and writeDrawingDxf looks for it to decide between editing
 * that file and writing a new one.
 */
#include "DrawingDxf.h"

#include "DxfGroups.h"
#include "DxfRewriter.h"
#include "DxfSource.h"
#include "DxfText.h"
#include "DxfWriter.h"
#include "QtStrings.h"
#include "cad/AutomationError.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <deque>
#include <numbers>
#include <optional>
#include <string_view>
#include <utility>

namespace drawserver {

using namespace dxf;

namespace {

// The groups of one record at a time, looked up by code. A record's own groups end where
// extended data (1001) or an embedded object (101) begins; the first of a code counts.
class Record {
public:
    // Loads the record between two offsets and indexes its groups. The views handed out later
    // point into text, not into this object, so they outlast the next read but not the text
    // itself.
    void read(std::string_view text, std::size_t begin, std::size_t end)
    {
        groupsOf(text, begin, end, groups_);
        // Raising the stamp makes each entry of seen_ stale at once, so the tables need no
        // clearing per record. It must happen before the loop, because seen_ starts out filled
        // with 0.
        ++stamp_;
        own_ = groups_.size();
        // Index 0 is the group 0 that names the record's type, so the search for codes begins
        // behind it.
        for (std::size_t i = 1; i < groups_.size(); ++i) {
            const int code = groups_[i].code;
            if (code == 1001 || code == 101) {
                own_ = i;
                break;
            }
            // Repeated codes keep their first place here: of the many 10s of an LWPOLYLINE only
            // the first can be looked up. Code that needs the repeats goes through groups()
            // instead, up to own().
            if (code >= 0 && code < Codes && seen_[code] != stamp_) {
                seen_[code] = stamp_;
                at_[code] = std::uint32_t(i);
            }
        }
    }

    std::string_view type() const { return groups_.empty() ? std::string_view() : trimmed(groups_.front().value); }
    const std::vector<Group>& groups() const { return groups_; }
    std::size_t own() const { return own_; }

    bool has(int code) const { return code >= 0 && code < Codes && seen_[code] == stamp_; }
    // Values without the blanks around them: names of kinds, sections, handles.
    std::string_view value(int code, std::string_view fallback = {}) const
    {
        return has(code) ? trimmed(groups_[at_[code]].value) : fallback;
    }
    // Values as the file has them, blanks included: texts and names of the drawing.
    std::string_view raw(int code, std::string_view fallback = {}) const
    {
        return has(code) ? groups_[at_[code]].value : fallback;
    }
    double real(int code, double fallback) const { return has(code) ? toReal(groups_[at_[code]].value) : fallback; }
    int integer(int code, int fallback) const { return has(code) ? toInteger(groups_[at_[code]].value) : fallback; }
    // The axes of a DXF point lie ten codes apart: point(11) reads groups 11, 21 and 31. A missing
    // axis is 0.
    Point point(int code) const { return {real(code, 0), real(code + 10, 0), real(code + 20, 0)}; }

    // checkGroups has found the numeric groups well formed.
    static double toReal(std::string_view value)
    {
        value = trimmed(value);
        double d = 0;
        // A decimal comma is turned into a point on a copy, "12,5" giving 12.5; the usual case
        // parses in place without allocating. from_chars ignores the locale, so the result is the
        // same on every system.
        if (value.find(',') == std::string_view::npos) {
            std::from_chars(value.data(), value.data() + value.size(), d);
            return d;
        }
        std::string t(value);
        std::replace(t.begin(), t.end(), ',', '.');
        std::from_chars(t.data(), t.data() + t.size(), d);
        return d;
    }
    static int toInteger(std::string_view value)
    {
        value = trimmed(value);
        // std::from_chars takes a minus sign but no plus sign, so a leading plus has to go first.
        if (!value.empty() && value.front() == '+')
            value.remove_prefix(1);
        long long i = 0;
        std::from_chars(value.data(), value.data() + value.size(), i);
        return int(i);
    }

private:
    // One more than 1071, the highest code the lookup covers; has() answers false for codes
    // outside the range.
    static constexpr int Codes = 1072;
    std::vector<Group> groups_;
    std::size_t own_ = 0;
    std::uint32_t stamp_ = 0;
    std::vector<std::uint32_t> seen_ = std::vector<std::uint32_t>(Codes, 0);
    std::vector<std::uint32_t> at_ = std::vector<std::uint32_t>(Codes, 0);
};

// A handle's number: up to 16 hex digits.
std::optional<std::uint64_t> handleValue(std::u16string_view handle)
{
    // Sixteen hex digits fill exactly 64 bits, so with this limit the sum below cannot overflow.
    if (handle.empty() || handle.size() > 16)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char16_t c : handle) {
        int digit = 0;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return std::nullopt;
        // For "1F" the value goes 0, 1, then 1 * 16 + 15 = 31.
        value = value * 16 + std::uint64_t(digit);
    }
    return value;
}

bool isFinite(const Point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads as many characters of b as a has. The
    // casts are needed since std::toupper is undefined for a negative char.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// Reads the records checkGroups found, one pass in file order.
class Reader {
public:
    // Entities in file order; an attribute names its block reference by index.
    struct Item {
        Entity entity;
        Point first; // texts: the first alignment point as the file has it
        Point second;
        // Index into items of the block reference an attribute belongs to, or -1. An index is used
        // because handles are settled only once the whole file has been read.
        int owner = -1;
        std::size_t record = 0; // in the file, counting every group 0
    };
    std::deque<Item> items; // no moving of entities as it grows
    // Block definitions in file order, with their base points.
    std::vector<std::pair<std::u16string, Point>> blocks;
    DrawingFile file;
    quint64 handleSeed = 0;
    std::string version;
    std::string codePage;
    bool hasHandles = false;

    void read(std::string_view text, const std::vector<std::size_t>& starts)
    {
        // Each record ends where the next one starts, so the start of EOF serves only as the end
        // of the record before it.
        for (std::size_t i = 0; i + 1 < starts.size(); ++i) { // the last record is EOF
            r_.read(text, starts[i], starts[i + 1]);
            recordIndex_ = i;
            record(r_.type());
        }
        // A polyline still collecting vertices when the records run out would otherwise be lost.
        finishPolyline();
    }

private:
    // Sends one record to its handler, after closing whatever the record's type shows to be over.
    // The handlers for texts, lines and the like do not ask for the section: inside a block
    // definition the same records become entities of that block.
    void record(std::string_view type)
    {
        // Any record other than a VERTEX ends the open polyline, so its entity is queued before
        // the next one and a missing SEQEND does no harm.
        if (type != "VERTEX")
            finishPolyline();
        // Attributes must follow their block reference directly, with only other ATTRIBs between.
        // INSERT is excepted because addInsert sets insert_ on each of its paths.
        if (type != "ATTRIB" && type != "INSERT")
            insert_ = NoInsert;
        if (type == "SECTION") {
            // A view into the file's text, so it stays valid while later records replace the
            // groups in r_.
            section_ = r_.value(2);
            if (section_ == "HEADER")
                header();
        } else if (type == "ENDSEC") {
            section_ = {};
        } else if (type == "LAYER") {
            addLayer();
        } else if (type == "STYLE") {
            addTextStyle();
        } else if (type == "BLOCK") {
            addBlock();
        } else if (type == "ENDBLK") {
            // Back outside any definition: entities with an empty block_ belong to model space.
            inPaperSpace_ = false;
            block_.clear();
        } else if (type == "TEXT") {
            addText(EntityKind::Text);
        } else if (type == "ATTRIB") {
            addText(EntityKind::Attribute);
        } else if (type == "ATTDEF") {
            addAttributeDefinition();
        } else if (type == "MTEXT") {
            addMText();
        } else if (type == "LINE") {
            addLine();
        } else if (type == "CIRCLE") {
            addCircle();
        } else if (type == "LWPOLYLINE" || type == "POLYLINE") {
            addPolyline(type == "LWPOLYLINE");
        } else if (type == "VERTEX") {
            addVertex();
        } else if (type == "INSERT") {
            addInsert();
        } else if (type != "SEQEND" && section_ == "ENTITIES") {
            // Only the ENTITIES section yields shapes; unknown records in tables, objects or block
            // definitions are passed over.
            addShape(type);
        }
    }

    // The header's variables: each "9 $NAME" and the groups up to the next; the lowest code
    // among them tells the kind of value.
    void header()
    {
        const std::vector<Group>& g = r_.groups();
        std::size_t i = 0;
        while (i < g.size()) {
            if (g[i].code != 9) {
                ++i;
                continue;
            }
            const std::string_view key = trimmed(g[i].value);
            // Steps past the name, so first is the variable's first value group and first == i
            // below means that it has none.
            const std::size_t first = ++i;
            while (i < g.size() && g[i].code != 9)
                ++i;
            if (key.empty() || key.front() != '$' || first == i)
                continue;
            std::size_t lowest = first;
            // Groups 10, 20 and 30 give 10 and so a point, whatever their order. Taking the lowest
            // also keeps a comment (999) among the groups from deciding the kind.
            for (std::size_t k = first; k < i; ++k)
                if (g[k].code <= g[lowest].code)
                    lowest = k;
            const int c = g[lowest].code;
            const auto real = [&](int code) {
                for (std::size_t k = first; k < i; ++k)
                    if (g[k].code == code)
                        return Record::toReal(g[k].value);
                return 0.0;
            };
            const std::string_view value = g[lowest].value;
            if (c >= 10 && c <= 39) {
                // A variable whose lowest code is 11 to 39 is not stored, as it has no x to begin
                // a point with.
                if (c == 10)
                    variable(key, Point{real(10), real(20), real(30)});
            } else if (c >= 40 && c <= 59) {
                variable(key, Record::toReal(value));
            } else if (c >= 60 && c <= 99) {
                // Group 70 is the one saving writes back; other integer groups differ by variable.
                const int n = Record::toInteger(value);
                if (c == 70)
                    variable(key, std::int16_t(n));
                else
                    variable(key, std::int32_t(n));
            } else if (c >= 0) {
                // Reached by codes 0 to 8 and by those from 100 up, which are stored as decoded
                // text.
                stringVariable(key, value);
            }
        }
    }

    // Stores a text variable, and hands the version and code page to the decoder on the way. They
    // affect only texts decoded afterwards, which works because the header comes before the tables
    // and entities.
    void stringVariable(std::string_view key, std::string_view raw)
    {
        const std::string_view value = trimmed(raw);
        if (key == "$ACADVER") {
            text_.setVersion(std::string(value));
            version = value;
        } else if (key == "$DWGCODEPAGE") {
            text_.setCodePage(std::string(value));
            codePage = value;
        } else if (key == "$HANDSEED") {
            std::uint64_t seed = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seed, 16);
            // The seed is hexadecimal, "2A" meaning 42. Unless the whole value parses it counts as
            // 0, and the seed then comes from the handles found in the file.
            handleSeed = ec == std::errc() && end == value.data() + value.size() ? seed : 0;
            // The seed is kept apart in handleSeed and does not appear among the variables.
            return;
        }
        variable(key, text_.decode(raw));
    }

    void variable(std::string_view key, ordanex::cad::Variant value)
    {
        if (key.starts_with('$'))
            key.remove_prefix(1);
        // Keys are stored without the $ and in upper case, so lookups must use that form. A name
        // that occurs twice keeps its last value.
        file.variables[upper(qtext::u16(QString::fromLatin1(key)))] = std::move(value);
    }

    void addLayer()
    {
        if (r_.raw(2).empty())
            return;
        Layer layer;
        layer.name = text_.decode(r_.raw(2));
        // 7 is the usual colour of a layer that names none. The number is taken with its sign,
        // which DXF uses to mark a layer that is switched off.
        layer.color = r_.integer(62, 7);
        layer.flags = r_.integer(70, 0);
        file.drawing.layers.push_back(layer);
    }

    void addTextStyle()
    {
        // DXF also lists shape files as STYLE records, with an empty name; no text can refer to
        // those by name.
        if (r_.raw(2).empty())
            return;
        TextStyle style;
        style.name = text_.decode(r_.raw(2));
        style.font = text_.decode(r_.raw(3));
        style.bigFont = text_.decode(r_.raw(4));
        style.height = r_.real(40, 0);
        style.widthFactor = r_.real(41, 1);
        style.obliqueAngle = r_.real(50, 0);
        style.flags = r_.integer(70, 0);
        file.drawing.textStyles.push_back(style);
    }

    void addBlock()
    {
        // Layout blocks are *Model_Space and *Paper_Space…, in R12 files also with a $.
        const std::string_view name = r_.raw(2);
        const bool layout = name.starts_with('*') || name.starts_with('$');
        const std::string_view raw = layout ? name.substr(1) : name;
        // Only the layout names are special. An anonymous block such as *U3 also starts with a
        // star but is read as an ordinary definition.
        const bool modelSpace = layout && equalsNoCase(raw, "Model_Space");
        // A block without a name cannot be referenced: its entities are left out like paper space.
        inPaperSpace_ = name.empty() || (layout && equalsNoCase(raw.substr(0, 11), "Paper_Space"));
        block_.clear();
        // For the model space block block_ stays empty, so entities inside it are treated like
        // those of the ENTITIES section.
        if (!modelSpace && !inPaperSpace_) {
            block_ = text_.decode(name);
            blocks.emplace_back(block_, r_.point(10));
        }
    }

    // Kind, handle, layer and colour of the record; none for what the model leaves out (paper
    // space).
    std::optional<Entity> common(EntityKind kind)
    {
        // Two marks of paper space: the enclosing block, or group 67 on the entity itself.
        if (inPaperSpace_ || r_.integer(67, 0) != 0)
            return std::nullopt;
        Entity e;
        e.kind = kind;
        // Without group 5 the handle stays empty, and readDrawingDxf later lets the drawing supply
        // one.
        if (r_.has(5)) {
            e.handle = latin1(r_.value(5));
            hasHandles = true;
        }
        e.layer = layer(r_.raw(8, "0"));
        // 256 is the DXF colour number for "by layer", which is what a missing group 62 means.
        e.color = r_.integer(62, 256);
        e.definition = block_;
        return e;
    }

    // Reads TEXT and ATTRIB, which share their layout except for the owner, the tag and the code
    // of the vertical alignment.
    void addText(EntityKind kind)
    {
        std::optional<Entity> e = common(kind);
        int owner = -1;
        if (kind == EntityKind::Attribute) {
            // ATTRIBs belong to the block reference before them.
            if (!e || insert_ == SkippedInsert)
                return;
            if (insert_ == NoInsert)
                fail(QStringLiteral("ブロック参照の外に属性 (ATTRIB) があります"));
            owner = insert_;
            e->tag = text_.decode(r_.raw(2));
        } else if (!e) {
            return;
        }
        e->text = text_.decode(r_.raw(1));
        e->style = styleName(r_.value(7));
        e->height = r_.real(40, 2.5);
        e->scaleFactor = r_.real(41, 1);
        // The file has degrees, the model radians: 90 becomes about 1.5708.
        e->rotation = r_.real(50, 0) * std::numbers::pi / 180;
        // The horizontal alignment is group 72 in both kinds, but the vertical one is 73 in TEXT
        // and 74 in ATTRIB.
        e->alignment = alignmentFromDxf(r_.integer(72, 0), r_.integer(kind == EntityKind::Text ? 73 : 74, 0));
        const Point first = r_.point(10);
        Point second = first;
        // A second point without a z takes that of the first, so the text stays in its plane
        // instead of dropping to 0.
        if (r_.has(11))
            second = {r_.real(11, 0), r_.real(21, 0), r_.has(31) ? r_.real(31, 0) : first.z};
        e->insertion = first;
        // With alignment 0 the text hangs on its first point, and a second point in the file is
        // ignored here.
        e->alignmentPoint = e->alignment == 0 ? first : second;
        push({std::move(*e), first, second, owner});
    }

    void addAttributeDefinition()
    {
        std::optional<Entity> e = common(EntityKind::AttributeDefinition);
        // A definition makes sense only inside a block, so an ATTDEF lying loose in model space is
        // left out.
        if (!e || e->definition.empty())
            return;
        e->tag = text_.decode(r_.raw(2));
        e->prompt = text_.decode(r_.raw(3));
        e->text = text_.decode(r_.raw(1));
        e->style = styleName(r_.value(7));
        e->height = r_.real(40, 1);
        e->scaleFactor = r_.real(41, 1);
        e->rotation = r_.real(50, 0) * std::numbers::pi / 180;
        e->alignment = alignmentFromDxf(r_.integer(72, 0), r_.integer(74, 0));
        const Point first = r_.point(10);
        const Point second = r_.has(11) ? r_.point(11) : first;
        e->insertion = first;
        e->alignmentPoint = e->alignment == 0 ? first : second;
        push({std::move(*e), first, second, -1});
    }

    void addMText()
    {
        std::optional<Entity> e = common(EntityKind::MText);
        if (!e)
            return;
        // The text comes in pieces of 250 bytes (group 3) and a last one (group 1); a multi-byte
        // character may straddle two pieces, so the bytes are joined before decoding. A piece
        // may end in a blank that belongs to the text.
        std::string raw;
        const std::vector<Group>& g = r_.groups();
        // Walks all groups because the lookup would give just the first piece. Stopping at own()
        // keeps group 3s of an embedded object out of the text.
        for (std::size_t i = 1; i < r_.own(); ++i)
            if (g[i].code == 3)
                raw += g[i].value;
        raw += r_.raw(1);
        e->text = text_.decode(raw);
        e->style = styleName(r_.value(7));
        e->insertion = r_.point(10);
        e->height = r_.real(40, 2.5);
        e->width = r_.real(41, 0);
        e->attachment = r_.integer(71, 1);
        // An explicit angle wins. Otherwise the direction vector in 11 and 21 gives it: (0, 1)
        // becomes atan2(1, 0), a quarter turn.
        if (r_.has(50))
            e->rotation = r_.real(50, 0) * std::numbers::pi / 180;
        else if (r_.has(11))
            e->rotation = std::atan2(r_.real(21, 0), r_.real(11, 0));
        push(std::move(*e));
    }

    void addLine()
    {
        std::optional<Entity> e = common(EntityKind::Line);
        if (!e)
            return;
        e->start = r_.point(10);
        e->end = r_.point(11);
        push(std::move(*e));
    }

    void addCircle()
    {
        std::optional<Entity> e = common(EntityKind::Circle);
        if (!e)
            return;
        e->center = r_.point(10);
        e->radius = r_.real(40, 0);
        push(std::move(*e));
    }

    // An LWPOLYLINE holds its vertices; a POLYLINE's follow as VERTEX records up to SEQEND.
    void addPolyline(bool lightweight)
    {
        std::optional<Entity> e = common(EntityKind::Polyline);
        // With polyline_ left empty, the VERTEX records of a skipped POLYLINE are ignored by
        // addVertex.
        if (!e)
            return;
        // Bit 1 of the flags means closed; the other bits may be set as well, so 129 is closed and
        // 128 is not.
        e->closed = (r_.integer(70, 0) & 1) != 0;
        polyline_ = std::move(e);
        // Remembered now, because a POLYLINE is queued only when a later record arrives and
        // recordIndex_ has moved on.
        polylineRecord_ = recordIndex_;
        if (!lightweight)
            return;
        // The elevation is every vertex's z.
        const double elevation = r_.real(38, 0);
        const std::vector<Group>& g = r_.groups();
        for (std::size_t i = 1; i < r_.own(); ++i) {
            const int code = g[i].code;
            // Each group 10 opens a new vertex, and the 20, 30 and 42 behind it amend the last
            // one. Groups before the first 10 are skipped, since back() needs a vertex.
            if (code == 10)
                vertex({Record::toReal(g[i].value), 0, elevation}, 0);
            else if (polyline_->vertices.empty())
                continue;
            else if (code == 20)
                polyline_->vertices.back().y = Record::toReal(g[i].value);
            else if (code == 30)
                polyline_->vertices.back().z = Record::toReal(g[i].value);
            else if (code == 42)
                bulge(Record::toReal(g[i].value));
        }
        finishPolyline();
    }

    void addVertex()
    {
        const int flags = r_.integer(70, 0);
        // A face of a polyface mesh, not a point of the line.
        if (!polyline_ || ((flags & 128) && !(flags & 64)))
            return;
        vertex(r_.point(10), r_.real(42, 0));
    }

    // Every vertex passes its bulge on, even 0, so that a bulge list once begun keeps pace with
    // the vertices.
    void vertex(const Point& p, double b)
    {
        polyline_->vertices.push_back(p);
        bulge(b);
    }

    // Sets the bulge of the last vertex. The list stays empty while all bulges are 0; afterwards
    // it is as long as the vertices. Bulges 0, 0.5, 0 leave it empty, then make it {0, 0.5}, then
    // {0, 0.5, 0}.
    void bulge(double b)
    {
        if (b == 0 && polyline_->bulges.empty())
            return;
        polyline_->bulges.resize(polyline_->vertices.size(), 0.0);
        polyline_->bulges.back() = b;
    }

    void addInsert()
    {
        std::optional<Entity> e = common(EntityKind::BlockReference);
        if (!e || r_.raw(2).empty()) {
            // Differs from NoInsert so that the attributes that follow are dropped rather than
            // reported as standing outside a reference.
            insert_ = SkippedInsert;
            return;
        }
        e->blockName = text_.decode(r_.raw(2));
        e->insertion = r_.point(10);
        e->scale = {r_.real(41, 1), r_.real(42, 1), r_.real(43, 1)};
        e->rotation = r_.real(50, 0) * std::numbers::pi / 180;
        push(std::move(*e));
        // Taken after push, so it is the index of the reference just queued, to which following
        // attributes will point.
        insert_ = int(items.size()) - 1;
    }

    // Model-space entities of the kinds the model does not edit: drawn and counted in the
    // extents, and written back as they are.
    void addShape(std::string_view type)
    {
        if (r_.integer(67, 0) != 0)
            return;
        Shape s;
        s.layer = layer(r_.value(8, "0"));
        s.color = r_.integer(62, 256);
        // Arcs and ellipses of a mirrored plane (extrusion 0, 0, -1) run the other way round.
        const bool mirrored = r_.real(230, 1) < 0;
        if (type == "ARC" || type == "ELLIPSE") {
            // ARC gives its angles in degrees in 50 and 51, ELLIPSE its parameters in radians in
            // 41 and 42.
            const double degrees = type == "ARC" ? std::numbers::pi / 180 : 1;
            s.kind = type == "ARC" ? Shape::Kind::Arc : Shape::Kind::Ellipse;
            s.center = r_.point(10);
            s.radius = r_.real(40, 0);
            s.majorAxis = r_.point(11);
            s.ratio = r_.real(40, 1);
            s.start = r_.real(type == "ARC" ? 50 : 41, 0) * degrees;
            s.end = r_.real(type == "ARC" ? 51 : 42, 2 * std::numbers::pi) * degrees;
            // Seen from the front, a mirrored arc has its centre's x negated and each angle a
            // turned into pi - a. Start and end swap to keep the direction: 0 to 90 degrees
            // becomes 90 to 180. The old start is needed for the new end, hence the temporary.
            if (mirrored && s.kind == Shape::Kind::Arc) {
                s.center.x = -s.center.x;
                const double start = std::numbers::pi - s.end;
                s.end = std::numbers::pi - s.start;
                s.start = start;
            }
            const auto points = shapePoints(s);
            // Finite input can still overflow in the computed points, and such a box would spoil
            // the extents.
            if (points.empty() || !isFinite(points.front()))
                return;
            s.box = {points.front(), points.front()};
            for (const Point& p : points)
                include(s.box, p);
        } else {
            // The points of any kind: x in 10 to 18, y ten above; a hatch's first point is only
            // its elevation.
            const std::vector<Group>& g = r_.groups();
            bool any = false;
            bool elevation = type == "HATCH";
            for (std::size_t i = 0; i < g.size(); ++i) {
                const int code = g[i].code;
                // The y must be the very next group; a lone x is no point. The check of i + 1 has
                // to stand before the access to g[i + 1].
                if (code < 10 || code > 18 || i + 1 >= g.size() || g[i + 1].code != code + 10)
                    continue;
                // Skips one pair for a hatch and clears the flag in the same step, so the second
                // pair already counts.
                if (std::exchange(elevation, false))
                    continue;
                const Point p{Record::toReal(g[i].value), Record::toReal(g[i + 1].value), 0};
                if (!isFinite(p))
                    continue;
                // The box starts at the first point, not at the origin, which would otherwise
                // always be part of the extents.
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

    static void include(Box& box, const Point& p)
    {
        box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
        box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
    }

    static std::u16string latin1(std::string_view s) { return std::u16string(s.begin(), s.end()); }

    // Most entities of a drawing share a few layers.
    const std::u16string& layer(std::string_view raw)
    {
        // Compares the undecoded bytes with those of the last call, so a run of entities on one
        // layer decodes its name once. The reference returned is overwritten by the next different
        // name, so callers copy it.
        if (!layerValid_ || raw != layerRaw_) {
            layerRaw_ = raw;
            layer_ = text_.decode(raw);
            layerValid_ = true;
        }
        return layer_;
    }

    std::u16string styleName(std::string_view raw)
    {
        const std::u16string name = text_.decode(raw);
        return name.empty() ? u"Standard" : name;
    }

    void push(Item item)
    {
        item.record = recordIndex_;
        items.push_back(std::move(item));
    }
    void push(Entity e) { push(Item{std::move(e), {}, {}, -1}); }

    void finishPolyline()
    {
        if (!polyline_)
            return;
        // Fewer than two vertices draw no line, so such a polyline is dropped. The item bypasses
        // push(), which would stamp it with the current record instead of the polyline's own.
        if (polyline_->vertices.size() >= 2)
            items.push_back(Item{std::move(*polyline_), {}, {}, -1, polylineRecord_});
        polyline_.reset();
    }

    static constexpr int NoInsert = -1;
    static constexpr int SkippedInsert = -2;

    Record r_;
    std::size_t recordIndex_ = 0;
    TextDecoder text_;
    std::string_view section_;
    bool inPaperSpace_ = false;
    std::u16string block_;  // the block definition being read
    int insert_ = NoInsert; // the block reference the next attributes belong to
    std::optional<Entity> polyline_;
    std::size_t polylineRecord_ = 0;
    std::string layerRaw_;
    std::u16string layer_;
    bool layerValid_ = false;
};

} // namespace

// Checks, reads, then assembles the drawing in that order. Any failure throws before a result is
// returned, so the caller never gets half a drawing.
DrawingFile readDrawingDxf(const QByteArray& content)
{
    // A byte order mark of UTF-8 is no part of the first group code.
    const bool bom = content.startsWith("\xEF\xBB\xBF");
    auto source = std::make_shared<Source>();
    source->bom = bom ? content.left(3) : QByteArray();
    // The record offsets count from the start of these bytes, without the mark, which is kept
    // apart in bom.
    source->bytes = bom ? content.mid(3) : content;
    // Reader works on views into the bytes held by source, not on the argument, so they live as
    // long as the Source does.
    const QByteArray& dxf = source->bytes;
    const Records records = checkGroups(dxf);
    source->records = records.starts;
    Reader reader;
    reader.read(std::string_view(dxf.constData(), std::size_t(dxf.size())), records.starts);

    DrawingFile file = std::move(reader.file);
    // New entities and those without a handle (R12 files may have none) get theirs above every
    // handle of the file, tables and objects included.
    quint64 seed = std::max<quint64>(reader.handleSeed, records.highestHandle + 1);
    for (const Reader::Item& item : reader.items) {
        if (const auto h = handleValue(item.entity.handle))
            seed = std::max<quint64>(seed, *h + 1);
        else if (!item.entity.handle.empty())
            fail(QStringLiteral("ハンドルが 16 進数ではありません: %1").arg(qtext::str(item.entity.handle)));
    }
    // Has to come before the first add, so that a handle given to an entity without one cannot
    // collide with a handle further down the file.
    file.drawing.raiseHandleSeed(seed);
    for (const auto& [name, base] : reader.blocks)
        file.drawing.addBlock(name, base);

    // Saving finds each entity's record again by the count of group 0s before it.
    source->handles.resize(source->records.size());
    // Records that hold no entity of the model keep an empty handle and a null pointer.
    source->entities.resize(source->records.size(), nullptr);
    file.drawing.reserve(reader.items.size());
    Handles handles;
    handles.reserve(reader.items.size());
    for (Reader::Item& item : reader.items) {
        const EntityKind kind = item.entity.kind;
        // A block reference is always queued before its attributes, so its handle is already in
        // the list at that index.
        if (item.owner >= 0)
            item.entity.owner = handles[size_t(item.owner)];
        std::u16string handle = file.drawing.add(std::move(item.entity));
        // Guards the two lists indexed by record number below.
        if (item.record >= source->handles.size())
            fail(QStringLiteral("DXF を読めません: レコードの数が合いません"));
        source->handles[item.record] = handle;
        if (isSingleLineText(kind)) {
            // Both points as the file stores them, not as our text metric would place them.
            Entity& added = file.drawing.at(handle);
            added.insertion = item.first;
            added.alignmentPoint = added.alignment == 0 ? item.first : item.second;
        }
        source->entities[item.record] = std::as_const(file.drawing).find(handle);
        handles.push_back(std::move(handle));
    }
    // Copied after the text points are put right, so it matches what the caller receives, and
    // before the drawing gets its source, so the copy does not refer back to the Source that holds
    // it.
    source->original = file.drawing;
    source->variables = file.variables;
    // A file that does not name its version is taken as R12, whose number is AC1009.
    source->version = reader.version.empty() ? "AC1009" : reader.version;
    source->codePage = reader.codePage.empty() ? "ANSI_1252" : reader.codePage;
    source->hasHandles = reader.hasHandles;
    source->handleSeed = reader.handleSeed;
    file.drawing.source = std::move(source);
    return file;
}

QByteArray writeDrawingDxf(const Drawing& drawing, const Variables& variables)
{
    // The cast gives null both when there is no source and when it is of another type, and either
    // way the drawing is written anew.
    if (const auto* source = dynamic_cast<const Source*>(drawing.source.get()))
        return rewriteDrawingDxf(*source, drawing, variables);
    return writeNewDrawingDxf(drawing, variables);
}

} // namespace drawserver
