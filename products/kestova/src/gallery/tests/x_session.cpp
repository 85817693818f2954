// The X side of the window smoke test.
#include "x_session.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

Display* as_display(void* p) { return static_cast<Display*>(p); }

// A window may go away between listing the tree and asking about it (a program's start-up
// windows come and go); Xlib's default handler would end the whole test process for that.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// Depth first, a window before its children. A window of the right class that is not viewable does
// not end the search; its children and siblings are still tried.
std::optional<Window> find_window(Display* d, Window w, const std::string& wm_class) {
    XClassHint hint{};
    if (XGetClassHint(d, w, &hint)) {
        const bool ours = hint.res_class && wm_class == hint.res_class;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        XWindowAttributes a{};
        if (ours && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
    }
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    std::optional<Window> found;
    // Xlib allocates the child list, so it is freed here even when the loop stops early.
    if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
        for (unsigned i = 0; i < n && !found; ++i) found = find_window(d, kids[i], wm_class);
        if (kids) XFree(kids);
    }
    return found;
}

}  // namespace

XSession::~XSession() {
    if (dpy_) XCloseDisplay(as_display(dpy_));
}

bool XSession::open() {
    dpy_ = XOpenDisplay(display_.c_str());
    // The handler applies to the whole process, not just this connection.
    if (dpy_) XSetErrorHandler(ignore_x_error);
    return dpy_ != nullptr;
}

bool XSession::has_xtest() const {
    int ev = 0, err = 0, major = 0, minor = 0;
    return dpy_ && XTestQueryExtension(as_display(dpy_), &ev, &err, &major, &minor);
}

// Needs a successful open(). The origin is translated to root coordinates because a window's own
// position is relative to its parent, which may be a window manager's frame.
std::optional<std::pair<int, int>> XSession::viewable_window_origin(const std::string& wm_class) const {
    Display* d = as_display(dpy_);
    const auto w = find_window(d, DefaultRootWindow(d), wm_class);
    if (!w) return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(d, *w, DefaultRootWindow(d), 0, 0, &x, &y, &child)) return std::nullopt;
    return std::pair{x, y};
}

void XSession::move_pointer(int x, int y) {
    // Screen -1 means the one the pointer is on. The flush sends the event now; otherwise it could
    // wait in Xlib's buffer.
    XTestFakeMotionEvent(as_display(dpy_), -1, x, y, CurrentTime);
    XFlush(as_display(dpy_));
}

// Sends one half of a click; the caller sends the release too.
void XSession::primary_button(bool down) {
    XTestFakeButtonEvent(as_display(dpy_), 1, down ? True : False, CurrentTime);
    XFlush(as_display(dpy_));
}
