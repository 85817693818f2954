// The child window on X11: a connection of our own, a child of the host's window, our timer and
// our connection's fd served by the host's run loop.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/editor/child_window.hpp"

namespace kestova::platform::editor {

namespace {

using Kind = ChildWindowError::Kind;

bool size_ok(std::uint32_t w, std::uint32_t h) {
    return w <= kMaxChildSide && h <= kMaxChildSide &&
           static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) <= kMaxChildPixels;
}

// --- X errors -----------------------------------------------------------------------------------
// Xlib's default error handler ends the process, and an error on our connection is expected
// whenever the host destroys its window before ours. Every call that may flush or read our
// connection therefore runs inside a trap that installs our handler and puts the previous one
// back after; errors of other connections met meanwhile go on to that previous handler.

// A trap may open inside another on the same thread (a failed creation closes what it made).
std::recursive_mutex g_trap_mutex;
Display* g_trap_display = nullptr;
int g_trap_error = 0;
int g_trap_depth = 0;
XErrorHandler g_previous_handler = nullptr;

int trap_handler(Display* d, XErrorEvent* e) {
    if (d == g_trap_display) {
        if (g_trap_error == 0) g_trap_error = e->error_code;
        return 0;
    }
    return g_previous_handler ? g_previous_handler(d, e) : 0;
}

class ErrorTrap {
public:
    explicit ErrorTrap(Display* d) : lock_(g_trap_mutex), outer_display_(g_trap_display), outer_error_(g_trap_error) {
        g_trap_display = d;
        g_trap_error = 0;
        if (g_trap_depth++ == 0) g_previous_handler = XSetErrorHandler(trap_handler);
    }
    ~ErrorTrap() {
        if (--g_trap_depth == 0) {
            XSetErrorHandler(g_previous_handler);
            g_previous_handler = nullptr;
        }
        g_trap_display = outer_display_;
        g_trap_error = outer_error_;
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    // The first error seen since the trap was set or last asked, after a round trip.
    int sync_error(Display* d) {
        XSync(d, False);
        const int e = g_trap_error;
        g_trap_error = 0;
        return e;
    }

private:
    std::lock_guard<std::recursive_mutex> lock_;
    Display* outer_display_;
    int outer_error_;
};

ChildWindowError x_error(const char* call, int code) {
    return ChildWindowError::message(std::string(call) + ": " + std::to_string(code));
}

void anchor() {}

}  // namespace

struct ChildWindow::Shared {
    std::thread::id owner;
    std::chrono::steady_clock::time_point created = std::chrono::steady_clock::now();

    Display* display = nullptr;
    std::atomic<unsigned long> window{0};
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    XIM im = nullptr;
    XIC ic = nullptr;
    std::bitset<256> keys_held;

    bool shm_usable = false;
    XShmSegmentInfo shm{};
    XImage* shm_image = nullptr;
    // The segment holds the last presented frame whole, so that a damaged present copies its
    // rectangles straight into it; the kept frame then lags behind (kept_behind) until the
    // segment goes, when it takes the segment's pixels back. Owner thread.
    bool segment_whole = false;
    bool kept_behind = false;

    std::mutex frame_mutex;
    std::shared_ptr<PresentedFrame> frame;
    // The rectangles of the frame being presented, cut to it; kept so that presenting allocates
    // nothing once warm. Owner thread.
    std::vector<PresentRect> present_rects;
    // Where the host's window and those above it are, for their map and unmap events; and
    // whether ours can be seen.
    std::vector<Window> ancestors;
    bool viewable = true;

    std::mutex input_mutex;
    ChildInputQueue queue;

    std::mutex timer_mutex;
    std::shared_ptr<std::function<void()>> tick;

    mutable std::mutex size_mutex;
    std::uint32_t width = 0, height = 0;
    bool zero_size = false;

    std::unique_ptr<RunLoop> run_loop;
    bool timer_registered = false;
    bool fd_registered = false;

    // Set when the handle went on another thread: the next callback on the owner thread closes.
    std::atomic<bool> close_pending{false};
    bool closed = false;
    void* module = nullptr;
    bool keep_module = false;

