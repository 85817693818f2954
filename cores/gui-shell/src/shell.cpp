#include "gui_shell/shell.hpp"

#include <GL/glx.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "display_loss.hpp"
#include "gui_core/containers.hpp"
#include "gui_shell/events.hpp"
#include "gui_shell/frame_pacing.hpp"
#include "gui_shell/gl_renderer.hpp"
#include "gui_shell/persistence.hpp"
#include "raster_core/renderer.hpp"

namespace gui_shell {

namespace {
constexpr double kNever = std::numeric_limits<double>::infinity();
// A wake-up folded into a clock's frame may find it due a little later than the interval: the
// frame began after its deadline.
constexpr double kFoldLeeway = 0.002;
constexpr float kDefaultWidth = 800.0f;
constexpr float kDefaultHeight = 600.0f;
constexpr double kFollowInterval = 0.01;  // seconds between looks at a held move's pointer

Uint32 repaint_event_type() {
    static const Uint32 type = SDL_RegisterEvents(1);
    return type;
}

// The pointer's desktop position and SDL's button mask, for the moves and resizes the shell
// follows itself. On X11 the server is asked: SDL answers from a position it keeps until its raw
// motion events say the pointer moved, and on a busy machine the last motion of a quick drag was
// handled with the position of the one before, so the window stopped short of the pointer.
Uint32 desktop_pointer(SDL_Window* window, int* x, int* y) {
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (SDL_GetWindowWMInfo(window, &wm) && wm.subsystem == SDL_SYSWM_X11) {
        Display* d = wm.info.x11.display;
        ::Window root = 0, child = 0;
        int wx = 0, wy = 0;
        unsigned mask = 0;
        if (XQueryPointer(d, DefaultRootWindow(d), &root, &child, x, y, &wx, &wy, &mask)) {
            Uint32 buttons = 0;
            if (mask & Button1Mask) buttons |= SDL_BUTTON_LMASK;
            if (mask & Button2Mask) buttons |= SDL_BUTTON_MMASK;
            if (mask & Button3Mask) buttons |= SDL_BUTTON_RMASK;
            return buttons;
        }
    }
    return SDL_GetGlobalMouseState(x, y);
}

Uint32 terminate_event_type() {
    static const Uint32 type = SDL_RegisterEvents(1);
    return type;
}

// A signal may interrupt any code, SDL's own event lock included, so its handler only writes a
// byte into a pipe; a thread of ours reads it and pushes the terminate event. Process-wide, set
// up once; the event is pushed only while a shell with the option runs.
struct TerminationWatch {
    int fds[2] = {-1, -1};
    std::atomic<bool> armed{false};
};

TerminationWatch& termination_watch() {
    static TerminationWatch watch;
    return watch;
}

extern "C" void on_termination_signal(int) {
    const int saved = errno;
    const char byte = 1;
    if (::write(termination_watch().fds[1], &byte, 1) < 0) {
        // Nothing can be done from a signal handler; the pipe holds a wake-up already.
    }
    errno = saved;
}

void install_termination_handlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        TerminationWatch& w = termination_watch();
        if (::pipe2(w.fds, O_CLOEXEC) != 0) return;
        ::fcntl(w.fds[1], F_SETFL, ::fcntl(w.fds[1], F_GETFL) | O_NONBLOCK);
        try {
            std::thread([] {
                TerminationWatch& watch = termination_watch();
                for (;;) {
                    char byte = 0;
                    const ssize_t n = ::read(watch.fds[0], &byte, 1);
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) return;
                    if (!watch.armed.load(std::memory_order_acquire)) continue;
                    SDL_Event e{};
                    e.type = terminate_event_type();
                    SDL_PushEvent(&e);
                }
            }).detach();
        } catch (const std::system_error&) {
            return;  // without the thread the signals keep their default action
        }
        struct sigaction sa {};
        sa.sa_handler = on_termination_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &sa, nullptr);
        ::sigaction(SIGINT, &sa, nullptr);
        // A closed terminal's hangup ends the run the same way. A program started to outlive its
        // terminal (nohup) has SIGHUP ignored already, and keeps it so.
        struct sigaction hangup {};
        if (::sigaction(SIGHUP, nullptr, &hangup) == 0 && hangup.sa_handler != SIG_IGN)
            ::sigaction(SIGHUP, &sa, nullptr);
    });
}

