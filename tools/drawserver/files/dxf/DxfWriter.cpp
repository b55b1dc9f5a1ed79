#include "DxfWriter.h"

#include "DxfText.h"
#include "text/CharRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <numbers>
#include <string>
#include <unordered_set>
#include <utility>

namespace drawserver {

using namespace dxf;

namespace {

double degrees(double radians)
{
    return radians * 180 / std::numbers::pi;
}

using Group = std::pair<int, const char*>;

// Group code and value lines. The writer's own objects get handles above the model's: a fixed
// one below 0x30 for the objects every file has, the next one from 0x30 on for the others.
class GroupWriter {
public:
    explicit GroupWriter(quint64 base) : base_(base) {}

    void put(int code, std::string_view value)
    {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%3d\n", code);
        out_ += buffer;
        out_ += value;
        out_ += '\n';
    }
    void put(std::initializer_list<Group> groups)
    {
        for (const auto& [code, value] : groups)
            put(code, value);
    }
    void integer(int code, int value) { put(code, std::to_string(value)); }
    // The shortest form that reads back as the same number, always with a point or exponent.
    void real(int code, double value)
    {
        char buffer[32];
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
        std::string s(buffer, ec == std::errc() ? end : buffer);
        if (std::isfinite(value) && s.find_first_of(".e") == std::string::npos)
            s += ".0";
        put(code, s);
    }
    void point(int code, const Point& p)
    {
        real(code, p.x);
        real(code + 10, p.y);
        real(code + 20, p.z);
    }
    // A handle of the writer's own, or 0 for no object.
    void handle(int code, quint64 handle)
    {
        highest_ = std::max(highest_, handle);
        put(code, QByteArray::number(handle, 16).toUpper().toStdString());
    }
    void modelHandle(int code, const std::u16string& handle) { put(code, utf8(handle)); }

    quint64 fixed(unsigned offset) const { return base_ + offset; }
    quint64 next() { return base_ + counter_++; }

