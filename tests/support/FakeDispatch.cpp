/*
 * Stands in for a CAD application's automation objects so that tests can script answers and check
 * the calls made. `FakeObject::invoke` is the centre: it writes each call to the shared record,
 * then answers from a value stored by an earlier put or from the member's queue of replies.
 * Objects made by one `FakeCad` share its record, so the journal shows their calls in one common
 * order. `toText` fixes how arguments look in that journal, and `only` and `without` cut it down
 * to the lines a test compares.
 */
#include "FakeDispatch.h"

#include "cad/Utf.h"

#include <QtGlobal>

#include <charconv>

namespace fake {

namespace {

// Shortest text that reads back as the same double. With `markDouble`, 5.0 is written "5.0" and
// not "5", which keeps it apart from an integer; 2.5 has its point already, 1e+30 its exponent,
// and the "n" test leaves "nan" and "inf" alone.
QString number(double d, bool markDouble)
{
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, d).ptr;
    QString text = QString::fromLatin1(buffer, int(end - buffer));
    if (markDouble && !text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n'))
        text += QStringLiteral(".0");
    return text;
}

QString joined(const ordanex::cad::VariantArray& args)
{
    QStringList parts;
    for (const auto& a : args)
        parts << toText(a);
    return parts.join(QStringLiteral(", "));
}

QString callText(const QString& object, std::u16string_view member, ordanex::cad::InvokeKind kind,
                 const ordanex::cad::VariantArray& args)
{
    // One journal line per call: `a.B = 5` for a put, `a.B` for a get without arguments, `a.B(5)`
    // for a get with them, and `a.B()` for a method, which keeps its parentheses even when empty.
    QString text = object + u'.' + QString::fromStdU16String(std::u16string(member));
    switch (kind) {
    case ordanex::cad::InvokeKind::PropertyPut:
        return text + QStringLiteral(" = ") + joined(args);
    case ordanex::cad::InvokeKind::PropertyGet:
        return args.empty() ? text : text + u'(' + joined(args) + u')';
    case ordanex::cad::InvokeKind::Method:
        return text + u'(' + joined(args) + u')';
    }
    return text;
}

} // namespace

// Builds a reply that makes `invoke` throw an AutomationError with this text and kind.
Reply fail(std::string text, ordanex::cad::AutomationError::Kind kind)
{
    Reply r;
    r.failure = std::move(text);
    r.failureKind = kind;
    return r;
}

// The type shows in the text, so a test notices when the right number is passed in the wrong type:
// 5 is "int16 5" as Int16, "5" as Int32 and "5.0" as Double.
QString toText(const ordanex::cad::Variant& v)
{
    using T = ordanex::cad::Variant::Type;
    switch (v.type()) {
    case T::Empty:
        return QStringLiteral("empty");
    case T::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case T::Int16:
        return QStringLiteral("int16 %1").arg(v.toInt());
    case T::Int32:
        return QString::number(v.toInt());
    case T::Double:
        return number(v.toDouble(), true);
    case T::String:
        return u'"' + QString::fromStdU16String(v.toString()) + u'"';
    case T::Point: {
        const ordanex::cad::Point p = v.toPoint();
        // Coordinates are always doubles, so they go unmarked: (1, 2.5, 0).
        return QStringLiteral("(%1, %2, %3)").arg(number(p.x, false), number(p.y, false), number(p.z, false));
    }
    case T::Object: {
        const auto object = v.toObject();
        if (!object)
            return QStringLiteral("nothing");
        // A fake is shown by its name, which lets a journal line tell which object was passed;
        // other implementations have no name to show.
        const auto* named = dynamic_cast<const FakeObject*>(object.get());
        return named ? named->name() : QStringLiteral("object");
    }
    case T::Int16Array: {
        QStringList parts;
        for (auto i : v.toInt16Array())
            parts << QString::number(i);
        return QStringLiteral("int16[") + parts.join(QStringLiteral(", ")) + u']';
    }
    case T::Array:
        return u'[' + joined(v.toArray()) + u']';
    }
    return {};
}

QStringList only(const QStringList& journal, const QStringList& prefixes)
{
    QStringList out;
    for (const auto& line : journal)
        for (const auto& p : prefixes)
            if (line.startsWith(p)) {
                out << line;
                // Without this a line that matches two prefixes would be listed twice.
                break;
            }
    return out;
}

QStringList without(const QStringList& journal, const QStringList& prefixes)
{
    // The complement of `only`, in the journal's order; with no prefixes every line is kept.
    QStringList out;
    for (const auto& line : journal) {
        bool drop = false;
        for (const auto& p : prefixes)
            drop = drop || line.startsWith(p);
        if (!drop)
            out << line;
    }
    return out;
}

FakeObject::FakeObject(std::shared_ptr<Record> record, QString name)
    : record_(std::move(record)), name_(std::move(name))
{}

FakeObject& FakeObject::answer(const std::u16string& member, Reply reply)
{
    // Replies queue up per member and are used in the order given. A get still prefers a value
    // stored by a put, so new answers for such a member show only after `forget`.
    replies_[member].push_back(std::move(reply));
    return *this;
}

FakeObject& FakeObject::forget(const std::u16string& member)
{
    replies_.erase(member);
    values_.erase(member);
    return *this;
}

ordanex::cad::Variant FakeObject::value(const std::u16string& member) const
{
    const auto it = values_.find(member);
    return it == values_.end() ? ordanex::cad::Variant() : it->second;
}

ordanex::cad::Variant FakeObject::invoke(std::u16string_view member, ordanex::cad::InvokeKind kind,
                                         ordanex::cad::VariantArray& args)
{
    // Recorded before anything can fail or change, so the journal also holds calls that throw, and
    // shows the arguments as they came in, not as written back.
    record_->journal << callText(name_, member, kind, args);
    record_->calls.push_back({name_, QString::fromStdU16String(std::u16string(member)), kind, args});

    // A property that was put reads back as that value, and the get uses up no queued reply.
    if (kind == ordanex::cad::InvokeKind::PropertyGet) {
        if (const auto it = values_.find(member); it != values_.end())
            return it->second;
    }
    Reply reply;
    if (const auto it = replies_.find(member); it != replies_.end() && !it->second.empty()) {
        reply = it->second.front();
        // The last reply stays and repeats: with A and B queued, the calls get A, B, B and so on.
        // One answer therefore serves any number of calls.
        if (it->second.size() > 1)
            it->second.pop_front();
    }
    // Thrown before the put below stores its value, so a refused put leaves the property as it
    // was.
    if (reply.failure)
        throw ordanex::cad::AutomationError(*reply.failure, reply.failureKind);
    // Plays the part of output arguments. An index outside the arguments is a mistake in the
    // test's script, so it aborts the run instead of throwing an error the tested code might
    // catch.
    for (const auto& [index, value] : reply.writes) {
        if (index < 0 || std::size_t(index) >= args.size())
            qFatal("fake %s.%s: no argument %d to write back", qPrintable(name_), ordanex::cad::toUtf8(member).c_str(),
                   index);
        args[std::size_t(index)] = value;
    }
    if (kind == ordanex::cad::InvokeKind::PropertyPut && !args.empty())
        values_[std::u16string(member)] = args.front();
    return reply.result;
}

FakeCad::FakeCad() : record_(std::make_shared<Record>())
{
    app = object(QStringLiteral("app"));
    doc = object(QStringLiteral("doc"));
    util = object(QStringLiteral("util"));
    ms = object(QStringLiteral("ms"));
    ss = object(QStringLiteral("ss"));
    // Wires the object tree a client walks from the application down. Each link is a single reply,
    // so it can be followed repeatedly and gives the same object each time.
    app->answer(u"ActiveDocument", doc).answer(u"HWND", std::int32_t(CadWindow));
    doc->answer(u"Utility", util).answer(u"ModelSpace", ms).answer(u"ActiveSelectionSet", ss);
}

FakeObjectPtr FakeCad::object(const QString& name)
{
    return std::make_shared<FakeObject>(record_, name);
}

FakeObjectPtr FakeCad::entity(const QString& name, const std::u16string& entityName)
{
    auto e = object(name);
    e->answer(u"EntityName", entityName);
    return e;
}

std::optional<ordanex::cad::ClassId> FakeApplicationLocator::classIdFromProgId(std::u16string_view progId)
{
    // Counts failed lookups too, so a test can see how often the ProgID was resolved.
    ++lookups;
    const auto it = registered.find(progId);
    if (it == registered.end())
        return std::nullopt;
    return it->second;
}

bool FakeApplicationLocator::isRunning(const ordanex::cad::ClassId& classId)
{
    return running.count(classId) > 0;
}

ordanex::cad::DispatchPtr FakeApplicationLocator::activeObject(const ordanex::cad::ClassId& classId)
{
    // `vanished` affects only this call: `isRunning` can still say yes while fetching the object
    // fails, as when the application goes away between the two.
    if (vanished || !running.count(classId))
        throw ordanex::cad::AutomationError("操作対象のアプリケーションが見つかりません",
                                            ordanex::cad::AutomationError::Kind::Disconnected);
    return application;
}

} // namespace fake
