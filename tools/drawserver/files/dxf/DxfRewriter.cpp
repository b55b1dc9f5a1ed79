/*
 * Saves an edited drawing by going once through the records of the DXF text it was read from and
 * writing each one copied, edited or left out. The entities that are new are gathered first,
 * because the header comes early in the output and its handle seed must already lie above the
 * handles given out later. After that each record is judged by its type, by the section or block
 * it stands in and by comparing its entity in the edited drawing with the one first read. Edits
 * touch single groups, so groups without a change keep their bytes. Members carry what a record
 * leaves for later ones: the current section and block, a sequence being dropped, a polyline whose
 * vertices follow.
 */
#include "DxfRewriter.h"

#include "DxfGroups.h"
#include "DxfText.h"
#include "DxfWriter.h"
#include "QtStrings.h"

#include <QStringView>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <unordered_map>
#include <unordered_set>

namespace drawserver {

using namespace dxf;

namespace {

// Angles are held in radians but written in degrees: pi / 2 gives 90.
double degrees(double radians)
{
    return radians * 180 / std::numbers::pi;
}

// The line break of the file, which what is edited in follows.
std::string lineBreakOf(std::string_view text)
{
    const std::size_t firstEnd = text.find('\n');
    // The first line decides for the whole text, and text without a line feed gets "\n". The test
    // for firstEnd > 0 keeps the look at the byte before in range when the text begins with a line
    // feed.
    return firstEnd != std::string_view::npos && firstEnd > 0 && text[firstEnd - 1] == '\r' ? "\r\n" : "\n";
}

// Changes only a to z. The bytes of multi-byte UTF-8 characters lie outside that range, so such
// characters come through whole.
std::string upperAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return out;
}

// A group to set in a record: the first one of its code is given the value, or, when the record
// has none, the group is put after the last group of a code that comes before it (`after`), or at
// the end of the record's own groups.
struct Edit {
    int code;
    std::string value;
    // A negative number also means the first group of the code, but the edit is then dropped when
    // the record has no such group, instead of adding one.
    int occurrence = 0; // the how-manieth group of the code (polyline vertices)
};

// The private base lets entities_ ask this object for handles through entity() and next(). An
// object serves one run(), which uses up the lists of new entities and the written text.
class Rewriter final : HandleSource {
public:
    // The source, drawing and variables are held by reference, and text_ is a view into
    // source.bytes, so all of them must outlive the object. Members are set up in the order they
    // are declared: text_ has to stand before w_, and w_, encoder_ and handles_ before entities_.
    Rewriter(const Source& source, const Drawing& drawing, const Variables& variables)
        : s_(source),
          d_(drawing),
          variables_(variables),
          o_(source.original),
          text_(source.bytes.constData(), size_t(source.bytes.size())),
          encoder_(source.version, source.codePage),
          handles_(source.hasHandles || source.version >= "AC1012"),
          w_(lineBreakOf(text_)),
          entities_(w_, encoder_, source.version, handles_, drawing, *this)
    {
        decoder_.setVersion(source.version);
        decoder_.setCodePage(source.codePage);
    }

    QByteArray run()
    {
        // Has to come before the records: header() reads newSeed_, and the writing of new entities
        // relies on nextHandle_ and both lists.
        collectAdded();
        // Leaves a sixteenth more room than the old text, so small additions don't make the buffer
        // grow.
        w_.reserve(text_.size() + text_.size() / 16);
        // Keeps the comments in front of the first record. Text without records goes out whole.
        w_.append(s_.records.empty() ? text_ : text_.substr(0, s_.records.front()));
        for (std::size_t i = 0; i < s_.records.size(); ++i) {
            const std::size_t begin = s_.records[i];
            const std::size_t end = i + 1 < s_.records.size() ? s_.records[i + 1] : text_.size();
            record(i, begin, end);
        }
        // An entry is removed when the ENDBLK of its block is written, so one still here belongs
        // to a block the records never defined, and its entities have not been written.
        if (!addedBlocks_.empty())
            lost(QStringLiteral("ファイルにないブロック定義 %1 に加えた図形")
                     .arg(QString::fromStdString(addedBlocks_.begin()->first)));
        const std::string out = w_.take();
        QByteArray result = s_.bom;
        result.append(out.data(), qsizetype(out.size()));
        return result;
    }

private:
    // --- what changed

