// Late-bound calls over the session bus against the drawing server.
#include "AutomationFailure.h"
#include "DrawServerProcess.h"
#include "TransportScenarios.h"
#include "cad/AutomationError.h"
#include "cad/CadConnection.h"
#include "cad/MessageFilter.h"
#include "cad/bus/BusApplicationLocator.h"
#include "cad/bus/BusDispatch.h"
#include "cad/bus/ClassRegistry.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <thread>

using ordanex::cad::AutomationError;
using ordanex::cad::DispatchPtr;
using ordanex::cad::InvokeKind;
using ordanex::cad::Variant;
using ordanex::cad::VariantArray;

// Makes Variant usable as a column type of a data table. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(ordanex::cad::Variant)

namespace {

// The cases refer to these handles and values directly, for instance the text "M6" of A1 and the
// attribute B2 inside the insert B1. A case that changes them has to put them back, because one
// server with one drawing is shared.
const QByteArray Drawing = R"({"entities": [
  {"handle": "A1", "type": "TEXT", "text": "M6", "insertion": [10, 0], "height": 2},
  {"handle": "B1", "type": "INSERT", "name": "PART", "insertion": [0, 100], "attributes": [
    {"handle": "B2", "tag": "NO", "text": "1", "insertion": [5, 100], "height": 2.5}]}
]})";

QString str(const Variant& v)
{
    return QString::fromStdU16String(v.toString());
}

// Answers a prompt from another thread once the server shows it, as an operator would while
// the test's thread waits inside the call.
std::thread whenPrompted(const DrawServerProcess& server, const QString& prompt, std::function<void()> act)
{
    // The server is captured by reference, so the caller must join the thread before the server
    // goes away. The prompt and the action are held by value.
    return std::thread([&server, prompt, act = std::move(act)] {
        // After 10 seconds the action runs even if the prompt was not seen, which lets a waiting
        // call end instead of hanging the test.
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && !server.prompts().contains(prompt))
            QThread::msleep(10);
        act();
    });
}

class RecordingFilter final : public ordanex::cad::IMessageFilter {
public:
    struct Ask {
        std::uint32_t elapsed;
        std::uint32_t rejectType;
    };

    std::uint32_t HandleInComingCall(std::uint32_t, std::uintptr_t, std::uint32_t, const void*) override { return 0; }
    std::int32_t RetryRejectedCall(std::uintptr_t, std::uint32_t elapsed, std::uint32_t rejectType) override
    {
        asks.push_back({elapsed, rejectType});
        // A busy server is asked again after 1000 ms; for any other refusal -1 gives the call up.
        return rejectType == ordanex::cad::SERVERCALL_RETRYLATER ? 1000 : -1;
    }
    std::uint32_t MessagePending(std::uintptr_t, std::uint32_t, std::uint32_t) override { return 1; }

    std::vector<Ask> asks;
};

// A valid object that lives in the test's own process, for checking that it cannot be sent to the
// server as a reference.
class LocalObject final : public ordanex::cad::Dispatch {
public:
    Variant invoke(std::u16string_view, InvokeKind, VariantArray&) override { return {}; }
};

} // namespace

class TestBusTransport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void locatorFindsClasses_data();
    void locatorFindsClasses();
    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void outParameters();
    void objectReferences();
    void failures();
    void pendingPick_data();
    void pendingPick();
    void busyCallSucceedsByRetries();
    void rejectedFailsAtOnce();
    void turnedAwayWithoutFilterFailsAtOnce();
    void refusedValue();
    void drawingFiles();
    void vanishingServer();
    void noTransport();

private:
    // Fetched anew on each use, because a document held from before the drawing was closed or
    // replaced no longer answers.
    DispatchPtr document() { return app_->get(u"ActiveDocument").toObject(); }
    DispatchPtr entity(const char16_t* handle) { return document()->call(u"HandleToObject", {handle}).toObject(); }

    QTemporaryDir dataHome_;
    QTemporaryDir dataDirs_;
    QString drawingPath_;
    std::unique_ptr<DrawServerProcess> server_;
    ordanex::cad::BusApplicationLocator locator_;
    ordanex::cad::NoWindowSystem noWindows_;
    // Obtained once in initTestCase. It stays usable while drawings are closed and opened; the
    // objects below a drawing do not.
    DispatchPtr app_;
};

