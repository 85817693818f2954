/*
 * Finds windows by their class and sends fake pointer and key events through the XTest extension,
 * over one Xlib connection held in dpy_. A successful open has to come before the queries and
 * input calls, which hand dpy_ to Xlib unchecked. Window queries walk the tree afresh on each
 * call, so an answer holds only for that moment. Input calls flush their events without waiting
 * for the server, and sleeps set the spacing between them.
 */
#include "testkit/x_input.hpp"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>

namespace testkit {
namespace {

using namespace std::chrono_literals;

Display* as_display(void* p) { return static_cast<Display*>(p); }

// A window may go away between listing the tree and asking about it; Xlib's default handler
// would end the whole test process for that.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// Depth-first search that tests a window before its children, which XQueryTree lists from bottom
// to top of the stack. A window of the right class that is not viewable does not end the search;
// its children and siblings are still tried.
std::optional<Window> find_window(Display* d, Window w, const std::string& wm_class) {
    XClassHint hint{};
    if (XGetClassHint(d, w, &hint)) {
        // Compared before the strings are freed below. It is the class part of WM_CLASS that
        // counts, not the instance name.
        const bool ours = hint.res_class && wm_class == hint.res_class;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        XWindowAttributes a{};
        if (ours && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
    }
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    std::optional<Window> found;
    if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
        for (unsigned i = 0; i < n && !found; ++i) found = find_window(d, kids[i], wm_class);
        if (kids) XFree(kids);
    }
    return found;
}

// The window named by a WINDOW property of `w`, if it has one.
std::optional<Window> window_property(Display* d, Window w, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) != Success)
        return std::nullopt;
    std::optional<Window> named;
    // Xlib hands back format 32 items as longs, even where a long has 64 bits, which is the size
    // of Window, so the cast reads exactly one item.
    if (type == XA_WINDOW && format == 32 && count == 1) named = *reinterpret_cast<Window*>(data);
    if (data) XFree(data);
    return named;
}

// Sends one half of a keystroke; callers pair a press with a release, or the key stays down in the
// server. They also check beforehand that the keysym has a keycode.
void key(Display* d, KeySym sym, bool down) {
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), down ? True : False, CurrentTime);
    XFlush(d);
}

}  // namespace

XInput::~XInput() { close(); }

void XInput::close() {
    if (dpy_) XCloseDisplay(as_display(dpy_));
    // Cleared so that a second close, or the destructor after a close, does nothing.
    dpy_ = nullptr;
}

bool XInput::open(const std::string& display) {
    dpy_ = XOpenDisplay(display.c_str());
    if (!dpy_) return false;
    // The handler applies to the whole process, not just to this connection.
    XSetErrorHandler(ignore_x_error);
    int ev = 0, err = 0, major = 0, minor = 0;
    // If the extension is absent this gives false with the connection still open; close or the
    // destructor releases it.
    return XTestQueryExtension(as_display(dpy_), &ev, &err, &major, &minor);
}

std::optional<std::pair<int, int>> XInput::window_origin(const std::string& wm_class) const {
    Display* d = as_display(dpy_);
    const auto w = find_window(d, DefaultRootWindow(d), wm_class);
    if (!w) return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    // Translating the window's own (0, 0) to the root gives screen coordinates even when a window
    // manager has put the window inside a frame.
    if (!XTranslateCoordinates(d, *w, DefaultRootWindow(d), 0, 0, &x, &y, &child)) return std::nullopt;
    return std::pair{x, y};
}

std::optional<unsigned long> XInput::window_id(const std::string& wm_class) const {
    Display* d = as_display(dpy_);
    const auto w = find_window(d, DefaultRootWindow(d), wm_class);
    if (!w) return std::nullopt;
    return static_cast<unsigned long>(*w);
}

std::optional<std::pair<int, int>> XInput::window_size(const std::string& wm_class) const {
    Display* d = as_display(dpy_);
    const auto w = find_window(d, DefaultRootWindow(d), wm_class);
    XWindowAttributes a{};
    if (!w || !XGetWindowAttributes(d, *w, &a)) return std::nullopt;
    return std::pair{a.width, a.height};
}

