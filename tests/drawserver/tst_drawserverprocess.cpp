// The drawing server as a program: its command line and its control interface on the bus.
#include "DrawServerProcess.h"
#include "cad/AutomationError.h"
#include "cad/CadConnection.h"
#include "cad/bus/BusApplicationLocator.h"
#include "cad/bus/BusNames.h"
#include "cad/bus/ClassRegistry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <stdexcept>

using ordanex::cad::DispatchPtr;
using ordanex::cad::Variant;

// Runs the server executable as a separate process and checks it from outside: exit code and
// standard error when it refuses to start, bus calls when it serves. DrawServerProcess starts a
// server and sends control calls such as undo, pickPoint and save, while BusApplicationLocator
// reaches the same server as an automation client would, so a change made on one side is checked
// on the other. initTestCase must run first, because each server inherits the environment it sets.
// Servers are local to their test function, and the two temporary directories are shared by the
// whole run.
class TestDrawServerProcess : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void refusesToStart_data();
    void refusesToStart();
    void servesTheGivenClass();
    void servesSeveralProgIds();
    void controlInterface();
    void longErrorTextsAreCut();

private:
    QString writeFile(const QString& name, const QByteArray& content);

    QTemporaryDir dataHome_;
    QTemporaryDir files_;
};

void TestDrawServerProcess::initTestCase()
{
    // Processes started after this inherit both variables, so test and servers resolve the XDG
    // data directories to the same temporary places and not to the user's own.
    qputenv("XDG_DATA_HOME", dataHome_.path().toLocal8Bit());
    qputenv("XDG_DATA_DIRS", files_.path().toLocal8Bit());
}

QString TestDrawServerProcess::writeFile(const QString& name, const QByteArray& content)
{
    // A file of the same name is overwritten. The content is flushed when the QFile is destroyed
    // on return, before the caller hands the path to a server. A failed open gives an empty path.
    QFile file(files_.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(content);
    return file.fileName();
}

void TestDrawServerProcess::refusesToStart_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reason");
    QTest::newRow("invalid ProgID") << QStringList{"--progid", "Bad ProgID"} << "not a valid ProgID";
    QTest::newRow("class id not a UUID") << QStringList{"--progid", "Cad.A", "--clsid", "nonsense"} << "not a UUID";
    // The expected reason is the path itself: the message has to name the file that could not be
    // read.
    QTest::newRow("missing drawing") << QStringList{"--progid", "Cad.B", "--drawing", "/nonexistent/d.json"}
                                     << "/nonexistent/d.json";
    QTest::newRow("malformed drawing") << QStringList{"--progid", "Cad.C", "--drawing", "bad.json"} << "JSON";
    QTest::newRow("already running") << QStringList{"--progid", "Cad.Taken"} << "already running";
}

void TestDrawServerProcess::refusesToStart()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, reason);
    // The row's "bad.json" is only a marker, replaced here by the full path of a file whose array
    // and object are never closed. Other rows give -1 and keep their arguments.
    const int drawingAt = int(arguments.indexOf("bad.json"));
    if (drawingAt >= 0)
        arguments[drawingAt] = writeFile("bad.json", "{\"entities\": [");
    // Constructed for every row but started only for the one that needs the ProgID taken. Its
    // scope is the whole function, so it still holds the name while the second server tries to
    // start.
    DrawServerProcess first(DrawServerProcess::Options{QStringLiteral("Cad.Taken"), {}, {}, {}});
    if (reason == u"already running")
        QVERIFY(first.start());

    QProcess server;
    server.start(DrawServerProcess::executable(), QStringList{"--headless"} + arguments);
    // A server that wrongly accepts its arguments would keep running and fail here by timeout.
    QVERIFY(server.waitForFinished(10000));
    // Checked apart from the exit code, since a crash can also leave a code other than zero.
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QVERIFY(server.exitCode() != 0);
    const QString stderrText = QString::fromUtf8(server.readAllStandardError());
    QVERIFY2(stderrText.contains(reason), qPrintable(stderrText));
}