    ~Shared() {
        // Releasing our module reference from code that a deferred close reached is unsafe: the
        // host may hold no reference of its own any more. Such a module stays loaded.
        if (module && !keep_module) dlclose(module);
    }

    bool on_owner() const { return std::this_thread::get_id() == owner; }
    Window win() const { return window.load(); }

    void drain();
    void handle(XEvent& e);
    void paint();
    // Sends only these rectangles of the frame, when the image for it is ready.
    bool paint_rects(std::span<const PresentRect> rects);
    // Copies the rectangles of a frame of the segment's size straight into the segment that
    // holds the last one whole, and sends them; false when there is no such segment.
    bool present_to_segment(std::span<const std::uint32_t> pixels, std::span<const PresentRect> rects);
    bool ensure_shm(std::uint32_t width, std::uint32_t height);
    void watch_ancestors();
    void update_viewable();
    void drop_shm();
    void close_now();
};

namespace {

// The host's run loop calls these on the owner thread. Each holds the state: a handle dropped on
// another thread leaves the close to the next of them.
void on_timer(const std::shared_ptr<ChildWindow::Shared>& s) {
    if (!s->on_owner() || s->closed) return;
    if (s->close_pending.load()) {
        s->close_now();
        return;
    }
    std::shared_ptr<std::function<void()>> tick;
    {
        std::lock_guard<std::mutex> lock(s->timer_mutex);
        tick = s->tick;
    }
    if (tick) (*tick)();
}

void on_fd(const std::shared_ptr<ChildWindow::Shared>& s) {
    if (!s->on_owner() || s->closed) return;
    if (s->close_pending.load()) s->close_now();
    else s->drain();
}

gui_core::Modifiers modifiers_of(unsigned state) {
    gui_core::Modifiers m;
    m.shift = (state & ShiftMask) != 0;
    m.ctrl = (state & ControlMask) != 0;
    m.alt = (state & Mod1Mask) != 0;
    m.command = m.ctrl;
    return m;
}

}  // namespace

void ChildWindow::Shared::drain() {
    if (!display || closed) return;
    ErrorTrap trap(display);
    while (win() != 0 && XPending(display) > 0) {
        XEvent e;
        XNextEvent(display, &e);
        if (XFilterEvent(&e, None)) continue;
        handle(e);
    }
}

void ChildWindow::Shared::watch_ancestors() {
    for (const Window a : ancestors) XSelectInput(display, a, NoEventMask);
    ancestors.clear();
    const Window root_of = DefaultRootWindow(display);
    for (Window at = win(); at != 0 && at != root_of;) {
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(display, at, &root, &parent, &kids, &n)) break;
        if (kids) XFree(kids);
        if (parent == 0 || parent == root) break;
        // Only our own mask on a window of the host's: its other clients keep theirs.
        XSelectInput(display, parent, StructureNotifyMask);
        ancestors.push_back(parent);
        at = parent;
    }
    update_viewable();
}

void ChildWindow::Shared::update_viewable() {
    XWindowAttributes a{};
    const Window w = win();
    viewable = w != 0 && XGetWindowAttributes(display, w, &a) != 0 && a.map_state == IsViewable;
}

