/*
 * Inspects, restores and activates other programs' windows and sends keys, over an X connection of
 * its own. open collects the connection, the atoms and the XTest answer in Impl, which the methods
 * share until the destructor closes the display. Restoring and activating first ask whether a
 * window manager runs, since that decides between a request to it and direct calls, and then poll
 * until the change shows or the time is up. Requests that touch foreign windows run under an
 * ErrorTrap, and one trap has to end before the next begins.
 */
#include "cad/x11/X11WindowSystem.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <vector>

namespace ordanex::cad {

namespace {

// A window manager answers our requests asynchronously; this long we wait for the answer.
constexpr std::chrono::milliseconds SettleTimeout{250};
constexpr std::chrono::milliseconds SettlePoll{5};

// _NET_ACTIVE_WINDOW source indication: a pager, which window managers obey without focus
// stealing prevention, as the operator's own request deserves.
constexpr long SourcePager = 2;

// Shared by the traps and reset by each new one: a trap opened inside another would wipe the outer
// count. For this reason restore and bringToForeground close theirs in a block before waitUntil,
// whose conditions open new ones.
int trappedErrors = 0;

int countError(Display*, XErrorEvent*)
{
    ++trappedErrors;
    return 0;
}

// The windows are another program's and may vanish at any moment: an X error on them is
// counted, never fatal. The previous handler (the toolkit's) is put back afterwards.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : display_(display)
    {
        // Errors arrive late. Syncing first lets those of earlier requests reach the previous
        // handler instead of being counted here.
        XSync(display_, False);
        trappedErrors = 0;
        previous_ = XSetErrorHandler(countError);
    }
    ~ErrorTrap()
    {
        // Collects the errors of the trapped requests while countError is still installed;
        // afterwards they would hit the previous handler.
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    bool failed()
    {
        // Without this round trip, an error already on its way would be missed.
        XSync(display_, False);
        return trappedErrors > 0;
    }

private:
    Display* display_;
    XErrorHandler previous_;
};

// Reads a property of 32-bit items, at most 1024 of them. The result is empty when the property is
// missing, has another type or the window is gone, so callers cannot tell these cases apart. The
// caller holds the ErrorTrap.
std::vector<unsigned long> readLongs(Display* display, Window window, Atom property, Atom type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actualType, &format, &count, &after, &data)
            == Success
        && data && format == 32 && actualType == type) {
        // Format 32 comes as an array of long, whatever the size of long.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        out.assign(values, values + count);
    }
    // Data may have been returned even if the checks above rejected it, so it is freed on its own
    // condition.
    if (data)
        XFree(data);
    return out;
}

Window readWindow(Display* display, Window window, Atom property)
{
    const auto values = readLongs(display, window, property, XA_WINDOW);
    return values.empty() ? None : values.front();
}

// Throws for a key outside this small set, before anything has been sent. 65 ('A') gives the key
// sym of A, while 112 throws.
KeySym keySymOf(std::uint16_t virtualKey)
{
    if (virtualKey == VirtualKeyEscape)
        return XK_Escape;
    if (virtualKey == 13)
        return XK_Return;
    if (virtualKey == 9)
        return XK_Tab;
    if (virtualKey == 32)
        return XK_space;
    // Digits and letters: the virtual key codes are their ASCII codes, as are the key syms.
    if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z'))
        return virtualKey;
    throw std::invalid_argument("no X key for virtual key " + std::to_string(virtualKey));
}

template <class Condition>
void waitUntil(Condition condition)
{
    // The condition is tested before the first sleep, so a state already reached costs no wait.
    // Otherwise there are at most about 50 tests (250 ms / 5 ms), and running out of time is not
    // reported.
    const auto end = std::chrono::steady_clock::now() + SettleTimeout;
    while (!condition() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(SettlePoll);
}

} // namespace

struct X11WindowSystem::Impl {
    Display* display = nullptr;
    Window root = None;
    bool xtest = false;
    Atom netActiveWindow = None;
    Atom netSupportingWmCheck = None;
    Atom netWmState = None;
    Atom netWmStateHidden = None;
    Atom wmState = None;

    // Asks the window manager to activate `window`. The message goes to the root window with the
    // substructure masks, which is where a manager listens; the window field names the target. The
    // caller holds the ErrorTrap.
    void sendActivate(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = netActiveWindow;
        event.xclient.format = 32;
        event.xclient.data.l[0] = SourcePager;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }

