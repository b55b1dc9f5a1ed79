/*
 * Turns a drawing and its variables into DXF text held in memory. DrawingWriter first gathers the
 * layers, text styles and block names that the tables must list, then drives dxflib through
 * header, tables, blocks, entities and objects in that order. The groups pass through Writer,
 * which swaps handles and style fonts on the way. It works by small pieces of state that one call
 * sets and a later group uses up, so the order of calls matters. The next free handle is known
 * only at the end and is then inserted into the header text.
 */
#include "DxfWriter.h"

#include "DxfText.h"
#include "text/CharRules.h"

#include <dl_dxf.h>
#include <dl_writer_ascii.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <unordered_set>

namespace drawserver {

using namespace dxf;

namespace {

// dxflib's writer with three mends: entities carry the model's handles (dxflib numbers them
// itself from 0x30 and ignores a handle given in the attributes), dxflib's own handles for
// tables and objects are moved above the model's so that none collides with an entity, and the
// $HANDSEED that dxflib writes as a fixed FFFF becomes the real next handle.
class Writer final : public DL_WriterA {
public:
    // The overrides below collect the text in out_, so the file name handed to dxflib stays empty.
    explicit Writer(quint64 base) : DL_WriterA("", DL_Codes::AC1015), base_(base) {}

    void dxfReal(int gc, double value) const override
    {
        char buffer[32];
        // The shortest digits that read back as the same double, whatever the locale; 32
        // characters hold any double. A bare whole number gets a decimal part: 2 becomes 2.0,
        // while 0.1 and 1e+22 stay as they are.
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
        std::string s(buffer, ec == std::errc() ? end : buffer);
        if (std::isfinite(value) && s.find_first_of(".e") == std::string::npos)
            s += ".0";
        put(gc, s);
    }
    void dxfHex(int gc, int value) const override
    {
        // This is the value that follows the $HANDSEED name. It is left empty and its place kept:
        // the text now ends in two line breaks, and the seed goes in before the second one.
        if (seedNext_) {
            seedNext_ = false;
            put(gc, "");
            seedAt_ = out_.size() - 1; // before the line break
            return;
        }
        // Only the first group 5 after setEntityHandle gets the model's handle. Clearing it sends
        // the handles that follow back to dxflib's shifted numbers.
        if (gc == 5 && !entityHandle_.empty()) {
            put(gc, entityHandle_);
            entityHandle_.clear();
            return;
        }
        // Zero stands for no object.
        const quint64 handle = value == 0 ? 0 : base_ + quint64(unsigned(value));
        // With a base of 200 hex, dxflib's 30 is written as 230. Definitions and references that
        // pass through here shift by the same amount and so still match.
        highest_ = std::max(highest_, handle);
        put(gc, QByteArray::number(handle, 16).toUpper().toStdString());
    }
    void dxfInt(int gc, int value) const override
    {
        // Group 1071 belongs to the same extended data as 1000 and 1001, so it is dropped with
        // them. The fonts held for this style are spent at that point.
        if (styleFonts_ && gc == 1071) {
            styleFonts_.reset();
            return;
        }
        put(gc, std::to_string(value));
    }
    // Sends literals through the same checks as strings.
    void dxfString(int gc, const char* value) const override { dxfString(gc, std::string(value)); }
    void dxfString(int gc, const std::string& value) const override
    {
        if (gc == 9 && value == "$HANDSEED")
            seedNext_ = true;
        // A record of another type ends the wait for a style. STYLE itself must not, because the
        // fonts are set before dxflib starts that record.
        if (gc == 0 && value != "STYLE")
            styleFonts_.reset();
        if (styleFonts_) {
            if (gc == 3)
                return put(gc, styleFonts_->first);
            if (gc == 4)
                return put(gc, styleFonts_->second);
            if (gc == 1000 || gc == 1001)
                return;
        }
        put(gc, value);
    }

