// The automation bus protocol (docs/bus-protocol.md) checked by raw bus messages only, none of
// the tool's code, so that any server can be held against it: the drawing server by default, or
// the server whose bus name ORDANEX_CONFORMANCE_SERVICE gives (it must serve the control
// interface and read conformance.json).
#include "DrawServerProcess.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

#include <memory>

namespace {

const QString DispatchInterface = QStringLiteral("org.ordanex.Automation.Dispatch");
const QString ControlInterface = QStringLiteral("org.ordanex.DrawServer.Control");
const QString ControlError = QStringLiteral("org.ordanex.DrawServer.Error");
const QString Failed = QStringLiteral("org.ordanex.Automation.Error.Failed");
const QString UnknownMember = QStringLiteral("org.ordanex.Automation.Error.UnknownMember");
const QString TypeMismatch = QStringLiteral("org.ordanex.Automation.Error.TypeMismatch");
const QString RetryLater = QStringLiteral("org.ordanex.Automation.Error.RetryLater");
const QString Rejected = QStringLiteral("org.ordanex.Automation.Error.Rejected");
const QString InvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
const QString UnknownMethod = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
const QString UnknownInterface = QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface");

constexpr uint Method = 1, Get = 2, Put = 4;
constexpr int CallTimeoutMs = 10000;

// A value as it came off the bus: its D-Bus signature, its content, and for arrays the elements.
struct Value {
    QString sig;
    QVariant v;
    QList<Value> items;

    QString path() const { return v.value<QDBusObjectPath>().path(); }
};

Value fromBus(const QVariant& in)
{
    QVariant v = in;
    if (v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    Value out;
    if (v.userType() != qMetaTypeId<QDBusArgument>()) {
        out.v = v;
        switch (v.userType()) {
        case QMetaType::UChar:
            out.sig = "y";
            break;
        case QMetaType::Bool:
            out.sig = "b";
            break;
        case QMetaType::Short:
            out.sig = "n";
            break;
        case QMetaType::Int:
            out.sig = "i";
            break;
        case QMetaType::Double:
            out.sig = "d";
            break;
        case QMetaType::QString:
            out.sig = "s";
            break;
        default:
            out.sig = v.userType() == qMetaTypeId<QDBusObjectPath>() ? QStringLiteral("o") : QString(v.typeName());
        }
        return out;
    }
    const QDBusArgument arg = v.value<QDBusArgument>();
    out.sig = arg.currentSignature();
    if (out.sig == u"ad") {
        QList<double> list;
        arg >> list;
        for (double d : list)
            out.items << Value{"d", d, {}};
    } else if (out.sig == u"an") {
        QList<short> list;
        arg >> list;
        for (short n : list)
            out.items << Value{"n", n, {}};
    } else if (out.sig == u"av") {
        arg.beginArray();
        while (!arg.atEnd()) {
            QDBusVariant item;
            arg >> item;
            out.items << fromBus(item.variant());
        }
        arg.endArray();
    }
    return out;
}

QVariant empty()
{
    return QVariant::fromValue(uchar(0));
}

QVariant point(double x, double y, double z)
{
    return QVariant::fromValue(QList<double>{x, y, z});
}

struct Reply {
    QDBusMessage message;

    bool ok() const { return message.type() == QDBusMessage::ReplyMessage; }
    QString error() const { return message.errorName(); }
    QString text() const { return message.errorMessage(); }
    Value result() const { return ok() ? fromBus(message.arguments().value(0)) : Value{}; }
    QList<Value> args() const { return ok() ? fromBus(message.arguments().value(1)).items : QList<Value>{}; }
};

QString describe(const Reply& r)
{
    return r.ok() ? QStringLiteral("a reply of %1").arg(r.result().sig) : r.error() + QStringLiteral(": ") + r.text();
}

} // namespace

class TestBusConformance : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void resultTypes_data();
    void resultTypes();
    void outParameters();
    void failures_data();
    void failures();
    void malformedCallsBeforeBusy();
    void staleObjects();
    void prompts_data();
    void prompts();
    void nestedPicks();
    void controlRefusesAtOnce();
    void controlMethodsAreThePage();
    void controlCallsOfNoMethod_data();
    void controlCallsOfNoMethod();
    void undoMarksDoNotNest();
    void emptyPromptsAreNotListed();
    void promptsOfACallerThatLeftAreDropped();

private:
    Reply invoke(const QString& path, const QString& member, uint kind, const QVariantList& args = {},
                 QDBusConnection bus = QDBusConnection::sessionBus()) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(service_, path, DispatchInterface, QStringLiteral("Invoke"));
        call << member << kind << QVariant(args);
        return {bus.call(call, QDBus::Block, CallTimeoutMs)};
    }
    Reply control(const QString& member, const QVariantList& args = {}) const
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(service_, QStringLiteral("/Control"), ControlInterface, member);
        call.setArguments(args);
        return {QDBusConnection::sessionBus().call(call, QDBus::Block, CallTimeoutMs)};
    }
    // An object the server gave out: a path is never made up.
    QString object(const QString& path, const QString& member, const QVariantList& args = {}) const
    {
        const Reply r = invoke(path, member, args.isEmpty() ? Get : Method, args);
        return r.result().sig == u"o" ? r.result().path() : QString();
    }
    QString entity(const QString& handle) const { return object(doc_, "HandleToObject", {handle}); }
    QString target(const QString& name) const
    {
        static const QStringList named{"app", "doc", "util", "ms", "ss"};
        const QStringList paths{QStringLiteral("/Application"), doc_, util_, ms_, ss_};
        const auto at = named.indexOf(name);
        return at >= 0 ? paths[at] : entity(name);
    }
    QStringList shownPrompts() const { return control("Prompts").message.arguments().value(0).toStringList(); }

    std::unique_ptr<DrawServerProcess> server_;
    QString service_;
    QString doc_, util_, ms_, ss_;
};

