/*
 * Converts drawings to and from JSON. Reading goes through the variables, the layer and style
 * tables, the block names, the block contents and then model space, and the first bad value throws
 * with its place, such as "blocks[1].entities[3].attributes[0]", so no half-read drawing is
 * returned. Writing walks the drawing and uses the same keys. It has two modes: one for files,
 * which refuses what JSON would lose, and one for answers, which describes such variable values as
 * text instead.
 */
#include "DrawingJson.h"

#include "QtStrings.h"
#include "cad/AutomationError.h"
#include "common/Error.h"
#include "common/RegularFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace drawserver {

namespace {

[[noreturn]] void fail(const QString& text)
{
    throw ordanex::cad::AutomationError(text.toStdString());
}

// Reads the fields of one JSON entity; `where` names it in messages.
class Reader {
public:
    Reader(const QJsonObject& object, QString where) : o_(object), where_(std::move(where)) {}

    // Does not return, so the checks below can go on after it without an else or a dummy value.
    [[noreturn]] void bad(const QString& what) const { fail(where_ + QStringLiteral(": ") + what); }

    bool has(const char* key) const { return o_.contains(QLatin1String(key)); }

    // The fallback stands in only for a missing key. A key that is present with null or a string
    // is an error even when a fallback exists, and without a fallback a missing key is an error
    // too.
    double number(const char* key, std::optional<double> fallback = std::nullopt) const
    {
        const QJsonValue v = o_.value(QLatin1String(key));
        if (v.isUndefined() && fallback)
            return *fallback;
        if (!v.isDouble())
            bad(QStringLiteral("\"%1\" は数値でなければなりません").arg(QLatin1String(key)));
        return v.toDouble();
    }

    double positive(const char* key, std::optional<double> fallback = std::nullopt) const
    {
        const double d = number(key, fallback);
        // Written as a negation so that a value which compares false with everything is refused as
        // well, not just zero and negative numbers.
        if (!(d > 0))
            bad(QStringLiteral("\"%1\" は正の数でなければなりません").arg(QLatin1String(key)));
        return d;
    }

    // JSON has one number type, so whole numbers are recognised by value: 7.0 is accepted as 7,
    // while 7.5 is refused. The range is checked before the conversion, which keeps the cast to
    // int within what an int can hold. The fallback passes through the same checks.
    int integer(const char* key, int fallback, int lowest, int highest) const
    {
        const double d = number(key, fallback);
        if (d != std::trunc(d) || d < lowest || d > highest)
            bad(QStringLiteral("\"%1\" は %2 から %3 までの整数でなければなりません")
                    .arg(QLatin1String(key))
                    .arg(lowest)
                    .arg(highest));
        return int(d);
    }

    // A missing key gives the fallback, which is empty unless the caller names one; a present key
    // of another type is an error. Callers that need a text must therefore test for empty
    // themselves, as the block name of a reference does.
    QString string(const char* key, const QString& fallback = {}) const
    {
        const QJsonValue v = o_.value(QLatin1String(key));
        if (v.isUndefined())
            return fallback;
        if (!v.isString())
            bad(QStringLiteral("\"%1\" は文字列でなければなりません").arg(QLatin1String(key)));
        return v.toString();
    }
    std::u16string text(const char* key) const { return qtext::u16(string(key)); }

    Point point(const QJsonValue& v, const QString& name) const
    {
        // Converting a value that is not an array gives an empty one, so the type and the length
        // can be tested together. With two numbers z becomes 0: [3, 4] is read as (3, 4, 0).
        const QJsonArray a = v.toArray();
        if (!v.isArray() || a.size() < 2 || a.size() > 3)
            bad(QStringLiteral("\"%1\" は [x, y] か [x, y, z] でなければなりません").arg(name));
        for (const QJsonValue& c : a)
            if (!c.isDouble())
                bad(QStringLiteral("\"%1\" の座標が数値ではありません").arg(name));
        return {a[0].toDouble(), a[1].toDouble(), a.size() == 3 ? a[2].toDouble() : 0.0};
    }

    Point point(const char* key) const
    {
        // Tested apart from the shape, so that a missing point and a malformed one give different
        // messages.
        if (!has(key))
            bad(QStringLiteral("\"%1\" がありません").arg(QLatin1String(key)));
        return point(o_.value(QLatin1String(key)), QLatin1String(key));
    }