    // The first handle above every one written.
    quint64 seed(quint64 modelSeed) const { return std::max(modelSeed, highest_ + 1); }
    std::string take() { return std::move(out_); }

private:
    quint64 base_;
    unsigned counter_ = 0x30;
    quint64 highest_ = 0;
    std::string out_;
};

// The fixed handles, as offsets from the first handle above the model's.
enum Fixed : unsigned {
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

struct SpaceBlock {
    const char* name;
    Fixed record, block, end, layout;
    bool paper;
};

constexpr SpaceBlock SpaceBlocks[] = {
    {"*Model_Space", ModelSpaceRecord, ModelSpaceBlock, ModelSpaceEnd, ModelSpaceLayout, false},
    {"*Paper_Space", PaperSpaceRecord, PaperSpaceBlock, PaperSpaceEnd, PaperSpaceLayout, true},
    {"*Paper_Space0", PaperSpace0Record, PaperSpace0Block, PaperSpace0End, PaperSpace0Layout, false},
};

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
        collectNames();
        tables();
        blocks();
        w_.put({{0, "SECTION"}, {2, "ENTITIES"}});
        for (const std::u16string& handle : drawing_.order())
            entity(drawing_.at(handle));
        w_.put(0, "ENDSEC");
        objects();
        w_.put(0, "EOF");
        const std::string body = w_.take();
        // The header comes last: its $HANDSEED is above every handle of the file.
        header(w_.seed(drawing_.handleSeed()));
        return QByteArray::fromStdString(w_.take() + body);
    }

private:
    void collectNames()
    {
        std::unordered_set<std::u16string> known;
        const auto addLayer = [&](const Layer& layer) {
            if (known.insert(layer.name).second)
                layers_.push_back(layer);
        };
        addLayer({u"0", 7, 0});
        std::unordered_set<std::u16string> styleNames;
        const auto addStyle = [&](const TextStyle& style) {
            if (styleNames.insert(upper(style.name)).second)
                styles_.push_back(style);
        };
        // The dimension style refers to the first text style, Standard.
        const auto standard =
            std::find_if(drawing_.textStyles.begin(), drawing_.textStyles.end(), [](const TextStyle& s) {
                return ordanex::text::equalsAsciiCaseInsensitive(s.name, u"Standard");
            });
        addStyle(standard != drawing_.textStyles.end() ? *standard : TextStyle{u"Standard", u"txt", {}});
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
                addLayer({e.layer, 7, 0});
                if (e.kind == EntityKind::Text || e.kind == EntityKind::Attribute || e.kind == EntityKind::MText
                    || e.kind == EntityKind::AttributeDefinition)
                    addStyle({e.style, u"txt", {}});
                if (e.kind == EntityKind::BlockReference)
                    addBlock(e.blockName);
            }
        };
        visit(drawing_.order());
        for (const std::u16string& name : drawing_.blockNames())
            visit(drawing_.block(name)->entities);
        // Layer 0 is first in the table, and its colour is the file's when it had one.
        for (const Layer& layer : drawing_.layers)
            if (layer.name == u"0")
                layers_.front() = layer;
    }

    void header(quint64 seed)
    {
        w_.put({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"}});
        w_.put(5, QByteArray::number(seed, 16).toUpper().toStdString());
        w_.put({{9, "$DWGCODEPAGE"}, {3, "ANSI_1252"}});
        for (const auto& [name, value] : variables_) {
            if (name == u"ACADVER" || name == u"HANDSEED" || name == u"DWGCODEPAGE")
                continue;
            // Only numbers: the group codes of other variables differ from one to the next.
            if (value.type() == ordanex::cad::Variant::Type::Double) {
                w_.put(9, variableName(name));
                w_.real(name == u"ANGBASE" ? 50 : 40, value.toDouble());
            } else if (value.type() == ordanex::cad::Variant::Type::Int16) {
                w_.put(9, variableName(name));
                w_.integer(70, value.toInt());
            }
        }
        w_.put(0, "ENDSEC");
    }

    void tableStart(const char* name, Fixed handle, int count)
    {
        w_.put({{0, "TABLE"}, {2, name}});
        w_.handle(5, w_.fixed(handle));
        w_.put(100, "AcDbSymbolTable");
        w_.integer(70, count);
    }
    void record(const char* type, quint64 handle, const char* subclass)
    {
        w_.put(0, type);
        w_.handle(5, handle);
        w_.put({{100, "AcDbSymbolTableRecord"}, {100, subclass}});
    }

    void tables()
    {
        w_.put({{0, "SECTION"}, {2, "TABLES"}});
        tableStart("VPORT", VportTable, 1);
        record("VPORT", w_.next(), "AcDbViewportTableRecord");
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
        for (const auto& [handle, name, description] :
             {std::tuple(ByBlock, "BYBLOCK", ""), std::tuple(ByLayer, "BYLAYER", ""),
              std::tuple(Continuous, "CONTINUOUS", "Solid line")}) {
            record("LTYPE", w_.fixed(handle), "AcDbLinetypeTableRecord");
            w_.put({{2, name}, {70, "0"}, {3, description}, {72, "65"}, {73, "0"}, {40, "0.0"}});
        }
        w_.put(0, "ENDTAB");

        tableStart("LAYER", LayerTable, int(layers_.size()));
        for (const Layer& layer : layers_) {
            record("LAYER", layer.name == u"0" ? w_.fixed(LayerZero) : w_.next(), "AcDbLayerTableRecord");
            w_.put(2, encodeText(layer.name));
            w_.integer(70, layer.flags);
            // A layer that is off has its colour negative.
            const int color = layer.color == 0 ? 7 : std::abs(layer.color);
            w_.integer(62, layer.color < 0 ? -color : color);
            w_.put(6, "CONTINUOUS");
            w_.handle(390, w_.fixed(NormalPlotStyle));
        }
        w_.put(0, "ENDTAB");

        tableStart("STYLE", StyleTable, int(styles_.size()));
        quint64 standardStyle = 0;
        for (const TextStyle& style : styles_) {
            const quint64 handle = w_.next();
            if (standardStyle == 0)
                standardStyle = handle;
            record("STYLE", handle, "AcDbTextStyleTableRecord");
            w_.put(2, encodeText(style.name));
            w_.integer(70, style.flags);
            w_.real(40, style.height);
            w_.real(41, style.widthFactor);
            w_.real(50, style.obliqueAngle);
            w_.put({{71, "0"}, {42, "2.5"}});
            w_.put(3, encodeText(style.font));
            w_.put(4, encodeText(style.bigFont));
        }
        w_.put(0, "ENDTAB");

        tableStart("VIEW", ViewTable, 0);
        w_.put(0, "ENDTAB");
        tableStart("UCS", UcsTable, 0);
        w_.put(0, "ENDTAB");
        tableStart("APPID", AppidTable, 1);
        record("APPID", w_.fixed(AcadAppid), "AcDbRegAppTableRecord");
        w_.put({{2, "ACAD"}, {70, "0"}, {0, "ENDTAB"}});

        tableStart("DIMSTYLE", DimstyleTable, 1);
        w_.put({{100, "AcDbDimStyleTable"}, {71, "0"}, {0, "DIMSTYLE"}});
        w_.handle(105, w_.fixed(StandardDimstyle));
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
        w_.handle(340, standardStyle);
        w_.put(0, "ENDTAB");

        tableStart("BLOCK_RECORD", BlockRecordTable, 1);
        for (const SpaceBlock& space : SpaceBlocks) {
            record("BLOCK_RECORD", w_.fixed(space.record), "AcDbBlockTableRecord");
            w_.put(2, space.name);
            w_.handle(340, w_.fixed(space.layout));
        }
        for (const std::u16string& name : blocks_) {
            record("BLOCK_RECORD", w_.next(), "AcDbBlockTableRecord");
            w_.put(2, encodeText(name));
            w_.handle(340, 0);
        }
        w_.put({{0, "ENDTAB"}, {0, "ENDSEC"}});
    }

    void blockBegin(quint64 handle, bool paper, const std::string& name, int flags, const Point& base)
    {
        w_.put(0, "BLOCK");
        w_.handle(5, handle);
        w_.put(100, "AcDbEntity");
        if (paper)
            w_.put(67, "1");
        w_.put({{8, "0"}, {100, "AcDbBlockBegin"}});
        w_.put(2, name);
        w_.integer(70, flags);
        w_.point(10, base);
        w_.put(3, name);
        w_.put(1, "");
    }
    void blockEnd(quint64 handle, bool paper)
    {
        w_.put(0, "ENDBLK");
        w_.handle(5, handle);
        w_.put(100, "AcDbEntity");
        if (paper)
            w_.put(67, "1");
        w_.put({{8, "0"}, {100, "AcDbBlockEnd"}});
    }

    void blocks()
    {
        w_.put({{0, "SECTION"}, {2, "BLOCKS"}});
        for (const SpaceBlock& space : SpaceBlocks) {
            blockBegin(w_.fixed(space.block), space.paper, space.name, 0, {});
            blockEnd(w_.fixed(space.end), space.paper);
        }
        for (const std::u16string& name : blocks_) {
            const BlockDefinition* definition = drawing_.block(name);
            bool hasAttributes = false;
            if (definition)
                for (const std::u16string& handle : definition->entities)
                    hasAttributes |= drawing_.at(handle).kind == EntityKind::AttributeDefinition;
            blockBegin(w_.next(), false, encodeText(name), hasAttributes ? 2 : 0,
                       definition ? definition->base : Point{});
            if (definition)
                for (const std::u16string& handle : definition->entities)
                    entity(drawing_.at(handle));
            blockEnd(w_.next(), false);
        }
        w_.put(0, "ENDSEC");
    }

    void entityStart(const char* type, const Entity& e, const char* subclass)
    {
        // Entities keep the model's handles; each one still takes a number of the writer's own,
        // as files written before did.
        w_.next();
        w_.put(0, type);
        w_.modelHandle(5, e.handle);
        w_.put(100, "AcDbEntity");
        w_.put(8, encodeText(e.layer));
        w_.integer(62, e.color);
        w_.put({{370, "-1"}, {48, "1.0"}, {6, "BYLAYER"}, {100, subclass}});
    }

    // The groups TEXT, ATTRIB and ATTDEF share up to the second alignment point.
    void textGroups(const Entity& e, bool generation)
    {
        const auto [horizontal, vertical] = alignmentToDxf(e.alignment);
        w_.point(10, e.insertion);
        w_.real(40, e.height);
        w_.put(1, encodeText(e.text));
        w_.real(50, degrees(e.rotation));
        w_.real(41, e.scaleFactor);
        w_.put(7, encodeText(e.style));
        if (generation)
            w_.put(71, "0");
        w_.integer(72, horizontal);
        w_.point(11, e.alignment == 0 ? e.insertion : e.alignmentPoint);
    }

    void entity(const Entity& e)
    {
        switch (e.kind) {
        case EntityKind::Text:
            entityStart("TEXT", e, "AcDbText");
            textGroups(e, true);
            w_.put(100, "AcDbText");
            w_.integer(73, alignmentToDxf(e.alignment).second);
            break;
        case EntityKind::Attribute:
            entityStart("ATTRIB", e, "AcDbText");
            textGroups(e, true);
            w_.put(100, "AcDbAttribute");
            w_.put(2, encodeText(e.tag));
            w_.integer(74, alignmentToDxf(e.alignment).second);
            break;
        case EntityKind::AttributeDefinition:
            entityStart("ATTDEF", e, "AcDbText");
            textGroups(e, false);
            w_.put(100, "AcDbAttributeDefinition");
            w_.put(3, encodeText(e.prompt));
            w_.put(2, encodeText(e.tag));
            w_.put(70, "0");
            w_.integer(74, alignmentToDxf(e.alignment).second);
            break;
        case EntityKind::MText:
            entityStart("MTEXT", e, "AcDbMText");
            w_.point(10, e.insertion);
            w_.real(40, e.height);
            w_.real(41, e.width);
            w_.integer(71, e.attachment);
            w_.put(72, "1");
            mtextText(encodeText(e.text));
            w_.put(7, encodeText(e.style));
            w_.real(50, degrees(e.rotation));
            w_.put({{73, "1"}, {44, "1.0"}});
            break;
        case EntityKind::Line:
            entityStart("LINE", e, "AcDbLine");
            w_.point(10, e.start);
            w_.point(11, e.end);
            break;
        case EntityKind::Polyline:
            entityStart("LWPOLYLINE", e, "AcDbPolyline");
            w_.integer(90, int(e.vertices.size()));
            w_.integer(70, e.closed ? 1 : 0);
            // One elevation for the whole polyline, as the file holds it.
            if (!e.vertices.empty() && e.vertices.front().z != 0)
                w_.real(38, e.vertices.front().z);
            for (const Point& v : e.vertices) {
                w_.real(10, v.x);
                w_.real(20, v.y);
            }
            break;
        case EntityKind::Circle:
            entityStart("CIRCLE", e, "AcDbCircle");
            w_.point(10, e.center);
            w_.real(40, e.radius);
            break;
        case EntityKind::BlockReference:
            entityStart("INSERT", e, "AcDbBlockReference");
            w_.put(2, encodeText(e.blockName));
            w_.point(10, e.insertion);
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
                for (const std::u16string& attribute : e.attributes)
                    entity(drawing_.at(attribute));
                w_.put(0, "SEQEND");
                w_.handle(5, w_.next());
                w_.put(100, "AcDbEntity");
                w_.put(8, encodeText(e.layer));
            }
            break;
        }
    }

    // A text beyond 250 bytes goes in pieces: all but the last in group 3.
    void mtextText(const std::string& text)
    {
        constexpr std::size_t Piece = 250;
        std::size_t at = 0;
        for (; text.size() - at > Piece; at += Piece)
            w_.put(3, std::string_view(text).substr(at, Piece));
        w_.put(1, std::string_view(text).substr(at));
    }

    void dictionary(quint64 handle, bool hardOwner, std::initializer_list<std::pair<const char*, quint64>> entries)
    {
        w_.put(0, "DICTIONARY");
        w_.handle(5, handle);
        w_.put(100, "AcDbDictionary");
        if (hardOwner)
            w_.put(280, "0");
        w_.put(281, "1");
        for (const auto& [name, entry] : entries) {
            w_.put(3, name);
            w_.handle(350, entry);
        }
    }

    void layout(Fixed handle, const char* name, bool paper, int order, Fixed record)
    {
        w_.put(0, "LAYOUT");
        w_.handle(5, w_.fixed(handle));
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
        w_.handle(330, w_.fixed(record));
    }

    void objects()
    {
        w_.put({{0, "SECTION"}, {2, "OBJECTS"}});
        const quint64 variables = w_.next();
        const quint64 dimassoc = w_.next(), hidetext = w_.next();
        dictionary(w_.fixed(RootDictionary), true,
                   {{"ACAD_GROUP", w_.fixed(GroupDictionary)},
                    {"ACAD_LAYOUT", w_.fixed(LayoutDictionary)},
                    {"ACAD_MLINESTYLE", w_.fixed(MlineStyleDictionary)},
                    {"ACAD_PLOTSETTINGS", w_.fixed(PlotSettingsDictionary)},
                    {"ACAD_PLOTSTYLENAME", w_.fixed(PlotStyleNameDictionary)},
                    {"AcDbVariableDictionary", variables}});
        dictionary(w_.fixed(GroupDictionary), true, {});
        w_.put(0, "ACDBDICTIONARYWDFLT");
        w_.handle(5, w_.fixed(PlotStyleNameDictionary));
        w_.put({{100, "AcDbDictionary"}, {281, "1"}, {3, "Normal"}});
        w_.handle(350, w_.fixed(NormalPlotStyle));
        w_.put(100, "AcDbDictionaryWithDefault");
        w_.handle(340, w_.fixed(NormalPlotStyle));
        w_.put(0, "ACDBPLACEHOLDER");
        w_.handle(5, w_.fixed(NormalPlotStyle));
        dictionary(w_.fixed(MlineStyleDictionary), true, {{"Standard", w_.fixed(StandardMlineStyle)}});
        w_.put(0, "MLINESTYLE");
        w_.handle(5, w_.fixed(StandardMlineStyle));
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
        dictionary(w_.fixed(PlotSettingsDictionary), true, {});
        dictionary(w_.fixed(LayoutDictionary), false,
                   {{"Layout1", w_.fixed(PaperSpaceLayout)},
                    {"Layout2", w_.fixed(PaperSpace0Layout)},
                    {"Model", w_.fixed(ModelSpaceLayout)}});
        layout(PaperSpaceLayout, "Layout1", true, 1, PaperSpaceRecord);
        layout(ModelSpaceLayout, "Model", false, 0, ModelSpaceRecord);
        layout(PaperSpace0Layout, "Layout2", true, 2, PaperSpace0Record);
        dictionary(variables, false, {{"DIMASSOC", dimassoc}, {"HIDETEXT", hidetext}});
        for (const auto& [handle, value] : {std::pair(dimassoc, "2"), std::pair(hidetext, "1")}) {
            w_.put(0, "DICTIONARYVAR");
            w_.handle(5, handle);
            w_.put({{100, "DictionaryVariables"}, {280, "0"}, {1, value}});
        }
        w_.put(0, "ENDSEC");
    }

    const Drawing& drawing_;
    const Variables& variables_;
    GroupWriter w_;
    std::vector<Layer> layers_;
    std::vector<TextStyle> styles_;
    Handles blocks_;
};

} // namespace

QByteArray writeNewDrawingDxf(const Drawing& drawing, const Variables& variables)
{
    return DrawingWriter(drawing, variables).write();
}

} // namespace drawserver