    void collectAdded()
    {
        // An entity is new when the drawing as read has no entity of its handle. Erased ones are
        // not looked for here; record() notices them when it meets their old record.
        for (const std::u16string& h : d_.order())
            if (!o_.find(h))
                addedModel_.push_back(h);
        for (const std::u16string& name : d_.blockNames()) {
            Handles added;
            for (const std::u16string& h : d_.block(name)->entities)
                if (!o_.find(h))
                    added.push_back(h);
            // Blocks without new entities get no entry, so that an entry left over in run() means
            // unwritten entities.
            if (!added.empty())
                addedBlocks_.emplace(qtext::str(upper(name)).toStdString(), std::move(added));
        }
        // Sequence ends (and, before R13, vertices) of new entities take handles above the model's.
        nextHandle_ = std::max<std::uint64_t>(d_.handleSeed(), s_.handleSeed);
        // The number of handles next() will give out, which must agree with what entities_ asks
        // for. A new polyline of 4 vertices in a file without subclasses takes 5, one for each
        // vertex and one for the sequence end; a block reference with attributes takes 1.
        std::uint64_t extra = 0;
        const auto count = [&](const Handles& handles) {
            for (const std::u16string& h : handles) {
                const Entity& e = d_.at(h);
                if (e.kind == EntityKind::BlockReference && !e.attributes.empty())
                    ++extra;
                if (e.kind == EntityKind::Polyline && !entities_.subclasses())
                    extra += 1 + e.vertices.size();
            }
        };
        count(addedModel_);
        for (const auto& [name, handles] : addedBlocks_)
            count(handles);
        const bool added = !addedModel_.empty() || !addedBlocks_.empty();
        // With nextHandle_ at 0x100 and 5 extra handles, 0x100 to 0x104 are given out and the seed
        // becomes 0x105. Without new entities, or in a file without handles, newSeed_ stays empty
        // and header() leaves the seed alone.
        if (added && handles_)
            newSeed_ = nextHandle_ + extra;
    }

    // --- the records