    // dxflib writes a text style's font and big font empty and the font as the name of a
    // TrueType family (extended data of ACAD): the style written next gets its font files in
    // their groups instead, and no family.
    void setStyleFonts(std::string font, std::string bigFont) const
    {
        styleFonts_.emplace(std::move(font), std::move(bigFont));
    }

    // The handle of the entity written next.
    void setEntityHandle(const std::u16string& handle) const { entityHandle_ = utf8(handle); }

    QByteArray finish(quint64 modelSeed) const
    {
        QByteArray result = QByteArray::fromStdString(out_);
        // Handles from the model lie below its seed, and highest_ covers the shifted ones. With a
        // model seed of 200 and a highest handle of 24F, the file gets 250 (all hex).
        const quint64 seed = std::max(modelSeed, highest_ + 1);
        // Text is only ever appended to out_, so the place noted in the header is still right
        // here.
        if (seedAt_ != std::string::npos)
            result.insert(qsizetype(seedAt_), QByteArray::number(seed, 16).toUpper());
        return result;
    }

private:
    void put(int gc, const std::string& value) const
    {
        char code[16];
        // The group code and its value each take a line, the code padded to three columns: 5 is
        // written with two leading spaces, 1071 in full width.
        std::snprintf(code, sizeof code, "%3d\n", gc);
        out_ += code;
        out_ += value;
        out_ += '\n';
    }

    quint64 base_;
    // The state is mutable because dxflib declares the output functions const.
    mutable std::string out_;
    mutable std::string entityHandle_;
    mutable quint64 highest_ = 0;
    mutable bool seedNext_ = false;
    mutable std::optional<std::pair<std::string, std::string>> styleFonts_;
    mutable std::string::size_type seedAt_ = std::string::npos;
};

DL_Attributes attributesOf(const Entity& e)
{
    // Layer and colour come from the entity; the line type is left to the layer.
    return DL_Attributes(encodeText(e.layer), e.color, -1, "BYLAYER", 1.0);
}

DL_TextData textData(const Entity& e)
{
    const auto [horizontal, vertical] = alignmentToDxf(e.alignment);
    // With alignment 0 the insertion point alone places the text, so it is given as the second
    // point too.
    const Point& second = e.alignment == 0 ? e.insertion : e.alignmentPoint;
    // The rotation stays in radians: dxflib converts text angles itself, but not those of inserts.
    return DL_TextData(e.insertion.x, e.insertion.y, e.insertion.z, second.x, second.y, second.z, e.height,
                       e.scaleFactor, 0, horizontal, vertical, encodeText(e.text), encodeText(e.style), e.rotation);
}

std::string variableName(const std::u16string& name)
{
    return "$" + utf8(name);
}

class DrawingWriter {
public:
    DrawingWriter(const Drawing& drawing, const Variables& variables)
        : drawing_(drawing), variables_(variables), w_(drawing.handleSeed())
    {}