// Works on the caller's own connection and installs no error handler, so one set earlier, as
// XInput::open does, has to cover windows that vanish during the search.
std::optional<unsigned long> find_viewable_window(void* display, const std::string& wm_class) {
    Display* d = as_display(display);
    return find_window(d, DefaultRootWindow(d), wm_class);
}

bool XInput::window_manager_running() const {
    Display* d = as_display(dpy_);
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    const auto child = window_property(d, DefaultRootWindow(d), check);
    // The root's property alone may be left over from a window manager that has ended. A live one
    // also keeps the property on the named window, pointing to itself.
    return child && window_property(d, *child, check) == child;
}

bool XInput::focus_window(const std::string& wm_class) {
    Display* d = as_display(dpy_);
    const auto w = find_window(d, DefaultRootWindow(d), wm_class);
    if (!w) return false;
    // The server rejects focus for a window that is not viewable, which is why find_window's
    // viewability check matters here.
    XSetInputFocus(d, *w, RevertToParent, CurrentTime);
    // Waits until the server has handled the request, so input sent next comes after the focus
    // change.
    XSync(d, False);
    return true;
}

void XInput::move_pointer(int x, int y) {
    // Screen -1 means the screen the pointer is on now.
    XTestFakeMotionEvent(as_display(dpy_), -1, x, y, CurrentTime);
    XFlush(as_display(dpy_));
}

void XInput::primary_button(bool down) {
    XTestFakeButtonEvent(as_display(dpy_), 1, down ? True : False, CurrentTime);
    XFlush(as_display(dpy_));
}

void XInput::click(int x, int y) {
    move_pointer(x, y);
    // The window sees the pointer arrive in one frame and the press in a later one, as a hand's click.
    std::this_thread::sleep_for(150ms);
    primary_button(true);
    std::this_thread::sleep_for(80ms);
    primary_button(false);
}

// Unlike click, the press and release are queued together and leave in one flush, with no holding
// time between them.
void XInput::tap(int x, int y) {
    move_pointer(x, y);
    std::this_thread::sleep_for(150ms);
    XTestFakeButtonEvent(as_display(dpy_), 1, True, CurrentTime);
    XTestFakeButtonEvent(as_display(dpy_), 1, False, CurrentTime);
    XFlush(as_display(dpy_));
}

bool XInput::type(const std::string& text) {
    Display* d = as_display(dpy_);
    for (const char c : text) {
        // Letters and digits are their own keysym names, but a space is named "space" and a full
        // stop "period". Typing "a b" therefore sends the a, then returns false at the space;
        // press("space") reaches that key.
        const KeySym sym = XStringToKeysym(std::string(1, c).c_str());
        if (sym == NoSymbol || XKeysymToKeycode(d, sym) == 0) return false;
        key(d, sym, true);
        key(d, sym, false);
        std::this_thread::sleep_for(30ms);
    }
    return true;
}

bool XInput::press(const std::string& keysym) {
    Display* d = as_display(dpy_);
    const KeySym sym = XStringToKeysym(keysym.c_str());
    if (sym == NoSymbol || XKeysymToKeycode(d, sym) == 0) return false;
    key(d, sym, true);
    std::this_thread::sleep_for(50ms);
    key(d, sym, false);
    return true;
}

bool XInput::ctrl_chord(const std::string& keysym) {
    Display* d = as_display(dpy_);
    const KeySym sym = XStringToKeysym(keysym.c_str());
    // Checked before Control goes down, so a failed lookup cannot leave it held.
    if (sym == NoSymbol || XKeysymToKeycode(d, sym) == 0) return false;
    key(d, XK_Control_L, true);
    std::this_thread::sleep_for(50ms);
    key(d, sym, true);
    std::this_thread::sleep_for(50ms);
    key(d, sym, false);
    key(d, XK_Control_L, false);
    return true;
}

}  // namespace testkit