void ChildWindow::Shared::handle(XEvent& e) {
    const Window w = win();
    if (e.type == MapNotify || e.type == UnmapNotify || e.type == ReparentNotify) {
        const Window about = e.xany.window;
        const bool ours = about == w || std::find(ancestors.begin(), ancestors.end(), about) != ancestors.end();
        if (!ours) return;
        if (e.type == ReparentNotify) watch_ancestors();  // a window manager framed the host's window
        else update_viewable();
        return;
    }
    if (e.xany.window != w) return;
    using gui_core::PointerButton;
    switch (e.type) {
        case Expose:
            if (e.xexpose.count == 0) paint();
            break;
        case ConfigureNotify: {
            const auto cw = static_cast<std::uint32_t>(e.xconfigure.width);
            const auto ch = static_cast<std::uint32_t>(e.xconfigure.height);
            std::lock_guard<std::mutex> lock(size_mutex);
            if (!zero_size && size_ok(cw, ch)) width = cw, height = ch;
            break;
        }
        case DestroyNotify:
            // The host destroyed its window and ours with it.
            window.store(0);
            break;
        case MotionNotify: {
            std::lock_guard<std::mutex> lock(input_mutex);
            queue.set_modifiers(modifiers_of(e.xmotion.state));
            queue.pointer_moved({static_cast<float>(e.xmotion.x), static_cast<float>(e.xmotion.y)});
            break;
        }
        case ButtonPress:
        case ButtonRelease: {
            const bool pressed = e.type == ButtonPress;
            const gui_core::Pos2 pos{static_cast<float>(e.xbutton.x), static_cast<float>(e.xbutton.y)};
            if (pressed) XSetInputFocus(display, w, RevertToParent, CurrentTime);
            std::lock_guard<std::mutex> lock(input_mutex);
            queue.set_modifiers(modifiers_of(e.xbutton.state));
            switch (e.xbutton.button) {
                case Button1: queue.button(pos, PointerButton::Primary, pressed); break;
                case Button2: queue.button(pos, PointerButton::Middle, pressed); break;
                case Button3: queue.button(pos, PointerButton::Secondary, pressed); break;
                case 8: queue.button(pos, PointerButton::Extra1, pressed); break;
                case 9: queue.button(pos, PointerButton::Extra2, pressed); break;
                // The wheel arrives as press and release of buttons 4..7; one line per press.
                case Button4:
                    if (pressed) queue.wheel(pos, {0.0f, 1.0f});
                    break;
                case Button5:
                    if (pressed) queue.wheel(pos, {0.0f, -1.0f});
                    break;
                case 6:
                    if (pressed) queue.wheel(pos, {1.0f, 0.0f});
                    break;
                case 7:
                    if (pressed) queue.wheel(pos, {-1.0f, 0.0f});
                    break;
                default: break;
            }
            break;
        }
        case LeaveNotify:
            if (e.xcrossing.mode == NotifyNormal) {
                std::lock_guard<std::mutex> lock(input_mutex);
                queue.pointer_gone();
            }
            break;
        case KeyPress:
        case KeyRelease: {
            const bool pressed = e.type == KeyPress;
            const unsigned code = e.xkey.keycode & 0xFF;
            const bool repeat = pressed && keys_held.test(code);
            keys_held.set(code, pressed);
            const auto key = key_for_keysym(XLookupKeysym(&e.xkey, 0));
            char buf[64];
            int n = 0;
            if (pressed) {
                KeySym ks = 0;
                if (ic) {
                    Status status = 0;
                    n = Xutf8LookupString(ic, &e.xkey, buf, sizeof buf, &ks, &status);
                    if (status != XLookupChars && status != XLookupBoth) n = 0;
                } else {
                    n = XLookupString(&e.xkey, buf, sizeof buf, &ks, nullptr);
                    // Without an input method the bytes are Latin-1; only ASCII is kept as is.
                    for (int i = 0; i < n; ++i)
                        if (static_cast<unsigned char>(buf[i]) >= 0x80) buf[i] = '?';
                }
            }
            std::lock_guard<std::mutex> lock(input_mutex);
            queue.set_modifiers(modifiers_of(e.xkey.state));
            if (key) queue.key(*key, pressed, repeat);
            if (n > 0) queue.text(std::string_view(buf, static_cast<std::size_t>(std::min<int>(n, sizeof buf))));
            break;
        }
        case FocusIn:
        case FocusOut: {
            if (e.xfocus.detail == NotifyPointer || e.xfocus.detail == NotifyInferior) break;
            const bool gained = e.type == FocusIn;
            if (ic) gained ? XSetICFocus(ic) : XUnsetICFocus(ic);
            if (!gained) keys_held.reset();
            std::lock_guard<std::mutex> lock(input_mutex);
            queue.focus(gained);
            break;
        }
        default: break;
    }
}