    void record(std::size_t i, std::size_t begin, std::size_t end)
    {
        // The tests below depend on their order. Dropping a sequence comes first, additions go out
        // before the record that closes their section or block, and the steps that only take notes
        // fall through so that the record itself is still written.
        const std::string_view type = firstValue(begin);
        const std::u16string& handle = s_.handles[i];

        // An erased block reference or polyline takes its following records with it, up to and
        // including SEQEND. Any other type ends the dropping and is handled as usual, since a
        // block reference without attributes has no SEQEND.
        if (skipSequence_) {
            if (type == "ATTRIB" || type == "VERTEX" || type == "SEQEND") {
                skipSequence_ = type != "SEQEND";
                return;
            }
            skipSequence_ = false;
        }
        if (type == "SECTION")
            return section(begin, end);
        // section_ must still hold the name here; it is cleared only further down.
        if (type == "ENDSEC" && section_ == "ENTITIES") {
            writeAdded(addedModel_, modelSpaceOwner());
            entitiesWritten_ = true;
        }
        // Last chance for the new entities when neither an ENTITIES section nor one of the
        // sections that follow it was met.
        if (type == "EOF" && !entitiesWritten_)
            entitiesSection();
        if (type == "ENDSEC")
            section_.clear();
        if (section_ == "TABLES" && type == "BLOCK_RECORD")
            blockRecord(begin, end);
        if (section_ == "BLOCKS" && type == "BLOCK")
            block(begin, end);
        // New entities go in front of the ENDBLK, after those the block already has. Erasing the
        // entry tells run() that they are saved.
        if (section_ == "BLOCKS" && type == "ENDBLK") {
            const auto added = addedBlocks_.find(block_);
            if (added != addedBlocks_.end()) {
                writeAdded(added->second, blockOwner_);
                addedBlocks_.erase(added);
            }
        }
        // Ends the vertex edits, so that a VERTEX of a later, unchanged polyline is copied. The
        // SEQEND record itself goes on to be written.
        if (type == "SEQEND")
            polyline_ = nullptr;

        if (!handle.empty()) {
            const Entity* now = d_.find(handle);
            if (!now) {
                // Erased, with its attributes or vertices.
                skipSequence_ = type == "INSERT" || type == "POLYLINE";
                return;
            }
            // Records, handles and entities run in parallel: where the handle is not empty, the
            // entity at the same index must not be null.
            const Entity& before = *s_.entities[i];
            // The pointer test spares a full comparison for entities still shared with the drawing
            // as read.
            if (now == &before || *now == before)
                return copy(begin, end);
            // Both states are mirrored before they are compared, so the edits hold coordinates as
            // the record has them. An entity moved to x = 5 in the drawing gets -5 in group 10.
            // The copy is a member because polyline_ may point to it until the last vertex record.
            if (seenFromBelow(begin, end)) {
                // The reader mirrored the record into the drawing; its edits go back the same way.
                inPlane_ = mirroredInX(*now);
                return changed(type, begin, end, inPlane_, mirroredInX(before));
            }
            return changed(type, begin, end, *now, before);
        }
        if (type == "VERTEX" && polyline_) {
            // Each VERTEX record takes the next vertex in turn; more records than vertices cannot
            // be matched.
            if (vertex_ >= polyline_->vertices.size())
                lost(QStringLiteral("折れ線の頂点の数が変わっています"));
            const Point& v = polyline_->vertices[vertex_++];
            // Sets only the position; the vertex's other groups stay as they were.
            return edit(begin, end, {{10, real(v.x)}, {20, real(v.y)}, {30, real(v.z)}});
        }
        copy(begin, end);
    }

    // The name is looked for only in the group right after the 0 SECTION. Without a 2 there,
    // section_ is empty and the contents pass without section handling.
    void section(std::size_t begin, std::size_t end)
    {
        const std::vector<Group> groups = groupsOf(text_, begin, end);
        section_ = groups.size() > 1 && groups[1].code == 2 ? std::string(trimmed(groups[1].value)) : std::string();
        // These sections come after ENTITIES, so reaching one with entitiesWritten_ still false
        // means there was no such section, and it is made here, in front of them.
        if (!entitiesWritten_ && (section_ == "OBJECTS" || section_ == "THUMBNAILIMAGE" || section_ == "ACDSDATA"))
            entitiesSection();
        // Header variables begin with group 9, not 0, so the whole section up to ENDSEC is this
        // one record.
        if (section_ == "HEADER")
            return header(groups);
        copy(begin, end);
    }

    // A file without entities gets a section for the new ones.
    void entitiesSection()
    {
        // Set even when there is nothing to add, so that a later section or EOF doesn't come back
        // here.
        entitiesWritten_ = true;
        if (addedModel_.empty())
            return;
        put(0, "SECTION");
        put(2, "ENTITIES");
        writeAdded(addedModel_, modelSpaceOwner());
        put(0, "ENDSEC");
    }

    // Notes the handle under which a block's entities are owned, by upper-case name. Only the
    // first 2 and the first 5 count.
    void blockRecord(std::size_t begin, std::size_t end)
    {
        std::string name, handle;
        for (const Group& g : groupsOf(text_, begin, end)) {
            if (g.code == 2 && name.empty())
                name = upperAscii(decode(g.value));
            if (g.code == 5 && handle.empty())
                handle = trimmed(g.value);
        }
        blockRecords_[name] = handle;
    }

