/*
 * Tests start-up on Windows in four steps: how paths beside an executable are derived, what is
 * refused when a file is read, where the running executable lies, and one whole start of the main
 * window. The first two and the last take their rows from a _data slot, which Qt Test pairs with
 * the test by name. The whole start writes its input files into a temporary folder, builds the
 * form on them and shuts it down, then reads the settings file back. The COM message filter
 * belongs to the thread, so everything here relies on running on the UI thread.
 */
#include "MessageRecorder.h"

#include "app/ORDANEXUnit.h"
#include "app/StartupFiles.h"
#include "cad/Platform.h"
#include "common/Error.h"
#include "common/RegularFile.h"
#include "common/TextFile.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <vector>

#include <objbase.h>
#include <windows.h>

using namespace ordanex;
using namespace Qt::StringLiterals;

// The tool started on Windows: its files beside the executable under Windows paths, COM and the
// message filter on the UI thread, the window's caption and place above other windows.
namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A failed check returns from this helper only; the calling test runs on with the failure
    // recorded.
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path + f.errorString()));
    f.write(bytes);
}

// The filter COM holds for this thread, left in place.
::IMessageFilter* registeredFilter()
{
    ::IMessageFilter* previous = nullptr;
    // COM has no call that merely reads the filter, so it is swapped for null and the old one is
    // handed back through the second argument. The registration fails on a thread outside a
    // single-threaded apartment, which then counts as no filter.
    if (FAILED(CoRegisterMessageFilter(nullptr, &previous)))
        return nullptr;
    // Puts the filter back before the reference from the first call is dropped, so COM's own
    // reference keeps it alive. With no filter registered this sets null again.
    CoRegisterMessageFilter(previous, nullptr);
    if (previous)
        previous->Release();
    // The pointer carries no reference of its own; callers may test it for null but not call
    // through it.
    return previous;
}

} // namespace

