// ProgIDs to class ids through class files in the data folders.
#include "cad/AutomationError.h"
#include "cad/bus/ClassRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace ordanex;

class TestClassRegistry : public QObject {
    Q_OBJECT
private slots:
    // QTest finds this slot by its name and runs it before each test function, and before each row
    // of a data-driven one, so no class file is carried over.
    void init();
    void progIdSyntax_data();
    void progIdSyntax();
    void lookupOrder();
    void registerWritesTheUserFolder();
    void runningName();

private:
    void writeClassFile(const QString& dataDir, const QString& progId, const QByteArray& content);

    std::unique_ptr<QTemporaryDir> home_, shared1_, shared2_;
};

void TestClassRegistry::init()
{
    home_ = std::make_unique<QTemporaryDir>();
    shared1_ = std::make_unique<QTemporaryDir>();
    shared2_ = std::make_unique<QTemporaryDir>();
    // Lookups go to home_ first, then shared1_, then shared2_. Between the two shared folders the
    // list also has a relative entry and, from the double colon, an empty one.
    qputenv("XDG_DATA_HOME", home_->path().toLocal8Bit());
    // A relative entry is no folder to search.
    qputenv("XDG_DATA_DIRS", (shared1_->path() + ":relative/dir::" + shared2_->path()).toLocal8Bit());
}