void TestBusConformance::initTestCase()
{
    service_ = qEnvironmentVariable("ORDANEX_CONFORMANCE_SERVICE");
    if (service_.isEmpty()) {
        server_ = std::make_unique<DrawServerProcess>(DrawServerProcess::Options{
            QStringLiteral("Conformance.Server"), QStringLiteral(ORDANEX_CONFORMANCE_DRAWING), {}, {}});
        QString error;
        QVERIFY2(server_->start(&error), qPrintable(error));
        service_ = server_->uniqueName();
    }
}

// Every test starts from the fixture drawing, freshly opened.
void TestBusConformance::init()
{
    control("SetBusy", {0u});
    control("SetRejecting", {0u});
    const Reply opened = control("Open", {QStringLiteral(ORDANEX_CONFORMANCE_DRAWING)});
    QVERIFY2(opened.ok(), qPrintable(describe(opened)));
    doc_ = object("/Application", "ActiveDocument");
    util_ = object(doc_, "Utility");
    ms_ = object(doc_, "ModelSpace");
    ss_ = object(doc_, "ActiveSelectionSet");
    QVERIFY(!doc_.isEmpty() && !util_.isEmpty() && !ms_.isEmpty() && !ss_.isEmpty());
}

void TestBusConformance::resultTypes_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("member");
    QTest::addColumn<uint>("kind");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("sig");
    QTest::addColumn<QVariant>("value"); // invalid: not compared

    auto row = [](const char* name, const char* target, const char* member, uint kind, QVariantList args,
                  const char* sig, QVariant value = {}) {
        QTest::newRow(name) << QString(target) << QString(member) << kind << args << QString(sig) << value;
    };
    row("HWND is int32", "app", "HWND", Get, {}, "i");
    row("a get made as a method", "app", "HWND", Method, {}, "i");
    row("members in any letter case", "app", "hwnd", Get, {}, "i");
    row("ActiveDocument", "app", "ActiveDocument", Get, {}, "o");
    row("document Name", "doc", "Name", Get, {}, "s");
    for (const char* member : {"Utility", "ModelSpace", "ActiveSelectionSet"})
        row(member, "doc", member, Get, {}, "o");
    row("GetVariable DIMSCALE", "doc", "GetVariable", Method, {"DIMSCALE"}, "d", 50.0);
    row("HandleToObject in any case", "doc", "HandleToObject", Method, {"a1"}, "o");
    row("StartUndoMark", "doc", "StartUndoMark", Method, {}, "y");
    row("model space Count is int32", "ms", "Count", Get, {}, "i", 3);
    row("model space Item", "ms", "Item", Method, {0}, "o");
    row("AddText", "ms", "AddText", Method, {"new", point(1, 2, 0), 2.5}, "o");
    row("selection set Count is int32", "ss", "Count", Get, {}, "i", 0);
    row("selection set Clear", "ss", "Clear", Method, {}, "y");
    row("Prompt", "util", "Prompt", Method, {"message"}, "y");
    row("text", "A1", "EntityName", Get, {}, "s", "AcDbText");
    row("line", "A2", "EntityName", Get, {}, "s", "AcDbLine");
    row("block reference", "B1", "EntityName", Get, {}, "s", "AcDbBlockReference");
    row("attribute", "B2", "EntityName", Get, {}, "s", "AcDbAttribute");
    row("Handle upper-case hex", "A1", "Handle", Get, {}, "s", "A1");
    row("TextString", "A1", "TextString", Get, {}, "s", "M6");
    row("a put returns empty", "A1", "TextString", Put, {"M8"}, "y");
    row("InsertionPoint", "A1", "InsertionPoint", Get, {}, "ad");
    row("Height", "A1", "Height", Get, {}, "d", 2.0);
    row("Alignment is int32", "A1", "Alignment", Get, {}, "i", 0);
    row("Alignment put as int16", "A1", "Alignment", Put, {QVariant::fromValue(short(10))}, "y");
    row("ScaleFactor put as an integer", "A1", "ScaleFactor", Put, {1}, "y");
    row("TagString", "B2", "TagString", Get, {}, "s", "NO");
    row("HasAttributes", "B1", "HasAttributes", Get, {}, "b", true);
    row("GetAttributes", "B1", "GetAttributes", Method, {}, "av");
    row("StartPoint", "A2", "StartPoint", Get, {}, "ad");
    row("Move with points as av", "A2", "Move", Method, {QVariantList{0, 0, 0}, QVariantList{1.0, 1.0, 0.0}}, "y");
}