class TestWindowsStartup : public QObject {
    Q_OBJECT

private slots:
    void settingsFileIsTheExecutablesPathWithIni_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("settings");
        QTest::newRow("drive letter") << "C:/Tools"
                                      << "ORDANEX.exe"
                                      << "C:/Tools/ORDANEX.ini";
        // A root folder already ends in a slash, and the result must not double it.
        QTest::newRow("drive's root, upper-case extension") << "D:/"
                                                            << "ORDANEX.EXE"
                                                            << "D:/ORDANEX.ini";
        // Only the last extension is replaced: ordanex.v2.exe gives ordanex.v2.ini, not
        // ordanex.ini.
        QTest::newRow("renamed, with dots")
            << u"C:/CAD/図面ツール"_s << "ordanex.v2.exe" << u"C:/CAD/図面ツール/ordanex.v2.ini"_s;
        QTest::newRow("network share") << u"//server/share/ツール"_s << "ORDANEX.exe"
                                       << u"//server/share/ツール/ORDANEX.ini"_s;
    }
    void settingsFileIsTheExecutablesPathWithIni()
    {
        QFETCH(QString, folder);
        QFETCH(QString, exe);
        QFETCH(QString, settings);
        QCOMPARE((AppFolder{folder, exe}.settingsFilePath()), settings);
        QCOMPARE((AppFolder{folder, exe}.filePath(u"TargetCAD_APIVersion.txt"_s)),
                 QDir(folder).filePath(u"TargetCAD_APIVersion.txt"_s));
    }

    // Only a regular file is read; a folder, a pipe or nothing in its place is refused at once,
    // as an error or as no file.
    void readsOnlyRegularFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "missing"
                                 << "";
        QTest::newRow("folder") << "folder"
                                << "file to open is a directory";
        QTest::newRow("named pipe") << "pipe"
                                    << "not a regular file";
    }
    void readsOnlyRegularFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir temp;
        QString path = temp.filePath(u"部品表.csv"_s);
        std::vector<HANDLE> pipes;
        if (kind == u"folder")
            QVERIFY(QDir().mkdir(path));
        if (kind == u"pipe") {
            // The process id keeps the pipe's name apart from that of another run at the same
            // time.
            path = u"//./pipe/ordanex-test-%1"_s.arg(GetCurrentProcessId());
            // An instance for each of the two opens below.
            for (int i = 0; i < 2; ++i) {
                pipes.push_back(
                    CreateNamedPipeW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                                     PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 2, 0, 0, 0, nullptr));
                QVERIFY(pipes.back() != INVALID_HANDLE_VALUE);
            }
        }
        QCOMPARE(readRegularFile(path, NotRegular::IsNothing), std::nullopt);
        try {
            readRegularFile(path, NotRegular::Fails);
            QFAIL("read");
        } catch (const Error& e) {
            // The message leads with the path in Windows form, so the pipe's forward slashes are
            // expected as backslashes.
            QVERIFY2(e.text().startsWith(QDir::toNativeSeparators(path) + u": "_s), qPrintable(e.text()));
            // A row without a reason checks the path prefix alone.
            if (!reason.isEmpty())
                QVERIFY2(e.text().endsWith(reason), qPrintable(e.text()));
        }
        for (HANDLE pipe : pipes)
            CloseHandle(pipe);
    }

    // Qt gives the executable's path with forward slashes, whatever Windows says.
    void runningExecutablesFolder()
    {
        wchar_t module[32768];
        const DWORD n = GetModuleFileNameW(nullptr, module, DWORD(std::size(module)));
        QVERIFY(n > 0);
        const QString exe = QDir::fromNativeSeparators(QString::fromWCharArray(module, int(n)));
        const AppFolder app = AppFolder::ofRunningExecutable();
        // Compared in lower case because Windows may report the same path in different case.
        QCOMPARE(app.filePath(app.executableName).toLower(), exe.toLower());
        // The name comes from this test's own executable, which shows that the settings file
        // follows the running program.
        QVERIFY(app.settingsFilePath().endsWith(u"/tst_windowsstartup.ini"_s, Qt::CaseInsensitive));
        QVERIFY(!app.folder.contains(u'\\'));
    }

    // One start in a folder with a Japanese name, the second time nested past the 260
    // characters of a classic Windows path: the Shift_JIS neighbours are read, the caption
    // names the target, COM keeps our filter from start to exit, the window stays on top, and
    // the settings come back beside the executable.
    void startsBesideItsFiles_data()
    {
        QTest::addColumn<int>("depth");
        QTest::newRow("japanese folder") << 1;
        QTest::newRow("past 260 characters") << 12;
    }
    void startsBesideItsFiles()
    {
        QFETCH(int, depth);
        QTemporaryDir temp;
        QString folder = temp.path();
        // Each level adds 19 characters, or 20 from the eleventh on, so twelve levels add 230; the
        // temporary folder's own path has to supply the rest, which the check below confirms.
        for (int i = 0; i < depth; ++i)
            folder += u"/図面ツール用の部品リストフォルダ_%1"_s.arg(i);
        QVERIFY(QDir().mkpath(folder));
        if (depth > 1)
            QVERIFY(QDir::toNativeSeparators(folder).size() > 260);
        const QString sjisList = u"品名,規格\r\n六角ボルト,M6\r\n平座金,M6\r\n"_s;
        writeFile(folder + u"/部品表.csv"_s, encodeText(sjisList, TextEncoding::Legacy, false));
        // A tab parts the target's display name from its ProgID. The caption expected below shows
        // the name, while the settings file picks the target by the ProgID.
        writeFile(folder + u"/TargetCAD_APIVersion.txt"_s,
                  encodeText(u"作図ソフト 2024\tOrdanex.DrawServer\r\n"_s, TextEncoding::Legacy, false));
        writeFile(folder + u"/ORDANEX.ini"_s, "[Target]\r\nProgID=Ordanex.DrawServer\r\n");

        APTTYPE type;
        APTTYPEQUALIFIER qualifier;
        // Fails if COM was never initialised on this thread.
        QVERIFY(SUCCEEDED(CoGetApartmentType(&type, &qualifier)));
        QVERIFY2(type == APTTYPE_MAINSTA || type == APTTYPE_STA, "the UI thread is in no single-threaded apartment");

        // Created before the form so that messages raised during its construction are recorded
        // too.
        MessageRecorder messages;
        // Both services are declared outside the inner block because the form is given references
        // to them and must be destroyed first.
        const auto locator = cad::createApplicationLocator();
        const auto windows = cad::createWindowSystem();
        {
            TForm88 form({folder, u"ORDANEX.exe"_s}, {*locator, *windows});
            QCOMPARE(form.windowTitle(), u"ORDANEX 2025.02.24 [ 作図ソフト 2024 ]"_s);
            QVERIFY(registeredFilter());
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            const auto style = GetWindowLongPtrW(reinterpret_cast<HWND>(form.winId()), GWL_EXSTYLE);
            QVERIFY(style & WS_EX_TOPMOST);
            auto* grid = form.findChild<QAbstractItemView*>(u"StringGrid1"_s);
            QVERIFY(grid && grid->model());
            QStringList cells;
            for (int r = 0; r < grid->model()->rowCount(); ++r)
                for (int c = 0; c < grid->model()->columnCount(); ++c)
                    cells << grid->model()->index(r, c).data().toString();
            QVERIFY2(cells.contains(u"六角ボルト"_s), qPrintable(cells.join(u'|')));
            // Called by hand so that the filter's removal can be checked while the form still
            // exists.
            form.FormDestroy();
            QVERIFY(!registeredFilter());
        }
        QCOMPARE(messages.errors(), QStringList());
        // The file written above held only the target, so the parts list's name can be there only
        // if the program saved it.
        QFile ini(folder + u"/ORDANEX.ini"_s);
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(decodeSniffing(ini.readAll()).text.contains(u"部品表.csv"_s));
    }
};

QTEST_MAIN(TestWindowsStartup)
#include "tst_windowsstartup.moc"