void TestClassRegistry::writeClassFile(const QString& dataDir, const QString& progId, const QByteArray& content)
{
    QVERIFY(QDir().mkpath(dataDir + "/ordanex/classes"));
    QFile file(dataDir + "/ordanex/classes/" + progId);
    // WriteOnly truncates, so a second call for the same name replaces the content, which
    // lookupOrder() relies on. The file is closed when it goes out of scope, so the next lookup
    // reads all of it.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

void TestClassRegistry::progIdSyntax_data()
{
    QTest::addColumn<QString>("progId");
    QTest::addColumn<bool>("valid");
    QTest::newRow("versioned") << "CadApp.Application.24" << true;
    QTest::newRow("one letter") << "A" << true;
    // One letter plus 38 makes 39 characters, the longest name accepted; the next row makes 40 and
    // is refused.
    QTest::newRow("39 characters") << "A" + QString(38, u'b') << true;
    QTest::newRow("40 characters") << "A" + QString(39, u'b') << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("digit first") << "1App" << false;
    QTest::newRow("dot first") << ".App" << false;
    QTest::newRow("path") << "App/../../etc" << false;
    QTest::newRow("space") << "My App" << false;
    QTest::newRow("underscore") << "My_App" << false;
    QTest::newRow("non-ASCII letter") << "Ａpp" << false;
}

void TestClassRegistry::progIdSyntax()
{
    QFETCH(QString, progId);
    QFETCH(bool, valid);
    QCOMPARE(isValidProgId(progId), valid);
    // Whatever stands in a folder, a malformed ProgID names no class.
    if (!valid && !progId.isEmpty() && !progId.contains(u'/')) {
        // The content is a well-formed id, so a missing result can only come from the name. Empty
        // names and names with a slash are left out because they cannot be a file name in the
        // folder.
        writeClassFile(home_->path(), progId, "0f0e0d0c-0b0a-4908-8706-050403020100");
        QCOMPARE(registeredClassId(progId), std::nullopt);
    }
}

void TestClassRegistry::lookupOrder()
{
    const std::string a = "11111111-2222-4333-8444-555555555555";
    const std::string b = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";
    // The files are written from the last folder to the first, so each new one must win over those
    // already there.
    writeClassFile(shared2_->path(), "Cad.App", QByteArray::fromStdString(b));
    QCOMPARE(registeredClassId(u"Cad.App"), b);
    // Braces, capitals and a trailing newline are accepted in a file; the id comes back in lower
    // case without them.
    writeClassFile(shared1_->path(), "Cad.App", "{AAAAAAAA-BBBB-4CCC-8DDD-FFFFFFFFFFFF}\n");
    QCOMPARE(registeredClassId(u"Cad.App"), std::string("aaaaaaaa-bbbb-4ccc-8ddd-ffffffffffff"));
    writeClassFile(home_->path(), "Cad.App", QByteArray::fromStdString(a));
    QCOMPARE(registeredClassId(u"Cad.App"), a);

    // The first file found decides, also when it holds no class id.
    writeClassFile(home_->path(), "Cad.App", "not a uuid");
    // Both shared folders still hold a valid id here, so the search must stop at the bad file and
    // not move on.
    QCOMPARE(registeredClassId(u"Cad.App"), std::nullopt);
    QCOMPARE(registeredClassId(u"Other.App"), std::nullopt);

    // Letter case does not count, and the folder order still decides.
    writeClassFile(home_->path(), "Cad.App", QByteArray::fromStdString(a));
    QCOMPARE(registeredClassId(u"cad.APP"), a);
    writeClassFile(shared1_->path(), "Low.Case", QByteArray::fromStdString(b));
    writeClassFile(home_->path(), "LOW.CASE", QByteArray::fromStdString(a));
    QCOMPARE(registeredClassId(u"low.case"), a);
    // A ProgID is ASCII, and only ASCII letters fold: a Kelvin sign is no K.
    writeClassFile(home_->path(), QStringLiteral("\u212Aey.App"), QByteArray::fromStdString(a));
    // Unicode case folding would turn U+212A into k and find the file.
    QCOMPARE(registeredClassId(u"Key.App"), std::nullopt);
}

void TestClassRegistry::registerWritesTheUserFolder()
{
    registerClass(u"Cad.App", "{11111111-2222-4333-8444-555555555555}");
    QCOMPARE(registeredClassId(u"Cad.App"), std::string("11111111-2222-4333-8444-555555555555"));
    QVERIFY(QFile::exists(home_->path() + "/ordanex/classes/Cad.App"));
    // Several ProgIDs may name one class; one ProgID in another letter case replaces its file.
    registerClass(u"Cad.App.2", "{11111111-2222-4333-8444-555555555555}");
    registerClass(u"CAD.APP", "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
    // The file Cad.App is gone, or a lookup that ignores case would have two candidates in one
    // folder. QDir sorts by name by default, which fixes the order of the list.
    QCOMPARE(QDir(home_->path() + "/ordanex/classes").entryList(QDir::Files), (QStringList{"CAD.APP", "Cad.App.2"}));
    QCOMPARE(registeredClassId(u"Cad.App"), std::string("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"));
    QCOMPARE(registeredClassId(u"cad.app.2"), std::string("11111111-2222-4333-8444-555555555555"));
    QVERIFY_THROWS_EXCEPTION(ordanex::cad::AutomationError, registerClass(u"../Cad.App", derivedClassId(u"Cad.App")));
    QVERIFY_THROWS_EXCEPTION(ordanex::cad::AutomationError, registerClass(u"Cad.App", "no uuid"));

    // Derived ids are stable and differ between ProgIDs.
    QCOMPARE(derivedClassId(u"Cad.App"), derivedClassId(u"Cad.App"));
    QVERIFY(derivedClassId(u"Cad.App") != derivedClassId(u"Cad.App.1"));
    QCOMPARE(canonicalClassId(QString::fromStdString(derivedClassId(u"Cad.App"))), derivedClassId(u"Cad.App"));
}

void TestClassRegistry::runningName()
{
    // The id is put in lower case, loses its hyphens and gets a C in front. An element of a D-Bus
    // well-known name may not start with a digit, as an id can.
    QCOMPARE(runningBusName("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"),
             QStringLiteral("org.ordanex.Running.Caaaaaaaabbbb4ccc8dddeeeeeeeeeeee"));
    QCOMPARE(runningBusName("nonsense"), QString());
}

QTEST_GUILESS_MAIN(TestClassRegistry)
#include "tst_classregistry.moc"