// The application told when the X connection breaks; Xlib's handler cannot return.
std::atomic<App*> g_display_app{nullptr};

[[noreturn]] void on_display_lost() {
    if (App* app = g_display_app.exchange(nullptr)) app->on_display_lost();
    std::fputs("the connection to the X display was lost\n", stderr);
    std::fflush(nullptr);
    std::_Exit(1);
}
}  // namespace

// Shared between the shell and every RepaintHandle, so a handle kept by another thread
// stays safe to use after the window is gone.
struct RepaintHandle::State {
    std::mutex mutex;
    bool alive = true;
    bool wake_pending = false;
    double deadline = kNever;  // shell seconds
    // The earliest repaint the frames themselves asked for (through the context); `deadline` is
    // the earlier of it and the handles' requests.
    double own_deadline = kNever;
    // NativeOptions::clock_frame_interval, and when the last frame began (shell seconds).
    double clock_interval = 0.0;
    double last_frame = -kNever;
    std::chrono::steady_clock::time_point start;
    std::function<std::chrono::steady_clock::time_point()> clock;  // NativeOptions::clock, never empty

    // `own`: asked by the frames, through the context.
    void request(double delay, bool own) {
        if (!(delay >= 0.0)) delay = 0.0;
        std::lock_guard lock(mutex);
        if (!alive) return;
        const double now = std::chrono::duration<double>(clock() - start).count();
        double when = now + delay;
        // Paced: a clock's next step, and any wake-up from another thread (a meter's news), come
        // no sooner than the interval after the last frame began. Only a frame asked for at once
        // from the frames themselves (input, a transition) is not held back.
        if (clock_interval > 0.0 && (!own || delay > 0.0)) when = std::max(when, last_frame + clock_interval);
        if (own) own_deadline = std::min(own_deadline, when);
        if (when >= deadline) return;  // an earlier frame is already due
        deadline = when;
        // One wake-up in the queue at a time is enough: the loop re-reads the deadline.
        if (wake_pending) return;
        SDL_Event e{};
        e.type = repaint_event_type();
        if (SDL_PushEvent(&e) == 1) wake_pending = true;
    }
};

void RepaintHandle::request_repaint() const { request_repaint_after(0.0); }
void RepaintHandle::request_repaint_after(double seconds) const {
    if (state_) state_->request(seconds, false);
}

struct Shell::Impl {
    std::unique_ptr<GlRenderer> renderer;
    std::map<SDL_SystemCursor, SDL_Cursor*> cursors;
    gui_core::CursorIcon cursor = gui_core::CursorIcon::Default;
    std::optional<gui_core::ResizeDirection> resize_zone;  // of the last frame
    bool cursor_hidden = false;
    bool text_input = false;
    // The frame's window output, gathered over its passes.
    gui_core::PlatformOutput platform;
    // With raster_on_cpu: the processor's renderer and its last frame's changed rectangles.
    std::unique_ptr<raster_core::Renderer> raster;
    std::vector<PixelRect> changed;
    bool whole_frames = false;  // damage tracking off: every frame goes up whole
    // Window move the application started while the primary button is held.
    bool dragging = false;
    int drag_window_x = 0, drag_window_y = 0, drag_mouse_x = 0, drag_mouse_y = 0;
    // Desktop position of the last primary press: a move the application starts only once the
    // pointer has gone far enough to be a drag still follows the pointer from there.
    std::optional<std::array<int, 2>> press_at;
    // Resize the application started while the primary button is held.
    std::optional<gui_core::ResizeDirection> resizing;
    WindowRect resize_start;
    // The pointer's desktop position the window last followed during a move or a resize.
    std::optional<std::array<int, 2>> followed;
    bool exited = false;
    // Parts of the back buffer copied to the window without a swap (GLX_MESA_copy_sub_buffer):
    // the back buffer then keeps its contents and a frame presents only its damage. Set only
    // where swaps do not wait for the display, so nothing paced by them is lost.
    using CopySubBuffer = void (*)(Display*, GLXDrawable, int, int, int, int);
    CopySubBuffer copy_sub_buffer = nullptr;
    Display* x_display = nullptr;
    Window x_window = 0;
    std::string title;
    EventTranslator translator;
};