    const QJsonObject& object() const { return o_; }

private:
    const QJsonObject& o_;
    QString where_;
};

// Writes z even when it is 0; the reader takes points of two or three numbers, so this form can be
// read back.
QJsonArray pointJson(const Point& p)
{
    return {p.x, p.y, p.z};
}

// Shared by the three kinds of single-line text. The height must be given and be positive, while
// style, rotation, scale factor and alignment have defaults.
void readTextFields(const Reader& r, Entity& e)
{
    e.text = r.text("text");
    e.style = qtext::u16(r.string("style", QStringLiteral("Standard")));
    e.height = r.positive("height");
    e.rotation = r.number("rotation", 0.0);
    e.scaleFactor = r.positive("scaleFactor", 1.0);
    const double alignment = r.number("alignment", 0.0);
    if (alignment != std::trunc(alignment) || !isSupportedAlignment(int(alignment)))
        r.bad(QStringLiteral("\"alignment\" は 0 から 14 までの整数でなければなりません"));
    // The alignment decides which points are needed. Alignment 0 uses the insertion alone and
    // ignores an alignment point. Other alignments that are not fitted take the alignment point if
    // there is one, and otherwise accept the insertion as the only known point.
    if (alignment == 0) {
        e.insertion = r.point("insertion");
    } else if (text::isFitted(int(alignment))) {
        // The text runs between its two points: both are needed.
        e.insertion = r.point("insertion");
        e.alignmentPoint = r.point("alignmentPoint");
    } else if (r.has("alignmentPoint")) {
        e.alignment = int(alignment);
        e.alignmentPoint = r.point("alignmentPoint");
    } else {
        e.insertion = r.point("insertion");
        // Called while the entity still has its initial alignment and its insertion is already
        // set, so the change of alignment starts from that point.
        text::setAlignment(e, int(alignment));
    }
    e.alignment = int(alignment);
}

// Where an entity stands decides which kinds it may be.
enum class Place { ModelSpace, Definition, Attribute };

// Checks the kind against the place before any field of that kind is read, so a misplaced entity
// is reported as such and not by a missing field. The result is not yet part of a drawing: the
// caller sets its definition or owner and adds it.
Entity readEntity(const QJsonValue& value, const QString& where, Place place)
{
    if (!value.isObject())
        fail(where + QStringLiteral(": 図形はオブジェクトでなければなりません"));
    const QJsonObject object = value.toObject();
    const Reader r(object, where);

    Entity e;
    e.handle = r.text("handle");
    const bool asAttribute = place == Place::Attribute;
    // Inside an "attributes" list the type may be left out, since only one kind can stand there.
    // Elsewhere there is no default.
    const QString type = r.string("type", asAttribute ? QStringLiteral("ATTRIB") : QString());
    const auto kind = kindFromDxfType(qtext::u16(type));
    if (!kind)
        r.bad(QStringLiteral("種類 \"%1\" は扱えません").arg(type));
    // One comparison covers both mistakes: another kind in an attribute list, and an attribute
    // outside one. The message is chosen by the place.
    if ((*kind == EntityKind::Attribute) != asAttribute)
        r.bad(asAttribute ? QStringLiteral("ブロック参照の属性は ATTRIB でなければなりません")
                          : QStringLiteral("ATTRIB はブロック参照の \"attributes\" に置きます"));
    if (*kind == EntityKind::AttributeDefinition && place != Place::Definition)
        r.bad(QStringLiteral("ATTDEF はブロック定義の \"entities\" に置きます"));
    e.kind = *kind;
    e.layer = qtext::u16(r.string("layer", QStringLiteral("0")));
    e.color = r.integer("color", 256, 0, 256);

    switch (e.kind) {
    case EntityKind::Text:
        readTextFields(r, e);
        break;
    case EntityKind::Attribute:
        readTextFields(r, e);
        e.tag = r.text("tag");
        break;
    case EntityKind::AttributeDefinition:
        readTextFields(r, e);
        e.tag = r.text("tag");
        e.prompt = r.text("prompt");
        break;
    case EntityKind::MText:
        e.text = r.text("text");
        e.height = r.positive("height");
        e.rotation = r.number("rotation", 0.0);
        e.width = r.number("width", 0.0);
        e.insertion = r.point("insertion");
        e.style = qtext::u16(r.string("style", QStringLiteral("Standard")));
        e.attachment = r.integer("attachment", 1, 1, 9);
        break;
    case EntityKind::Line:
        e.start = r.point("start");
        e.end = r.point("end");
        break;
    case EntityKind::Polyline: {
        // A missing or wrongly typed "vertices" becomes an empty array and fails the same test as
        // a single point.
        const QJsonArray vertices = object.value(QLatin1String("vertices")).toArray();
        if (vertices.size() < 2)
            r.bad(QStringLiteral("\"vertices\" には 2 点以上が要ります"));
        for (const QJsonValue& v : vertices)
            e.vertices.push_back(r.point(v, QStringLiteral("vertices")));
        // A missing value or one that is not a boolean counts as open; it is not reported.
        e.closed = object.value(QLatin1String("closed")).toBool(false);
        const QJsonValue bulges = object.value(QLatin1String("bulges"));
        if (!bulges.isUndefined()) {
            // The list may be shorter than the vertices but not longer. With four vertices, [0,
            // 0.5] becomes 0, 0.5, 0, 0, while [0, 0] leaves the bulges empty.
            const QJsonArray list = bulges.toArray();
            if (!bulges.isArray() || list.size() > vertices.size())
                r.bad(QStringLiteral("\"bulges\" は頂点ごとの数値の配列でなければなりません"));
            for (const QJsonValue& b : list) {
                if (!b.isDouble())
                    r.bad(QStringLiteral("\"bulges\" は頂点ごとの数値の配列でなければなりません"));
                e.bulges.push_back(b.toDouble());
            }
            // As a DXF file is read: none while every segment is straight, else one per vertex.
            if (std::all_of(e.bulges.begin(), e.bulges.end(), [](double b) { return b == 0; }))
                e.bulges.clear();
            else
                e.bulges.resize(e.vertices.size(), 0.0);
        }
        break;
    }
    case EntityKind::Circle:
        e.center = r.point("center");
        e.radius = r.positive("radius");
        break;
    case EntityKind::BlockReference:
        e.blockName = r.text("name");
        // A file has no way to place a block without a name.
        if (e.blockName.empty())
            r.bad(QStringLiteral("\"name\" にブロック名が要ります"));
        e.insertion = r.point("insertion");
        e.rotation = r.number("rotation", 0.0);
        // Without the key the entity keeps its initial scale.
        if (r.has("scale")) {
            const QJsonArray k = object.value(QLatin1String("scale")).toArray();
            e.scale = r.point(object.value(QLatin1String("scale")), QStringLiteral("scale"));
            // The point reader fills a missing z with 0, which the test for zero below would
            // refuse. So [2, 3] must become (2, 3, 1) first, while an explicit [2, 3, 0] is still
            // an error.
            if (k.size() == 2)
                e.scale.z = 1;
            if (e.scale.x == 0 || e.scale.y == 0 || e.scale.z == 0)
                r.bad(QStringLiteral("\"scale\" に 0 は使えません"));
        }
        break;
    }
    return e;
}

// Adds the entity read from `value`. An aligned text marked "keepInsertion" keeps both points as
// given, as one read from DXF does, rather than as the text metric would place it.
std::u16string addEntity(Drawing& drawing, Entity e, const QJsonValue& value, const QString& where)
{
    std::u16string handle;
    // The drawing itself may refuse the entity; its message is given the place in the JSON here.
    try {
        handle = drawing.add(std::move(e));
    } catch (const ordanex::cad::AutomationError& error) {
        fail(where + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
    Entity& added = drawing.at(handle);
    const Reader r(value.toObject(), where);
    if (isSingleLineText(added.kind) && added.alignment != 0 && r.has("alignmentPoint")
        && value.toObject().value(QLatin1String("keepInsertion")).toBool())
        added.insertion = r.point("insertion");
    return handle;
}

// Reads a list of entities into model space or a block definition (`definition` not empty);
// a block reference's attributes follow it.
void readEntities(Drawing& drawing, const QJsonArray& list, const QString& where, const std::u16string& definition)
{
    // The definition is set before the entity is added, and the reference is added before its
    // attributes, because they need its handle. An attribute list on another kind of entity is
    // ignored.
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString here = where + QStringLiteral("[%1]").arg(i);
        Entity e = readEntity(list[i], here, definition.empty() ? Place::ModelSpace : Place::Definition);
        e.definition = definition;
        const std::u16string handle = addEntity(drawing, std::move(e), list[i], here);
        if (drawing.at(handle).kind != EntityKind::BlockReference)
            continue;
        const QJsonArray attributes = list[i].toObject().value(QLatin1String("attributes")).toArray();
        for (qsizetype k = 0; k < attributes.size(); ++k) {
            const QString inner = here + QStringLiteral(".attributes[%1]").arg(k);
            Entity a = readEntity(attributes[k], inner, Place::Attribute);
            // The owner is the handle that the drawing returned, not the text in the JSON, which
            // may be missing.
            a.owner = handle;
            addEntity(drawing, std::move(a), attributes[k], inner);
        }
    }
}

// Calls itself for the attributes of a block reference, so they are nested in it as the reader
// expects. "entityName" is for those who read the output; the reader here takes the kind from
// "type" alone.
QJsonObject entityJson(const Drawing& drawing, const Entity& e)
{
    QJsonObject o{
        {QStringLiteral("handle"), qtext::str(e.handle)},
        {QStringLiteral("type"), qtext::str(dxfType(e.kind))},
        {QStringLiteral("entityName"), qtext::str(entityName(e.kind))},
        {QStringLiteral("layer"), qtext::str(e.layer)},
        {QStringLiteral("color"), e.color},
    };
    switch (e.kind) {
    // The three kinds build on each other, so the cases fall through: a definition writes prompt,
    // tag and text fields, an attribute writes tag and text fields, and a text writes only the
    // last.
    case EntityKind::AttributeDefinition:
        o.insert(QStringLiteral("prompt"), qtext::str(e.prompt));
        [[fallthrough]];
    case EntityKind::Attribute:
        o.insert(QStringLiteral("tag"), qtext::str(e.tag));
        [[fallthrough]];
    case EntityKind::Text:
        o.insert(QStringLiteral("text"), qtext::str(e.text));
        o.insert(QStringLiteral("insertion"), pointJson(e.insertion));
        o.insert(QStringLiteral("height"), e.height);
        o.insert(QStringLiteral("alignment"), e.alignment);
        o.insert(QStringLiteral("alignmentPoint"), pointJson(e.alignmentPoint));
        o.insert(QStringLiteral("scaleFactor"), e.scaleFactor);
        o.insert(QStringLiteral("rotation"), e.rotation);
        o.insert(QStringLiteral("style"), qtext::str(e.style));
        // A copy is placed by the text metric and compared with the stored insertion. Only if they
        // differ is the mark written, so that reading does not replace a point the metric would
        // not give. The copy keeps the entity itself unchanged.
        if (e.alignment != 0) {
            Entity placed = e;
            text::place(placed);
            if (!(placed.insertion == e.insertion))
                o.insert(QStringLiteral("keepInsertion"), true);
        }
        break;
    case EntityKind::MText:
        o.insert(QStringLiteral("text"), qtext::str(e.text));
        o.insert(QStringLiteral("insertion"), pointJson(e.insertion));
        o.insert(QStringLiteral("height"), e.height);
        o.insert(QStringLiteral("width"), e.width);
        o.insert(QStringLiteral("rotation"), e.rotation);
        o.insert(QStringLiteral("style"), qtext::str(e.style));
        o.insert(QStringLiteral("attachment"), e.attachment);
        break;
    case EntityKind::Line:
        o.insert(QStringLiteral("start"), pointJson(e.start));
        o.insert(QStringLiteral("end"), pointJson(e.end));
        break;
    case EntityKind::Polyline: {
        QJsonArray vertices;
        for (const Point& v : e.vertices)
            vertices.append(pointJson(v));
        o.insert(QStringLiteral("vertices"), vertices);
        o.insert(QStringLiteral("closed"), e.closed);
        // Left out when empty, which the reader takes as all segments being straight.
        if (!e.bulges.empty()) {
            QJsonArray bulges;
            for (const double b : e.bulges)
                bulges.append(b);
            o.insert(QStringLiteral("bulges"), bulges);
        }
        break;
    }
    case EntityKind::Circle:
        o.insert(QStringLiteral("center"), pointJson(e.center));
        o.insert(QStringLiteral("radius"), e.radius);
        break;
    case EntityKind::BlockReference: {
        o.insert(QStringLiteral("name"), qtext::str(e.blockName));
        o.insert(QStringLiteral("insertion"), pointJson(e.insertion));
        o.insert(QStringLiteral("scale"), pointJson(e.scale));
        o.insert(QStringLiteral("rotation"), e.rotation);
        QJsonArray attributes;
        // The reference holds handles only, so each attribute is looked up in the drawing.
        for (const std::u16string& h : e.attributes)
            attributes.append(entityJson(drawing, drawing.at(h)));
        o.insert(QStringLiteral("attributes"), attributes);
        break;
    }
    }
    return o;
}

// Whole numbers of 16 and 32 bits keep their type through a tag, since a DXF header tells them
// from reals by their group code.
ordanex::cad::Variant variableFromJson(const QJsonValue& v, const QString& name)
{
    // Declared with a return type so that it can be used in a return statement, although it always
    // throws.
    const auto bad = [&]() -> ordanex::cad::Variant {
        fail(QStringLiteral(
                 "変数 %1 の値は数値、文字列、真偽値、点、{\"int16\": n}、{\"int32\": n} のどれかでなければなりません")
                 .arg(name));
    };
    // A plain number becomes a real even when it is whole: 5 is read as 5.0, and only {"int16": 5}
    // gives a 16-bit integer.
    if (v.isDouble())
        return v.toDouble();
    if (v.isString())
        return v.toString().toStdU16String();
    if (v.isBool())
        return v.toBool();
    if (v.isArray())
        return Reader(QJsonObject(), QStringLiteral("変数 %1").arg(name)).point(v, name);
    const QJsonObject tagged = v.toObject();
    // The tag must be the only key and hold a number. Null, an empty object and an object with two
    // keys all end here.
    if (!v.isObject() || tagged.size() != 1 || !tagged.begin()->isDouble())
        return bad();
    const double n = tagged.begin()->toDouble();
    // Checked for being whole and in range before the cast, so {"int16": 40000} is refused and not
    // wrapped, while {"int32": 40000} is accepted.
    if (tagged.contains(QLatin1String("int16")) && n == std::trunc(n) && n >= INT16_MIN && n <= INT16_MAX)
        return std::int16_t(n);
    if (tagged.contains(QLatin1String("int32")) && n == std::trunc(n) && n >= INT32_MIN && n <= INT32_MAX)
        return std::int32_t(n);
    return bad();
}

// The JSON form of a variable; none for a value it cannot hold.
std::optional<QJsonValue> variableJson(const ordanex::cad::Variant& v)
{
    // The counterpart of variableFromJson: the two integer types are tagged, and the others use
    // the plain JSON type that reads back as the same type. The caller decides what to do about a
    // value without a form.
    switch (v.type()) {
    case ordanex::cad::Variant::Type::Bool:
        return v.toBool();
    case ordanex::cad::Variant::Type::Int16:
        return QJsonObject{{QStringLiteral("int16"), v.toInt()}};
    case ordanex::cad::Variant::Type::Int32:
        return QJsonObject{{QStringLiteral("int32"), v.toInt()}};
    case ordanex::cad::Variant::Type::Double:
        return v.toDouble();
    case ordanex::cad::Variant::Type::String:
        return QStringView(v.toString()).toString();
    case ordanex::cad::Variant::Type::Point:
        return pointJson(v.toPoint());
    default:
        return std::nullopt;
    }
}

// The keys must match those in readTables, which fills in a default for a missing colour or flags
// without a message, so a renamed key would lose its value silently.
QJsonArray layersJson(const std::vector<Layer>& layers)
{
    QJsonArray list;
    for (const Layer& layer : layers)
        list.append(QJsonObject{{QStringLiteral("name"), qtext::str(layer.name)},
                                {QStringLiteral("color"), layer.color},
                                {QStringLiteral("flags"), layer.flags}});
    return list;
}

QJsonArray textStylesJson(const std::vector<TextStyle>& styles)
{
    QJsonArray list;
    for (const TextStyle& style : styles)
        list.append(QJsonObject{{QStringLiteral("name"), qtext::str(style.name)},
                                {QStringLiteral("font"), qtext::str(style.font)},
                                {QStringLiteral("bigFont"), qtext::str(style.bigFont)},
                                {QStringLiteral("height"), style.height},
                                {QStringLiteral("widthFactor"), style.widthFactor},
                                {QStringLiteral("obliqueAngle"), style.obliqueAngle},
                                {QStringLiteral("flags"), style.flags}});
    return list;
}

// Reads the "layers" and "textStyles" tables of the root.
void readTables(const QJsonObject& root, Drawing& drawing)
{
    // A missing table is the same as an empty one, but a value of another type is an error and is
    // not quietly dropped.
    const auto list = [&](const char* key) {
        const QJsonValue v = root.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isArray())
            fail(QStringLiteral("\"%1\" は配列でなければなりません").arg(QLatin1String(key)));
        return v.toArray();
    };
    const auto entry = [](const QJsonValue& v, const QString& where) {
        if (!v.isObject())
            fail(where + QStringLiteral(": オブジェクトでなければなりません"));
        // A name that is not a string turns into an empty text here, so it is refused together
        // with a missing one.
        if (v.toObject().value(QLatin1String("name")).toString().isEmpty())
            fail(where + QStringLiteral(": \"name\" がありません"));
        return v.toObject();
    };
    const QJsonArray layers = list("layers");
    for (qsizetype i = 0; i < layers.size(); ++i) {
        const QJsonObject o = entry(layers[i], QStringLiteral("layers[%1]").arg(i));
        const Reader r(o, QStringLiteral("layers[%1]").arg(i));
        // The values are given in the order of the members of the layer, so a change to that type
        // must be followed here. The colour may be negative, down to -255, unlike the colour of an
        // entity.
        drawing.layers.push_back({r.text("name"), r.integer("color", 7, -255, 255), r.integer("flags", 0, 0, 255)});
    }
    const QJsonArray styles = list("textStyles");
    for (qsizetype i = 0; i < styles.size(); ++i) {
        const QJsonObject o = entry(styles[i], QStringLiteral("textStyles[%1]").arg(i));
        const Reader r(o, QStringLiteral("textStyles[%1]").arg(i));
        // Only the name is required. A missing font is empty, the width factor is 1, and the other
        // numbers are 0.
        drawing.textStyles.push_back({r.text("name"), r.text("font"), r.text("bigFont"), r.number("height", 0.0),
                                      r.number("widthFactor", 1.0), r.number("obliqueAngle", 0.0),
                                      r.integer("flags", 0, 0, 255)});
    }
}

} // namespace

