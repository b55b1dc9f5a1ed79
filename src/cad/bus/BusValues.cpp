/*
 * Converts the application's values to bus values and back. The list functions convert element by
 * element through toBus and fromBus, which handle nested arrays by recursion. Containers read from
 * the bus arrive undecoded as QDBusArgument, and fromArgument picks the reading by signature: `ad`
 * is a point, `an` an array of 16-bit numbers, `av` a mixed array. Objects are translated by the
 * caller's `pathOf` and `objectAt`, so nothing here knows about connections.
 */
#include "cad/bus/BusValues.h"

#include "cad/AutomationError.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVariant>

namespace ordanex {

using namespace cad;

namespace {

// Being noreturn, it can stand at the end of a function that must return a value.
[[noreturn]] void unsupported(const std::string& what)
{
    throw AutomationError("バスで渡せない値です: " + what, AutomationError::Kind::TypeMismatch);
}

// Declared ahead because the calls form a circle: fromArgument, arrayFromArgument, fromBus and
// fromArgument again for a nested array.
VariantArray arrayFromArgument(const QDBusArgument& arg, const ObjectAtPath& objectAt);

Variant fromArgument(const QDBusArgument& arg, const ObjectAtPath& objectAt)
{
    // The signature has to be checked before reading, since the extraction itself does not verify
    // the type.
    const QString signature = arg.currentSignature();
    if (signature == u"ad") {
        QList<double> xyz;
        arg >> xyz;
        // A point needs exactly three numbers: {10, 20} is refused, not completed with a z of 0.
        if (xyz.size() != 3)
            unsupported("ad の要素数 " + std::to_string(xyz.size()));
        return Point{xyz[0], xyz[1], xyz[2]};
    }
    if (signature == u"an") {
        QList<short> values;
        arg >> values;
        return Int16Array(values.begin(), values.end());
    }
    if (signature == u"av")
        return arrayFromArgument(arg, objectAt);
    unsupported(signature.toStdString());
}

VariantArray arrayFromArgument(const QDBusArgument& arg, const ObjectAtPath& objectAt)
{
    // The array is closed before any element can fail: an array left open is never freed.
    QVariantList elements;
    arg.beginArray();
    while (!arg.atEnd()) {
        // Each element of an `av` is wrapped in a variant of its own; the wrapper is removed here
        // and the content converted later.
        QDBusVariant element;
        arg >> element;
        elements.append(element.variant());
    }
    arg.endArray();
    VariantArray out;
    out.reserve(std::size_t(elements.size()));
    for (const QVariant& element : elements)
        out.push_back(fromBus(element, objectAt));
    return out;
}

} // namespace

QVariant toBus(const Variant& value, const PathOfObject& pathOf)
{
    switch (value.type()) {
    case Variant::Type::Empty:
        // D-Bus has no null value, so byte 0 stands for empty. No other type is sent as a byte,
        // which keeps the way back unambiguous.
        return QVariant::fromValue(uchar(0));
    case Variant::Type::Bool:
        return QVariant(value.toBool());
    case Variant::Type::Int16:
        // The width is kept: an Int16 of 5 travels as a 16-bit number and fromBus returns it as
        // one, not as an Int32.
        return QVariant::fromValue(short(value.toInt()));
    case Variant::Type::Int32:
        return QVariant::fromValue(int(value.toInt()));
    case Variant::Type::Double:
        return QVariant(value.toDouble());
    case Variant::Type::String: {
        const std::u16string& s = value.toString();
        return QVariant(QStringView(s).toString());
    }
    case Variant::Type::Point: {
        const Point p = value.toPoint();
        return QVariant::fromValue(QList<double>{p.x, p.y, p.z});
    }
    case Variant::Type::Object: {
        const DispatchPtr object = value.toObject();
        // Handled before `pathOf`, which takes a reference and so cannot be given a null object.
        if (!object)
            return QVariant::fromValue(QDBusObjectPath(NoObjectPath));
        return QVariant::fromValue(pathOf(*object));
    }
    case Variant::Type::Int16Array: {
        const Int16Array& a = value.toInt16Array();
        return QVariant::fromValue(QList<short>(a.begin(), a.end()));
    }
    case Variant::Type::Array:
        return QVariant(toBusList(value.toArray(), pathOf));
    }
    // The switch has no default, so a type without a case of its own ends up here.
    unsupported(describe(value));
}

QVariantList toBusList(const VariantArray& values, const PathOfObject& pathOf)
{
    QVariantList out;
    out.reserve(qsizetype(values.size()));
    for (const Variant& v : values)
        out.append(toBus(v, pathOf));
    return out;
}

Variant fromBus(const QVariant& value, const ObjectAtPath& objectAt)
{
    const int type = value.userType();
    // Unwraps one level and starts again, so a variant inside a variant comes down to its content.
    if (type == qMetaTypeId<QDBusVariant>())
        return fromBus(qvariant_cast<QDBusVariant>(value).variant(), objectAt);
    if (type == qMetaTypeId<QDBusArgument>())
        return fromArgument(qvariant_cast<QDBusArgument>(value), objectAt);

    // Only built-in types can be case labels; the ids of the D-Bus types are looked up at run time
    // and compared with `if`.
    switch (type) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Short:
        return std::int16_t(value.value<short>());
    case QMetaType::Int:
        return std::int32_t(value.toInt());
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString().toStdU16String();
    case QMetaType::UChar:
        // A byte is only ever the empty value.
        if (value.value<uchar>() != 0)
            unsupported("byte " + std::to_string(value.value<uchar>()));
        return Variant();
    case QMetaType::QVariantList: {
        VariantArray out;
        for (const QVariant& v : value.toList())
            out.push_back(fromBus(v, objectAt));
        return out;
    }
    default:
        break;
    }
    if (type == qMetaTypeId<QDBusObjectPath>()) {
        // The path "/" gives a null DispatchPtr without asking `objectAt`, the reverse of what
        // toBus does.
        const QString path = qvariant_cast<QDBusObjectPath>(value).path();
        if (path == QLatin1String(NoObjectPath))
            return DispatchPtr();
        return objectAt(path);
    }
    // Lists that are already decoded, in the form toBus produces, follow the same rules as those
    // read by fromArgument.
    if (type == qMetaTypeId<QList<double>>()) {
        const auto xyz = value.value<QList<double>>();
        if (xyz.size() != 3)
            unsupported("ad の要素数 " + std::to_string(xyz.size()));
        return Point{xyz[0], xyz[1], xyz[2]};
    }
    if (type == qMetaTypeId<QList<short>>()) {
        const auto values = value.value<QList<short>>();
        return Int16Array(values.begin(), values.end());
    }
    // An invalid QVariant may have no type name, and a std::string must not be built from a null
    // pointer.
    unsupported(value.typeName() ? value.typeName() : "unknown");
}

VariantArray fromBusList(const QVariant& list, const ObjectAtPath& objectAt)
{
    if (list.userType() == qMetaTypeId<QDBusArgument>()) {
        // Read as an `av` only what is one: the bus library does not check.
        const QDBusArgument arg = qvariant_cast<QDBusArgument>(list);
        if (arg.currentSignature() != u"av")
            unsupported(arg.currentSignature().toStdString());
        return arrayFromArgument(arg, objectAt);
    }
    // A list already decoded needs no signature check; its elements are converted one at a time.
    if (list.userType() == QMetaType::QVariantList) {
        VariantArray out;
        for (const QVariant& v : list.toList())
            out.push_back(fromBus(v, objectAt));
        return out;
    }
    unsupported(list.typeName() ? list.typeName() : "unknown");
}

} // namespace ordanex