void TestBusConformance::resultTypes()
{
    QFETCH(QString, target);
    QFETCH(QString, member);
    QFETCH(uint, kind);
    QFETCH(QVariantList, args);
    QFETCH(QString, sig);
    QFETCH(QVariant, value);
    const Reply r = invoke(this->target(target), member, kind, args);
    QVERIFY2(r.ok(), qPrintable(describe(r)));
    QCOMPARE(r.result().sig, sig);
    if (sig == u"ad")
        QCOMPARE(r.result().items.size(), qsizetype(3));
    if (value.isValid())
        QCOMPARE(r.result().v, value);
    QCOMPARE(r.args().size(), args.size()); // the arguments come back, as many as went
}

void TestBusConformance::outParameters()
{
    const Reply r = invoke(entity("A1"), "GetBoundingBox", Method, {empty(), empty()});
    QVERIFY2(r.ok(), qPrintable(describe(r)));
    QCOMPARE(r.result().sig, QStringLiteral("y"));
    const QList<Value> corners = r.args();
    QCOMPARE(corners.size(), qsizetype(2));
    for (int axis = 0; axis < 3; ++axis) {
        QCOMPARE(corners[0].sig, QStringLiteral("ad"));
        QCOMPARE(corners[1].sig, QStringLiteral("ad"));
        QVERIFY(corners[0].items[axis].v.toDouble() <= corners[1].items[axis].v.toDouble());
    }
    QCOMPARE(corners[0].items[0].v.toDouble(), 10.0);
}

