// The tool's whole life as an operator lives it, in a process of its own: start with two parts
// lists beside it, choose the other list, close the window. However often, it exits cleanly.
#include "app/ORDANEXUnit.h"
#include "app/OrdanexApplication.h"
#include "app/StartupFiles.h"
#include "app/Theme.h"
#include "cad/Platform.h"
#include "common/MemoryPolicy.h"
#include "partslist/PartsGrid.h"

#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstring>

using namespace ordanex;
using namespace Qt::StringLiterals;

namespace {

constexpr const char* SwitchAndClose = "--switch-and-close";

// As main() runs the tool, with the folder given; the window closes once the other list is in.
int switchListsAndClose(int argc, char** argv, const QString& folder)
{
    keepFreedMemoryForReuse();
    OrdanexApplication app(argc, argv);
    applyInterfaceFont();
    const auto locator = cad::createApplicationLocator();
    const auto windows = cad::createWindowSystem();
    TForm88 form(AppFolder{folder, u"ORDANEX.exe"_s}, {*locator, *windows});
    form.show();
    QTimer::singleShot(0, &form, [&form] {
        auto* box = form.findChild<QComboBox*>(u"ComboBox1"_s);
        box->setCurrentIndex(box->count() - 1 - box->currentIndex());
        if (!form.findChild<PartsGrid*>(u"StringGrid1"_s)->waitForLoaded())
            QCoreApplication::exit(3);
        form.close();
    });
    const int exitCode = app.exec();
    form.FormDestroy();
    return exitCode;
}

void writeList(const QString& path, const QString& name, int rows)
{
    QStringList lines;
    for (int i = 1; i <= rows; ++i)
        lines << u"%1-%2,六角ボルト M%3,SUS304,ｽﾃﾝﾚｽ"_s.arg(name).arg(i).arg(i % 24);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(lines.join(u"\r\n"_s).toUtf8().prepend("\xEF\xBB\xBF")) < 0)
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

class TestExitAfterSwitch : public QObject {
    Q_OBJECT

private slots:
    void switchingTheListThenClosingExitsCleanly()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        writeList(folder.filePath(u"a.csv"_s), u"A"_s, 3000);
        writeList(folder.filePath(u"b.csv"_s), u"B"_s, 3000);
        // A fault at exit came in about every other run: ten runs show it all but surely.
        for (int run = 1; run <= 10; ++run) {
            QProcess tool;
            tool.setProcessChannelMode(QProcess::MergedChannels);
            tool.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(SwitchAndClose), folder.path()});
            QVERIFY2(tool.waitForFinished(120000), qPrintable(u"run %1 did not end"_s.arg(run)));
            const QString output = QString::fromLocal8Bit(tool.readAll());
            QVERIFY2(tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0,
                     qPrintable(u"run %1: exit code %2 (%3)\n%4"_s.arg(run)
                                    .arg(tool.exitCode())
                                    .arg(tool.exitStatus() == QProcess::NormalExit ? u"normal"_s : u"crash"_s)
                                    .arg(output.right(2000))));
        }
    }
};

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], SwitchAndClose) == 0) {
        const QString folder = QString::fromLocal8Bit(argv[2]);
        int childArgc = 1;
        return switchListsAndClose(childArgc, argv, folder);
    }
    QCoreApplication app(argc, argv);
    TestExitAfterSwitch test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_exitafterswitch.moc"
