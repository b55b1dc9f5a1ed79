#include "DrawingJson.h"

#include "QtStrings.h"
#include "cad/AutomationError.h"
#include "common/Error.h"
#include "common/RegularFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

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

    [[noreturn]] void bad(const QString& what) const { fail(where_ + QStringLiteral(": ") + what); }

    bool has(const char* key) const { return o_.contains(QLatin1String(key)); }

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
        if (!(d > 0))
            bad(QStringLiteral("\"%1\" は正の数でなければなりません").arg(QLatin1String(key)));
        return d;
    }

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
        if (!has(key))
            bad(QStringLiteral("\"%1\" がありません").arg(QLatin1String(key)));
        return point(o_.value(QLatin1String(key)), QLatin1String(key));
    }

    const QJsonObject& object() const { return o_; }

private:
    const QJsonObject& o_;
    QString where_;
};

QJsonArray pointJson(const Point& p)
{
    return {p.x, p.y, p.z};
}

void readTextFields(const Reader& r, Entity& e)
{
    e.text = r.text("text");
    e.height = r.positive("height");
    e.rotation = r.number("rotation", 0.0);
    e.scaleFactor = r.positive("scaleFactor", 1.0);
    const double alignment = r.number("alignment", 0.0);
    if (alignment != std::trunc(alignment) || !isSupportedAlignment(int(alignment)))
        r.bad(QStringLiteral("\"alignment\" は 0, 9, 10, 11 のどれかでなければなりません"));
    if (alignment == 0) {
        e.insertion = r.point("insertion");
    } else if (r.has("alignmentPoint")) {
        e.alignment = int(alignment);
        e.alignmentPoint = r.point("alignmentPoint");
    } else {
        e.insertion = r.point("insertion");
        text::setAlignment(e, int(alignment));
    }
    e.alignment = int(alignment);
}

// Where an entity stands decides which kinds it may be.
enum class Place { ModelSpace, Definition, Attribute };

Entity readEntity(const QJsonValue& value, const QString& where, Place place)
{
    if (!value.isObject())
        fail(where + QStringLiteral(": 図形はオブジェクトでなければなりません"));
    const QJsonObject object = value.toObject();
    const Reader r(object, where);

    Entity e;
    e.handle = r.text("handle");
    const bool asAttribute = place == Place::Attribute;
    const QString type = r.string("type", asAttribute ? QStringLiteral("ATTRIB") : QString());
    const auto kind = kindFromDxfType(qtext::u16(type));
    if (!kind)
        r.bad(QStringLiteral("種類 \"%1\" は扱えません").arg(type));
    if ((*kind == EntityKind::Attribute) != asAttribute)
        r.bad(asAttribute ? QStringLiteral("ブロック参照の属性は ATTRIB でなければなりません")
                          : QStringLiteral("ATTRIB はブロック参照の \"attributes\" に置きます"));
    if (*kind == EntityKind::AttributeDefinition && place != Place::Definition)
        r.bad(QStringLiteral("ATTDEF はブロック定義の \"entities\" に置きます"));
    e.kind = *kind;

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
        break;
    case EntityKind::Line:
        e.start = r.point("start");
        e.end = r.point("end");
        break;
    case EntityKind::Polyline: {
        const QJsonArray vertices = object.value(QLatin1String("vertices")).toArray();
        if (vertices.size() < 2)
            r.bad(QStringLiteral("\"vertices\" には 2 点以上が要ります"));
        for (const QJsonValue& v : vertices)
            e.vertices.push_back(r.point(v, QStringLiteral("vertices")));
        e.closed = object.value(QLatin1String("closed")).toBool(false);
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
        if (r.has("scale")) {
            const QJsonArray k = object.value(QLatin1String("scale")).toArray();
            e.scale = r.point(object.value(QLatin1String("scale")), QStringLiteral("scale"));
            if (k.size() == 2)
                e.scale.z = 1;
            if (e.scale.x == 0 || e.scale.y == 0 || e.scale.z == 0)
                r.bad(QStringLiteral("\"scale\" に 0 は使えません"));
        }
        break;
    }
    return e;
}

