/*
 * Checks focus, stacking, minimising and key input on a live X display, with and without a window
 * manager. initTestCase opens the connection under test and a second one that owns the windows;
 * without a display both stay null and init skips all tests but the fallback one. Slots run in the
 * order they are declared, which matters: the test without a manager has to come before the one
 * that starts openbox, since openbox then runs until cleanupTestCase. The windows of each test are
 * destroyed in cleanup.
 */
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

#include "cad/x11/X11WindowSystem.h"

// After Qt: Xlib's macros (KeyPress, None, Bool) would otherwise break Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

using ordanex::cad::X11WindowSystem;

// The windows stand for the CAD application's: they belong to another client connection than
// the window system under test, as another program's windows do.
class TestX11WindowSystem : public QObject {
    Q_OBJECT

    std::unique_ptr<X11WindowSystem> windows;
    // Null when there is no display, so the cleanup functions test it first. The key events sent
    // to the test windows are read from this connection.
    Display* other = nullptr;
    // Windows not yet destroyed. dropWindows empties the list, and its size sets the place of the
    // next window.
    std::vector<Window> created;
    // Started only if the display has no manager of its own. One that was already running is left
    // alone at the end.
    QProcess windowManager;

    Window createWindow(const char* name)
    {
        const Window root = DefaultRootWindow(other);
        // Each window is 200 wide but only 40 to the right of the one before, so they overlap: the
        // first spans x from 10 to 210, the second from 50 to 250.
        const Window w = XCreateSimpleWindow(other, root, 10 + 40 * int(created.size()), 10, 200, 100, 0, 0, 0);
        // Without the key masks the server would not report key presses in this window to this
        // connection, and escapeArrives would see none.
        XSelectInput(other, w, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        XWMHints hints{};
        // Tells a window manager that the window wants the keyboard focus.
        hints.flags = InputHint;
        hints.input = True;
        XSetWMHints(other, w, &hints);
        XStoreName(other, w, name);
        XMapWindow(other, w);
        // The server has handled the requests once this returns, so the other connection can use
        // the window. A manager may still map it later, which is why the tests wait for viewable
        // or managed.
        XSync(other, False);
        created.push_back(w);
        return w;
    }

    // IsViewable means that the window and all its ancestors are mapped, so a window inside an
    // unmapped frame does not count. A failed query counts as not viewable.
    bool viewable(Window w)
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(other, w, &attributes) && attributes.map_state == IsViewable;
    }

    // The window manager has taken the window over once it sets WM_STATE.
    bool managed(Window w)
    {
        const Atom wmState = XInternAtom(other, "WM_STATE", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // If the property is missing or has another type, count stays 0. The returned data is
        // Xlib's memory and has to be freed whatever the count.
        XGetWindowProperty(other, w, wmState, 0, 2, False, wmState, &type, &format, &count, &after, &data);
        if (data)
            XFree(data);
        return count > 0;
    }

    // Position of the window's top-level (its frame, under a reparenting manager) in the
    // stacking order, bottom first.
    int stackingIndex(Window w)
    {
        // Climbs from the window to the ancestor that is a direct child of the root, then finds
        // that ancestor among the root's children. Only comparing two results has a meaning, the
        // higher one being nearer the top; -1 means not found.
        const Window root = DefaultRootWindow(other);
        Window top = w;
        for (;;) {
            Window rootReturn = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            XQueryTree(other, top, &rootReturn, &parent, &children, &count);
            if (children)
                XFree(children);
            // A parent of 0 means there is nothing further up to ask about, and ends the loop as
            // the root does.
            if (parent == root || parent == 0)
                break;
            top = parent;
        }
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        XQueryTree(other, root, &rootReturn, &parent, &children, &count);
        int index = -1;
        for (unsigned int i = 0; i < count; ++i)
            if (children[i] == top)
                index = int(i);
        if (children)
            XFree(children);
        return index;
    }

    // True once an Escape press and then its release have reached the window within five seconds.
    // A release without a press before it does not count. Events of other kinds or for other
    // windows are taken off the queue and lost.
    bool escapeArrives(Window w)
    {
        bool pressed = false;
        const QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            // XNextEvent blocks on an empty queue, so it is called only while XPending reports
            // events. Otherwise the deadline might never be looked at.
            while (XPending(other)) {
                XEvent event;
                XNextEvent(other, &event);
                if (event.xany.window != w || (event.type != KeyPress && event.type != KeyRelease))
                    continue;
                if (XLookupKeysym(&event.xkey, 0) != XK_Escape)
                    continue;
                if (event.type == KeyPress)
                    pressed = true;
                else if (pressed)
                    return true;
            }
            QThread::msleep(10);
        }
        return false;
    }

    // A window mapped while the manager is still starting may be left unmanaged; probe until
    // a new window is taken over.
    bool windowManagerTakesWindows()
    {
        const QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            const Window probe = createWindow("probe");
            const bool taken = QTest::qWaitFor([&] { return managed(probe); }, 1000);
            // The probe goes whether it was taken over or not. This destroys every window in the
            // list, so a test must create its own windows only after the probing.
            dropWindows();
            if (taken)
                return true;
        }
        return false;
    }

    void dropWindows()
    {
        for (Window w : created)
            XDestroyWindow(other, w);
        created.clear();
        // Makes sure the server has destroyed the windows before the connection under test asks
        // about them.
        XSync(other, False);
    }

    // The calls name no window: the key goes to whichever has the focus, so a test brings its
    // window to the foreground first.
    void pressEscape()
    {
        windows->keyDown(ordanex::cad::VirtualKeyEscape);
        windows->sleep(std::chrono::milliseconds(5));
        windows->keyUp(ordanex::cad::VirtualKeyEscape);
    }