void TestBusTransport::initTestCase()
{
    // Both variables are set before the server is started and a class is registered, so class
    // entries are looked up in temporary folders and not in the user's own data.
    qputenv("XDG_DATA_HOME", dataHome_.path().toLocal8Bit());
    qputenv("XDG_DATA_DIRS", dataDirs_.path().toLocal8Bit());
    drawingPath_ = dataDirs_.filePath("drawing.json");
    QFile file(drawingPath_);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(Drawing);
    // Closed before the server starts, so the buffered text is on disk when the server opens the
    // drawing.
    file.close();

    server_ = std::make_unique<DrawServerProcess>(DrawServerProcess::Options{{}, drawingPath_, {}, {}});
    QString error;
    QVERIFY2(server_->start(&error), qPrintable(error));
    // Registered but never started, which gives the row "registered, not running" its class.
    ordanex::registerClass(u"Stopped.App", ordanex::derivedClassId(u"Stopped.App"));

    const auto classId = locator_.classIdFromProgId(ordanex::cad::DefaultProgID);
    QVERIFY(classId);
    app_ = locator_.activeObject(*classId);
}

// Runs after each row, failed ones included. Without it, a filter or the 60000 ms of refusal set
// by one case would reach into the next.
void TestBusTransport::cleanup()
{
    ordanex::cad::registerMessageFilter(nullptr);
    server_->setBusy(0);
    server_->setRejecting(0);
}

void TestBusTransport::locatorFindsClasses_data()
{
    QTest::addColumn<QString>("progId");
    QTest::addColumn<bool>("registered");
    QTest::addColumn<bool>("running");
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("invalid") << "Not A ProgID" << false << false;
    QTest::newRow("unregistered") << "Unregistered.App" << false << false;
    QTest::newRow("registered, not running") << "Stopped.App" << true << false;
    QTest::newRow("running") << QString::fromStdU16String(std::u16string(ordanex::cad::DefaultProgID)) << true << true;
}

void TestBusTransport::locatorFindsClasses()
{
    QFETCH(QString, progId);
    QFETCH(bool, registered);
    QFETCH(bool, running);
    const auto classId = locator_.classIdFromProgId(progId.toStdU16String());
    QCOMPARE(classId.has_value(), registered);
    // An id that is not registered has no class to ask about, so the remaining checks do not
    // apply.
    if (!classId)
        return;
    QCOMPARE(locator_.isRunning(*classId), running);
    // A class that is registered but not running is reported as a thrown Disconnected, not as a
    // null object.
    if (running)
        QCOMPARE(str(locator_.activeObject(*classId)->get(u"ActiveDocument").toObject()->get(u"Name")),
                 QStringLiteral("drawing.json"));
    else
        QCOMPARE(failureOf([&] { locator_.activeObject(*classId); }), AutomationError::Kind::Disconnected);
}

void TestBusTransport::valuesRoundTrip_data()
{
    QTest::addColumn<Variant>("value");
    for (const auto& c : transportscenarios::valueCases())
        QTest::newRow(c.name) << c.value;
}

void TestBusTransport::valuesRoundTrip()
{
    QFETCH(Variant, value);
    // The server keeps a variable as it was given; arguments come back as the callee left them.
    VariantArray args{u"ROUNDTRIP", value};
    const DispatchPtr doc = document();
    // The arguments are passed by reference and overwritten with what comes back, so the checks
    // below test the way to the server and the way back.
    doc->invoke(u"SetVariable", InvokeKind::Method, args);
    QCOMPARE(args.size(), std::size_t(2));
    QCOMPARE(args[1], value);
    QCOMPARE(doc->call(u"GetVariable", {u"ROUNDTRIP"}), value);
}

void TestBusTransport::outParameters()
{
    const DispatchPtr utility = document()->get(u"Utility").toObject();
    // The pick is handed over before the call, so the call finds it waiting and this thread can do
    // without a helper.
    server_->pickEntity("B2");
    // Four empty places for the results, then the prompt. The results come back through these
    // places; the call's own value is empty.
    VariantArray args{Variant(), Variant(), Variant(), Variant(), u"attribute"};
    QCOMPARE(utility->invoke(u"GetSubEntity", InvokeKind::Method, args), Variant());
    QCOMPARE(str(args[0].toObject()->get(u"EntityName")), QStringLiteral("AcDbAttribute"));
    QCOMPARE(args[1].type(), Variant::Type::Point);
    QCOMPARE(args[2].toArray().size(), std::size_t(4));
    QCOMPARE(args[2].toArray()[1].toArray()[1], Variant(1.0));
    // The last result lists what contains the picked attribute: B2 sits inside the insert B1.
    QCOMPARE(str(args[3].toArray().at(0).toObject()->get(u"Handle")), QStringLiteral("B1"));
    QCOMPARE(str(args[4]), QStringLiteral("attribute"));

    VariantArray box{Variant(), Variant()};
    entity(u"A1")->invoke(u"GetBoundingBox", InvokeKind::Method, box);
    // A1 is inserted at (10, 0) with height 2, so the box begins at (10, 0, 0) and its upper
    // corner has y = 0 + 2 = 2. The width is left unchecked.
    QCOMPARE(box[0], Variant(ordanex::cad::Point{10, 0, 0}));
    QCOMPARE(box[1].toPoint().y, 2.0);
}