void TestDrawServerProcess::servesTheGivenClass()
{
    const QString classId = QStringLiteral("0f0e0d0c-0b0a-4908-8706-050403020100");
    // The id is passed in capitals and expected back in small letters, so the server has to
    // normalise it.
    DrawServerProcess server(DrawServerProcess::Options{QStringLiteral("Cad.Given.1"), {}, classId.toUpper(), {}});
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    QCOMPARE(ordanex::registeredClassId(u"Cad.Given.1"), classId.toStdString());
    // The bus name ends in the class id without its hyphens. The C in front is needed because no
    // element of a well-known bus name may begin with a digit.
    QCOMPARE(server.runningName(), QStringLiteral("org.ordanex.Running.C0f0e0d0c0b0a49088706050403020100"));

    // A new, empty drawing is open when none is named.
    QCOMPARE(server.drawing().value("entities").toArray().size(), qsizetype(0));
}

// A versioned and a version-independent ProgID name one class, found in any letter case.
void TestDrawServerProcess::servesSeveralProgIds()
{
    QProcess server;
    server.start(DrawServerProcess::executable(), {"--headless", "--progid", "Multi.App", "--progid", "Multi.App.7"});
    QVERIFY(server.waitForStarted());
    ordanex::cad::BusApplicationLocator locator;
    ordanex::cad::NoWindowSystem windows;
    ordanex::cad::CadConnection connection(locator, windows, {});
    connection.CurrentProgID = u"mULTI.aPP.7";
    // waitForStarted only tells that the process exists, not that it is on the bus yet, so
    // availability is polled.
    QTRY_VERIFY_WITH_TIMEOUT(connection.CadIsAvailable(), 10000);
    // The id derives from the first ProgID given, and the second name must lead to the same one.
    const std::string classId = ordanex::derivedClassId(u"Multi.App");
    QCOMPARE(locator.classIdFromProgId(u"multi.app"), classId);
    QCOMPARE(locator.classIdFromProgId(u"MULTI.APP.7"), classId);
    server.terminate();
    QVERIFY(server.waitForFinished(10000));
}

void TestDrawServerProcess::controlInterface()
{
    const QString path = writeFile("d.json", R"({"entities": [
        {"handle": "A1", "type": "TEXT", "text": "M6", "insertion": [10, 0], "height": 2}]})");
    DrawServerProcess server(DrawServerProcess::Options{QStringLiteral("Cad.Control"), path, {}, {}});
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    ordanex::cad::BusApplicationLocator locator;
    const DispatchPtr doc =
        locator.activeObject(*locator.classIdFromProgId(u"Cad.Control"))->get(u"ActiveDocument").toObject();

    // Set in small letters and read in capitals: variable names ignore case.
    server.setVariable("dimscale", 100.0);
    QCOMPARE(doc->call(u"GetVariable", {u"DIMSCALE"}), Variant(100.0));

    // A new text as the tool makes one, one undo group around it.
    doc->call(u"StartUndoMark");
    QCOMPARE(server.openUndoGroups(), 1);
    const DispatchPtr text =
        doc->get(u"ModelSpace").toObject()->call(u"AddText", {u"部品", ordanex::cad::Point{1, 2, 0}, 3.0}).toObject();
    text->put(u"Alignment", std::int32_t(10));
    text->put(u"TextAlignmentPoint", ordanex::cad::Point{1, 2, 0});
    text->put(u"ScaleFactor", 0.8);
    doc->call(u"EndUndoMark");
    QCOMPARE(server.openUndoGroups(), 0);
    QCOMPARE(server.undoGroups(), 1);

    const QString handle = QString::fromStdU16String(text->get(u"Handle").toString());
    const QJsonObject created = server.entity(handle);
    QCOMPARE(created.value("type").toString(), QStringLiteral("TEXT"));
    QCOMPARE(created.value("entityName").toString(), QStringLiteral("AcDbText"));
    QCOMPARE(created.value("text").toString(), QStringLiteral("部品"));
    QCOMPARE(created.value("alignment").toInt(), 10);
    QCOMPARE(created.value("alignmentPoint").toArray(), (QJsonArray{1, 2, 0}));
    QCOMPARE(created.value("scaleFactor").toDouble(), 0.8);
    QCOMPARE(created.value("height").toDouble(), 3.0);
    // The insertion point is worked out from the centred alignment: two characters × height 3 ×
    // scale 0.8 are 4.8 wide, so the text begins 2.4 left of x = 1, at -1.4.
    QVERIFY(std::abs(created.value("insertion").toArray()[0].toDouble() - (1 - 2.4)) < 1e-9);

    // One undo takes back the new text together with its three property changes, since they share
    // a group. A1 came from the file and stays, and a second undo has nothing left and throws.
    server.undo();
    QVERIFY(server.entity(handle).isEmpty());
    QCOMPARE(server.entity("A1").value("text").toString(), QStringLiteral("M6"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, server.undo());

    // Prompts are recorded from the prompt members as they are shown.
    doc->get(u"Utility").toObject()->call(u"Prompt", {u"作成文字=A"});
    // The point is supplied beforehand because GetPoint blocks this thread until it has an answer.
    server.pickPoint(5, 6);
    QCOMPARE(doc->get(u"Utility").toObject()->call(u"GetPoint", {Variant(), u"作成基点を指示 : "}),
             Variant(ordanex::cad::Point{5, 6, 0}));
    QCOMPARE(server.prompts(), (QStringList{"作成文字=A", "作成基点を指示 : "}));

    // Refused control calls leave the drawing as it was.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, server.pickPoint(std::nan(""), 0, 0));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, server.open(files_.filePath("missing.json")));
    QCOMPARE(server.entity("A1").value("text").toString(), QStringLiteral("M6"));

    // Saved as DXF and opened again, the handles stay.
    const QString saved = files_.filePath("saved.dxf");
    server.save(saved);
    server.close();
    // With no drawing open, save is refused, and the file written before must survive for the next
    // open.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, server.save(saved));
    server.open(saved);
    QCOMPARE(server.entity("A1").value("text").toString(), QStringLiteral("M6"));
    server.close();
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, server.drawing());
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, server.undoGroups());
}