// The window system asks this on every press: the resize zone the chrome reported last frame
// hands the press to the system resize.
static SDL_HitTestResult shell_hit_test(SDL_Window*, const SDL_Point*, void* data) {
    return hit_test(static_cast<Shell::Impl*>(data)->resize_zone);
}

std::unique_ptr<Shell> Shell::create(const std::string& app_name, NativeOptions options, const AppCreator& creator,
                                     std::string* error) {
    auto fail = [&](std::string text) -> std::unique_ptr<Shell> {
        if (error) *error = std::move(text);
        return nullptr;
    };
    SDL_SetHint(SDL_HINT_APP_NAME, app_name.c_str());
    if (!options.app_id.empty()) {
        SDL_SetHint("SDL_VIDEO_X11_WMCLASS", options.app_id.c_str());
        SDL_SetHint("SDL_VIDEO_WAYLAND_WMCLASS", options.app_id.c_str());
    }
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (options.end_on_termination_signals) SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail(std::string("SDL: ") + SDL_GetError());
    // Without a display SDL falls back to its offscreen driver, whose window nobody can see or
    // close. Unless someone asked for such a driver by name, that is no window at all.
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver) {
        const std::string name = driver;
        const char* asked = std::getenv("SDL_VIDEODRIVER");
        if ((name == "offscreen" || name == "dummy") && !(asked && name == asked)) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
            return fail("no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)");
        }
    }

    std::unique_ptr<Shell> s(new Shell());
    s->impl_ = std::make_unique<Impl>();
    s->options_ = options;
    s->clock_ = options.clock ? options.clock : [] { return std::chrono::steady_clock::now(); };
    s->start_ = s->clock_();
    const auto& vp = options.viewport;
    const bool borderless = vp.decorations.has_value() && !*vp.decorations;
    s->impl_->title = vp.title.value_or(app_name);

    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, vp.transparent.value_or(false) ? 8 : 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, options.depth_buffer);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, options.stencil_buffer);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, options.multisampling > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, options.multisampling > 0 ? options.multisampling : 0);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (vp.resizable.value_or(true)) flags |= SDL_WINDOW_RESIZABLE;
    if (borderless) flags |= SDL_WINDOW_BORDERLESS;
    if (vp.maximized.value_or(false)) flags |= SDL_WINDOW_MAXIMIZED;
    flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    const gui_core::Vec2 size = vp.inner_size.value_or(gui_core::Vec2{kDefaultWidth, kDefaultHeight});
    s->window_ = SDL_CreateWindow(s->impl_->title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  static_cast<int>(std::lround(size.x)), static_cast<int>(std::lround(size.y)), flags);
    if (!s->window_) return fail(std::string("cannot open the window: ") + SDL_GetError());
    if (vp.min_inner_size)
        SDL_SetWindowMinimumSize(s->window_, static_cast<int>(std::lround(vp.min_inner_size->x)),
                                 static_cast<int>(std::lround(vp.min_inner_size->y)));
    if (vp.icon && *vp.icon) {
        const auto& icon = **vp.icon;
        if (icon.width > 0 && icon.height > 0 && icon.rgba.size() == std::size_t{icon.width} * icon.height * 4) {
            SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormatFrom(
                const_cast<std::uint8_t*>(icon.rgba.data()), static_cast<int>(icon.width),
                static_cast<int>(icon.height), 32, static_cast<int>(icon.width * 4), SDL_PIXELFORMAT_RGBA32);
            if (surf) {
                SDL_SetWindowIcon(s->window_, surf);
                SDL_FreeSurface(surf);
            }
        }
    }
    s->gl_context_ = SDL_GL_CreateContext(s->window_);
    if (!s->gl_context_) return fail(std::string("cannot create the OpenGL 3.3 context: ") + SDL_GetError());
    SDL_GL_MakeCurrent(s->window_, static_cast<SDL_GLContext>(s->gl_context_));
    SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
    // Without vertical sync (refused, as on a virtual X server, or not asked for) the swap
    // returns at once and the loop paces the frames itself.
    s->swap_waits_ = SDL_GL_GetSwapInterval() != 0;
    std::string gl_error;
    s->impl_->renderer = GlRenderer::create(&gl_error);
    if (!s->impl_->renderer) return fail(gl_error);
    if (!s->swap_waits_) s->use_partial_present();
    if (options.raster_on_cpu) s->impl_->raster = std::make_unique<raster_core::Renderer>(true);
    if (borderless) SDL_SetWindowHitTest(s->window_, shell_hit_test, s->impl_.get());

    s->repaint_ = std::make_shared<RepaintHandle::State>();
    s->repaint_->start = s->start_;
    s->repaint_->clock = s->clock_;
    if (options.clock_frame_interval > 0.0 && std::isfinite(options.clock_frame_interval))
        s->repaint_->clock_interval = options.clock_frame_interval;
    (void)repaint_event_type();
    {
        auto state = s->repaint_;
        s->ctx_.set_request_repaint_callback([state](double delay) { state->request(delay, true); });
    }
    if (options.state_file) {
        s->ctx_.data_mut([&](gui_core::IdTypeMap& m) { return load_memory(*options.state_file, m); });
    }

    // Armed before the application exists: a signal during its start is taken by the first step.
    (void)terminate_event_type();
    if (options.end_on_termination_signals) {
        install_termination_handlers();
        termination_watch().armed.store(true, std::memory_order_release);
    }

    CreationContext cc{s->ctx_, s->repaint_handle(), options.state_file, preferred_locales()};
    s->app_ = creator(cc);
    if (!s->app_) return fail("the application could not be created");
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::string_view(driver) == "x11") {
        // SDL drives the same libX11 this links to; without a handler Xlib ends the process
        // with exit(1) and the application never hears of it.
        g_display_app.store(s->app_.get());
        display_loss::watch(on_display_lost);
    }
    s->read_window_info();
    return s;
}