void TestBusTransport::objectReferences()
{
    // The handle is given in lower case, and the path below shows it in the drawing's own
    // spelling, A1.
    const DispatchPtr text = entity(u"a1");
    const auto* remote = dynamic_cast<const ordanex::cad::BusDispatch*>(text.get());
    QVERIFY(remote);
    QCOMPARE(remote->path(), QStringLiteral("/Document/1/Entity/A1"));
    // The reference names the server's unique bus name, which belongs to one running instance.
    // That is why a restarted server does not answer for old objects.
    QCOMPARE(remote->service(), server_->uniqueName());

    // An object goes back to its server as its path and arrives there as the same entity.
    const DispatchPtr doc = document();
    doc->call(u"SetVariable", {u"OBJ", text});
    QCOMPARE(str(doc->call(u"GetVariable", {u"OBJ"}).toObject()->get(u"TextString")), QStringLiteral("M6"));

    // Objects of this process are no objects of the server.
    QCOMPARE(failureOf([&] {
                 doc->call(u"SetVariable", {u"OBJ", DispatchPtr(std::make_shared<LocalObject>())});
             }),
             AutomationError::Kind::TypeMismatch);
}

void TestBusTransport::failures()
{
    const DispatchPtr doc = document();
    QCOMPARE(failureOf([&] { doc->call(u"NoSuchMember"); }), AutomationError::Kind::UnknownMember);
    try {
        doc->call(u"HandleToObject", {u"FFFF"});
        // QFAIL records the failure and returns; it does not throw, so the handler below cannot
        // swallow it.
        QFAIL("an unknown handle gave an object");
    } catch (const AutomationError& e) {
        QCOMPARE(e.kind(), AutomationError::Kind::Failed);
        QVERIFY2(QString::fromUtf8(e.what()).contains("FFFF"), e.what()); // the server's own text
    }

    server_->close();
    try {
        app_->get(u"ActiveDocument");
        QFAIL("a document without a drawing");
    } catch (const AutomationError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("開いている図面がありません"));
    }
    // Objects of a closed drawing stay dead, also when another is opened.
    server_->open(drawingPath_);
    // doc dates from before the drawing was closed. The same file has been opened again, but only
    // a newly fetched document reaches it, as the next check shows.
    QCOMPARE(failureOf([&] { doc->get(u"Utility"); }), AutomationError::Kind::Failed);
    QCOMPARE(str(document()->get(u"Name")), QStringLiteral("drawing.json"));
}

void TestBusTransport::pendingPick_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("picked later") << false;
    QTest::newRow("cancelled later") << true;
}

void TestBusTransport::pendingPick()
{
    QFETCH(bool, cancel);
    // The row's tag makes the two prompts different, so the helper thread cannot take the prompt
    // of one row for that of the other.
    const QString prompt = QStringLiteral("pick %1").arg(QTest::currentDataTag());
    const DispatchPtr utility = document()->get(u"Utility").toObject();
    std::thread op = whenPrompted(*server_, prompt, [this, cancel] {
        if (cancel)
            server_->cancel();
        else
            server_->pickEntity("A1");
    });
    // The waiting thread dispatches none of its events until the call returns.
    bool eventRan = false;
    // A queued call runs only when this thread dispatches events. If the waiting call ran an event
    // loop of its own, the flag would already be set when it returns.
    QMetaObject::invokeMethod(
        this, [&eventRan] { eventRan = true; }, Qt::QueuedConnection);
    VariantArray args{Variant(), Variant(), prompt.toStdU16String()};
    // failureOf turns a thrown error into a value, so the join below is reached in the cancelled
    // row as well.
    const FailureKind failure = failureOf([&] { utility->invoke(u"GetEntity", InvokeKind::Method, args); });
    // Joined before the first check, because a failing check would return and destroy a thread
    // that is still joinable.
    op.join();
    QVERIFY(!eventRan);
    QCoreApplication::processEvents();
    QVERIFY(eventRan);
    if (cancel) {
        QCOMPARE(failure, AutomationError::Kind::Failed);
    } else {
        QCOMPARE(failure, std::nullopt);
        QCOMPARE(str(args[0].toObject()->get(u"Handle")), QStringLiteral("A1"));
    }
}