void TestBusConformance::failures_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("member");
    QTest::addColumn<uint>("kind");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("error");

    auto row = [](const char* name, const char* target, const char* member, uint kind, QVariantList args,
                  const QString& error) {
        QTest::newRow(name) << QString(target) << QString(member) << kind << args << error;
    };
    row("no such member", "doc", "NoSuchMember", Method, {}, UnknownMember);
    row("a member of another kind", "A1", "Handle", Put, {"1"}, UnknownMember);
    row("a member the entity has not", "A2", "TextString", Get, {}, UnknownMember);
    row("a number for a string", "A1", "TextString", Put, {5}, TypeMismatch);
    row("a string for a number", "A1", "Height", Put, {"high"}, TypeMismatch);
    row("a string for a point", "A2", "Move", Method, {"here", point(0, 0, 0)}, TypeMismatch);
    row("a byte other than 0", "A1", "TextString", Put, {QVariant::fromValue(uchar(1))}, TypeMismatch);
    row("a point of two", "A2", "Move", Method, {QVariant::fromValue(QList<double>{0, 0}), point(0, 0, 0)},
        TypeMismatch);
    row("a type the protocol has not", "A1", "TextString", Put, {QVariant::fromValue(qint64(1))}, TypeMismatch);
    row("an argument missing", "ms", "AddText", Method, {"x", point(0, 0, 0)}, Failed);
    row("a refused value", "ms", "AddText", Method, {"x", point(0, 0, 0), 0.0}, Failed);
    row("an alignment not served", "A1", "Alignment", Put, {15}, Failed);
    row("an unknown handle", "doc", "HandleToObject", Method, {"FFFF"}, Failed);
    row("an unknown variable", "doc", "GetVariable", Method, {"NOSUCHVARIABLE"}, Failed);
    row("an index out of range", "ms", "Item", Method, {99}, Failed);
    row("an attribute on its own", "B2", "Erase", Method, {}, Failed);
    row("a kind that is none", "doc", "Name", 3, {}, InvalidArgs);
}

void TestBusConformance::failures()
{
    QFETCH(QString, target);
    QFETCH(QString, member);
    QFETCH(uint, kind);
    QFETCH(QVariantList, args);
    QFETCH(QString, error);
    const Reply r = invoke(this->target(target), member, kind, args);
    QCOMPARE(r.error(), error);
}

// A malformed call is refused as such also while the server turns calls away.
void TestBusConformance::malformedCallsBeforeBusy()
{
    QDBusMessage wrongSignature =
        QDBusMessage::createMethodCall(service_, "/Application", DispatchInterface, QStringLiteral("Invoke"));
    wrongSignature << QStringLiteral("HWND");
    QDBusMessage otherMethod =
        QDBusMessage::createMethodCall(service_, "/Application", DispatchInterface, QStringLiteral("Call"));
    for (const char* mode : {"SetBusy", "SetRejecting"}) {
        QVERIFY(control(mode, {60000u}).ok());
        QCOMPARE(Reply{QDBusConnection::sessionBus().call(wrongSignature)}.error(), InvalidArgs);
        QCOMPARE(Reply{QDBusConnection::sessionBus().call(otherMethod)}.error(), UnknownMethod);
        QCOMPARE(invoke("/Application", "HWND", 3).error(), InvalidArgs);
        const QString turnedAway = QString(mode) == u"SetBusy" ? RetryLater : Rejected;
        QCOMPARE(invoke("/Application", "HWND", Get).error(), turnedAway);
        QCOMPARE(invoke("/Document/none", "Name", Get).error(), turnedAway);
        QVERIFY(control(mode, {0u}).ok());
    }
    QVERIFY(invoke("/Application", "HWND", Get).ok());
}