    // The top-level window that holds a window of the focus.
    Window topLevelOf(Window window)
    {
        // Climbs from parent to parent. For a focus window C inside B, with B a child of the root,
        // the first round moves to B and the second returns it. The root itself, or a window that
        // vanishes on the way, gives None.
        while (window != None && window != root) {
            Window rootReturn = None;
            Window parent = None;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count))
                return None;
            // Only the parent is wanted, but Xlib allocates the list of children too.
            if (children)
                XFree(children);
            if (parent == root)
                return window;
            window = parent;
        }
        return None;
    }

    void key(std::uint16_t virtualKey, bool press)
    {
        const KeyCode code = XKeysymToKeycode(display, keySymOf(virtualKey));
        // The keyboard layout has no key for this symbol, so nothing is sent.
        if (code == 0)
            return;
        ErrorTrap trap(display);
        if (xtest) {
            // The server treats this like a real key press and delivers it to the focus. The XSync
            // at the end of the trap also pushes it out of the output buffer.
            XTestFakeKeyEvent(display, code, press ? True : False, CurrentTime);
        } else {
            // Without XTest the event goes straight to the focus, marked as sent by a client.
            Window focus = None;
            int revert = 0;
            XGetInputFocus(display, &focus, &revert);
            // Neither value is a real window that an event could be addressed to.
            if (focus == None || focus == PointerRoot)
                return;
            XEvent event{};
            event.xkey.type = press ? KeyPress : KeyRelease;
            event.xkey.display = display;
            event.xkey.window = focus;
            event.xkey.root = root;
            event.xkey.time = CurrentTime;
            event.xkey.keycode = code;
            event.xkey.same_screen = True;
            XSendEvent(display, focus, True, press ? KeyPressMask : KeyReleaseMask, &event);
        }
    }
};

std::unique_ptr<X11WindowSystem> X11WindowSystem::open(const std::string& displayName)
{
    Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (!display)
        return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->display = display;
    impl->root = DefaultRootWindow(display);
    int event = 0, error = 0, major = 0, minor = 0;
    impl->xtest = XTestQueryExtension(display, &event, &error, &major, &minor);
    // False creates an atom that does not exist yet, so the later comparisons never run against
    // None for want of a manager that uses it.
    impl->netActiveWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    impl->netSupportingWmCheck = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    impl->netWmState = XInternAtom(display, "_NET_WM_STATE", False);
    impl->netWmStateHidden = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
    impl->wmState = XInternAtom(display, "WM_STATE", False);
    // The constructor is private, which rules out make_unique.
    return std::unique_ptr<X11WindowSystem>(new X11WindowSystem(std::move(impl)));
}

X11WindowSystem::X11WindowSystem(std::unique_ptr<Impl> impl) : d(std::move(impl))
{}

X11WindowSystem::~X11WindowSystem()
{
    XCloseDisplay(d->display);
}

bool X11WindowSystem::hasWindowManager()
{
    // A window manager that follows EWMH names a check window that names itself.
    ErrorTrap trap(d->display);
    const Window check = readWindow(d->display, d->root, d->netSupportingWmCheck);
    if (check == None)
        return false;
    // The property can outlive the manager that set it. Its window is then gone, which the trap
    // counts, or no longer names itself.
    const Window self = readWindow(d->display, check, d->netSupportingWmCheck);
    return !trap.failed() && self == check;
}

bool X11WindowSystem::isMinimized(WindowId window)
{
    if (window == NoWindow)
        return false;
    ErrorTrap trap(d->display);
    const auto states = readLongs(d->display, window, d->netWmState, XA_ATOM);
    if (std::find(states.begin(), states.end(), d->netWmStateHidden) != states.end())
        return true;
    // Falls back on the older WM_STATE property, whose type is the atom of the same name and whose
    // first item is the state. A vanished window has neither property and counts as not minimized,
    // so restore does not wait for it.
    const auto wmState = readLongs(d->display, window, d->wmState, d->wmState);
    return !wmState.empty() && wmState.front() == IconicState;
}

void X11WindowSystem::restore(WindowId window)
{
    if (window == NoWindow)
        return;
    const bool managed = hasWindowManager();
    {
        ErrorTrap trap(d->display);
        // Mapping brings an iconified window back even without a manager to ask.
        XMapRaised(d->display, window);
        if (managed)
            d->sendActivate(window);
    }
    waitUntil([&] { return !isMinimized(window); });
}

void X11WindowSystem::bringToForeground(WindowId window)
{
    // Focusing None would take the keyboard from the whole display.
    if (window == NoWindow)
        return;
    const bool managed = hasWindowManager();
    {
        ErrorTrap trap(d->display);
        if (managed) {
            d->sendActivate(window);
        } else {
            XRaiseWindow(d->display, window);
            // Focusing a window that is not viewable is an X error, which the trap absorbs.
            XSetInputFocus(d->display, window, RevertToParent, CurrentTime);
        }
    }
    waitUntil([&] { return foregroundWindow() == window; });
}

WindowId X11WindowSystem::foregroundWindow()
{
    // With a manager the root property names the active window directly. Without one, the focus
    // may lie on an inner window, so its top-level window is looked up; 0 means none was found.
    if (hasWindowManager()) {
        ErrorTrap trap(d->display);
        return readWindow(d->display, d->root, d->netActiveWindow);
    }
    ErrorTrap trap(d->display);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d->display, &focus, &revert);
    if (focus == None || focus == PointerRoot)
        return 0;
    const Window top = d->topLevelOf(focus);
    return trap.failed() ? 0 : top;
}

void X11WindowSystem::keyDown(std::uint16_t virtualKey)
{
    d->key(virtualKey, true);
}

void X11WindowSystem::keyUp(std::uint16_t virtualKey)
{
    d->key(virtualKey, false);
}

void X11WindowSystem::sleep(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(duration);
}

} // namespace ordanex::cad