void TestBusTransport::busyCallSucceedsByRetries()
{
    const auto filter = std::make_shared<RecordingFilter>();
    ordanex::cad::registerMessageFilter(filter);
    // Fetched before the server is made busy, since fetching the entity is itself a call and would
    // be turned away too.
    const DispatchPtr text = entity(u"A1");
    // With waits of 1000 ms the call is turned away at about 0, 1000 and 2000 ms and gets through
    // at about 3000, once the 2500 ms are over. That gives three questions to the filter, the last
    // with at least 2000 ms elapsed.
    server_->setBusy(2500);
    QCOMPARE(str(text->get(u"TextString")), QStringLiteral("M6"));

    QVERIFY2(filter->asks.size() >= 2, qPrintable(QString::number(filter->asks.size())));
    for (std::size_t i = 0; i < filter->asks.size(); ++i) {
        QCOMPARE(filter->asks[i].rejectType, ordanex::cad::SERVERCALL_RETRYLATER);
        if (i > 0) // time since the call was first made, across the repeats
            QVERIFY(filter->asks[i].elapsed >= filter->asks[i - 1].elapsed + 1000);
    }
    QVERIFY(filter->asks.back().elapsed >= 2000);
}

void TestBusTransport::rejectedFailsAtOnce()
{
    const auto filter = std::make_shared<RecordingFilter>();
    ordanex::cad::registerMessageFilter(filter);
    const DispatchPtr text = entity(u"A1");
    // Far longer than the case may take, so a call that waited for the server to accept again
    // would be noticed.
    server_->setRejecting(60000);
    QCOMPARE(failureOf([&] { text->get(u"TextString"); }), AutomationError::Kind::Rejected);
    // One question and no more: the filter answers -1 for a rejected call, and the call is not
    // repeated.
    QCOMPARE(filter->asks.size(), std::size_t(1));
    QCOMPARE(filter->asks[0].rejectType, ordanex::cad::SERVERCALL_REJECTED);
}

// cleanup() has removed any earlier filter. With nobody to ask, the busy answer goes straight to
// the caller as RetryLater.
void TestBusTransport::turnedAwayWithoutFilterFailsAtOnce()
{
    const DispatchPtr text = entity(u"A1");
    server_->setBusy(60000);
    QCOMPARE(failureOf([&] { text->get(u"TextString"); }), AutomationError::Kind::RetryLater);
}

void TestBusTransport::refusedValue()
{
    const DispatchPtr text = entity(u"A1");
    // The case counts on RefusedAfter letting the first put through, so that the refusal meets the
    // second one, which writes "b".
    server_->refuseCall(QString::fromStdU16String(transportscenarios::RefusedMember), transportscenarios::RefusedAfter);
    text->put(u"TextString", u"a");
    QString refused;
    try {
        text->put(u"TextString", u"b");
    } catch (const AutomationError& e) {
        refused = QString::fromUtf8(e.what());
    }
    // If nothing was thrown, the text is still empty and the comparison fails here.
    QCOMPARE(refused, QString::fromUtf8(transportscenarios::RefusedText));
    text->put(u"TextString", u"c");
    // The refusal was for one call only: the third put takes effect and "b" has left no trace.
    QCOMPARE(str(text->get(u"TextString")), QStringLiteral("c"));
    // Puts the text back that other cases expect of A1.
    text->put(u"TextString", u"M6");
}

// The server's drawing files.
void TestBusTransport::drawingFiles()
{
    // Returns the text of the error, or a phrase without any file name in it, so a call that
    // wrongly succeeds fails the checks for the name.
    auto refusal = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return QStringLiteral("(no failure)");
    };
    QTemporaryDir folder;
    const QString saved = server_->drawingJson();
    QVERIFY(saved.contains(QStringLiteral("\"text\":\"M6\"")));
    for (const auto& [savedName, whole] : transportscenarios::SavedDrawings) {
        const QString name = QString::fromStdU16String(savedName);
        server_->save(folder.filePath(name));
        // Changed after saving, so that opening the saved file has something to undo; otherwise a
        // file that was not loaded would go unnoticed.
        entity(u"A1")->put(u"TextString", u"M8");
        QCOMPARE_NE(server_->drawingJson(), saved);
        server_->open(folder.filePath(name));
        // Not each format has to bring back the complete drawing. The text and the document's name
        // are checked for all of them.
        if (whole)
            QCOMPARE(server_->drawingJson(), saved);
        QCOMPARE(str(entity(u"A1")->get(u"TextString")), QStringLiteral("M6"));
        QCOMPARE(str(document()->get(u"Name")), name);
    }

    QVERIFY(refusal([&] { server_->open(folder.filePath("missing.json")); }).contains("missing.json"));
    QVERIFY(refusal([&] { server_->save(folder.filePath("drawing.txt")); }).contains("drawing.txt"));

    // The drawing last opened lies in the local folder, which is deleted on return, so the shared
    // server goes back to its own file.
    server_->open(drawingPath_);
}