void ChildWindow::Shared::drop_shm() {
    if (!shm_image) return;
    if (kept_behind) {
        // The kept frame paints the window from now on: it takes the last frame from the segment.
        std::shared_ptr<PresentedFrame> f;
        {
            std::lock_guard<std::mutex> lock(frame_mutex);
            f = frame;
        }
        if (f && f->width == static_cast<std::uint32_t>(shm_image->width) &&
            f->height == static_cast<std::uint32_t>(shm_image->height)) {
            const auto* from = reinterpret_cast<const std::uint32_t*>(shm_image->data);
            std::copy(from, from + f->pixels.size(), f->pixels.begin());
        }
        kept_behind = false;
    }
    segment_whole = false;
    XShmDetach(display, &shm);
    XSync(display, False);
    shm_image->data = nullptr;
    XDestroyImage(shm_image);
    shm_image = nullptr;
    shmdt(shm.shmaddr);
    shm = {};
}

// Makes the shared-memory image for frames of this size, when the server takes one. Runs inside
// a trap.
bool ChildWindow::Shared::ensure_shm(std::uint32_t width, std::uint32_t height) {
    if (shm_usable && shm_image &&
        (static_cast<std::uint32_t>(shm_image->width) != width ||
         static_cast<std::uint32_t>(shm_image->height) != height))
        drop_shm();
    if (shm_usable && !shm_image) {
        const std::size_t bytes = std::size_t{width} * height * sizeof(std::uint32_t);
        XImage* img =
            XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &shm, width, height);
        bool ok = img && img->bits_per_pixel == 32 && img->bytes_per_line == static_cast<int>(width * 4);
        if (ok) {
            shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
            ok = shm.shmid >= 0;
        }
        if (ok) {
            shm.shmaddr = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
            ok = shm.shmaddr != reinterpret_cast<char*>(-1);
            if (!ok) shmctl(shm.shmid, IPC_RMID, nullptr);
        }
        if (ok) {
            shm.readOnly = True;
            img->data = shm.shmaddr;
            XShmAttach(display, &shm);
            XSync(display, False);
            // The segment goes as soon as both sides have detached.
            shmctl(shm.shmid, IPC_RMID, nullptr);
            if (g_trap_error != 0) {
                // A remote server, or one that refuses the segment: draw through the connection.
                g_trap_error = 0;
                shmdt(shm.shmaddr);
                ok = false;
            }
        }
        if (ok) {
            shm_image = img;
            segment_whole = false;
        } else {
            if (img) {
                img->data = nullptr;
                XDestroyImage(img);
            }
            shm = {};
            shm_usable = false;
        }
    }
    return shm_usable && shm_image;
}

// Draws the last presented frame at 0,0, unscaled. Runs inside a trap.
void ChildWindow::Shared::paint() {
    std::shared_ptr<const PresentedFrame> f;
    {
        std::lock_guard<std::mutex> lock(frame_mutex);
        f = frame;
    }
    // Before the first frame the window's black background shows.
    if (!f || f->width == 0 || f->height == 0) return;
    const PresentRect all{0, 0, f->width, f->height};
    (void)paint_rects(std::span<const PresentRect>(&all, 1));
}

bool ChildWindow::Shared::paint_rects(std::span<const PresentRect> rects) {
    std::shared_ptr<const PresentedFrame> f;
    {
        std::lock_guard<std::mutex> lock(frame_mutex);
        f = frame;
    }
    const Window w = win();
    if (!f || w == 0 || f->width == 0 || f->height == 0) return false;
    if (ensure_shm(f->width, f->height)) {
        auto* to = reinterpret_cast<std::uint32_t*>(shm_image->data);
        for (const PresentRect& r : rects) {
            // A kept frame that lags behind the segment has nothing newer to give it.
            if (!kept_behind)
                for (std::uint32_t y = r.y0; y < r.y1; ++y)
                    std::memcpy(to + std::size_t{y} * f->width + r.x0,
                                f->pixels.data() + std::size_t{y} * f->width + r.x0,
                                std::size_t{r.x1 - r.x0} * sizeof(std::uint32_t));
            if (r.x0 == 0 && r.y0 == 0 && r.x1 == f->width && r.y1 == f->height) segment_whole = true;
            XShmPutImage(display, w, gc, shm_image, static_cast<int>(r.x0), static_cast<int>(r.y0),
                         static_cast<int>(r.x0), static_cast<int>(r.y0), r.x1 - r.x0, r.y1 - r.y0, False);
        }
        // The next frame overwrites the segment, so the server must be done with this one.
        XSync(display, False);
        return true;
    }
    XImage* img = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                               const_cast<char*>(reinterpret_cast<const char*>(f->pixels.data())), f->width, f->height,
                               32, static_cast<int>(f->width * 4));
    if (!img) return false;
    // Our words are little-endian 0xAARRGGBB; Xlib swaps when the server's order differs.
    img->byte_order = LSBFirst;
    for (const PresentRect& r : rects)
        XPutImage(display, w, gc, img, static_cast<int>(r.x0), static_cast<int>(r.y0), static_cast<int>(r.x0),
                  static_cast<int>(r.y0), r.x1 - r.x0, r.y1 - r.y0);
    img->data = nullptr;
    XDestroyImage(img);
    XFlush(display);
    return true;
}

