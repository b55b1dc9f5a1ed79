#include "DrawingDxf.h"

#include "QtStrings.h"
#include "cad/AutomationError.h"
#include "text/CharRules.h"

#include <QStringDecoder>

#include <dl_creationadapter.h>
#include <dl_dxf.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <unordered_set>

namespace drawserver {

namespace {

[[noreturn]] void fail(const QString& text)
{
    throw ordanex::cad::AutomationError(text.toStdString());
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool isDoubleCode(int code)
{
    return (code >= 10 && code <= 59) || (code >= 110 && code <= 149) || (code >= 210 && code <= 239)
        || (code >= 460 && code <= 469) || (code >= 1010 && code <= 1059);
}

bool isIntegerCode(int code)
{
    return (code >= 60 && code <= 99) || (code >= 160 && code <= 179) || (code >= 270 && code <= 299)
        || (code >= 370 && code <= 389) || (code >= 400 && code <= 459) || (code >= 1060 && code <= 1071);
}

bool parsesAsDouble(std::string_view v)
{
    std::string s(trimmed(v));
    std::replace(s.begin(), s.end(), ',', '.'); // as dxflib reads it
    double d = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    // Not a number and infinity are no coordinates of a drawing.
    return !s.empty() && ec == std::errc() && end == s.data() + s.size() && std::isfinite(d);
}

bool parsesAsInteger(std::string_view v)
{
    v = trimmed(v);
    if (!v.empty() && v.front() == '+')
        v.remove_prefix(1);
    long long i = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), i);
    return !v.empty() && ec == std::errc() && end == v.data() + v.size();
}

// The groups whose values dxflib takes as the number of items to make room for.
bool isCount(std::string_view type, int code)
{
    return (type == "LWPOLYLINE" && code == 90) || (type == "SPLINE" && code >= 72 && code <= 74)
        || (type == "LEADER" && code == 76) || (type == "HATCH" && (code == 91 || code == 93));
}

// dxflib takes any text as a DXF file and reads non-numbers as numbers of undefined value, so
// the group structure is checked before it reads: codes are integers, numeric groups hold
// numbers, the file ends with EOF.
void checkGroups(const QByteArray& dxf)
{
    if (dxf.startsWith("AutoCAD Binary DXF"))
        fail(QStringLiteral("バイナリ形式の DXF は読めません (ASCII 形式で保存してください)"));
    const std::string_view text(dxf.constData(), size_t(dxf.size()));
    size_t at = 0;
    int line = 0;
    const auto nextLine = [&](std::string_view& out) {
        if (at >= text.size())
            return false;
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        out = text.substr(at, end - at);
        at = end + 1;
        ++line;
        return true;
    };
    const auto bad = [&](const QString& what) { fail(QStringLiteral("DXF の %1 行目: %2").arg(line).arg(what)); };
    std::string_view codeLine, value, type;
    bool first = true;
    bool ended = false;
    while (nextLine(codeLine)) {
        if (trimmed(codeLine).empty() && at >= text.size())
            break; // a final line break
        int code = 0;
        const std::string_view c = trimmed(codeLine);
        const auto [end, ec] = std::from_chars(c.data(), c.data() + c.size(), code);
        if (c.empty() || ec != std::errc() || end != c.data() + c.size())
            bad(first ? QStringLiteral("DXF ファイルではありません")
                      : QStringLiteral("グループコードが整数ではありません"));
        if (!nextLine(value))
            bad(QStringLiteral("グループコード %1 の値がありません").arg(code));
        if (isDoubleCode(code) && !parsesAsDouble(value))
            bad(QStringLiteral("グループコード %1 の値が数値ではありません").arg(code));
        if (isIntegerCode(code) && !parsesAsInteger(value))
            bad(QStringLiteral("グループコード %1 の値が整数ではありません").arg(code));
        if (code == 0)
            type = trimmed(value);
        // dxflib sizes its arrays by the counts a file gives: a count beyond what the file can
        // hold would have it ask for any amount of memory.
        if (isCount(type, code) && std::atoll(std::string(trimmed(value)).c_str()) > qint64(text.size()))
            bad(QStringLiteral("グループコード %1 の数が大きすぎます").arg(code));
        if (first && code != 999 && !(code == 0 && trimmed(value) == "SECTION"))
            bad(QStringLiteral("DXF ファイルではありません (SECTION で始まっていません)"));
        if (code != 999)
            first = false;
        if (code == 0 && trimmed(value) == "EOF") {
            ended = true; // what follows (an end-of-file character, padding) is no concern
            break;
        }
    }
    if (first)
        fail(QStringLiteral("DXF ファイルが空です"));
    if (!ended)
        fail(QStringLiteral("DXF が途中で終わっています (EOF がありません)"));
}

// --- text encoding

// The code pages of \M+N escapes.
const char* multibyteCodePage(char n)
{
    switch (n) {
    case '1':
        return "windows-932";
    case '2':
        return "windows-950";
    case '3':
        return "windows-949";
    case '4':
        return "windows-1361";
    case '5':
        return "windows-936";
    default:
        return nullptr;
    }
}

int hexValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

int hex4(QStringView s)
{
    if (s.size() < 4)
        return -1;
    int v = 0;
    for (int i = 0; i < 4; ++i) {
        const int h = hexValue(s[i]);
        if (h < 0)
            return -1;
        v = v * 16 + h;
    }
    return v;
}

// dxflib hands over the bytes of the file as they are; turning them into text is ours.
class TextDecoder {
public:
    void setVersion(const std::string& acadver) { utf8_ = acadver >= "AC1021"; }