void Shell::use_partial_present() {
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!SDL_GetWindowWMInfo(window_, &wm) || wm.subsystem != SDL_SYSWM_X11) return;
    Display* d = wm.info.x11.display;
    const char* extensions = glXQueryExtensionsString(d, DefaultScreen(d));
    if (!extensions || !std::strstr(extensions, "GLX_MESA_copy_sub_buffer")) return;
    auto* copy = reinterpret_cast<Impl::CopySubBuffer>(SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
    if (!copy) return;
    impl_->copy_sub_buffer = copy;
    impl_->x_display = d;
    impl_->x_window = wm.info.x11.window;
    impl_->renderer->set_partial_present(true);
}

// Whether the X window has that size now: a copy from a back buffer the window system resized
// under the frame would reach outside it.
bool Shell::window_size_is(std::array<int, 2> size) const {
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    if (!XGetGeometry(impl_->x_display, impl_->x_window, &root, &x, &y, &w, &h, &border, &depth)) return false;
    return static_cast<int>(w) == size[0] && static_cast<int>(h) == size[1];
}

Shell::~Shell() {
    App* expected = app_.get();
    g_display_app.compare_exchange_strong(expected, nullptr);
    if (options_.end_on_termination_signals) termination_watch().armed.store(false, std::memory_order_release);
    if (app_ && impl_) exit_app();
    if (repaint_) {
        std::lock_guard lock(repaint_->mutex);
        repaint_->alive = false;
    }
    ctx_.set_request_repaint_callback({});
    app_.reset();
    if (impl_) {
        if (window_ && gl_context_) SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(gl_context_));
        impl_->renderer.reset();
        for (auto& [k, c] : impl_->cursors) SDL_FreeCursor(c);
        if (impl_->text_input) SDL_StopTextInput();
    }
    if (gl_context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(gl_context_));
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

GlRenderer& Shell::renderer() { return *impl_->renderer; }

void Shell::exit_app() {
    if (impl_->exited) return;
    save_state();
    app_->on_exit();
    impl_->exited = true;
}

RepaintHandle Shell::repaint_handle() const { return RepaintHandle(repaint_); }

double Shell::now() const { return std::chrono::duration<double>(clock_() - start_).count(); }

bool Shell::save_state(std::string* error) {
    if (!options_.state_file || !app_) return false;
    app_->save();
    if (!app_->persist_gui_memory()) return false;
    last_save_ = now();
    std::string bytes = ctx_.data([](const gui_core::IdTypeMap& m) { return m.save(); });
    return write_file_atomically(*options_.state_file, bytes, error);
}