bool ChildWindow::Shared::present_to_segment(std::span<const std::uint32_t> pixels,
                                             std::span<const PresentRect> rects) {
    const Window w = win();
    if (!shm_usable || !shm_image || !segment_whole || w == 0) return false;
    const auto width = static_cast<std::uint32_t>(shm_image->width);
    if (pixels.size() != std::size_t{width} * static_cast<std::uint32_t>(shm_image->height)) return false;
    auto* to = reinterpret_cast<std::uint32_t*>(shm_image->data);
    for (const PresentRect& r : rects) {
        for (std::uint32_t y = r.y0; y < r.y1; ++y)
            std::memcpy(to + std::size_t{y} * width + r.x0, pixels.data() + std::size_t{y} * width + r.x0,
                        std::size_t{r.x1 - r.x0} * sizeof(std::uint32_t));
        XShmPutImage(display, w, gc, shm_image, static_cast<int>(r.x0), static_cast<int>(r.y0), static_cast<int>(r.x0),
                     static_cast<int>(r.y0), r.x1 - r.x0, r.y1 - r.y0, False);
    }
    kept_behind = true;
    // The next frame overwrites the segment, so the server must be done with this one.
    XSync(display, False);
    return true;
}

void ChildWindow::Shared::close_now() {
    if (closed) return;
    closed = true;
    std::shared_ptr<std::function<void()>> tick_out;
    {
        std::lock_guard<std::mutex> lock(timer_mutex);
        tick_out.swap(tick);
    }
    if (run_loop && timer_registered) run_loop->stop_timer();
    if (run_loop && fd_registered) run_loop->unwatch();
    timer_registered = fd_registered = false;
    if (display) {
        {
            ErrorTrap trap(display);
            drop_shm();
            if (ic) XDestroyIC(ic);
            if (im) XCloseIM(im);
            ic = nullptr, im = nullptr;
            const Window w = win();
            if (w != 0) XDestroyWindow(display, w);
            window.store(0);
            if (gc) XFreeGC(display, gc);
            gc = nullptr;
            XSync(display, False);
        }
        XCloseDisplay(display);
        display = nullptr;
    }
    // The loop's callbacks hold this state; the loop keeps the one running now, and with it this
    // state, alive until it returns.
    run_loop.reset();
    tick_out.reset();
}