    void setCodePage(const std::string& dwgcodepage)
    {
        // ANSI_932 is Windows code page 932 (Shift_JIS); the others follow the same pattern.
        QString name = QString::fromLatin1(dwgcodepage).trimmed().toLower();
        if (name.startsWith(u"ansi_"))
            name = QStringLiteral("windows-") + name.mid(5);
        QStringDecoder decoder(name.toLatin1().constData());
        if (decoder.isValid())
            codePage_ = std::move(decoder);
    }

    std::u16string decode(std::string_view raw) { return qtext::u16(decodeText(raw)); }

private:
    QString decodeText(std::string_view raw)
    {
        QString s;
        if (utf8_) {
            s = QString::fromUtf8(raw.data(), qsizetype(raw.size()));
        } else {
            codePage_.resetState();
            s = codePage_.decode(QByteArrayView(raw.data(), qsizetype(raw.size())));
        }
        return unescape(s);
    }

    QString unescape(const QString& s) const
    {
        if (!s.contains(u'\\') && !s.contains(u'^'))
            return s;
        QString out;
        out.reserve(s.size());
        for (qsizetype i = 0; i < s.size(); ++i) {
            const QChar c = s[i];
            const QStringView rest = QStringView(s).mid(i + 1);
            if (c == u'^' && !rest.isEmpty()) {
                // Control characters as ^ and the character 64 above, a caret itself as "^ ".
                const char16_t n = rest[0].unicode();
                if (n == u' ') {
                    out += u'^';
                    ++i;
                    continue;
                }
                if (n >= u'@' && n <= u'_') {
                    out += QChar(char16_t(n - 64));
                    ++i;
                    continue;
                }
            }
            if (c == u'\\' && rest.size() >= 6 && (rest[0] == u'U' || rest[0] == u'u') && rest[1] == u'+') {
                const int code = hex4(rest.mid(2));
                if (code >= 0) {
                    out += QChar(char16_t(code));
                    i += 6;
                    continue;
                }
            }
            if (c == u'\\' && rest.size() >= 7 && (rest[0] == u'M' || rest[0] == u'm') && rest[1] == u'+') {
                const int code = hex4(rest.mid(3));
                const char* page = multibyteCodePage(rest[2].toLatin1());
                if (code >= 0 && page) {
                    QStringDecoder decoder(page);
                    const char bytes[2] = {char(code >> 8), char(code & 0xFF)};
                    if (decoder.isValid()) {
                        out += decoder.decode(QByteArrayView(bytes, 2));
                        i += 7;
                        continue;
                    }
                }
            }
            out += c;
        }
        return out;
    }