void Shell::read_window_info() {
    const Uint32 f = SDL_GetWindowFlags(window_);
    info_.minimized = (f & SDL_WINDOW_MINIMIZED) != 0;
    info_.maximized = (f & SDL_WINDOW_MAXIMIZED) != 0;
    info_.fullscreen = (f & SDL_WINDOW_FULLSCREEN) != 0;
    info_.focused = (f & SDL_WINDOW_INPUT_FOCUS) != 0;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &w, &h);
    info_.inner_size = {static_cast<float>(w), static_cast<float>(h)};
    info_.content_rect = {{static_cast<float>(x), static_cast<float>(y)},
                          {static_cast<float>(x + w), static_cast<float>(y + h)}};
    SDL_GL_GetDrawableSize(window_, &info_.drawable_size[0], &info_.drawable_size[1]);
    info_.close_requested = close_requested_;
}

void Shell::handle_event(const void* raw) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
    if (e.type == repaint_event_type()) {
        std::lock_guard lock(repaint_->mutex);
        repaint_->wake_pending = false;
        return;
    }
    if (e.type == terminate_event_type()) {
        // Not a close request the application may refuse: the run ends now.
        terminated_ = true;
        closed_ = true;
        return;
    }
    switch (e.type) {
        case SDL_QUIT:
            close_requested_ = true;
            needs_frame_ = true;
            return;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) close_requested_ = true;
            // What the window showed may be gone (uncovered, mapped again, another size).
            if (e.window.event != SDL_WINDOWEVENT_CLOSE && e.window.event != SDL_WINDOWEVENT_MOVED &&
                e.window.event != SDL_WINDOWEVENT_ENTER && e.window.event != SDL_WINDOWEVENT_LEAVE &&
                e.window.event != SDL_WINDOWEVENT_FOCUS_GAINED && e.window.event != SDL_WINDOWEVENT_FOCUS_LOST)
                impl_->renderer->present_whole();
            needs_frame_ = true;
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) {
                int wx = 0, wy = 0;
                SDL_GetWindowPosition(window_, &wx, &wy);
                impl_->press_at = std::array<int, 2>{wx + e.button.x, wy + e.button.y};
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT) {
                impl_->dragging = false;
                impl_->resizing.reset();
                impl_->press_at.reset();
            }
            break;
        case SDL_MOUSEMOTION:
            if (follow_pointer()) return;  // the pointer does not move relative to the content
            break;
        default: break;
    }
    const std::size_t before = events_.size();
    impl_->translator.translate(e, events_);
    if (events_.size() != before) needs_frame_ = true;
}

// While the shell moves or resizes the window itself, the window follows the pointer's desktop
// position, asked on every motion and on every turn while the button is held. Motion events alone
// cannot drive it: SDL drops a motion whose position in the window is unchanged, and a window that
// has caught up with one step of a drag sees the next step of the same size at just that position.
bool Shell::follow_pointer() {
    if (!impl_->dragging && !impl_->resizing) return false;
    int mx = 0, my = 0;
    if ((desktop_pointer(window_, &mx, &my) & SDL_BUTTON_LMASK) == 0) {
        impl_->dragging = false;
        impl_->resizing.reset();
        return false;
    }
    const std::array<int, 2> at{mx, my};
    if (impl_->followed == at) return true;
    impl_->followed = at;
    if (impl_->resizing) {
        int min_w = 0, min_h = 0;
        SDL_GetWindowMinimumSize(window_, &min_w, &min_h);
        const WindowRect r = resized_rect(impl_->resize_start, *impl_->resizing, mx - impl_->drag_mouse_x,
                                          my - impl_->drag_mouse_y, min_w, min_h);
        SDL_SetWindowSize(window_, r.w, r.h);
        SDL_SetWindowPosition(window_, r.x, r.y);
        needs_frame_ = true;
    } else {
        SDL_SetWindowPosition(window_, impl_->drag_window_x + mx - impl_->drag_mouse_x,
                              impl_->drag_window_y + my - impl_->drag_mouse_y);
    }
    return true;
}