// An error reply that echoed a huge member name whole once left the server deaf; the reply
// carries the start of it, in readable text, and the server answers on.
void TestDrawServerProcess::longErrorTextsAreCut()
{
    DrawServerProcess server(DrawServerProcess::Options{QStringLiteral("Cad.LongError"), {}, {}, {}});
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    // Built by hand, so that the raw error reply can be examined without the client classes in
    // between.
    QDBusMessage call = QDBusMessage::createMethodCall(server.uniqueName(), QStringLiteral("/Application"),
                                                       QLatin1String(ordanex::cad::BusDispatchInterface),
                                                       QLatin1String(ordanex::cad::BusInvokeMember));
    call << QString(10'000'000, u'x') << 1u << QVariant(QVariantList{});
    // If the server stops answering, the call ends in an error of another name and the next check
    // fails.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 60000);
    QCOMPARE(reply.errorName(), QLatin1String(ordanex::cad::BusErrorUnknownMember));
    QVERIFY2(reply.errorMessage().size() < 2000, qPrintable(QString::number(reply.errorMessage().size())));
    // The name was sent in small letters and is quoted in capitals.
    QVERIFY2(reply.errorMessage().startsWith(QStringLiteral("Application に XXXX")),
             qPrintable(reply.errorMessage().left(100)));

    // Ordinary calls to the same process show that it still serves after the huge request.
    ordanex::cad::BusApplicationLocator locator;
    const DispatchPtr app = locator.activeObject(*locator.classIdFromProgId(u"Cad.LongError"));
    const DispatchPtr doc = app->get(u"ActiveDocument").toObject();
    const DispatchPtr text =
        doc->get(u"ModelSpace").toObject()->call(u"AddText", {u"a", ordanex::cad::Point{}, 1.0}).toObject();
    try {
        text->put(u"Height", std::nan(""));
        QFAIL("no error");
    } catch (const ordanex::cad::AutomationError& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("文字高さ が有限の数ではありません")), e.what());
    }
}

// A core application is enough here, so the test itself needs no display.
QTEST_GUILESS_MAIN(TestDrawServerProcess)
#include "tst_drawserverprocess.moc"