// Reads a list of entities into model space or a block definition (`definition` not empty);
// a block reference's attributes follow it.
void readEntities(Drawing& drawing, const QJsonArray& list, const QString& where, const std::u16string& definition)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString here = where + QStringLiteral("[%1]").arg(i);
        Entity e = readEntity(list[i], here, definition.empty() ? Place::ModelSpace : Place::Definition);
        e.definition = definition;
        std::u16string handle;
        try {
            handle = drawing.add(std::move(e));
        } catch (const ordanex::cad::AutomationError& error) {
            fail(here + QStringLiteral(": ") + QString::fromUtf8(error.what()));
        }
        if (drawing.at(handle).kind != EntityKind::BlockReference)
            continue;
        const QJsonArray attributes = list[i].toObject().value(QLatin1String("attributes")).toArray();
        for (qsizetype k = 0; k < attributes.size(); ++k) {
            Entity a = readEntity(attributes[k], here + QStringLiteral(".attributes[%1]").arg(k), Place::Attribute);
            a.owner = handle;
            drawing.add(std::move(a));
        }
    }
}

QJsonObject entityJson(const Drawing& drawing, const Entity& e)
{
    QJsonObject o{
        {QStringLiteral("handle"), qtext::str(e.handle)},
        {QStringLiteral("type"), qtext::str(dxfType(e.kind))},
        {QStringLiteral("entityName"), qtext::str(entityName(e.kind))},
    };
    switch (e.kind) {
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
        break;
    case EntityKind::MText:
        o.insert(QStringLiteral("text"), qtext::str(e.text));
        o.insert(QStringLiteral("insertion"), pointJson(e.insertion));
        o.insert(QStringLiteral("height"), e.height);
        o.insert(QStringLiteral("width"), e.width);
        o.insert(QStringLiteral("rotation"), e.rotation);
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
        for (const std::u16string& h : e.attributes)
            attributes.append(entityJson(drawing, drawing.at(h)));
        o.insert(QStringLiteral("attributes"), attributes);
        break;
    }
    }
    return o;
}

ordanex::cad::Variant variableFromJson(const QJsonValue& v, const QString& name)
{
    if (v.isDouble())
        return v.toDouble();
    if (v.isString())
        return v.toString().toStdU16String();
    if (v.isBool())
        return v.toBool();
    fail(QStringLiteral("変数 %1 の値は数値、文字列、真偽値のどれかでなければなりません").arg(name));
}

QJsonValue variableJson(const ordanex::cad::Variant& v)
{
    switch (v.type()) {
    case ordanex::cad::Variant::Type::Bool:
        return v.toBool();
    case ordanex::cad::Variant::Type::Int16:
    case ordanex::cad::Variant::Type::Int32:
    case ordanex::cad::Variant::Type::Double:
        return v.toDouble();
    case ordanex::cad::Variant::Type::String:
        return QString::fromStdU16String(v.toString());
    default:
        return QString::fromStdString(ordanex::cad::describe(v));
    }
}

} // namespace

DrawingFile readDrawingJson(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        fail(QStringLiteral("図面の JSON を読めません (位置 %1): %2").arg(error.offset).arg(error.errorString()));
    if (!document.isObject())
        fail(QStringLiteral("図面の JSON はオブジェクトでなければなりません"));
    const QJsonObject root = document.object();

    DrawingFile file;
    const QJsonObject variables = root.value(QLatin1String("variables")).toObject();
    for (auto it = variables.begin(); it != variables.end(); ++it)
        file.variables[upper(qtext::u16(it.key()))] = variableFromJson(it.value(), it.key());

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
    readEntities(file.drawing, entities.toArray(), QStringLiteral("entities"), {});
    return file;
}

QByteArray readDrawingBytes(const QString& path)
{
    try {
        return *ordanex::readRegularFile(path, ordanex::NotRegular::Fails);
    } catch (const ordanex::Error& e) {
        fail(QStringLiteral("図面を開けません: ") + e.text());
    }
}

DrawingFile readDrawingFile(const QString& path)
{
    const QByteArray content = readDrawingBytes(path);
    try {
        return readDrawingJson(content);
    } catch (const ordanex::cad::AutomationError& e) {
        fail(path + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

QByteArray writeDrawingJson(const Drawing& drawing, const Variables& variables, QJsonDocument::JsonFormat format)
{
    QJsonArray entities;
    for (const std::u16string& handle : drawing.order())
        entities.append(entityJson(drawing, drawing.at(handle)));
    QJsonObject vars;
    for (const auto& [name, value] : variables)
        vars.insert(qtext::str(name), variableJson(value));
    QJsonObject root{{QStringLiteral("entities"), entities}, {QStringLiteral("variables"), vars}};
    if (!drawing.blockNames().empty()) {
        QJsonArray blocks;
        for (const std::u16string& name : drawing.blockNames()) {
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

} // namespace drawserver