void Shell::apply_platform_output(const gui_core::PlatformOutput& out) {
    namespace vc = gui_core::viewport_command;
    for (const auto& cmd : out.commands) {
        std::visit(
            [&](const auto& c) {
                using T = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<T, vc::Close>) {
                    closed_ = true;
                } else if constexpr (std::is_same_v<T, vc::CancelClose>) {
                    close_requested_ = false;
                } else if constexpr (std::is_same_v<T, vc::Title>) {
                    if (c.title != impl_->title) {
                        impl_->title = c.title;
                        SDL_SetWindowTitle(window_, c.title.c_str());
                    }
                } else if constexpr (std::is_same_v<T, vc::Minimized>) {
                    if (c.on) SDL_MinimizeWindow(window_);
                    else SDL_RestoreWindow(window_);
                } else if constexpr (std::is_same_v<T, vc::Maximized>) {
                    if (c.on) SDL_MaximizeWindow(window_);
                    else SDL_RestoreWindow(window_);
                } else if constexpr (std::is_same_v<T, vc::Fullscreen>) {
                    SDL_SetWindowFullscreen(window_, c.on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
                } else if constexpr (std::is_same_v<T, vc::StartDrag>) {
                    // The press that asked for it is already delivered, so the shell moves the
                    // window itself while the button stays down.
                    int mx = 0, my = 0;
                    if (desktop_pointer(window_, &mx, &my) & SDL_BUTTON_LMASK) {
                        impl_->dragging = true;
                        impl_->drag_mouse_x = impl_->press_at ? (*impl_->press_at)[0] : mx;
                        impl_->drag_mouse_y = impl_->press_at ? (*impl_->press_at)[1] : my;
                        impl_->followed = std::array<int, 2>{impl_->drag_mouse_x, impl_->drag_mouse_y};
                        SDL_GetWindowPosition(window_, &impl_->drag_window_x, &impl_->drag_window_y);
                        // The pointer may be past the drag threshold already: the window catches up
                        // now, so it moves by exactly as much as the pointer did.
                        follow_pointer();
                    }
                } else if constexpr (std::is_same_v<T, vc::BeginResize>) {
                    // Like the move: the shell follows the pointer until the button is let go.
                    int mx = 0, my = 0;
                    if (desktop_pointer(window_, &mx, &my) & SDL_BUTTON_LMASK) {
                        impl_->resizing = c.direction;
                        impl_->drag_mouse_x = mx;
                        impl_->drag_mouse_y = my;
                        impl_->followed = std::array<int, 2>{mx, my};
                        auto& r = impl_->resize_start;
                        SDL_GetWindowPosition(window_, &r.x, &r.y);
                        SDL_GetWindowSize(window_, &r.w, &r.h);
                    }
                } else if constexpr (std::is_same_v<T, vc::Focus>) {
                    SDL_RaiseWindow(window_);
                }
            },
            cmd);
    }

    impl_->resize_zone = out.resize_zone;
    if (out.cursor_icon != impl_->cursor || impl_->cursors.empty()) {
        impl_->cursor = out.cursor_icon;
        bool hidden = false;
        const SDL_SystemCursor id = system_cursor(out.cursor_icon, &hidden);
        if (hidden != impl_->cursor_hidden) {
            SDL_ShowCursor(hidden ? SDL_DISABLE : SDL_ENABLE);
            impl_->cursor_hidden = hidden;
        }
        auto it = impl_->cursors.find(id);
        if (it == impl_->cursors.end()) it = impl_->cursors.emplace(id, SDL_CreateSystemCursor(id)).first;
        if (it->second) SDL_SetCursor(it->second);
    }
    if (!out.copied_text.empty()) SDL_SetClipboardText(out.copied_text.c_str());
    if (out.ime) {
        if (!impl_->text_input) {
            SDL_StartTextInput();
            impl_->text_input = true;
        }
        const auto& r = out.ime->cursor_rect;
        SDL_Rect rect{static_cast<int>(r.min.x), static_cast<int>(r.min.y),
                      std::max(1, static_cast<int>(r.max.x - r.min.x)),
                      std::max(1, static_cast<int>(r.max.y - r.min.y))};
        SDL_SetTextInputRect(&rect);
    } else if (impl_->text_input) {
        SDL_StopTextInput();
        impl_->text_input = false;
    }
}

bool Shell::pending_repaint(double t, double* wait) const {
    double deadline;
    {
        std::lock_guard lock(repaint_->mutex);
        deadline = repaint_->deadline;
    }
    const std::optional<double> due = next_frame_time(needs_frame_, deadline, last_frame_time_, swap_waits_);
    if (!due) {
        *wait = kNever;
        return false;
    }
    if (*due <= t) {
        *wait = 0.0;
        return true;
    }
    *wait = *due - t;
    return false;
}