    QByteArray write()
    {
        // Must come first: the table counts and the block section are written from these lists.
        collectNames();
        header();
        tables();
        blocks();
        w_.sectionEntities();
        for (const std::u16string& handle : drawing_.order())
            entity(drawing_.at(handle));
        w_.sectionEnd();
        dxf_.writeObjects(w_);
        dxf_.writeObjectsEnd(w_);
        w_.dxfEOF();
        return w_.finish(drawing_.handleSeed());
    }

private:
    void collectNames()
    {
        std::unordered_set<std::u16string> known;
        const auto addLayer = [&](const Layer& layer) {
            if (known.insert(layer.name).second)
                layers_.push_back(layer);
        };
        // Takes the first place for layer 0. The drawing's own layer 0 is then turned away as a
        // duplicate and copied over this entry at the end.
        addLayer({u"0", 7, 0});
        std::unordered_set<std::u16string> styleNames;
        const auto addStyle = [&](const TextStyle& style) {
            // Letter case is ignored, so Standard and STANDARD give one entry, and the first one
            // added keeps its settings.
            if (styleNames.insert(upper(style.name)).second)
                styles_.push_back(style);
        };
        // dxflib's dimension style refers to the style it writes by the name Standard.
        const auto standard =
            std::find_if(drawing_.textStyles.begin(), drawing_.textStyles.end(), [](const TextStyle& s) {
                return ordanex::text::equalsAsciiCaseInsensitive(s.name, u"Standard");
            });
        addStyle(standard != drawing_.textStyles.end() ? *standard : TextStyle{u"Standard", u"txt", {}});
        // The drawing's own styles and layers are added before the entities are visited, so the
        // defaults made up there fill only names that have no definition.
        for (const TextStyle& style : drawing_.textStyles)
            addStyle(style);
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
                // A layer known only from an entity gets colour 7, and a style known only from a
                // text gets the font txt.
                addLayer({e.layer, 7, 0});
                if (e.kind == EntityKind::Text || e.kind == EntityKind::Attribute || e.kind == EntityKind::MText
                    || e.kind == EntityKind::AttributeDefinition)
                    addStyle({e.style, u"txt", {}});
                if (e.kind == EntityKind::BlockReference)
                    addBlock(e.blockName);
            }
        };
        visit(drawing_.order());
        // Nested references need no recursion, since each definition is visited in its own right.
        for (const std::u16string& name : drawing_.blockNames())
            visit(drawing_.block(name)->entities);
        // Layer 0 is first in the table, and its colour is the file's when it had one.
        for (const Layer& layer : drawing_.layers)
            if (layer.name == u"0")
                layers_.front() = layer;
    }

    void header()
    {
        // writeHeader leaves the section open, so variables can be added until sectionEnd.
        dxf_.writeHeader(w_);
        // dxflib writes only $ACADVER and $HANDSEED.
        w_.dxfString(9, "$DWGCODEPAGE");
        w_.dxfString(3, "ANSI_1252");
        for (const auto& [name, value] : variables_) {
            // These three are already in the header, and a second value could contradict the
            // first.
            if (name == u"ACADVER" || name == u"HANDSEED" || name == u"DWGCODEPAGE")
                continue;
            // Only numbers: the group codes of other variables differ from one to the next.
            if (value.type() == ordanex::cad::Variant::Type::Double) {
                w_.dxfString(9, variableName(name));
                // ANGBASE is an angle and takes group 50, other reals take 40. An LTSCALE of 1
                // becomes $LTSCALE with group 40 and 1.0.
                w_.dxfReal(name == u"ANGBASE" ? 50 : 40, value.toDouble());
            } else if (value.type() == ordanex::cad::Variant::Type::Int16) {
                w_.dxfString(9, variableName(name));
                w_.dxfInt(70, value.toInt());
            }
        }
        w_.sectionEnd();
    }