    // Finds the owner to give new entities of the block: its own 330 if it has one, otherwise the
    // handle of the block record of the same name. It stays empty when neither is there.
    void block(std::size_t begin, std::size_t end)
    {
        block_.clear();
        blockOwner_.clear();
        for (const Group& g : groupsOf(text_, begin, end)) {
            if (g.code == 2 && block_.empty())
                block_ = upperAscii(decode(g.value));
            if (g.code == 330 && blockOwner_.empty())
                blockOwner_ = trimmed(g.value);
        }
        if (blockOwner_.empty()) {
            const auto record = blockRecords_.find(block_);
            if (record != blockRecords_.end())
                blockOwner_ = record->second;
        }
    }

    // Empty when the file has no block record for model space.
    std::string modelSpaceOwner() const
    {
        const auto record = blockRecords_.find("*MODEL_SPACE");
        return record == blockRecords_.end() ? std::string() : record->second;
    }

    // The variables the session set, and the handle seed above the new handles.
    void header(const std::vector<Group>& groups)
    {
        // Variables are first gathered by name and then put where the header has them; `order`
        // keeps a steady sequence for those it lacks, which the map would not.
        std::unordered_map<std::string, std::vector<Edit>> changed; // by "$NAME"
        std::vector<std::string> order;
        for (const auto& [name, value] : variables_) {
            // Version and code page must keep describing the text, whose copied part and newly
            // encoded strings both follow the source's. The seed is set from newSeed_ below.
            if (name == u"ACADVER" || name == u"DWGCODEPAGE" || name == u"HANDSEED")
                continue;
            const auto before = s_.variables.find(name);
            if (before != s_.variables.end() && before->second == value)
                continue;
            const std::string key = "$" + utf8(name);
            changed.emplace(key, variableGroups(value));
            order.push_back(key);
        }
        if (newSeed_) {
            changed["$HANDSEED"] = {{5, handleText(*newSeed_)}};
            order.push_back("$HANDSEED");
        }
        if (changed.empty())
            return copy(groups.front().begin, groups.back().end);
        std::size_t i = 0;
        while (i < groups.size()) {
            const Group& g = groups[i];
            copy(g.begin, g.end);
            ++i;
            if (g.code != 9)
                continue;
            const auto found = changed.find(upperAscii(trimmed(g.value)));
            if (found == changed.end())
                continue;
            // The old value's groups give way to the new ones, each keeping its code.
            std::vector<Group> old;
            while (i < groups.size() && groups[i].code != 9)
                old.push_back(groups[i++]);
            std::vector<Edit>& values = found->second;
            // variableGroups() picks a code by type alone, while the header may use another for
            // the same type. A layer name comes as 1 but stands under 8 in $CLAYER, and 8 is kept.
            if (values.size() == 1 && old.size() == 1)
                values.front().code = old.front().code;
            for (const Edit& v : values)
                put(v.code, v.value);
            // An empty list marks the variable as written, so the loop below adds only those the
            // header did not have.
            values.clear();
        }
        for (const std::string& key : order) {
            if (changed[key].empty())
                continue;
            put(9, key);
            for (const Edit& v : changed[key])
                put(v.code, v.value);
        }
    }

    // The codes are defaults by value type; header() replaces a single one by the code found in
    // the file.
    std::vector<Edit> variableGroups(const ordanex::cad::Variant& value)
    {
        using Type = ordanex::cad::Variant::Type;
        switch (value.type()) {
        case Type::Double:
            return {{40, real(value.toDouble())}};
        case Type::Int16:
        case Type::Bool:
            return {{70, std::to_string(value.toInt())}};
        case Type::Int32:
            return {{90, std::to_string(value.toInt())}};
        case Type::String:
            return {{1, encoder_.encode(value.toString())}};
        case Type::Point: {
            const Point p = value.toPoint();
            return {{10, real(p.x)}, {20, real(p.y)}, {30, real(p.z)}};
        }
        default:
            lost(QStringLiteral("変数に DXF で保存できない値が設定されています"));
        }
    }

    // --- changed entities

    // `now` outlives the vertex records that follow a polyline.
    void changed(std::string_view type, std::size_t begin, std::size_t end, const Entity& now, const Entity& before)
    {
        // Only this kind keeps its vertices in records of their own. Setting polyline_ makes
        // record() edit the VERTEX records that follow.
        if (type == "POLYLINE" && now.vertices != before.vertices) {
            polyline_ = &now;
            vertex_ = 0;
        }
        // changes() must run right before edit(), as it may also leave a new text or closed state
        // in members that edit() uses up.
        edit(begin, end, changes(type, now, before));
    }

