// Automation values arriving over the bus: a peer may send any D-Bus type where a value or an
// argument list is expected. Each message goes through the bus library's own marshalling (a
// call to an object of our own connection), so the decoder sees values exactly as the bus
// delivers them. Decoding either fails with a type mismatch or gives values that encode and
// decode again to the same values.
#include "FuzzSupport.h"

#include "cad/AutomationError.h"
#include "cad/Dispatch.h"
#include "cad/bus/BusValues.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <bit>
#include <cmath>

using namespace ordanex::cad;

namespace {

// A structure the decoder never asks for.
struct Pair {
    int number = 0;
    QString text;
};

QDBusArgument& operator<<(QDBusArgument& arg, const Pair& p)
{
    arg.beginStructure();
    arg << p.number << p.text;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, Pair& p)
{
    arg.beginStructure();
    arg >> p.number >> p.text;
    arg.endStructure();
    return arg;
}

} // namespace

Q_DECLARE_METATYPE(Pair)

namespace {

// An object reached through the bus, known by its path alone.
class PathObject : public Dispatch {
public:
    explicit PathObject(QString path) : path(std::move(path)) {}
    Variant invoke(std::u16string_view, InvokeKind, VariantArray&) override { throw AutomationError("no calls"); }
    const QString path;
};

QDBusObjectPath pathOf(const Dispatch& object)
{
    return QDBusObjectPath(dynamic_cast<const PathObject&>(object).path);
}

DispatchPtr objectAt(const QString& path)
{
    return std::make_shared<PathObject>(path);
}

// Receives the calls of the connection to itself and keeps their arguments as delivered.
class Receiver : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        arguments = message.arguments();
        connection.send(message.createReply());
        return true;
    }
    QList<QVariant> arguments;
};

const char kPath[] = "/fuzz";

Receiver& receiver()
{
    static Receiver* r = [] {
        auto* created = new Receiver;
        if (!QDBusConnection::sessionBus().registerVirtualObject(QLatin1String(kPath), created)) {
            std::fprintf(stderr, "No session bus: run under dbus-run-session.\n");
            std::abort();
        }
        return created;
    }();
    return *r;
}

// The arguments as the bus delivers them; none when the bus library refuses to send them.
std::optional<QList<QVariant>> delivered(const QList<QVariant>& arguments)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage call = QDBusMessage::createMethodCall(bus.baseService(), QLatin1String(kPath),
                                                       QStringLiteral("x.Fuzz"), QStringLiteral("Take"));
    call.setArguments(arguments);
    receiver().arguments.clear();
    const QDBusMessage reply = bus.call(call);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    return receiver().arguments;
}

const char* const kPaths[] = {"/", "/a", "/Document/1/Entity/2F"};
// Valid ones only: the wire refuses any other, and the bus library leaks a map it was writing
// when a value inside fails to marshal.
const char* const kSignatures[] = {"s", "v", "av", "ad", "a{sv}", "(id)"};