ChildResult<ChildWindow> ChildWindow::create(unsigned long parent, std::uint32_t width, std::uint32_t height,
                                             std::unique_ptr<RunLoop> run_loop) {
    if (!size_ok(width, height)) return ChildWindowError::of(Kind::InvalidSize);
    if (parent == 0) return ChildWindowError::of(Kind::InvalidParent);
    if (!run_loop) return ChildWindowError::message("Host run loop missing");

    auto s = std::make_shared<Shared>();
    s->owner = std::this_thread::get_id();
    s->width = width;
    s->height = height;
    s->zero_size = width == 0 || height == 0;
    s->display = XOpenDisplay(nullptr);
    if (!s->display) return ChildWindowError::message("XOpenDisplay: 0");
    Display* d = s->display;
    auto fail = [&](ChildWindowError e) -> ChildResult<ChildWindow> {
        s->close_now();
        return e;
    };

    {
        ErrorTrap trap(d);
        XWindowAttributes pa{};
        const Status got = XGetWindowAttributes(d, parent, &pa);
        if (trap.sync_error(d) != 0 || got == 0) return fail(ChildWindowError::of(Kind::InvalidParent));
        // Frames are 32-bit words 0xAARRGGBB; the parent's visual must take them as they are.
        Visual* v = pa.visual;
        if (!v || v->c_class != TrueColor || v->red_mask != 0xFF0000 || v->green_mask != 0xFF00 ||
            v->blue_mask != 0xFF || (pa.depth != 24 && pa.depth != 32))
            return fail(ChildWindowError::message("XGetWindowAttributes: unsupported parent visual"));
        s->visual = v;
        s->depth = pa.depth;

        XSetWindowAttributes wa{};
        wa.background_pixel = 0;
        wa.border_pixel = 0;
        wa.event_mask = ExposureMask | StructureNotifyMask | PointerMotionMask | ButtonPressMask | ButtonReleaseMask |
                        EnterWindowMask | LeaveWindowMask | KeyPressMask | KeyReleaseMask | FocusChangeMask;
        const Window w = XCreateWindow(d, parent, 0, 0, std::max(width, 1u), std::max(height, 1u), 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWBackPixel | CWBorderPixel | CWEventMask, &wa);
        if (const int err = trap.sync_error(d); err != 0 || w == 0) return fail(x_error("XCreateWindow", err));
        s->window.store(w);

        // An XEmbed client: protocol version 0, mapped.
        const Atom info = XInternAtom(d, "_XEMBED_INFO", False);
        const long embed[2] = {0, 1};
        XChangeProperty(d, w, info, info, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(embed), 2);
        XkbSetDetectableAutoRepeat(d, True, nullptr);

        s->im = XOpenIM(d, nullptr, nullptr, nullptr);
        if (s->im) {
            s->ic = XCreateIC(s->im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, w,
                              XNFocusWindow, w, nullptr);
            if (!s->ic) {
                XCloseIM(s->im);
                s->im = nullptr;
            }
        }
        if (s->ic) {
            long filter = 0;
            XGetICValues(s->ic, XNFilterEvents, &filter, nullptr);
            XSelectInput(d, w, wa.event_mask | filter);
        }
        s->gc = XCreateGC(d, w, 0, nullptr);
        XMapWindow(d, w);
        if (const int err = trap.sync_error(d); err != 0) return fail(x_error("XMapWindow", err));
        s->watch_ancestors();
        int major = 0, minor = 0;
        Bool pixmaps = False;
        s->shm_usable = XShmQueryVersion(d, &major, &minor, &pixmaps) && ImageByteOrder(d) == LSBFirst;
    }

    // The module holds this window's code: it stays loaded while the window exists.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&anchor), &info) && info.dli_fname)
        s->module = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);

    s->run_loop = std::move(run_loop);
    if (auto watched = s->run_loop->watch(ConnectionNumber(d), [s] { on_fd(s); }); !watched)
        return fail(ChildWindowError::message(std::move(watched).error()));
    s->fd_registered = true;
    return ChildWindow(std::move(s));
}

ChildWindow::ChildWindow(std::shared_ptr<Shared> s) : shared_(std::move(s)) {}
ChildWindow::ChildWindow(ChildWindow&&) noexcept = default;
ChildWindow& ChildWindow::operator=(ChildWindow&& o) noexcept {
    if (this != &o) {
        ChildWindow gone(std::move(*this));
        shared_ = std::move(o.shared_);
    }
    return *this;
}

ChildWindow::~ChildWindow() {
    if (!shared_) return;
    if (shared_->on_owner()) {
        shared_->close_now();
    } else {
        // No Xlib call here: the connection belongs to the owner thread.
        shared_->keep_module = true;
        shared_->close_pending.store(true);
    }
}

std::pair<std::uint32_t, std::uint32_t> ChildWindow::client_size() const {
    std::lock_guard<std::mutex> lock(shared_->size_mutex);
    return {shared_->width, shared_->height};
}

unsigned long ChildWindow::window_id() const { return shared_ ? shared_->win() : 0; }

bool ChildWindow::uses_shared_memory() const { return shared_ && shared_->shm_usable; }