DrawingFile readDrawingJson(const QByteArray& json)
{
    // Syntax errors are reported with the offset at which the parser stopped. After that the root
    // must be an object; an array is valid JSON but not a drawing.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        fail(QStringLiteral("図面の JSON を読めません (位置 %1): %2").arg(error.offset).arg(error.errorString()));
    if (!document.isObject())
        fail(QStringLiteral("図面の JSON はオブジェクトでなければなりません"));
    const QJsonObject root = document.object();

    DrawingFile file;
    // A missing "variables" gives an empty object, so the loop is skipped and the file keeps its
    // initial variables.
    const QJsonObject variables = root.value(QLatin1String("variables")).toObject();
    for (auto it = variables.begin(); it != variables.end(); ++it)
        setVariable(file.variables, qtext::u16(it.key()), variableFromJson(it.value(), it.key()));

    readTables(root, file.drawing);
    const QJsonValue blocks = root.value(QLatin1String("blocks"));
    if (!blocks.isUndefined() && !blocks.isArray())
        fail(QStringLiteral("\"blocks\" は配列でなければなりません"));
    const QJsonArray blockList = blocks.toArray();
    // All names first: a definition may place a block defined after it.
    for (qsizetype i = 0; i < blockList.size(); ++i) {
        const QString where = QStringLiteral("blocks[%1]").arg(i);
        if (!blockList[i].isObject())
            fail(where + QStringLiteral(": ブロック定義はオブジェクトでなければなりません"));
        const Reader r(blockList[i].toObject(), where);
        try {
            file.drawing.addBlock(r.text("name"), r.has("base") ? r.point("base") : Point{});
        } catch (const ordanex::cad::AutomationError& error) {
            r.bad(QString::fromUtf8(error.what()));
        }
    }
    // The second pass fills the definitions whose names are now known. If block A places B and B
    // comes later in the list, B already exists when A is read.
    for (qsizetype i = 0; i < blockList.size(); ++i) {
        const QJsonObject block = blockList[i].toObject();
        const QJsonValue list = block.value(QLatin1String("entities"));
        const QString where = QStringLiteral("blocks[%1].entities").arg(i);
        if (!list.isUndefined() && !list.isArray())
            fail(where + QStringLiteral(" は配列でなければなりません"));
        readEntities(file.drawing, list.toArray(), where, qtext::u16(block.value(QLatin1String("name")).toString()));
    }

    const QJsonValue entities = root.value(QLatin1String("entities"));
    if (!entities.isUndefined() && !entities.isArray())
        fail(QStringLiteral("\"entities\" は配列でなければなりません"));
    // Model space comes last, when all block definitions are complete. The empty definition name
    // is what marks these entities as model space.
    readEntities(file.drawing, entities.toArray(), QStringLiteral("entities"), {});
    return file;
}

