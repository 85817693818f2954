// The application shell: one SDL2 window with an OpenGL 3.3 core context, the event loop
// that runs the application's logic and ui hooks, and the GUI memory's state file.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui_core/context.hpp"
#include "gui_core/ui.hpp"
#include "result_core/result.hpp"

struct SDL_Window;

namespace gui_shell {

class Shell;
class GlRenderer;

// What the window and its renderer look like. Unset viewport fields take the defaults
// below the struct.
struct NativeOptions {
    gui_core::ViewportBuilder viewport;  // title, sizes, decorations, transparency, icon
    std::string app_id;                  // reverse-domain identifier (window class on X11)
    int multisampling = 0;
    int depth_buffer = 0;
    int stencil_buffer = 0;
    bool vsync = true;
    // Where the GUI memory's persisted part lives; none: nothing is loaded or saved.
    std::optional<std::filesystem::path> state_file;
    bool hidden = false;  // the window is created hidden (tests)
    // SIGTERM, SIGINT and SIGHUP (unless ignored at start, as under nohup) end the run as a
    // closed window does, but without asking the application (a session manager's or a
    // terminal's end is not to be refused): the last frame is not run, on_exit is called and the
    // application is dropped in order. Without this, SDL's own handlers turn SIGTERM and SIGINT
    // into a close request the application may cancel, and SIGHUP kills the process at once.
    bool end_on_termination_signals = false;
    // Frames are rasterised on the processor (raster-core: a cached layer per primitive, 64-pixel
    // tiles composited again only where a layer changed) and only the changed tiles are uploaded
    // to OpenGL and presented. A software OpenGL (Mesa's llvmpipe under Xvfb or without a
    // driver) then rasterises nothing: it costs what a change costs.
    bool raster_on_cpu = false;
    // When above 0: a frame that a frame asked for some time on (a running clock's next step),
    // or that a RepaintHandle asked for, comes no sooner than this long after the last one
    // began, and a wake-up while a clock's frame is due within this long is drawn in it, not in
    // a frame of its own: at most one such frame per interval. Input, and a repaint a frame asks
    // for at once (a transition), are not held back.
    double clock_frame_interval = 0.0;
    // Where the shell reads the time (frames, deadlines, the input's clock); the steady clock
    // when empty. Called from any thread that asks for a repaint, so it must be safe there.
    // Tests move it by hand, so a frame's content never depends on how fast the machine is.
    std::function<std::chrono::steady_clock::time_point()> clock;
};
// Defaults: title = application name, inner size 800 x 600, no minimum size, system
// decorations on, opaque, resizable.

// The application the shell runs. Every hook runs on the thread that called run().
class App {
public:
    virtual ~App() = default;
    // Once per frame, before the ui passes.
    virtual void logic(gui_core::Context&) {}
    // Once per pass; a frame has more than one pass when a pass asks to be discarded.
    virtual void ui(gui_core::Ui& root) = 0;
    // Asked before a frame that only a RepaintHandle asked for (no input, no window event, and
    // no repaint the frames themselves asked for is due): false leaves the frame undrawn, for an
    // application whose picture did not change since its last frame.
    virtual bool frame_wanted(gui_core::Context&) { return true; }
    // Whether the shell saves the GUI memory's persisted part to the state file.
    virtual bool persist_gui_memory() const { return true; }
    // Called when the shell saves (auto-save interval and at exit).
    virtual void save() {}
    // Called once after the last frame, before the window goes away.
    virtual void on_exit() {}
    // Called when the connection to the display broke (the X server went away): no frame can
    // run any more and the window system must not be called. End here what must not be lost;
    // the process then ends at once with exit status 1, running no destructors.
    virtual void on_display_lost() {}
    virtual double auto_save_interval() const { return 30.0; }  // seconds
    // Premultiplied RGBA the frame is cleared to before painting.
    virtual std::array<float, 4> clear_color() const { return {12.0f / 255, 12.0f / 255, 12.0f / 255, 1.0f}; }
};

// Thread-safe handle that asks the shell for a new frame.
class RepaintHandle {
public:
    RepaintHandle() = default;
    void request_repaint() const;
    void request_repaint_after(double seconds) const;

private:
    friend class Shell;
    struct State;
    explicit RepaintHandle(std::shared_ptr<State> s) : state_(std::move(s)) {}
    std::shared_ptr<State> state_;
};

// Handed to the application's creator.
struct CreationContext {
    gui_core::Context ctx;
    RepaintHandle repaint;
    std::optional<std::filesystem::path> state_file;
    std::vector<std::string> preferred_locales;  // the user's languages, most wanted first
};

using AppCreator = std::function<std::unique_ptr<App>(CreationContext&)>;

// Window state as the shell last read it.
struct WindowInfo {
    bool close_requested = false;
    bool minimized = false;
    bool maximized = false;
    bool fullscreen = false;
    bool focused = false;
    gui_core::Rect content_rect{};           // inner rectangle in points, desktop coordinates
    gui_core::Vec2 inner_size{0, 0};         // points
    std::array<int, 2> drawable_size{0, 0};  // physical pixels
};

class Shell {
public:
    // Opens the window and its OpenGL context and creates the application. Returns null with
    // the reason in *error when the window or renderer could not be made.
    static std::unique_ptr<Shell> create(const std::string& app_name, NativeOptions options, const AppCreator& creator,
                                         std::string* error);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Runs frames until the window closes.
    void run();
    // Waits (without spinning) for input, a repaint request or a requested delay, at most
    // max_wait seconds, then runs a frame when one is wanted. Returns false once closed.
    bool step(double max_wait = 1e9);
    // Takes the pending events and runs one frame now. Returns false once closed.
    bool run_frame();
    bool closed() const { return closed_; }
    // True once a termination signal ended the run (end_on_termination_signals).
    bool terminated() const { return terminated_; }
    // Saves the GUI memory now (when the app persists it and a state file is set).
    bool save_state(std::string* error = nullptr);
    // Off, every frame is drawn whole: the reference the damaged frames are measured against.
    void set_damage_tracking(bool on);