bool Shell::step(double max_wait) {
    if (closed_) return false;
    double wait = 0.0;
    if (!pending_repaint(now(), &wait)) {
        wait = std::min(wait, max_wait);
        // A held move or resize looks at the pointer at least this often (follow_pointer).
        if (impl_->dragging || impl_->resizing) wait = std::min(wait, kFollowInterval);
        SDL_Event e;
        const int ms = static_cast<int>(std::min(std::ceil(wait * 1000.0), 1e9));
        if (ms > 0 && SDL_WaitEventTimeout(&e, ms)) handle_event(&e);
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle_event(&e);
    follow_pointer();
    if (pending_repaint(now(), &wait) && !decline_frame(now())) return run_frame();
    return !closed_;
}

void Shell::set_damage_tracking(bool on) {
    impl_->renderer->set_damage_tracking(on);
    if (impl_->raster) impl_->raster->set_damage_tracking(on);
    impl_->whole_frames = !on;
}

bool Shell::decline_frame(double t) {
    if (needs_frame_ || closed_ || close_requested_) return false;
    {
        std::lock_guard lock(repaint_->mutex);
        if (repaint_->own_deadline <= t) return false;
        // A clock's frame is due within its step: what the wake-up brings (a meter's new
        // reading) is drawn in it, not in a frame of its own just before.
        if (repaint_->clock_interval > 0.0 && repaint_->own_deadline - t <= repaint_->clock_interval + kFoldLeeway) {
            repaint_->deadline = repaint_->own_deadline;
            ++declined_;
            return true;
        }
    }
    if (app_->frame_wanted(ctx_)) return false;
    // The handles' requests are answered; the frames' own stay due.
    std::lock_guard lock(repaint_->mutex);
    repaint_->deadline = repaint_->own_deadline;
    ++declined_;
    return true;
}

void Shell::run() {
    while (step()) {
    }
}

bool Shell::run_frame() {
    if (closed_) return false;
    {
        SDL_Event e;
        while (SDL_PollEvent(&e)) handle_event(&e);
    }
    needs_frame_ = false;
    last_frame_time_ = now();
    {
        std::lock_guard lock(repaint_->mutex);
        repaint_->deadline = kNever;
        repaint_->own_deadline = kNever;
        repaint_->last_frame = last_frame_time_;
    }
    read_window_info();
    const float w = std::max(1.0f, info_.inner_size.x);
    const float h = std::max(1.0f, info_.inner_size.y);
    const float ppp = info_.drawable_size[0] > 0 ? static_cast<float>(info_.drawable_size[0]) / w : 1.0f;

    gui_core::RawInput raw;
    raw.screen_rect = gui_core::Rect{{0, 0}, {w, h}};
    raw.time = now();
    raw.pixels_per_point = ppp;
    raw.modifiers = impl_->translator.modifiers();
    raw.events = std::move(events_);
    events_.clear();
    raw.focused = info_.focused;
    // The title is the application's own (its window command sets it) and nothing reads it back,
    // so a frame does not copy it into the input.
    raw.viewport.close_requested = close_requested_;
    raw.viewport.minimized = info_.minimized;
    raw.viewport.maximized = info_.maximized;
    raw.viewport.fullscreen = info_.fullscreen;
    raw.viewport.focused = info_.focused;
    raw.viewport.inner_rect = info_.content_rect;

    // The passes of one frame: logic before the first, ui in each. Window commands of every
    // pass count, including those the application's logic sent in a pass that was discarded.
    // Kept from frame to frame, so a frame that sends a window command grows no list.
    gui_core::PlatformOutput& platform = impl_->platform;
    platform.commands.clear();
    gui_core::TexturesDelta deltas;
    double delay = kNever;
    gui_core::FullOutput last;
    for (;;) {
        ctx_.begin_pass(raw);
        if (ctx_.current_pass_index() == 0) app_->logic(ctx_);
        gui_core::CentralPanel().frame(gui_core::Frame::none()).show(ctx_, [&](gui_core::Ui& ui) { app_->ui(ui); });
        const bool again = ctx_.will_discard();
        gui_core::FullOutput out = ctx_.end_pass();
        for (auto& c : out.platform_output.commands) platform.commands.push_back(std::move(c));
        for (auto& s : out.textures_delta.set) deltas.set.push_back(std::move(s));
        for (auto& f : out.textures_delta.free) deltas.free.push_back(f);
        delay = std::min(delay, out.repaint_delay);
        last = std::move(out);
        if (!again) break;
    }
    platform.cursor_icon = last.platform_output.cursor_icon;
    platform.resize_zone = last.platform_output.resize_zone;
    platform.copied_text = last.platform_output.copied_text;
    platform.ime = last.platform_output.ime;
    last.textures_delta = std::move(deltas);

    // A close request the application did not cancel in this frame closes the window.
    const bool close_was_requested = close_requested_;
    apply_platform_output(platform);
    if (close_was_requested && close_requested_) closed_ = true;

    // The last frame's primitives are tessellated over, and this frame's shapes go back to the
    // context once painted: a steady frame reuses the storage of the one before.
    gui_core::FrameOutput& frame = last_frame_;
    ctx_.tessellate(last.shapes, last.pixels_per_point, frame.primitives);
    frame.textures_delta = std::move(last.textures_delta);
    frame.pixels_per_point = last.pixels_per_point;
    if (keep_history_) {
        for (const auto& s : frame.textures_delta.set) history_.set.push_back(s);
        for (const auto& f : frame.textures_delta.free) history_.free.push_back(f);
    }
    SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(gl_context_));
    if (impl_->raster) {
        raster_core::Renderer& raster = *impl_->raster;
        const int width = std::max(info_.drawable_size[0], 1), height = std::max(info_.drawable_size[1], 1);
        raster.render_tiled(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), frame.primitives,
                            frame.textures_delta, frame.pixels_per_point);
        impl_->changed.clear();
        if (impl_->whole_frames) impl_->changed.push_back(PixelRect{0, 0, width, height});
        else
            for (const raster_core::DamageRect& d : raster.damage())
                impl_->changed.push_back(PixelRect{static_cast<int>(d.x0), static_cast<int>(d.y0),
                                                   static_cast<int>(d.x1), static_cast<int>(d.y1)});
        impl_->renderer->paint_pixels(raster.frame(), width, height, impl_->changed);
    } else {
        impl_->renderer->paint(frame, info_.drawable_size[0], info_.drawable_size[1], app_->clear_color());
    }
    if (capture_) {
        capture_ = false;
        captured_ = impl_->renderer->read_pixels(info_.drawable_size[0], info_.drawable_size[1]);
        captured_size_ = info_.drawable_size;
    }
    if (impl_->copy_sub_buffer && !impl_->renderer->presents_by_swap() && window_size_is(info_.drawable_size)) {
        // The back buffer holds the kept frame and is not swapped: only the damage goes out.
        const int height = info_.drawable_size[1];
        for (const PixelRect& r : impl_->renderer->presented())
            if (!r.empty())
                impl_->copy_sub_buffer(impl_->x_display, impl_->x_window, r.x0, height - r.y1, r.x1 - r.x0,
                                       r.y1 - r.y0);
    } else {
        SDL_GL_SwapWindow(window_);
        // A window resized behind our back: the next frame shows all of it at its new size.
        if (impl_->copy_sub_buffer && !impl_->renderer->presents_by_swap()) impl_->renderer->present_whole();
    }
    ctx_.reuse_output(std::move(last));
    ++frames_;

    if (delay <= 0.0) needs_frame_ = true;
    else if (delay < kNever) repaint_->request(delay, true);

    if (closed_) {
        exit_app();
        SDL_HideWindow(window_);
        return false;
    }
    if (app_->persist_gui_memory() && options_.state_file && now() - last_save_ >= app_->auto_save_interval())
        save_state();
    return true;
}

result_core::Result<void, std::string> run_native(const std::string& app_name, NativeOptions options,
                                                  const AppCreator& creator) {
    std::string error;
    auto shell = Shell::create(app_name, std::move(options), creator, &error);
    if (!shell) return error.empty() ? std::string("the window could not be opened") : error;
    shell->run();
    return {};
}

std::vector<std::string> preferred_locales() {
    std::vector<std::string> out;
    SDL_Locale* list = SDL_GetPreferredLocales();
    if (!list) return out;
    for (const SDL_Locale* l = list; l->language; ++l) {
        std::string tag = l->language;
        if (l->country && *l->country) tag += std::string("-") + l->country;
        out.push_back(std::move(tag));
    }
    SDL_free(list);
    return out;
}

}  // namespace gui_shell