void ChildWindow::disable_shared_memory() {
    if (!shared_ || !shared_->on_owner() || !shared_->display) return;
    ErrorTrap trap(shared_->display);
    shared_->drop_shm();
    shared_->shm_usable = false;
}

#define KESTOVA_CHILD_CHECK()                                                                           \
    do {                                                                                                \
        if (!shared_ || !shared_->on_owner()) return ChildWindowError::of(Kind::WrongThread);           \
        if (shared_->closed || shared_->win() == 0) return ChildWindowError::of(Kind::WindowDestroyed); \
    } while (0)

ChildResult<gui_core::RawInput> ChildWindow::take_input(float scale) {
    KESTOVA_CHILD_CHECK();
    // Events that a round trip moved into Xlib's queue no longer wake the fd.
    shared_->drain();
    const auto [w, h] = client_size();
    const auto finite = [](float v) { return std::isfinite(v); };
    if (!(scale > 0.0f) || !std::isnormal(scale) || !finite(32767.0f / scale) || !finite(-32768.0f / scale) ||
        !finite(static_cast<float>(w) / scale) || !finite(static_cast<float>(h) / scale))
        return ChildWindowError::of(Kind::InvalidScale);
    gui_core::RawInput in;
    {
        std::lock_guard<std::mutex> lock(shared_->input_mutex);
        in.events = shared_->queue.take();
        in.modifiers = shared_->queue.modifiers();
        in.focused = shared_->queue.focused();
    }
    for (auto& e : in.events) {
        if (auto* m = std::get_if<gui_core::event::PointerMoved>(&e)) {
            m->pos = {m->pos.x / scale, m->pos.y / scale};
        } else if (auto* b = std::get_if<gui_core::event::PointerButtonEvent>(&e)) {
            b->pos = {b->pos.x / scale, b->pos.y / scale};
        }
    }
    const gui_core::Rect screen{{0.0f, 0.0f}, {static_cast<float>(w) / scale, static_cast<float>(h) / scale}};
    in.screen_rect = screen;
    in.time = std::chrono::duration<double>(std::chrono::steady_clock::now() - shared_->created).count();
    in.pixels_per_point = scale;
    in.viewport.inner_rect = screen;
    in.viewport.focused = in.focused;
    return in;
}

ChildStatus ChildWindow::present(std::span<const std::uint32_t> pixels) {
    const auto [w, h] = client_size();
    const PresentRect all{0, 0, w, h};
    return present(pixels, std::span<const PresentRect>(&all, 1));
}

ChildStatus ChildWindow::present(std::span<const std::uint32_t> pixels, std::span<const PresentRect> damage) {
    KESTOVA_CHILD_CHECK();
    shared_->drain();
    if (shared_->win() == 0) return ChildWindowError::of(Kind::WindowDestroyed);
    const auto [w, h] = client_size();
    if (!size_ok(w, h)) return ChildWindowError::of(Kind::InvalidSize);
    const std::uint64_t want = static_cast<std::uint64_t>(w) * h;
    if (pixels.empty()) return {};
    if (pixels.size() != want) return ChildWindowError::mismatch(pixels.size(), want);
    // Rectangles are cut to the frame; the kept frame takes only them when its size still holds.
    std::vector<PresentRect>& rects = shared_->present_rects;
    rects.clear();
    for (PresentRect r : damage) {
        r.x1 = std::min(r.x1, w), r.y1 = std::min(r.y1, h);
        if (r.x0 < r.x1 && r.y0 < r.y1) rects.push_back(r);
    }
    std::shared_ptr<PresentedFrame> kept;
    {
        std::lock_guard<std::mutex> lock(shared_->frame_mutex);
        kept = shared_->frame;
    }
    if (kept && kept->width == w && kept->height == h) {
        if (rects.empty()) return {};
        ErrorTrap trap(shared_->display);
        if (shared_->present_to_segment(pixels, rects)) return {};
        for (const PresentRect& r : rects)
            for (std::uint32_t y = r.y0; y < r.y1; ++y)
                std::copy(pixels.begin() + std::size_t{y} * w + r.x0, pixels.begin() + std::size_t{y} * w + r.x1,
                          kept->pixels.begin() + std::size_t{y} * w + r.x0);
        (void)shared_->paint_rects(rects);
        return {};
    }
    std::shared_ptr<PresentedFrame> f;
    try {
        f = std::make_shared<PresentedFrame>();
        f->pixels.assign(pixels.begin(), pixels.end());
    } catch (const std::bad_alloc&) {
        return ChildWindowError::of(Kind::OutOfMemory);
    }
    f->width = w;
    f->height = h;
    {
        std::lock_guard<std::mutex> lock(shared_->frame_mutex);
        shared_->frame = std::move(f);
    }
    // A new frame whole: the segment gets all of it from the kept frame when it paints.
    shared_->kept_behind = false;
    shared_->segment_whole = false;
    ErrorTrap trap(shared_->display);
    shared_->paint();
    return {};
}