// A path that names nothing now gets one error and one text, as target or as argument.
void TestBusConformance::staleObjects()
{
    const auto expectStale = [this](const QString& path) {
        const Reply called = invoke(path, "Handle", Get);
        QCOMPARE(called.error(), Failed);
        QCOMPARE(called.text(), QStringLiteral("オブジェクト %1 はありません").arg(path));
        const Reply passed = invoke(doc_, "SetVariable", Method, {"STALE", QVariant::fromValue(QDBusObjectPath(path))});
        QCOMPARE(passed.error(), Failed);
        QCOMPARE(passed.text(), called.text());
    };
    const QString erased = entity("A2");
    QVERIFY(invoke(erased, "Erase", Method).ok());
    expectStale(erased);
    expectStale(QStringLiteral("/Document/none"));

    // The drawing opened again: every object of the old one is gone.
    const QStringList old{doc_, util_, entity("A1")};
    init();
    for (const QString& path : old)
        expectStale(path);
}

void TestBusConformance::prompts_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("expected"); // what came back, or the failure's text ("!" any)

    const QString cancelled = QStringLiteral("!*キャンセル*");
    const QString missed = QStringLiteral("!選択した位置に図形がありません");
    const QStringList answers{"entity", "point", "select one", "select two", "cancel", "nothing", "miss"};
    const QList<QStringList> outcomes{
        //  entity  point     one    two    cancel     nothing miss
        {"A1", "!", "A1", "!", cancelled, "/", missed}, // GetEntity
        {"A1", "!", "A1", "!", cancelled, "/", missed}, // GetSubEntity
        {"!", "1,2,3", "!", "!", cancelled, "!", "!"},  // GetPoint
        {"1", "!", "1", "2", cancelled, "0", "!"},      // SelectOnScreen
    };
    const QStringList members{"GetEntity", "GetSubEntity", "GetPoint", "SelectOnScreen"};
    for (qsizetype m = 0; m < members.size(); ++m)
        for (qsizetype a = 0; a < answers.size(); ++a)
            QTest::addRow("%s, %s", qPrintable(members[m]), qPrintable(answers[a]))
                << members[m] << answers[a] << outcomes[m][a];
}

// What each answer does to each prompt; the answer is queued before the prompt comes.
void TestBusConformance::prompts()
{
    QFETCH(QString, member);
    QFETCH(QString, answer);
    QFETCH(QString, expected);

    const QMap<QString, std::pair<QString, QVariantList>> controls{
        {"entity", {"PickEntity", {"A1"}}},
        {"point", {"PickPoint", {QVariant::fromValue(QList<double>{1, 2, 3})}}},
        {"select one", {"Select", {QStringList{"A1"}}}},
        {"select two", {"Select", {QStringList{"A1", "A2"}}}},
        {"cancel", {"Cancel", {}}},
        {"nothing", {"Nothing", {}}},
        {"miss", {"Miss", {}}},
    };
    const auto [queue, queueArgs] = controls.value(answer);
    QVERIFY(control(queue, queueArgs).ok());

    Reply r;
    if (member == u"GetEntity")
        r = invoke(util_, member, Method, {empty(), empty(), "pick"});
    else if (member == u"GetSubEntity")
        r = invoke(util_, member, Method, {empty(), empty(), empty(), empty(), "pick"});
    else if (member == u"GetPoint")
        r = invoke(util_, member, Method, {empty(), "point"});
    else
        r = invoke(ss_, member, Method, {QVariant::fromValue(QList<short>{0}), QVariantList{"*"}});

    if (expected.startsWith(u'!')) {
        QCOMPARE(r.error(), Failed);
        if (expected.size() > 1)
            QCOMPARE(r.text(), expected.mid(1));
        return;
    }
    QVERIFY2(r.ok(), qPrintable(describe(r)));
    QString got;
    if (member == u"GetPoint") {
        QCOMPARE(r.result().sig, QStringLiteral("ad"));
        for (const Value& c : r.result().items)
            got += (got.isEmpty() ? "" : ",") + QString::number(c.v.toDouble());
    } else if (member == u"SelectOnScreen") {
        got = QString::number(invoke(ss_, "Count", Get).result().v.toInt());
    } else {
        const QList<Value> out = r.args();
        QCOMPARE(out[0].sig, QStringLiteral("o"));
        got = out[0].path() == u"/" ? QStringLiteral("/") : invoke(out[0].path(), "Handle", Get).result().v.toString();
        // No entity leaves the other out parameters empty.
        for (qsizetype i = 1; got == u"/" && i < out.size() - 1; ++i)
            QCOMPARE(out[i].sig, QStringLiteral("y"));
    }
    QCOMPARE(got, expected);
}