    void tables()
    {
        w_.sectionTables();
        dxf_.writeVPort(w_);

        w_.tableLinetypes(3);
        dxf_.writeLinetype(w_, DL_LinetypeData("BYBLOCK", "", 0, 0, 0.0));
        dxf_.writeLinetype(w_, DL_LinetypeData("BYLAYER", "", 0, 0, 0.0));
        dxf_.writeLinetype(w_, DL_LinetypeData("CONTINUOUS", "Solid line", 0, 0, 0.0));
        w_.tableEnd();

        w_.tableLayers(int(layers_.size()));
        for (const Layer& layer : layers_) {
            // dxflib writes the colour of a layer that is off as negative itself.
            const int color = layer.color == 0 ? 7 : std::abs(layer.color);
            // A colour of -3 is passed as 3 with the layer off, so the file has -3 again. A colour
            // of 0 becomes 7 with the layer on.
            dxf_.writeLayer(w_, DL_LayerData(encodeText(layer.name), layer.flags, layer.color < 0),
                            DL_Attributes("", color, -1, "CONTINUOUS", 1.0));
        }
        w_.tableEnd();

        w_.tableStyle(int(styles_.size()));
        for (const TextStyle& style : styles_) {
            // Must come right before writeStyle for the same style. The two empty arguments below
            // are the fonts, which Writer fills in from here.
            w_.setStyleFonts(encodeText(style.font), encodeText(style.bigFont));
            dxf_.writeStyle(w_,
                            DL_StyleData(encodeText(style.name), style.flags, style.height, style.widthFactor,
                                         style.obliqueAngle, 0, 2.5, "", ""));
        }
        w_.tableEnd();

        dxf_.writeView(w_);
        dxf_.writeUcs(w_);
        w_.tableAppid(1);
        dxf_.writeAppid(w_, "ACAD");
        w_.tableEnd();
        dxf_.writeDimStyle(w_, 2.5, 0.625, 0.625, 0.625, 2.5);

        // The call without a name opens the table with the records of model and paper space and
        // leaves it open for the drawing's own blocks.
        dxf_.writeBlockRecord(w_);
        for (const std::u16string& name : blocks_)
            dxf_.writeBlockRecord(w_, encodeText(name));
        w_.tableEnd();
        w_.sectionEnd();
    }

    void blocks()
    {
        w_.sectionBlocks();
        // These blocks stay empty: the contents of model space go to the entities section.
        for (const char* name : {"*Model_Space", "*Paper_Space", "*Paper_Space0"}) {
            dxf_.writeBlock(w_, DL_BlockData(name, 0, 0, 0, 0));
            dxf_.writeEndBlock(w_, name);
        }
        for (const std::u16string& name : blocks_) {
            const std::string encoded = encodeText(name);
            // Null for a name that is only referred to; such a block is written without contents.
            const BlockDefinition* definition = drawing_.block(name);
            const Point base = definition ? definition->base : Point{};
            bool hasAttributes = false;
            // The flag stands in the block's head, ahead of its entities, so they are searched
            // before anything is written. The value 2 marks a block with attribute definitions.
            if (definition)
                for (const std::u16string& handle : definition->entities)
                    hasAttributes |= drawing_.at(handle).kind == EntityKind::AttributeDefinition;
            dxf_.writeBlock(w_, DL_BlockData(encoded, hasAttributes ? 2 : 0, base.x, base.y, base.z));
            if (definition)
                for (const std::u16string& handle : definition->entities)
                    entity(drawing_.at(handle));
            dxf_.writeEndBlock(w_, encoded);
        }
        w_.sectionEnd();
    }