void TestBusTransport::vanishingServer()
{
    // A server of its own, with its own class, so that killing it leaves the shared one running.
    DrawServerProcess other(DrawServerProcess::Options{QStringLiteral("Vanishing.Server"), {}, {}, {}});
    QString error;
    QVERIFY2(other.start(&error), qPrintable(error));
    const auto classId = locator_.classIdFromProgId(u"Vanishing.Server");
    QVERIFY(classId);
    const DispatchPtr app = locator_.activeObject(*classId);
    const DispatchPtr utility = app->get(u"ActiveDocument").toObject()->get(u"Utility").toObject();

    const qint64 pid = other.processId();
    // The operator reads one Japanese sentence; the bus library's wording goes to the error stream.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^GetEntity : org.freedesktop.DBus.Error.NoReply : "));
    std::string text;
    // SIGKILL cannot be handled, so the process ends in the middle of the call without sending a
    // reply.
    std::thread crash = whenPrompted(other, QStringLiteral("vanish"), [pid] { ::kill(pid_t(pid), SIGKILL); });
    VariantArray args{Variant(), Variant(), u"vanish"};
    const FailureKind failure = failureOf([&] { utility->invoke(u"GetEntity", InvokeKind::Method, args); });
    crash.join();
    QCOMPARE(failure, AutomationError::Kind::Disconnected);
    // The expected warning has to be announced before the call that causes it, and one that does
    // not appear fails the test.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Prompt : "));
    try {
        utility->call(u"Prompt", {u"gone"});
    } catch (const AutomationError& e) {
        text = e.what();
    }
    QCOMPARE(QString::fromStdString(text), QStringLiteral("CAD アプリケーションとの接続が失われました。"));
    // The class itself was found above; what is gone is the running instance.
    QVERIFY(!locator_.isRunning(*classId));

    // A restarted server is another instance: objects of the old one stay dead.
    other.kill();
    QVERIFY2(other.start(&error), qPrintable(error));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^HWND : "));
    // app still points at the first process, although a server of the same class is running again.
    QCOMPARE(failureOf([&] { app->get(u"HWND"); }), AutomationError::Kind::Disconnected);
    // Asking the locator again leads to the new instance.
    QCOMPARE(locator_.activeObject(*classId)->get(u"HWND"), Variant(std::int32_t(0)));
}

// Without a bus nothing can be found: that is an error with its reason, not "not running".
void TestBusTransport::noTransport()
{
    // No socket exists at this path, so the connection is certain to fail, whatever bus the
    // machine has. The name keeps it apart from the real session bus that the other cases use.
    const QDBusConnection none = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=%1").arg(dataHome_.filePath("no-bus-here")), QStringLiteral("none"));
    QVERIFY(!none.isConnected());
    ordanex::cad::BusApplicationLocator locator(none);
    QStringList messages;
    ordanex::cad::CadConnection connection(locator, noWindows_,
                                           [&](const std::u16string& m) { messages << QString::fromStdU16String(m); });
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^session bus: "));
    try {
        connection.CadIsAvailable();
        QFAIL("found without a bus");
    } catch (const AutomationError& e) {
        QCOMPARE(e.kind(), AutomationError::Kind::Disconnected);
        QCOMPARE(QString::fromUtf8(e.what()),
                 QStringLiteral("D-Bus のセッションバスに接続できないため、CAD アプリケーションを探せません。"));
    }
    // The failure arrives as an exception and is not reported through the message callback as
    // well.
    QVERIFY(messages.isEmpty());
    // Qt keeps named connections in a table of the process, so the name is released here.
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

// No widgets are involved, so the test runs without a display.
QTEST_GUILESS_MAIN(TestBusTransport)
#include "tst_bustransport.moc"