// GetSubEntity reaches into block references, with the matrix and the context.
void TestBusConformance::nestedPicks()
{
    QVERIFY(control("PickEntity", {"B1/B10"}).ok());
    Reply r = invoke(util_, "GetSubEntity", Method, {empty(), empty(), empty(), empty(), "nested"});
    QVERIFY2(r.ok(), qPrintable(describe(r)));
    QList<Value> out = r.args();
    QCOMPARE(invoke(out[0].path(), "Handle", Get).result().v.toString(), QStringLiteral("B10"));
    QCOMPARE(out[1].sig, QStringLiteral("ad"));
    QCOMPARE(out[2].sig, QStringLiteral("av"));
    QCOMPARE(out[2].items.size(), qsizetype(4));
    for (const Value& row : out[2].items) {
        QCOMPARE(row.sig, QStringLiteral("av"));
        QCOMPARE(row.items.size(), qsizetype(4));
        QCOMPARE(row.items[0].sig, QStringLiteral("d"));
    }
    QCOMPARE(out[2].items[0].items[3].v.toDouble(), 100.0); // the block's insertion point
    QCOMPARE(out[2].items[1].items[3].v.toDouble(), 50.0);
    QCOMPARE(out[3].sig, QStringLiteral("av"));
    QCOMPARE(out[3].items.size(), qsizetype(1));
    QCOMPARE(invoke(out[3].items[0].path(), "Handle", Get).result().v.toString(), QStringLiteral("B1"));

    // A top-level entity: the identity and no context.
    QVERIFY(control("PickEntity", {"A1"}).ok());
    r = invoke(util_, "GetSubEntity", Method, {empty(), empty(), empty(), empty(), "top"});
    out = r.args();
    QCOMPARE(out[2].items[0].items[3].v.toDouble(), 0.0);
    QCOMPARE(out[2].items[3].items[3].v.toDouble(), 1.0);
    QCOMPARE(out[3].sig, QStringLiteral("y"));

    // GetEntity takes the top-level reference.
    QVERIFY(control("PickEntity", {"B1/B10"}).ok());
    r = invoke(util_, "GetEntity", Method, {empty(), empty(), "top-level"});
    QCOMPARE(invoke(r.args()[0].path(), "Handle", Get).result().v.toString(), QStringLiteral("B1"));
}

// An answer that names nothing is refused by the control call and never queued.
void TestBusConformance::controlRefusesAtOnce()
{
    QCOMPARE(control("PickEntity", {"FFFF"}).error(), ControlError);
    QCOMPARE(control("PickEntity", {"B10"}).error(), ControlError); // inside a definition: by its path
    QCOMPARE(control("PickEntity", {"A1/B10"}).error(), ControlError);
    QCOMPARE(control("Select", {QStringList{"A1", "FFFF"}}).error(), ControlError);
    QVERIFY(control("PickPoint", {QVariant::fromValue(QList<double>{4, 5})}).ok());
    const Reply r = invoke(util_, "GetPoint", Method, {empty(), "after refusals"});
    QVERIFY2(r.ok(), qPrintable(describe(r)));
    QCOMPARE(r.result().items.value(0).v.toDouble(), 4.0);

    QVERIFY(control("Close").ok());
    for (const char* member : {"UndoGroups", "OpenUndoGroups", "Drawing", "Undo"})
        QCOMPARE(control(member).error(), ControlError);
    QCOMPARE(control("PickEntity", {"A1"}).error(), ControlError);
    QCOMPARE(invoke("/Application", "ActiveDocument", Get).error(), Failed);
}

