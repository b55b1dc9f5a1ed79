// The tool against the drawing server's window on an X display with a window manager: the
// frame restores and raises the minimised server, the operator picks with the mouse, and the
// tool's Esc reaches the server's window.
#include "DrawServerProcess.h"
#include "MessageRecorder.h"
#include "WindowControls.h"

#include "app/ORDANEXUnit.h"
#include "cad/CadConnection.h"
#include "cad/MessageFilter.h"
#include "cad/bus/BusApplicationLocator.h"
#include "cad/bus/BusNames.h"
#include "cad/x11/X11WindowSystem.h"
#include "partslist/PartsGrid.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QFile>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <atomic>
#include <thread>

// After Qt: Xlib's macros would otherwise break Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using namespace ordanex;
using namespace controls;
using namespace Qt::StringLiterals;

namespace {

const QString ProgId = u"Ordanex.Test.Window"_s;

// One text filling the view once zoomed to the extents, so that the middle of the drawing
// area hits it.
const QByteArray Drawing = R"({"entities": [
  {"handle": "A1", "type": "TEXT", "text": "部品", "insertion": [0, 0], "height": 10}
]})";

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestDrawServerWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<cad::X11WindowSystem> windows_;
    Display* x_ = nullptr;
    QProcess windowManager_;
    QTemporaryDir appFolder_;
    std::unique_ptr<DrawServerProcess> server_;
    cad::BusApplicationLocator locator_;
    MessageRecorder recorder_;
    Window hwnd_ = 0;

    bool managed(Window w)
    {
        const Atom wmState = XInternAtom(x_, "WM_STATE", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(x_, w, wmState, 0, 2, False, wmState, &type, &format, &count, &after, &data);
        if (data)
            XFree(data);
        return count > 0;
    }

    // Clicks where the drawing's middle is: two fifths down the server window, past its menu.
    static void clickIntoDrawing(Window w)
    {
        Display* d = XOpenDisplay(nullptr);
        if (!d)
            return;
        XWindowAttributes a{};
        XGetWindowAttributes(d, w, &a);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(d, w, DefaultRootWindow(d), a.width / 2, a.height * 2 / 5, &x, &y, &child);
        XTestFakeMotionEvent(d, -1, x, y, 0);
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        XTestFakeButtonEvent(d, 1, True, 0);
        XTestFakeButtonEvent(d, 1, False, 0);
        XSync(d, False);
        XCloseDisplay(d);
    }

    QString activeDocumentPath()
    {
        QDBusMessage call = QDBusMessage::createMethodCall(server_->uniqueName(), u"/Application"_s,
                                                           QLatin1String(cad::BusDispatchInterface),
                                                           QLatin1String(cad::BusInvokeMember));
        call << u"ActiveDocument"_s << 2u << QVariantList{};
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
        return qvariant_cast<QDBusObjectPath>(reply.arguments().value(0).value<QDBusVariant>().variant()).path();
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("no X display");
        windows_ = cad::X11WindowSystem::open();
        QVERIFY(windows_);
        x_ = XOpenDisplay(nullptr);
        QVERIFY(x_);
        if (!windows_->hasWindowManager()) {
            const QString openbox = QStandardPaths::findExecutable(u"openbox"_s);
            if (openbox.isEmpty())
                QSKIP("no window manager, and openbox is not installed");
            windowManager_.start(openbox, {u"--sm-disable"_s});
            QVERIFY(windowManager_.waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(windows_->hasWindowManager(), 10000);
        }

        const QString drawingPath = appFolder_.filePath(u"drawing.json"_s);
        writeFile(drawingPath, Drawing);
        writeFile(appFolder_.filePath(u"parts.csv"_s), "1,BOLT,M6,SUS304\r\n");
        writeFile(appFolder_.filePath(u"ordanex.ini"_s), "[Target]\nProgID=" + ProgId.toUtf8() + "\n");
        DrawServerProcess::Options options{ProgId, drawingPath, {}, {}};
        options.window = true;
        server_ = std::make_unique<DrawServerProcess>(options);
        QString error;
        QVERIFY2(server_->start(&error), qPrintable(error));

        cad::CadConnection connection(locator_, *windows_, [](const std::u16string&) {});
        connection.CurrentProgID = ProgId.toStdU16String();
        hwnd_ = Window(connection.AttachToCad().HWND());
        QVERIFY(hwnd_ != 0);
        QTRY_VERIFY_WITH_TIMEOUT(managed(hwnd_), 10000);
    }

    void cleanupTestCase()
    {
        cad::registerMessageFilter(nullptr);
        server_.reset();
        if (x_)
            XCloseDisplay(x_);
        if (windowManager_.state() != QProcess::NotRunning) {
            windowManager_.terminate();
            if (!windowManager_.waitForFinished(3000))
                windowManager_.kill();
        }
    }

    void aReplaceRestoresTheServerAndTakesTheOperatorsClick()
    {
        XIconifyWindow(x_, hwnd_, DefaultScreen(x_));
        XSync(x_, False);
        QTRY_VERIFY_WITH_TIMEOUT(windows_->isMinimized(hwnd_), 5000);

        TForm88 form(AppFolder{appFolder_.path(), u"ordanex"_s}, CadServices{locator_, *windows_});
        control<QCheckBox>(form, "CheckBox3").setChecked(false);
        control<PartsGrid>(form, "StringGrid1").moveCurrentCell(2, 1);

        // The operator waits for the prompt, then clicks into the drawing; the tool's thread
        // meanwhile waits in its call.
        const qsizetype promptsBefore = server_->prompts().size();
        std::atomic<bool> clicked = false;
        std::thread operatorHand([&] {
            const QDeadlineTimer deadline(10000);
            while (!deadline.hasExpired() && server_->prompts().size() == promptsBefore)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            clickIntoDrawing(hwnd_);
            clicked = true;
        });
        control<QToolButton>(form, "SpeedButton9").click();
        operatorHand.join();

        QVERIFY(clicked);
        QVERIFY(recorder_.entries.isEmpty());
        QCOMPARE(server_->entity(u"A1"_s)["text"].toString(), u"BOLT"_s);
        QVERIFY(!windows_->isMinimized(hwnd_));
        QCOMPARE(windows_->foregroundWindow(), cad::WindowId(hwnd_));
        cad::registerMessageFilter(nullptr);
    }

    void theToolsEscCancelsAPromptStillPending()
    {
        // Another caller's prompt is left open in the server.
        QDBusMessage call = QDBusMessage::createMethodCall(server_->uniqueName(), activeDocumentPath() + u"/Utility"_s,
                                                           QLatin1String(cad::BusDispatchInterface),
                                                           QLatin1String(cad::BusInvokeMember));
        const auto empty = QVariant::fromValue(QDBusVariant(QVariant::fromValue(uchar(0))));
        call << u"GetEntity"_s << 1u
             << QVariantList{empty, empty, QVariant::fromValue(QDBusVariant(u"残った選択: "_s))};
        const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(server_->prompts().contains(u"残った選択: "_s), 5000);
        QVERIFY(!pending.isFinished());

        cad::CadConnection connection(locator_, *windows_, [](const std::u16string&) {});
        connection.CurrentProgID = ProgId.toStdU16String();
        QVERIFY(connection.FinishInCad(connection.AttachToCad()));
        QTRY_VERIFY_WITH_TIMEOUT(pending.isFinished(), 5000);
        QVERIFY(pending.isError());
        QCOMPARE(pending.error().message(), u"*キャンセル*"_s);
    }
};

QTEST_MAIN(TestDrawServerWindow)
#include "tst_drawserverwindow.moc"