QVariant value(FuzzedDataProvider& in, int depth)
{
    switch (in.ConsumeIntegralInRange(0, depth > 0 ? 21 : 16)) {
    case 0:
        return QVariant::fromValue(in.ConsumeIntegral<uchar>());
    case 1:
        return QVariant(in.ConsumeBool());
    case 2:
        return QVariant::fromValue(in.ConsumeIntegral<short>());
    case 3:
        return QVariant::fromValue(in.ConsumeIntegral<ushort>());
    case 4:
        return QVariant(in.ConsumeIntegral<int>());
    case 5:
        return QVariant(in.ConsumeIntegral<uint>());
    case 6:
        return QVariant(in.ConsumeIntegral<qlonglong>());
    case 7:
        return QVariant(in.ConsumeIntegral<qulonglong>());
    case 8:
        return QVariant(std::bit_cast<double>(in.ConsumeIntegral<quint64>()));
    case 9:
        return QVariant(fuzz::consumeUnits(in, 64));
    case 10:
        return QVariant::fromValue(QDBusObjectPath(QLatin1String(in.PickValueInArray(kPaths))));
    case 11:
        return QVariant::fromValue(QDBusSignature(QLatin1String(in.PickValueInArray(kSignatures))));
    case 12: {
        QList<double> xyz;
        for (int n = in.ConsumeIntegralInRange(0, 5); n > 0; --n)
            xyz << std::bit_cast<double>(in.ConsumeIntegral<quint64>());
        return QVariant::fromValue(xyz);
    }
    case 13: {
        QList<short> values;
        for (int n = in.ConsumeIntegralInRange(0, 8); n > 0; --n)
            values << in.ConsumeIntegral<short>();
        return QVariant::fromValue(values);
    }
    case 14:
        return QVariant(QByteArray::fromStdString(in.ConsumeRandomLengthString(16)));
    case 15:
        return QVariant(QStringList{fuzz::consumeUnits(in, 8), fuzz::consumeUnits(in, 8)});
    case 16:
        return QVariant::fromValue(Pair{in.ConsumeIntegral<int>(), fuzz::consumeUnits(in, 8)});
    case 17:
        return QVariant::fromValue(QDBusVariant(value(in, depth - 1)));
    case 18:
    case 19: {
        QVariantList list;
        for (int n = in.ConsumeIntegralInRange(0, 4); n > 0; --n)
            list << value(in, depth - 1);
        return QVariant(list);
    }
    case 20: {
        QVariantMap map;
        for (int n = in.ConsumeIntegralInRange(0, 3); n > 0; --n)
            map.insert(fuzz::consumeUnits(in, 4), value(in, depth - 1));
        return QVariant(map);
    }
    default: {
        QList<QList<double>> rows;
        for (int n = in.ConsumeIntegralInRange(0, 3); n > 0; --n)
            rows << QList<double>{in.ConsumeFloatingPoint<double>(), in.ConsumeFloatingPoint<double>()};
        return QVariant::fromValue(rows);
    }
    }
}

bool same(double a, double b)
{
    return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b);
}

bool same(const Variant& a, const Variant& b)
{
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Variant::Type::Double:
        return same(a.toDouble(), b.toDouble());
    case Variant::Type::Point: {
        const Point p = a.toPoint(), q = b.toPoint();
        return same(p.x, q.x) && same(p.y, q.y) && same(p.z, q.z);
    }
    case Variant::Type::Object:
        return !a.toObject() ? !b.toObject() : b.toObject() && pathOf(*a.toObject()) == pathOf(*b.toObject());
    case Variant::Type::Array:
        return std::equal(a.toArray().begin(), a.toArray().end(), b.toArray().begin(), b.toArray().end(),
                          [](const Variant& x, const Variant& y) { return same(x, y); });
    default:
        return a == b;
    }
}

bool same(const VariantArray& a, const VariantArray& b)
{
    return same(Variant(a), Variant(b));
}

// The bus library reads strings from UTF-8 with a reader that drops a leading U+FEFF.
Variant afterDelivery(const Variant& value)
{
    if (value.type() == Variant::Type::String && value.toString().starts_with(u'\uFEFF'))
        return value.toString().substr(1);
    if (value.type() != Variant::Type::Array)
        return value;
    VariantArray out;
    for (const Variant& v : value.toArray())
        out.push_back(afterDelivery(v));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    qDBusRegisterMetaType<Pair>();
    qDBusRegisterMetaType<QList<double>>();
    qDBusRegisterMetaType<QList<short>>();
    qDBusRegisterMetaType<QList<QList<double>>>();
    receiver();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    // Where a reply puts them: the result in a variant, the written-back arguments as a list.
    const QVariant result = QVariant::fromValue(QDBusVariant(value(in, 4)));
    const QVariant list = value(in, 4);
    const auto arrived = delivered({result, list});
    if (!arrived)
        return 0;
    FUZZ_CHECK(arrived->size() == 2);

    Variant decoded;
    VariantArray decodedList;
    try {
        decoded = ordanex::fromBus(arrived->at(0), objectAt);
        decodedList = ordanex::fromBusList(arrived->at(1), objectAt);
    } catch (const AutomationError& e) {
        FUZZ_CHECK(e.kind() == AutomationError::Kind::TypeMismatch);
        return 0;
    }

    const auto again = delivered({QVariant::fromValue(QDBusVariant(ordanex::toBus(decoded, pathOf))),
                                  QVariant(ordanex::toBusList(decodedList, pathOf))});
    FUZZ_CHECK(again && again->size() == 2);
    FUZZ_CHECK(same(ordanex::fromBus(again->at(0), objectAt), afterDelivery(decoded)));
    FUZZ_CHECK(same(ordanex::fromBusList(again->at(1), objectAt), afterDelivery(decodedList).toArray()));
    return 0;
}