// The control methods as the server introspects them are those of the page's table, each with
// its arguments and answer: "Name(in) -> out" in D-Bus types.
void TestBusConformance::controlMethodsAreThePage()
{
    const auto declaration = [](const QString& name, const QString& in, const QString& out) {
        return QStringLiteral("%1(%2)").arg(name, in) + (out.isEmpty() ? QString() : QStringLiteral(" -> ") + out);
    };
    QFile page(QStringLiteral(ORDANEX_BUS_PROTOCOL_PAGE));
    QVERIFY(page.open(QIODevice::ReadOnly));
    QStringList documented;
    static const QRegularExpression row(QStringLiteral("^\\| `(\\w+)\\(([^)]*)\\)(?: -> (\\w+))?` \\|"),
                                        QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch& m : row.globalMatch(QString::fromUtf8(page.readAll()))) {
        QString in;
        for (const QString& arg : m.captured(2).split(u',', Qt::SkipEmptyParts))
            in += arg.trimmed().section(u' ', 0, 0);
        documented << declaration(m.captured(1), in, m.captured(3));
    }
    QVERIFY(documented.size() > 1);

    QDBusMessage call = QDBusMessage::createMethodCall(service_, QStringLiteral("/Control"),
                                                       QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                                       QStringLiteral("Introspect"));
    const Reply r{QDBusConnection::sessionBus().call(call, QDBus::Block, CallTimeoutMs)};
    QVERIFY2(r.ok(), qPrintable(describe(r)));
    QXmlStreamReader xml(r.message.arguments().value(0).toString());
    QStringList served;
    bool inControl = false;
    QString method, in, out;
    while (!xml.atEnd()) {
        xml.readNext();
        const auto a = xml.attributes();
        if (xml.isStartElement() && xml.name() == u"interface")
            inControl = a.value("name") == ControlInterface;
        else if (inControl && xml.isStartElement() && xml.name() == u"method")
            method = a.value("name").toString(), in.clear(), out.clear();
        else if (inControl && xml.isStartElement() && xml.name() == u"arg")
            (a.value("direction") == u"out" ? out : in) += a.value("type");
        else if (inControl && xml.isEndElement() && xml.name() == u"method")
            served << declaration(method, in, out);
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    documented.sort();
    served.sort();
    QCOMPARE(served, documented);
}

// A control call that fits no method is refused by the bus's own errors and changes nothing.
void TestBusConformance::controlCallsOfNoMethod_data()
{
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown method") << ControlInterface << "Redraw" << QVariantList{} << UnknownMethod;
    QTest::newRow("another letter case") << ControlInterface << "pickentity" << QVariantList{"A1"} << UnknownMethod;
    QTest::newRow("arguments missing") << ControlInterface << "PickEntity" << QVariantList{} << UnknownMethod;
    QTest::newRow("argument of another type") << ControlInterface << "PickEntity" << QVariantList{7} << UnknownMethod;
    QTest::newRow("a point of single numbers")
        << ControlInterface << "PickPoint" << QVariantList{1.0, 2.0} << UnknownMethod;
    QTest::newRow("another interface") << "org.ordanex.Other"
                                       << "PickEntity" << QVariantList{"A1"} << UnknownInterface;
}

void TestBusConformance::controlCallsOfNoMethod()
{
    QFETCH(QString, interface);
    QFETCH(QString, member);
    QFETCH(QVariantList, args);
    QFETCH(QString, error);
    QDBusMessage call = QDBusMessage::createMethodCall(service_, QStringLiteral("/Control"), interface, member);
    call.setArguments(args);
    QCOMPARE(Reply{QDBusConnection::sessionBus().call(call, QDBus::Block, CallTimeoutMs)}.error(), error);
    // Nothing was queued: the next pick finds the queue empty and the answer given now.
    QVERIFY(control("PickEntity", {"B1/B10"}).ok());
    const Reply r = invoke(util_, "GetEntity", Method, {empty(), empty(), "after a call of no method"});
    QVERIFY2(r.ok(), qPrintable(describe(r)));
    QCOMPARE(invoke(r.args()[0].path(), "Handle", Get).result().v.toString(), QStringLiteral("B1"));
}

void TestBusConformance::undoMarksDoNotNest()
{
    const int before = control("UndoGroups").message.arguments().value(0).toInt();
    QVERIFY(invoke(doc_, "StartUndoMark", Method).ok());
    QCOMPARE(control("OpenUndoGroups").message.arguments().value(0).toInt(), 1);
    QVERIFY(invoke(doc_, "StartUndoMark", Method).ok()); // ends the open group first
    QCOMPARE(control("UndoGroups").message.arguments().value(0).toInt(), before + 1);
    QCOMPARE(control("OpenUndoGroups").message.arguments().value(0).toInt(), 1);
    QVERIFY(invoke(doc_, "EndUndoMark", Method).ok());
    QVERIFY(invoke(doc_, "EndUndoMark", Method).ok()); // no group open: nothing happens
    QCOMPARE(control("UndoGroups").message.arguments().value(0).toInt(), before + 2);
    QCOMPARE(control("OpenUndoGroups").message.arguments().value(0).toInt(), 0);
}

void TestBusConformance::emptyPromptsAreNotListed()
{
    const QStringList before = shownPrompts();
    QVERIFY(invoke(util_, "Prompt", Method, {""}).ok());
    for (const QVariant& prompt : {QVariant(QString()), empty()}) {
        QVERIFY(control("PickPoint", {QVariant::fromValue(QList<double>{0, 0})}).ok());
        QVERIFY(invoke(util_, "GetPoint", Method, {empty(), prompt}).ok());
    }
    QVERIFY(control("PickPoint", {QVariant::fromValue(QList<double>{0, 0})}).ok());
    QVERIFY(invoke(util_, "GetPoint", Method, {empty()}).ok());
    QCOMPARE(shownPrompts(), before);
}

// A caller that leaves while its prompt waits must not take the next answer with it.
void TestBusConformance::promptsOfACallerThatLeftAreDropped()
{
    const QString name = QStringLiteral("leaving caller");
    QString leaverName;
    {
        QDBusConnection leaver = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        QVERIFY(leaver.isConnected());
        leaverName = leaver.baseService();
        QDBusMessage call =
            QDBusMessage::createMethodCall(service_, util_, DispatchInterface, QStringLiteral("Invoke"));
        call << QStringLiteral("GetEntity") << Method
             << QVariant(QVariantList{empty(), empty(), QStringLiteral("left behind")});
        QVERIFY(leaver.send(call));
        QTRY_VERIFY_WITH_TIMEOUT(shownPrompts().contains(QStringLiteral("left behind")), 10000);
    }
    QDBusConnection::disconnectFromBus(name);
    // Gone for the bus before the next answer is queued.
    QTRY_VERIFY_WITH_TIMEOUT(!QDBusConnection::sessionBus().interface()->isServiceRegistered(leaverName), 10000);
    QVERIFY(control("PickEntity", {"A1"}).ok());
    const Reply r = invoke(util_, "GetEntity", Method, {empty(), empty(), "next operation"});
    QVERIFY2(r.ok(), qPrintable(describe(r)));
    QCOMPARE(invoke(r.args()[0].path(), "Handle", Get).result().v.toString(), QStringLiteral("A1"));
}

QTEST_GUILESS_MAIN(TestBusConformance)
#include "tst_busconformance.moc"