    // A record in a plane seen from below (extrusion 0, 0, -1).
    bool seenFromBelow(std::size_t begin, std::size_t end) const
    {
        // Group 230 is the z of the extrusion. The search stops where extended data or an embedded
        // object begins, whose groups don't describe the entity's plane. Without a 230 the plane
        // is the usual one, seen from above.
        for (const Group& g : groupsOf(text_, begin, end)) {
            if (g.code == 1001 || g.code == 101)
                break;
            if (g.code == 230)
                return realValue(g.value) < 0;
        }
        return false;
    }

    // The kinds the reader mirrors, as their record holds them; mirroring twice gives the entity.
    static Entity mirroredInX(Entity e)
    {
        // Turning directions change sign along with x: a rotation of 30 degrees becomes -30 and a
        // bulge of 1 becomes -1. Kinds not named here are returned unchanged.
        switch (e.kind) {
        case EntityKind::Text:
        case EntityKind::Attribute:
        case EntityKind::AttributeDefinition:
            e.insertion.x = -e.insertion.x;
            e.alignmentPoint.x = -e.alignmentPoint.x;
            e.rotation = -e.rotation;
            e.generation ^= 2;
            break;
        case EntityKind::Circle:
            e.center.x = -e.center.x;
            break;
        case EntityKind::BlockReference:
            e.insertion.x = -e.insertion.x;
            e.rotation = -e.rotation;
            e.scale.x = -e.scale.x;
            e.columnSpacing = -e.columnSpacing;
            break;
        case EntityKind::Polyline:
            for (Point& v : e.vertices)
                v.x = -v.x;
            for (double& b : e.bulges)
                b = -b;
            break;
        default:
            break;
        }
        return e;
    }