    gui_core::Context& ctx() { return ctx_; }
    App& app() { return *app_; }
    SDL_Window* window() const { return window_; }
    // The renderer, for textures the application uploads itself (its context is current on
    // the shell's thread between frames).
    GlRenderer& renderer();
    RepaintHandle repaint_handle() const;
    const WindowInfo& window_info() const { return info_; }
    std::uint64_t frames() const { return frames_; }
    // The last frame's tessellated output, as given to the renderer.
    const gui_core::FrameOutput& last_frame() const { return last_frame_; }
    // Every frame's textures delta so far, in order (tests rebuild the textures from it).
    void keep_textures_history(bool on) { keep_history_ = on; }
    const gui_core::TexturesDelta& textures_history() const { return history_; }
    // The next painted frame is read back before it is shown: RGBA, top row first.
    void capture_next_frame() { capture_ = true; }
    const std::vector<std::uint8_t>& captured_pixels() const { return captured_; }
    std::array<int, 2> captured_size() const { return captured_size_; }
    // Seconds since the shell started.
    double now() const;
    // Frames that only a RepaintHandle asked for and the application did not want.
    std::uint64_t frames_declined() const { return declined_; }

    struct Impl;  // the window system's callbacks reach it

private:
    Shell() = default;
    void handle_event(const void* sdl_event);
    bool follow_pointer();
    void apply_platform_output(const gui_core::PlatformOutput& out);
    void read_window_info();
    bool pending_repaint(double now, double* wait) const;
    // A frame is due that only a RepaintHandle asked for, and the application declines it.
    bool decline_frame(double now);
    // Saves and tells the application it is done, once.
    void exit_app();
    // Presents frames by copying their damage to the window where the window system can.
    void use_partial_present();
    bool window_size_is(std::array<int, 2> drawable_size) const;

    std::unique_ptr<Impl> impl_;
    SDL_Window* window_ = nullptr;
    void* gl_context_ = nullptr;
    gui_core::Context ctx_;
    std::unique_ptr<App> app_;
    std::shared_ptr<RepaintHandle::State> repaint_;
    NativeOptions options_;
    WindowInfo info_;
    std::vector<gui_core::Event> events_;
    std::function<std::chrono::steady_clock::time_point()> clock_;  // NativeOptions::clock, never empty
    std::chrono::steady_clock::time_point start_;
    double last_save_ = 0.0;
    std::uint64_t frames_ = 0;
    std::uint64_t declined_ = 0;
    bool closed_ = false;
    bool close_requested_ = false;
    bool terminated_ = false;
    bool needs_frame_ = true;
    bool swap_waits_ = true;
    double last_frame_time_ = -std::numeric_limits<double>::infinity();
    bool keep_history_ = false;
    bool capture_ = false;
    gui_core::FrameOutput last_frame_;
    gui_core::TexturesDelta history_;
    std::vector<std::uint8_t> captured_;
    std::array<int, 2> captured_size_{0, 0};
};

// Opens the window, runs it until it closes and tears it down. Fails with a text when the
// window or its renderer could not be created.
result_core::Result<void, std::string> run_native(const std::string& app_name, NativeOptions options,
                                                  const AppCreator& creator);

// The user's preferred locales ("de-CH", "en"...), most wanted first; empty when unknown.
std::vector<std::string> preferred_locales();

}  // namespace gui_shell