    bool utf8_ = false;
    QStringDecoder codePage_{QStringDecoder::Latin1};
};

// ASCII only: what is beyond it as \U+XXXX (upper case, which every reader takes), control
// characters in caret form so that no text can break the line structure of the file.
std::string encodeText(QStringView s)
{
    std::string out;
    out.reserve(size_t(s.size()));
    for (QChar qc : s) {
        const char16_t c = qc.unicode();
        if (c < 0x20) {
            out += '^';
            out += char(c + 64);
        } else if (c == u'^') {
            out += "^ ";
        } else if (c < 0x7F) {
            out += char(c);
        } else {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\U+%04X", unsigned(c));
            out += buffer;
        }
    }
    return out;
}

std::string encodeText(const std::u16string& s)
{
    return encodeText(QStringView(s));
}

// --- alignment: the model's single code against DXF's horizontal (72) and vertical (73, 74)

int alignmentFromDxf(int horizontal, int vertical)
{
    if (horizontal >= 3 && horizontal <= 5)
        return horizontal; // aligned, middle, fit ignore the vertical
    if (horizontal < 0 || horizontal > 2)
        horizontal = 0;
    switch (vertical) {
    case 1:
        return 12 + horizontal;
    case 2:
        return 9 + horizontal;
    case 3:
        return 6 + horizontal;
    default:
        return horizontal;
    }
}

std::pair<int, int> alignmentToDxf(int alignment)
{
    if (alignment >= 0 && alignment <= 5)
        return {alignment, 0};
    if (alignment >= 6 && alignment <= 8)
        return {alignment - 6, 3};
    if (alignment >= 9 && alignment <= 11)
        return {alignment - 9, 2};
    if (alignment >= 12 && alignment <= 14)
        return {alignment - 12, 1};
    return {0, 0};
}

// --- reading

using Groups = std::vector<std::pair<int, std::string>>;

const std::string* group(const Groups& groups, int code)
{
    for (const auto& [c, v] : groups)
        if (c == code)
            return &v;
    return nullptr;
}

int intGroup(const Groups& groups, int code, int fallback)
{
    const std::string* v = group(groups, code);
    if (!v)
        return fallback;
    return std::atoi(std::string(trimmed(*v)).c_str());
}

double realGroup(const Groups& groups, int code, double fallback)
{
    const std::string* v = group(groups, code);
    if (!v)
        return fallback;
    std::string t(trimmed(*v));
    std::replace(t.begin(), t.end(), ',', '.');
    return std::strtod(t.c_str(), nullptr);
}

Point pointGroup(const Groups& groups, int code)
{
    return {realGroup(groups, code, 0), realGroup(groups, code + 10, 0), realGroup(groups, code + 20, 0)};
}

bool isFinite(const Point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

class Reader final : public DL_CreationAdapter {
public:
    // Entities in file order; an attribute names its block reference by index.
    struct Item {
        Entity entity;
        Point first; // texts: the first alignment point as the file has it
        Point second;
        int owner = -1;
    };
    std::vector<Item> items;
    // Block definitions in file order, with their base points.
    std::vector<std::pair<std::u16string, Point>> blocks;
    DrawingFile file;
    quint64 handleSeed = 0;

    // dxflib reports an entity when the next one begins: the groups it was read from are then
    // the completed ones.
    void processCodeValuePair(unsigned int code, const std::string& value) override
    {
        if (code == 0) {
            completed_ = std::move(current_);
            current_.clear();
            if (!completed_.empty() && trimmed(completed_.front().second) == "ATTDEF")
                addAttributeDefinition();
        }
        current_.emplace_back(int(code), value);
    }

    void setVariableString(const std::string& key, const std::string& value, int) override
    {
        if (key == "$ACADVER")
            text_.setVersion(value);
        else if (key == "$DWGCODEPAGE")
            text_.setCodePage(value);
        if (key == "$HANDSEED") {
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
        variable(key, Point{x, y, std::isfinite(z) ? z : 0.0});
    }

    void addLayer(const DL_LayerData& data) override
    {
        Layer layer;
        layer.name = text_.decode(data.name);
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
        const bool layout = data.name.starts_with('*') || data.name.starts_with('$');
        const bool modelSpace = layout && raw.compare(u"Model_Space", Qt::CaseInsensitive) == 0;
        inPaperSpace_ = layout && raw.startsWith(u"Paper_Space", Qt::CaseInsensitive);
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
        if (!taken(e))
            return;
        addSingleLineText(std::move(e), data, 73, -1);
    }

    void addAttribute(const DL_AttributeData& data) override
    {
        // ATTRIBs belong to the block reference before them; ATTDEFs dxflib does not report.
        Entity e = common(EntityKind::Attribute);
        if (!taken(e))
            return;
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
        polyline_ = std::move(e);
    }

    void addVertex(const DL_VertexData& data) override
    {
        if (polyline_)
            polyline_->vertices.push_back({data.x, data.y, std::isfinite(data.z) ? data.z : 0.0});
    }

    void endEntity() override { finishPolyline(); }
    void endSequence() override
    {
        finishPolyline();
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
        lastInsert_ = int(items.size()) - 1;
    }

    void finish() { finishPolyline(); }

    // dxflib neither reports ATTDEF nor hands its groups to an entity report, so it is read from
    // the groups here.
    void addAttributeDefinition()
    {
        Entity e = common(EntityKind::AttributeDefinition);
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
        const Point second = group(g, 11) ? pointGroup(g, 11) : first;
        e.insertion = first;
        e.alignmentPoint = e.alignment == 0 ? first : second;
        push({std::move(e), first, second, -1});
    }

private:
    void variable(const std::string& key, ordanex::cad::Variant value)
    {
        QString name = QString::fromLatin1(key);
        if (name.startsWith(u'$'))
            name.remove(0, 1);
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
        if (const std::string* h = group(completed_, 5))
            e.handle = qtext::u16(QString::fromLatin1(trimmed(*h)));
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
        e.rotation = data.angle;
        e.alignment = alignmentFromDxf(intGroup(completed_, 72, 0), intGroup(completed_, verticalCode, 0));
        const Point first{data.ipx, data.ipy, data.ipz};
        Point second{data.apx, data.apy, data.apz};
        if (!group(completed_, 11) || !isFinite(second))
            second = first;
        if (!group(completed_, 31))
            second.z = first.z;
        e.insertion = first;
        e.alignmentPoint = e.alignment == 0 ? first : second;
        push({std::move(e), first, second, owner});
    }

    std::u16string styleName(const std::string& raw)
    {
        const std::u16string name = text_.decode(trimmed(raw));
        return name.empty() ? u"Standard" : name;
    }

    void push(Item item) { items.push_back(std::move(item)); }
    void push(Entity e) { items.push_back(Item{std::move(e), {}, {}, -1}); }

    void finishPolyline()
    {
        if (!polyline_)
            return;
        if (polyline_->vertices.size() >= 2)
            push(std::move(*polyline_));
        polyline_.reset();
    }

    TextDecoder text_;
    Groups current_;
    Groups completed_;
    bool inPaperSpace_ = false;
    bool inPaperSpaceEntity_ = false;
    std::u16string block_; // the block definition being read
    int lastInsert_ = -1;
    std::optional<Entity> polyline_;
};

// --- writing

// dxflib's writer with three mends: entities carry the model's handles (dxflib numbers them
// itself from 0x30 and ignores a handle given in the attributes), dxflib's own handles for
// tables and objects are moved above the model's so that none collides with an entity, and the
// $HANDSEED that dxflib writes as a fixed FFFF becomes the real next handle.
class Writer final : public DL_WriterA {
public:
    explicit Writer(quint64 base) : DL_WriterA("", DL_Codes::AC1015), base_(base) {}

    void dxfReal(int gc, double value) const override
    {
        char buffer[32];
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
        std::string s(buffer, ec == std::errc() ? end : buffer);
        if (std::isfinite(value) && s.find_first_of(".e") == std::string::npos)
            s += ".0";
        put(gc, s);
    }
    void dxfHex(int gc, int value) const override
    {
        if (seedNext_) {
            seedNext_ = false;
            put(gc, "");
            seedAt_ = out_.size() - 1; // before the line break
            return;
        }
        if (gc == 5 && !entityHandle_.empty()) {
            put(gc, entityHandle_);
            entityHandle_.clear();
            return;
        }
        // Zero stands for no object.
        const quint64 handle = value == 0 ? 0 : base_ + quint64(unsigned(value));
        highest_ = std::max(highest_, handle);
        put(gc, QByteArray::number(handle, 16).toUpper().toStdString());
    }
    void dxfInt(int gc, int value) const override
    {
        if (styleFonts_ && gc == 1071) {
            styleFonts_.reset();
            return;
        }
        put(gc, std::to_string(value));
    }
    void dxfString(int gc, const char* value) const override { dxfString(gc, std::string(value)); }
    void dxfString(int gc, const std::string& value) const override
    {
        if (gc == 9 && value == "$HANDSEED")
            seedNext_ = true;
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
        const quint64 seed = std::max(modelSeed, highest_ + 1);
        if (seedAt_ != std::string::npos)
            result.insert(qsizetype(seedAt_), QByteArray::number(seed, 16).toUpper());
        return result;
    }

private:
    void put(int gc, const std::string& value) const
    {
        char code[16];
        std::snprintf(code, sizeof code, "%3d\n", gc);
        out_ += code;
        out_ += value;
        out_ += '\n';
    }

    quint64 base_;
    mutable std::string out_;
    mutable std::string entityHandle_;
    mutable quint64 highest_ = 0;
    mutable bool seedNext_ = false;
    mutable std::optional<std::pair<std::string, std::string>> styleFonts_;
    mutable std::string::size_type seedAt_ = std::string::npos;
};

DL_Attributes attributesOf(const Entity& e)
{
    return DL_Attributes(encodeText(e.layer), e.color, -1, "BYLAYER", 1.0);
}

DL_TextData textData(const Entity& e)
{
    const auto [horizontal, vertical] = alignmentToDxf(e.alignment);
    const Point& second = e.alignment == 0 ? e.insertion : e.alignmentPoint;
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
        addLayer({u"0", 7, 0});
        std::unordered_set<std::u16string> styleNames;
        const auto addStyle = [&](const TextStyle& style) {
            if (styleNames.insert(upper(style.name)).second)
                styles_.push_back(style);
        };
        // dxflib's dimension style refers to the style it writes by the name Standard.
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

    void header()
    {
        dxf_.writeHeader(w_);
        // dxflib writes only $ACADVER and $HANDSEED.
        w_.dxfString(9, "$DWGCODEPAGE");
        w_.dxfString(3, "ANSI_1252");
        for (const auto& [name, value] : variables_) {
            if (name == u"ACADVER" || name == u"HANDSEED" || name == u"DWGCODEPAGE")
                continue;
            // Only numbers: the group codes of other variables differ from one to the next.
            if (value.type() == ordanex::cad::Variant::Type::Double) {
                w_.dxfString(9, variableName(name));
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
            dxf_.writeLayer(w_, DL_LayerData(encodeText(layer.name), layer.flags, layer.color < 0),
                            DL_Attributes("", color, -1, "CONTINUOUS", 1.0));
        }
        w_.tableEnd();

        w_.tableStyle(int(styles_.size()));
        for (const TextStyle& style : styles_) {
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

        dxf_.writeBlockRecord(w_);
        for (const std::u16string& name : blocks_)
            dxf_.writeBlockRecord(w_, encodeText(name));
        w_.tableEnd();
        w_.sectionEnd();
    }

    void blocks()
    {
        w_.sectionBlocks();
        for (const char* name : {"*Model_Space", "*Paper_Space", "*Paper_Space0"}) {
            dxf_.writeBlock(w_, DL_BlockData(name, 0, 0, 0, 0));
            dxf_.writeEndBlock(w_, name);
        }
        for (const std::u16string& name : blocks_) {
            const std::string encoded = encodeText(name);
            const BlockDefinition* definition = drawing_.block(name);
            const Point base = definition ? definition->base : Point{};
            bool hasAttributes = false;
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
            dxf_.writePolyline(w_, DL_PolylineData(int(e.vertices.size()), 0, 0, e.closed ? 1 : 0), a);
            for (const Point& v : e.vertices)
                dxf_.writeVertex(w_, DL_VertexData(v.x, v.y, v.z, 0));
            dxf_.writePolylineEnd(w_);
            break;
        case EntityKind::Circle:
            dxf_.writeCircle(w_, DL_CircleData(e.center.x, e.center.y, e.center.z, e.radius), a);
            break;
        case EntityKind::BlockReference:
            dxf_.writeInsert(w_,
                             DL_InsertData(encodeText(e.blockName), e.insertion.x, e.insertion.y, e.insertion.z,
                                           e.scale.x, e.scale.y, e.scale.z, e.rotation * 180 / std::numbers::pi, 1, 1,
                                           0, 0),
                             a);
            if (!e.attributes.empty()) {
                // dxflib writes no "attributes follow" flag and no SEQEND: without them a reader
                // takes the attributes for loose entities.
                w_.dxfInt(66, 1);
                for (const std::u16string& attribute : e.attributes)
                    entity(drawing_.at(attribute));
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
        w_.entity("ATTDEF");
        w_.dxfString(100, "AcDbEntity");
        w_.entityAttributes(a);
        w_.dxfString(100, "AcDbText");
        w_.coord(10, e.insertion.x, e.insertion.y, e.insertion.z);
        w_.dxfReal(40, e.height);
        w_.dxfString(1, encodeText(e.text));
        w_.dxfReal(50, e.rotation * 180 / std::numbers::pi);
        w_.dxfReal(41, e.scaleFactor);
        w_.dxfString(7, encodeText(e.style));
        w_.dxfInt(72, horizontal);
        w_.coord(11, second.x, second.y, second.z);
        w_.dxfString(100, "AcDbAttributeDefinition");
        w_.dxfString(3, encodeText(e.prompt));
        w_.dxfString(2, encodeText(e.tag));
        w_.dxfInt(70, 0);
        w_.dxfInt(74, vertical);
    }

    const Drawing& drawing_;
    const Variables& variables_;
    DL_Dxf dxf_;
    Writer w_;
    std::vector<Layer> layers_;
    std::vector<TextStyle> styles_;
    Handles blocks_;
};

} // namespace

DrawingFile readDrawingDxf(const QByteArray& content)
{
    // A byte order mark of UTF-8 is no part of the first group code.
    const QByteArray dxf = content.startsWith("\xEF\xBB\xBF") ? content.mid(3) : content;
    checkGroups(dxf);
    Reader reader;
    DL_Dxf library;
    // dxflib reports the groups one by one only when it reads from a FILE, not from a stream.
#ifdef _WIN32
    std::unique_ptr<FILE, int (*)(FILE*)> stream(std::tmpfile(), &std::fclose);
    if (stream && std::fwrite(dxf.constData(), 1, size_t(dxf.size()), stream.get()) == size_t(dxf.size()))
        std::rewind(stream.get());
    else
        stream.reset();
#else
    std::unique_ptr<FILE, int (*)(FILE*)> stream(fmemopen(const_cast<char*>(dxf.constData()), size_t(dxf.size()), "r"),
                                                 &std::fclose);
#endif
    if (!stream)
        fail(QStringLiteral("DXF を読めません: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    try {
        while (library.readDxfGroups(stream.get(), &reader)) {}
    } catch (const ordanex::cad::AutomationError&) {
        throw;
    } catch (const std::exception& e) {
        fail(QStringLiteral("DXF を読めません: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    reader.finish();

    DrawingFile file = std::move(reader.file);
    // Entities without a handle (R12 files may have none) get theirs above every handle of the
    // file, so that none of them takes a handle a later entity has.
    quint64 seed = reader.handleSeed;
    for (const Reader::Item& item : reader.items) {
        if (const auto h = normalHandle(item.entity.handle))
            seed = std::max<quint64>(seed, std::stoull(utf8(*h), nullptr, 16) + 1);
        else if (!item.entity.handle.empty())
            fail(QStringLiteral("ハンドルが 16 進数ではありません: %1").arg(qtext::str(item.entity.handle)));
    }
    file.drawing.raiseHandleSeed(seed);
    for (const auto& [name, base] : reader.blocks)
        file.drawing.addBlock(name, base);

    Handles handles;
    handles.reserve(reader.items.size());
    for (const Reader::Item& item : reader.items) {
        Entity e = item.entity;
        if (item.owner >= 0)
            e.owner = handles[size_t(item.owner)];
        const std::u16string handle = file.drawing.add(std::move(e));
        handles.push_back(handle);
        if (isSingleLineText(item.entity.kind)) {
            // Both points as the file stores them, not as our text metric would place them.
            Entity& added = file.drawing.at(handle);
            added.insertion = item.first;
            added.alignmentPoint = added.alignment == 0 ? item.first : item.second;
        }
    }
    return file;
}

QByteArray writeDrawingDxf(const Drawing& drawing, const Variables& variables)
{
    return DrawingWriter(drawing, variables).write();
}

} // namespace drawserver