    // Compares field by field and lists only what differs. Text of an MText and the closed state
    // of a polyline don't fit a plain group replacement and go to edit() through mtextEdit_ and
    // closedEdit_.
    std::vector<Edit> changes(std::string_view type, const Entity& now, const Entity& before)
    {
        std::vector<Edit> edits;
        const auto set = [&](int code, std::string value) { edits.push_back({code, std::move(value)}); };
        // A change in one coordinate writes x and y together; z is written only when it differs,
        // so a record without a z group doesn't gain one for a move in the plane.
        const auto point = [&](int code, const Point& p, const Point& old) {
            if (p.x != old.x || p.y != old.y || p.z != old.z) {
                set(code, real(p.x));
                set(code + 10, real(p.y));
                if (p.z != old.z)
                    set(code + 20, real(p.z));
            }
        };
        const auto number = [&](int code, double value, double old) {
            if (value != old)
                set(code, real(value));
        };
        const auto string = [&](int code, const std::u16string& value, const std::u16string& old) {
            if (value != old)
                set(code, encoder_.encode(value));
        };
        string(8, now.layer, before.layer);
        if (now.color != before.color)
            set(62, std::to_string(now.color));
        switch (now.kind) {
        case EntityKind::Text:
        case EntityKind::Attribute:
        case EntityKind::AttributeDefinition: {
            string(1, now.text, before.text);
            string(2, now.tag, before.tag);
            string(3, now.prompt, before.prompt);
            string(7, now.style, before.style);
            number(40, now.height, before.height);
            number(41, now.scaleFactor, before.scaleFactor);
            number(50, degrees(now.rotation), degrees(before.rotation));
            point(10, now.insertion, before.insertion);
            if (now.alignment != before.alignment) {
                const auto [horizontal, vertical] = alignmentToDxf(now.alignment);
                set(72, std::to_string(horizontal));
                set(now.kind == EntityKind::Text ? 73 : 74, std::to_string(vertical));
            }
            // With alignment 0 the second point is not written. When the entity had alignment 0
            // before, NAN stands in for the old x and y; it equals no number, so 11 and 21 are set
            // even if the stored point is the same.
            if (now.alignment != 0)
                point(11, now.alignmentPoint,
                      before.alignment == 0 ? Point{NAN, NAN, before.alignmentPoint.z} : before.alignmentPoint);
            break;
        }
        case EntityKind::MText:
            if (now.text != before.text)
                mtextEdit_ = encoder_.encode(now.text);
            string(7, now.style, before.style);
            point(10, now.insertion, before.insertion);
            number(40, now.height, before.height);
            number(41, now.width, before.width);
            if (now.attachment != before.attachment)
                set(71, std::to_string(now.attachment));
            if (now.rotation != before.rotation) {
                // A direction vector (11), when the record has one, rules over the angle.
                set(50, real(degrees(now.rotation)));
                set(11, real(std::cos(now.rotation)));
                set(21, real(std::sin(now.rotation)));
                // These are the 11 and 21 just added. With -1 they are set where the record has a
                // direction, as 0 and 1 for 90 degrees, and otherwise left out, the angle being
                // enough.
                edits[edits.size() - 2].occurrence = edits.back().occurrence = -1;
            }
            break;
        case EntityKind::Line:
            point(10, now.start, before.start);
            point(11, now.end, before.end);
            break;
        case EntityKind::Circle:
            point(10, now.center, before.center);
            number(40, now.radius, before.radius);
            break;
        case EntityKind::BlockReference:
            string(2, now.blockName, before.blockName);
            point(10, now.insertion, before.insertion);
            number(41, now.scale.x, before.scale.x);
            number(42, now.scale.y, before.scale.y);
            number(43, now.scale.z, before.scale.z);
            number(50, degrees(now.rotation), degrees(before.rotation));
            break;
        case EntityKind::Polyline:
            // Kept apart because group 70 holds other flags too, which only the record can tell.
            if (now.closed != before.closed)
                closedEdit_ = now.closed ? 1 : 0;
            if (now.vertices.size() != before.vertices.size() || now.bulges != before.bulges)
                lost(QStringLiteral("折れ線 %1 の頂点の変更").arg(qtext::str(now.handle)));
            // All vertices are set once one differs. The k-th vertex goes to the k-th pair of 10
            // and 20, so k = 2 changes the third of each; bulges and widths between them stay.
            if (type == "LWPOLYLINE" && now.vertices != before.vertices)
                for (std::size_t k = 0; k < now.vertices.size(); ++k) {
                    edits.push_back({10, real(now.vertices[k].x), int(k)});
                    edits.push_back({20, real(now.vertices[k].y), int(k)});
                }
            break;
        }
        return edits;
    }

    // The groups that come before a code in its record, to put a missing group after them.
    static const std::vector<int>& predecessors(int code)
    {
        // A code missing from this table goes to the end of the record's own groups. For a text
        // with 8, 10, 20, 40 and 1 but no style, a new 7 goes after the 1.
        static const std::unordered_map<int, std::vector<int>> table{
            {62, {8}},
            {72, {8, 62, 10, 20, 30, 40, 1, 50, 41, 51, 7, 71}},
            {11, {8, 62, 10, 20, 30, 40, 1, 50, 41, 51, 7, 71, 72}},
            {21, {11}},
            {31, {11, 21}},
            {30, {10, 20}},
            {50, {8, 62, 10, 20, 30, 40, 1}},
            {41, {8, 62, 10, 20, 30, 40, 1, 50}},
            {7, {8, 62, 10, 20, 30, 40, 1, 50, 41, 51}},
            {43, {41, 42}},
            {42, {41}},
            {71, {8, 62, 10, 20, 30, 40, 41}},
        };
        static const std::vector<int> none;
        const auto found = table.find(code);
        return found == table.end() ? none : found->second;
    }