    void entity(const Entity& e)
    {
        const DL_Attributes a = attributesOf(e);
        // Set before the write call, whose first group 5 uses it up.
        w_.setEntityHandle(e.handle);
        switch (e.kind) {
        case EntityKind::Text:
            dxf_.writeText(w_, textData(e), a);
            break;
        case EntityKind::Attribute:
            dxf_.writeAttribute(w_, DL_AttributeData(textData(e), encodeText(e.tag)), a);
            break;
        case EntityKind::AttributeDefinition:
            attributeDefinition(e, a);
            break;
        case EntityKind::MText:
            // The direction is given both as a vector and as an angle. Both come from e.rotation
            // and must agree: a quarter turn gives (0, 1), up to rounding.
            dxf_.writeMText(w_,
                            DL_MTextData(e.insertion.x, e.insertion.y, e.insertion.z, std::cos(e.rotation),
                                         std::sin(e.rotation), 0, e.height, e.width, e.attachment, 1, 1, 1.0,
                                         encodeText(e.text), encodeText(e.style), e.rotation),
                            a);
            break;
        case EntityKind::Line:
            dxf_.writeLine(w_, DL_LineData(e.start.x, e.start.y, e.start.z, e.end.x, e.end.y, e.end.z), a);
            break;
        case EntityKind::Polyline:
            // The vertex count goes out ahead of the vertices, so it must match the loop below.
            // Flag 1 means closed.
            dxf_.writePolyline(w_, DL_PolylineData(int(e.vertices.size()), 0, 0, e.closed ? 1 : 0), a);
            for (const Point& v : e.vertices)
                dxf_.writeVertex(w_, DL_VertexData(v.x, v.y, v.z, 0));
            dxf_.writePolylineEnd(w_);
            break;
        case EntityKind::Circle:
            dxf_.writeCircle(w_, DL_CircleData(e.center.x, e.center.y, e.center.z, e.radius), a);
            break;
        case EntityKind::BlockReference:
            // The angle is wanted in degrees here, so pi / 2 becomes 90. One column and one row
            // make it a single insert.
            dxf_.writeInsert(w_,
                             DL_InsertData(encodeText(e.blockName), e.insertion.x, e.insertion.y, e.insertion.z,
                                           e.scale.x, e.scale.y, e.scale.z, e.rotation * 180 / std::numbers::pi, 1, 1,
                                           0, 0),
                             a);
            if (!e.attributes.empty()) {
                // dxflib writes no "attributes follow" flag and no SEQEND: without them a reader
                // takes the attributes for loose entities.
                w_.dxfInt(66, 1);
                // The INSERT has used up its own handle by now, so each attribute can set its own.
                for (const std::u16string& attribute : e.attributes)
                    entity(drawing_.at(attribute));
                // The model has no handle for this record, so it gets one of dxflib's shifted
                // numbers.
                w_.entity("SEQEND");
                w_.dxfString(100, "AcDbEntity");
                w_.dxfString(8, encodeText(e.layer));
            }
            break;
        }
    }

    // dxflib has no writer for ATTDEF.
    void attributeDefinition(const Entity& e, const DL_Attributes& a)
    {
        const auto [horizontal, vertical] = alignmentToDxf(e.alignment);
        const Point& second = e.alignment == 0 ? e.insertion : e.alignmentPoint;
        // Starts the record and writes its handle group, which takes the handle set in entity().
        w_.entity("ATTDEF");
        w_.dxfString(100, "AcDbEntity");
        w_.entityAttributes(a);
        // Groups belong to the subclass marker before them: the text's geometry and style go here,
        // the prompt, tag and flags under AcDbAttributeDefinition.
        w_.dxfString(100, "AcDbText");
        w_.coord(10, e.insertion.x, e.insertion.y, e.insertion.z);
        w_.dxfReal(40, e.height);
        w_.dxfString(1, encodeText(e.text));
        // Written directly, so the change from radians to degrees is made here.
        w_.dxfReal(50, e.rotation * 180 / std::numbers::pi);
        w_.dxfReal(41, e.scaleFactor);
        w_.dxfString(7, encodeText(e.style));
        w_.dxfInt(72, horizontal);
        w_.coord(11, second.x, second.y, second.z);
        w_.dxfString(100, "AcDbAttributeDefinition");
        w_.dxfString(3, encodeText(e.prompt));
        w_.dxfString(2, encodeText(e.tag));
        w_.dxfInt(70, 0);
        // An attribute definition keeps its vertical alignment in group 74, where TEXT uses 73.
        w_.dxfInt(74, vertical);
    }

    // Held by reference, so the drawing and the variables must outlive the writer.
    const Drawing& drawing_;
    const Variables& variables_;
    DL_Dxf dxf_;
    Writer w_;
    std::vector<Layer> layers_;
    std::vector<TextStyle> styles_;
    // Holds block names, not handles; the type serves as a plain list of strings.
    Handles blocks_;
};

} // namespace

QByteArray writeNewDrawingDxf(const Drawing& drawing, const Variables& variables)
{
    // One writer serves one file: the lists and the output text are not reset, so a second write()
    // would add to the first.
    return DrawingWriter(drawing, variables).write();
}

} // namespace drawserver