QByteArray readDrawingBytes(const QString& path)
{
    // Asks for a failure when the path is not a regular file and then uses the result without
    // testing it, so the flag must stay as it is. The error is turned into the type that callers
    // of this layer catch.
    try {
        return *ordanex::readRegularFile(path, ordanex::NotRegular::Fails);
    } catch (const ordanex::Error& e) {
        fail(QStringLiteral("図面を開けません: ") + e.text());
    }
}

DrawingFile readDrawingFile(const QString& path)
{
    // Outside the try, so that the path is put in front of parse errors only.
    const QByteArray content = readDrawingBytes(path);
    try {
        return readDrawingJson(content);
    } catch (const ordanex::cad::AutomationError& e) {
        fail(path + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

namespace {

// Builds the JSON for both public writers. `whole` demands that nothing is lost: kept shapes or a
// variable without a JSON form then fail the call. Without it the shapes are left out.
QByteArray drawingJson(const Drawing& drawing, const Variables& variables, QJsonDocument::JsonFormat format, bool whole)
{
    if (whole && !drawing.shapes.empty())
        fail(QStringLiteral("JSON は円弧、楕円などこのサーバーが編集しない種類の図形 (%1 個) を保てません")
                 .arg(drawing.shapes.size()));
    QJsonArray entities;
    for (const std::u16string& handle : drawing.order())
        entities.append(entityJson(drawing, drawing.at(handle)));
    QJsonObject vars;
    for (const auto& [name, value] : variables) {
        const std::optional<QJsonValue> v = variableJson(value);
        if (!v && whole)
            fail(QStringLiteral("JSON は変数 %1 の値 (%2) を保てません")
                     .arg(qtext::str(name), QString::fromStdString(ordanex::cad::describe(value))));
        // In the lenient mode such a value becomes its description, an ordinary string that would
        // be read back as a string variable.
        vars.insert(qtext::str(name), v ? *v : QJsonValue(QString::fromStdString(ordanex::cad::describe(value))));
    }
    QJsonObject root{{QStringLiteral("entities"), entities}, {QStringLiteral("variables"), vars}};
    // Empty tables and blocks are left out, while "entities" and "variables" are written even when
    // empty. The reader treats a missing table like an empty one.
    if (!drawing.layers.empty())
        root.insert(QStringLiteral("layers"), layersJson(drawing.layers));
    if (!drawing.textStyles.empty())
        root.insert(QStringLiteral("textStyles"), textStylesJson(drawing.textStyles));
    if (!drawing.blockNames().empty()) {
        QJsonArray blocks;
        for (const std::u16string& name : drawing.blockNames()) {
            // The names come from the drawing itself, so each is expected to have its definition
            // and the pointer is used directly.
            const BlockDefinition& definition = *drawing.block(name);
            QJsonArray inner;
            for (const std::u16string& handle : definition.entities)
                inner.append(entityJson(drawing, drawing.at(handle)));
            blocks.append(QJsonObject{{QStringLiteral("name"), qtext::str(definition.name)},
                                      {QStringLiteral("base"), pointJson(definition.base)},
                                      {QStringLiteral("entities"), inner}});
        }
        root.insert(QStringLiteral("blocks"), blocks);
    }
    return QJsonDocument(root).toJson(format);
}

} // namespace

QByteArray writeDrawingJson(const Drawing& drawing, const Variables& variables, QJsonDocument::JsonFormat format)
{
    return drawingJson(drawing, variables, format, false);
}

// Indented for files; the layout has no effect on reading.
QByteArray writeDrawingJsonFile(const Drawing& drawing, const Variables& variables)
{
    return drawingJson(drawing, variables, QJsonDocument::Indented, true);
}

} // namespace drawserver