    // Plans first and writes afterwards: each edit is tied to a group's index, then the groups go
    // out in their old order. The lists below hold pointers into `edits`, which therefore must not
    // change until the end.
    void edit(std::size_t begin, std::size_t end, std::vector<Edit> edits)
    {
        const std::vector<Group> groups = groupsOf(text_, begin, end);
        // The record's own groups end where extended data or an embedded object begins.
        std::size_t own = groups.size();
        for (std::size_t i = 1; i < groups.size(); ++i)
            if (groups[i].code == 1001 || groups[i].code == 101) {
                own = i;
                break;
            }
        std::vector<std::string> replaced(groups.size());
        std::vector<bool> set(groups.size(), false), dropped(groups.size(), false);
        std::vector<std::vector<const Edit*>> insertedAfter(groups.size());
        std::vector<const Edit*> atEnd;
        // Leaves out the type group at 0 and everything from `own` on, so an edit cannot hit
        // extended data that happens to use the same code.
        std::unordered_map<int, std::vector<std::size_t>> positions;
        for (std::size_t i = 1; i < own; ++i)
            positions[groups[i].code].push_back(i);
        for (const Edit& e : edits) {
            const auto found = positions.find(e.code);
            if (found != positions.end() && std::size_t(std::max(e.occurrence, 0)) < found->second.size()) {
                const std::size_t at = found->second[std::size_t(std::max(e.occurrence, 0))];
                replaced[at] = e.value;
                set[at] = true;
                continue;
            }
            if (e.occurrence < 0)
                continue; // only where the record has it
            if (e.occurrence > 0)
                lost(QStringLiteral("折れ線の頂点の数が変わっています"));
            // 0 means that no earlier group was found, which is unambiguous because positions
            // start at 1. Otherwise the furthest of the predecessors' first occurrences is taken.
            std::size_t after = 0;
            for (int code : predecessors(e.code)) {
                const auto p = positions.find(code);
                if (p != positions.end())
                    after = std::max(after, p->second.front());
            }
            if (after == 0)
                atEnd.push_back(&e);
            else
                insertedAfter[after].push_back(&e);
        }
        if (closedEdit_) {
            const auto p = positions.find(70);
            const int flags =
                p == positions.end() ? 0 : std::atoi(std::string(trimmed(groups[p->second.front()].value)).c_str());
            // Only bit 1 changes: opening a polyline with flags 129 gives 128, closing it again
            // gives 129. A missing group counts as 0.
            const std::string value = std::to_string(*closedEdit_ ? flags | 1 : flags & ~1);
            if (p == positions.end())
                atEnd.push_back(&closedGroup_.emplace_back(Edit{70, value}));
            else {
                replaced[p->second.front()] = value;
                set[p->second.front()] = true;
            }
            closedEdit_.reset();
        }
        std::size_t mtextAt = 0;
        if (mtextEdit_) {
            // The text in pieces of 250 bytes (3) and the rest (1), at the place of the old pieces.
            for (std::size_t i = 1; i < own; ++i)
                if (groups[i].code == 3 || groups[i].code == 1) {
                    // The new text may need another number of pieces, so every old one goes and
                    // only the place of the first is remembered.
                    dropped[i] = true;
                    if (!mtextAt)
                        mtextAt = i;
                }
        }
        for (std::size_t i = 0; i < groups.size(); ++i) {
            // Groups added at the end must stand before extended data. When the record has none, i
            // doesn't reach `own`, and the same is done after the loop.
            if (i == own)
                for (const Edit* e : atEnd)
                    put(e->code, e->value);
            if (mtextEdit_ && i == mtextAt)
                entities_.mtextText(*mtextEdit_);
            if (set[i] && !dropped[i]) {
                // Keeps the code line as the file has it, padding included. For "  8", CR LF, "0",
                // CR LF that is 8 bytes less 1 for the value and 2 for its break, which leaves the
                // 5 of the code line.
                w_.append(
                    text_.substr(groups[i].begin,
                                 groups[i].end - groups[i].begin - groups[i].value.size() - lineBreakSize(groups[i])));
                w_.append(replaced[i]);
                // The writer's line break is used since the old group may be the last of the text
                // and have none.
                w_.append(w_.eol());
            } else if (!dropped[i]) {
                copy(groups[i].begin, groups[i].end);
            }
            for (const Edit* e : insertedAfter[i])
                put(e->code, e->value);
        }
        if (own == groups.size())
            for (const Edit* e : atEnd)
                put(e->code, e->value);
        if (mtextEdit_ && !mtextAt)
            entities_.mtextText(*mtextEdit_);
        // Must be emptied here, or the next edited record would get this text.
        mtextEdit_.reset();
        closedGroup_.clear();
    }