bool ChildWindow::viewable() const { return shared_ && shared_->on_owner() && !shared_->closed && shared_->viewable; }

ChildStatus ChildWindow::resize(std::uint32_t width, std::uint32_t height) {
    KESTOVA_CHILD_CHECK();
    if (!size_ok(width, height)) return ChildWindowError::of(Kind::InvalidSize);
    std::uint32_t old_w = 0, old_h = 0;
    bool old_zero = false;
    {
        std::lock_guard<std::mutex> lock(shared_->size_mutex);
        old_w = shared_->width, old_h = shared_->height, old_zero = shared_->zero_size;
        shared_->width = width, shared_->height = height;
        shared_->zero_size = width == 0 || height == 0;
    }
    ErrorTrap trap(shared_->display);
    XResizeWindow(shared_->display, shared_->win(), std::max(width, 1u), std::max(height, 1u));
    if (const int err = trap.sync_error(shared_->display); err != 0) {
        std::lock_guard<std::mutex> lock(shared_->size_mutex);
        shared_->width = old_w, shared_->height = old_h, shared_->zero_size = old_zero;
        return x_error("XResizeWindow", err);
    }
    return {};
}

ChildStatus ChildWindow::start_timer(std::uint64_t seconds, std::uint32_t nanoseconds, std::function<void()> tick) {
    KESTOVA_CHILD_CHECK();
    const std::uint64_t sub = nanoseconds / 1'000'000u;
    if (seconds > (std::numeric_limits<std::uint64_t>::max() - sub) / 1000u)
        return ChildWindowError::message("Invalid child timer period");
    const std::uint64_t ms = seconds * 1000u + sub;
    if (ms < 1 || ms > 60000) return ChildWindowError::message("Invalid child timer period");
    if (shared_->timer_registered) {
        shared_->run_loop->stop_timer();
        shared_->timer_registered = false;
    }
    if (auto started = shared_->run_loop->start_timer(ms, [s = shared_] { on_timer(s); }); !started)
        return ChildWindowError::message(std::move(started).error());
    shared_->timer_registered = true;
    auto stored = std::make_shared<std::function<void()>>(std::move(tick));
    std::lock_guard<std::mutex> lock(shared_->timer_mutex);
    shared_->tick.swap(stored);
    return {};
}

ChildStatus ChildWindow::set_timer_period(std::uint64_t seconds, std::uint32_t nanoseconds) {
    KESTOVA_CHILD_CHECK();
    std::shared_ptr<std::function<void()>> tick;
    {
        std::lock_guard<std::mutex> lock(shared_->timer_mutex);
        tick = shared_->tick;
    }
    if (!tick) return {};
    // The timer callback holds its own reference to the tick, so one may change its period.
    return start_timer(seconds, nanoseconds, *tick);
}

ChildStatus ChildWindow::stop_timer() {
    KESTOVA_CHILD_CHECK();
    std::shared_ptr<std::function<void()>> out;
    {
        std::lock_guard<std::mutex> lock(shared_->timer_mutex);
        out.swap(shared_->tick);
    }
    if (shared_->timer_registered) {
        shared_->run_loop->stop_timer();
        shared_->timer_registered = false;
    }
    return {};
}

#undef KESTOVA_CHILD_CHECK

}  // namespace kestova::platform::editor