private slots:
    void initTestCase()
    {
        // Not a failure: "windows" stays null, and init turns that into a skip for each test that
        // needs a display.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return;
        windows = X11WindowSystem::open();
        QVERIFY(windows);
        other = XOpenDisplay(nullptr);
        QVERIFY(other);
    }

    void init()
    {
        if (!windows && QByteArray(QTest::currentTestFunction()) != "fallsBackWithoutDisplay")
            QSKIP("no X display");
    }

    void cleanup()
    {
        if (other)
            dropWindows();
    }

    void fallsBackWithoutDisplay()
    {
        QVERIFY(!X11WindowSystem::open(":999"));
        // qgetenv gives an empty value both for an unset and for an empty variable, so this flag
        // is needed to restore the right one.
        const bool hadDisplay = qEnvironmentVariableIsSet("DISPLAY");
        const QByteArray display = qgetenv("DISPLAY");
        // createWindowSystem takes no display name, so the variable is changed around the call. It
        // is restored before the checks, because a failed check returns at once and later code
        // would see the wrong display.
        qputenv("DISPLAY", ":999");
        const auto fallback = ordanex::cad::createWindowSystem();
        if (hadDisplay)
            qputenv("DISPLAY", display);
        else
            qunsetenv("DISPLAY");
        QVERIFY(dynamic_cast<ordanex::cad::NoWindowSystem*>(fallback.get()));
        QCOMPARE(fallback->foregroundWindow(), ordanex::cad::WindowId(0));
    }

    void cleanupTestCase()
    {
        if (other)
            XCloseDisplay(other);
        if (windowManager.state() != QProcess::NotRunning) {
            // The manager is asked to end and gets three seconds before it is killed. The last
            // wait lets the process finish before its QProcess is destroyed.
            windowManager.terminate();
            if (!windowManager.waitForFinished(3000))
                windowManager.kill();
            windowManager.waitForFinished(3000);
        }
    }

    // Runs first, while the display has no window manager yet (xvfb-run starts none).
    void withoutWindowManager()
    {
        if (windows->hasWindowManager())
            QSKIP("a window manager runs on this display");
        const Window cad = createWindow("cad");
        const Window another = createWindow("another");
        // X refuses to give the focus to a window that is not viewable, so both must be on screen
        // first.
        QTRY_VERIFY(viewable(cad) && viewable(another));

        windows->bringToForeground(cad);
        // Compared at once, without retrying: with no manager in between, the change must have
        // happened when the call returns.
        QCOMPARE(windows->foregroundWindow(), ordanex::cad::WindowId(cad));
        QVERIFY(!windows->isMinimized(cad));
        pressEscape();
        QVERIFY(escapeArrives(cad));

        windows->bringToForeground(another);
        QCOMPARE(windows->foregroundWindow(), ordanex::cad::WindowId(another));
        QVERIFY(stackingIndex(another) > stackingIndex(cad));

        // Handle 0 names no window: the keyboard focus stays where it is.
        QVERIFY(!windows->isMinimized(ordanex::cad::NoWindow));
        windows->restore(ordanex::cad::NoWindow);
        windows->bringToForeground(ordanex::cad::NoWindow);
        QCOMPARE(windows->foregroundWindow(), ordanex::cad::WindowId(another));
    }

    void withWindowManager()
    {
        if (!windows->hasWindowManager()) {
            const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
            if (openbox.isEmpty())
                QSKIP("no window manager, and openbox is not installed");
            windowManager.start(openbox, {QStringLiteral("--sm-disable")});
            QVERIFY(windowManager.waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(windows->hasWindowManager(), 10000);
            // A manager can announce itself before it handles new windows, so its presence alone
            // is not enough to go on.
            QVERIFY(windowManagerTakesWindows());
        }
        const Window cad = createWindow("cad");
        const Window another = createWindow("another");
        QTRY_VERIFY_WITH_TIMEOUT(managed(cad) && managed(another), 5000);

        // Minimised the way a program minimises itself; then restored and raised.
        XIconifyWindow(other, cad, DefaultScreen(other));
        XSync(other, False);
        QTRY_VERIFY_WITH_TIMEOUT(windows->isMinimized(cad), 5000);
        QTRY_VERIFY(!viewable(cad));

        windows->restore(cad);
        QTRY_VERIFY_WITH_TIMEOUT(!windows->isMinimized(cad) && viewable(cad), 5000);
        windows->bringToForeground(cad);
        QTRY_COMPARE_WITH_TIMEOUT(windows->foregroundWindow(), ordanex::cad::WindowId(cad), 5000);
        QVERIFY(stackingIndex(cad) > stackingIndex(another));

        pressEscape();
        QVERIFY(escapeArrives(cad));

        // Raising the other window as well shows that the order follows the calls and not the
        // order of creation.
        windows->bringToForeground(another);
        QTRY_COMPARE_WITH_TIMEOUT(windows->foregroundWindow(), ordanex::cad::WindowId(another), 5000);
        QVERIFY(stackingIndex(another) > stackingIndex(cad));
    }

    // Another program's window may be gone by the time the tool reaches for it.
    void survivesAVanishedWindow()
    {
        // The id stays in "gone" after the window is destroyed. Xlib's default error handler ends
        // the program when a request names a window that does not exist, so getting through these
        // calls is itself part of the check.
        const Window gone = createWindow("gone");
        dropWindows();
        QVERIFY(!windows->isMinimized(gone));
        windows->restore(gone);
        windows->bringToForeground(gone);
        QVERIFY(windows->foregroundWindow() != ordanex::cad::WindowId(gone));
    }
};

QTEST_GUILESS_MAIN(TestX11WindowSystem)
#include "tst_x11windowsystem.moc"