    // The value has to be a view into text_, as its place is found by pointer difference. Gives 2
    // for CR LF, 1 for a line feed and 0 at the end of text without a break.
    std::size_t lineBreakSize(const Group& g) const
    {
        const std::size_t valueEnd = g.value.data() - text_.data() + g.value.size();
        return g.end - valueEnd;
    }

    // --- new entities

    void writeAdded(const Handles& handles, const std::string& owner)
    {
        for (const std::u16string& h : handles)
            entities_.entity(d_.at(h), owner);
    }

    // --- output

    std::string entity(const Entity& e) override { return utf8(e.handle); }
    // Each call uses up one handle; collectAdded() has counted these calls in advance for the
    // seed.
    std::string next() override { return handleText(nextHandle_++); }

    // Reads just the record's type, without splitting all its groups. The last line may lack a
    // line feed; a code line without one gives an empty type.
    std::string_view firstValue(std::size_t begin) const
    {
        const std::size_t codeEnd = text_.find('\n', begin);
        if (codeEnd == std::string_view::npos)
            return {};
        std::size_t valueEnd = text_.find('\n', codeEnd + 1);
        if (valueEnd == std::string_view::npos)
            valueEnd = text_.size();
        return trimmed(text_.substr(codeEnd + 1, valueEnd - codeEnd - 1));
    }

    // Gives UTF-8 whatever the file's code page, so that block names can be compared with the keys
    // of addedBlocks_.
    std::string decode(std::string_view raw) { return qtext::str(decoder_.decode(trimmed(raw))).toStdString(); }

    void copy(std::size_t begin, std::size_t end) { w_.append(text_.substr(begin, end - begin)); }
    void put(int code, std::string_view value) { w_.put(code, value); }

    const Source& s_;
    const Drawing& d_;
    const Variables& variables_;
    // The drawing as it was read, against which new entities are told apart.
    const Drawing& o_;
    std::string_view text_;
    TextEncoder encoder_;
    TextDecoder decoder_;
    // True from AC1012 on even if the source had no handles; the version codes are equally long,
    // so comparing them as text puts them in order.
    const bool handles_;
    GroupWriter w_;
    EntityWriter entities_;

    Handles addedModel_;
    std::unordered_map<std::string, Handles> addedBlocks_; // by upper-case name
    std::unordered_map<std::string, std::string> blockRecords_;
    std::uint64_t nextHandle_ = 0;
    std::optional<std::uint64_t> newSeed_;

    std::string section_;
    std::string block_;
    std::string blockOwner_;
    bool entitiesWritten_ = false;
    bool skipSequence_ = false;
    const Entity* polyline_ = nullptr; // a polyline whose vertex records follow with changes
    Entity inPlane_;                   // the last changed entity of a mirrored record, as it holds it
    // Index of the vertex the next VERTEX record gets; it has meaning only while polyline_ is set.
    std::size_t vertex_ = 0;
    std::optional<std::string> mtextEdit_;
    // 1 to close, 0 to open, empty when the state has not changed.
    std::optional<int> closedEdit_;
    // Holds the added group 70 while edit() keeps a pointer to it. It gets at most one element per
    // record, so the pointer isn't moved from under it.
    std::vector<Edit> closedGroup_;
};

} // namespace

// `drawing` has to be a later state of source.original, with handles kept, as entities are matched
// by handle alone.
QByteArray rewriteDrawingDxf(const Source& source, const Drawing& drawing, const Variables& variables)
{
    return Rewriter(source, drawing, variables).run();
}

} // namespace drawserver
