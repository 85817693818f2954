// The shell against a real X server (Xvfb started here) with Mesa's software OpenGL.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <utility>

#include "gui_core/containers.hpp"
#include "gui_core/gui_core.hpp"
#include "gui_shell/gl_renderer.hpp"
#include "gui_shell/shell.hpp"
#include "raster_core/renderer.hpp"
#include "testkit/required.hpp"
// Xlib's macros (None, Bool, Status) after everything that could meet them.
#include <SDL_syswm.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;
using namespace gui_core;

// One Xvfb for the whole binary, on a display number nobody uses.
class XServer {
public:
    static XServer& get() {
        static XServer s;
        return s;
    }
    bool ok() const { return ok_; }
    const std::string& why() const { return why_; }
    ~XServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

private:
    XServer() {
        const char* candidates[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
        const char* xvfb = nullptr;
        for (const char* c : candidates)
            if (::access(c, X_OK) == 0) xvfb = c;
        if (!xvfb) {
            why_ = "Xvfb (package xvfb) is not installed";
            return;
        }
        for (int n = 100 + ::getpid() % 300, tries = 0; tries < 50; ++n, ++tries) {
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            const std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
            if (fs::exists(lock) || fs::exists(sock)) continue;
            const std::string display = ":" + std::to_string(n);
            pid_t pid = ::fork();
            if (pid == 0) {
                std::freopen("/dev/null", "w", stderr);
                std::freopen("/dev/null", "w", stdout);
                ::execl(xvfb, xvfb, display.c_str(), "-screen", "0", "1600x1200x24", "-nolisten", "tcp", "-noreset",
                        static_cast<char*>(nullptr));
                ::_exit(127);
            }
            if (pid < 0) break;
            for (int i = 0; i < 600 && !fs::exists(sock); ++i) {
                if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                    pid = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (pid < 0) continue;  // lost the race for this number
            if (!fs::exists(sock)) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
                continue;
            }
            pid_ = pid;
            ::setenv("DISPLAY", display.c_str(), 1);
            ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
            ::setenv("SDL_VIDEODRIVER", "x11", 1);
            ok_ = true;
            return;
        }
        why_ = "could not start Xvfb";
    }
    pid_t pid_ = -1;
    bool ok_ = false;
    std::string why_;
};

std::vector<std::uint8_t> read_bytes(const char* path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A scripted application: a few shapes, a text field, a clickable square and a close guard.
struct ScriptApp : gui_shell::App {
    int logic_calls = 0;
    int ui_passes = 0;
    int clicks = 0;
    int close_requests_seen = 0;
    int cancel_closes = 0;  // how many close requests to refuse
    int discards = 0;       // passes to discard in the next frame
    std::string text;
    std::optional<std::int32_t> loaded;
    std::int32_t to_persist = 0;
    bool persist = true;
    std::array<float, 4> clear = {0, 0, 0, 1};
    std::optional<std::string> title;  // sent as a window command by the next frame's logic
    bool close = false;                // the application closes the window itself
    CursorIcon cursor = CursorIcon::Default;
    bool animate = false;  // every frame asks for the next one at once
    bool clock = false;    // every frame asks for the next one in 16 ms, as a running clock does
    bool decline = false;  // frames only a repaint handle asks for are not wanted
    int wanted_asks = 0;
    float box_x = -1.0f;   // a small box drawn at this x when not negative
    bool overlay = false;  // a panel over the others, with a line of text
    // A box in a clipped corner (a primitive of its own) beside a fixed one drawn before it, when
    // not negative.
    float corner_box_x = -1.0f;

    void logic(Context& ctx) override {
        ++logic_calls;
        if (animate) ctx.request_repaint();
        if (clock) ctx.request_repaint_after(0.016);
        if (title) ctx.send_viewport_cmd(viewport_command::Title{*std::exchange(title, std::nullopt)});
        if (close) ctx.send_viewport_cmd(viewport_command::Close{});
        if (ctx.viewport().close_requested) {
            ++close_requests_seen;
            if (cancel_closes > 0) {
                --cancel_closes;
                ctx.send_viewport_cmd(viewport_command::CancelClose{});
            }
        }
    }
    bool frame_wanted(Context&) override {
        ++wanted_asks;
        return !decline;
    }
    void ui(Ui& ui) override {
        ++ui_passes;
        if (discards > 0) {
            --discards;
            ui.ctx().request_discard("layout changed");
        }
        Painter& p = ui.painter();
        p.rect_filled(ui.max_rect(), CornerRadius{}, Color32{30, 34, 40, 255});
        p.rect(Rect{{100, 100}, {400, 260}}, CornerRadius::same(12), Color32{200, 80, 40, 255},
               stroke(2.0f, Color32{250, 250, 250, 255}));
        p.circle_filled({700, 300}, 80, Color32{40, 160, 90, 255});
        p.rect_filled(Rect{{500, 500}, {700, 600}}, CornerRadius::same(4), Color32{0, 0, 60, 128});  // half cover
        ui.label("Kestova \u2014 Clean channel");
        Response r = ui.interact(Rect{{900, 100}, {1000, 200}}, Id::make("square"), Sense::click_sense());
        if (r.clicked()) ++clicks;
        if (cursor != CursorIcon::Default) ui.ctx().set_cursor_icon(cursor);
        UiBuilder b;
        b.max_rect = Rect{{100, 400}, {420, 440}};
        ui.scope_builder(
            b, [&](Ui& row) { TextEdit::singleline(text).id(Id::make("field")).desired_width(300).show(row); });
        if (box_x >= 0.0f)
            p.rect_filled(Rect{{box_x, 650}, {box_x + 24, 674}}, CornerRadius::same(3), Color32{220, 200, 40, 255});
        {
            Painter corner = p.with_clip_rect(Rect{{800, 620}, {1120, 700}});
            corner.rect_filled(Rect{{820, 640}, {850, 670}}, CornerRadius::same(2), Color32{90, 200, 220, 255});
            if (corner_box_x >= 0.0f)
                corner.rect_filled(Rect{{corner_box_x, 642}, {corner_box_x + 24, 666}}, CornerRadius::same(3),
                                   Color32{240, 120, 200, 255});
        }
        if (overlay) {
            p.rect_filled(Rect{{300, 200}, {760, 520}}, CornerRadius::same(8), Color32{20, 20, 24, 230});
            p.text({320, 220}, Align2::LeftTop, "Save rig as", FontId::proportional(14.0f),
                   Color32{240, 240, 240, 255});
        }
        if (to_persist != 0)
            ui.ctx().data_mut([&](IdTypeMap& m) {
                m.insert_persisted<std::int32_t>(Id::make("split"), to_persist);
                return 0;
            });
    }
    bool persist_gui_memory() const override { return persist; }
    std::array<float, 4> clear_color() const override { return clear; }
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XServer::get().ok())
            KESTOVA_COMPONENT_MISSING("x11", "no X server for window tests: " + XServer::get().why());
    }

    std::unique_ptr<gui_shell::Shell> open(ScriptApp** app_out, std::optional<fs::path> state = std::nullopt,
                                           bool raster_on_cpu = false, double clock_frame_interval = 0.0,
                                           std::function<std::chrono::steady_clock::time_point()> clock = {}) {
        gui_shell::NativeOptions o;
        o.raster_on_cpu = raster_on_cpu;
        o.clock_frame_interval = clock_frame_interval;
        o.clock = std::move(clock);
        o.viewport.title = "Kestova";
        o.viewport.decorations = false;
        o.viewport.transparent = false;
        o.viewport.inner_size = Vec2{1180, 760};
        o.viewport.min_inner_size = Vec2{940, 620};
        auto icon = std::make_shared<IconData>();
        icon->width = icon->height = 16;
        icon->rgba.assign(16 * 16 * 4, 200);
        o.viewport.icon = icon;
        o.app_id = "com.example.Kestova";
        o.vsync = false;
        o.state_file = state;
        std::string err;
        auto shell = gui_shell::Shell::create(
            "Kestova", o,
            [&](gui_shell::CreationContext& cc) {
                auto fonts = FontDefinitions::stock();
                auto bytes = read_bytes("/usr/share/fonts/opentype/inter/Inter-Regular.otf");
                if (!bytes.empty())
                    insert_font(fonts, {"inter",
                                        FontData::from_owned(std::move(bytes)),
                                        {{FontFamily::proportional(), FontPriority::Highest}}});
                cc.ctx.set_fonts(fonts);
                auto app = std::make_unique<ScriptApp>();
                app->loaded =
                    cc.ctx.data_mut([](IdTypeMap& m) { return m.get_persisted<std::int32_t>(Id::make("split")); });
                *app_out = app.get();
                return app;
            },
            &err);
        EXPECT_TRUE(shell) << err;
        return shell;
    }

    static void push_mouse(gui_shell::Shell& s, Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = SDL_GetWindowID(s.window());
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.windowID = SDL_GetWindowID(s.window());
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = x;
            e.button.y = y;
        }
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    static void click(gui_shell::Shell& s, int x, int y) {
        push_mouse(s, SDL_MOUSEMOTION, x, y);
        s.run_frame();
        push_mouse(s, SDL_MOUSEBUTTONDOWN, x, y);
        s.run_frame();
        push_mouse(s, SDL_MOUSEBUTTONUP, x, y);
        s.run_frame();
    }
    // Paints a frame, reads it back and holds it against the CPU renderer given the same
    // primitives and every textures delta so far.
    static void compare_with_cpu(gui_shell::Shell& shell, std::vector<std::uint8_t>* gl_out) {
        shell.capture_next_frame();
        ASSERT_TRUE(shell.run_frame());
        const auto [w, h] = shell.captured_size();
        ASSERT_EQ(w, 1180);
        ASSERT_EQ(h, 760);
        const auto& gl = shell.captured_pixels();
        raster_core::Renderer cpu(false);
        std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h, 0);
        cpu.render(raster_core::SurfaceBuffer(px.data(), px.size(), w, h), shell.last_frame().primitives,
                   shell.textures_history(), shell.last_frame().pixels_per_point);
        std::size_t far = 0;
        double total = 0;
        for (std::size_t i = 0; i < px.size(); ++i) {
            int worst = 0;
            for (int c = 0; c < 3; ++c) {
                const int a = static_cast<int>((px[i] >> (8 * c)) & 0xff);
                const int b = gl[i * 4 + c];
                worst = std::max(worst, std::abs(a - b));
                total += std::abs(a - b);
            }
            if (worst > 24) ++far;
        }
        const double mean = total / (px.size() * 3.0);
        EXPECT_LT(mean, 0.5);
        EXPECT_LT(far, px.size() / 500) << "pixels far from the CPU renderer";
        if (gl_out) *gl_out = gl;
    }
    static void push_close(gui_shell::Shell& s) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        e.window.windowID = SDL_GetWindowID(s.window());
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
};

TEST_F(WindowTest, OpensAtItsSizeKeepsTheMinimumDrawsLikeTheCpuRendererAndTakesInput) {
    ScriptApp* app = nullptr;
    auto shell = open(&app);
    ASSERT_TRUE(shell);
    shell->keep_textures_history(true);
    ASSERT_TRUE(shell->run_frame());
    ASSERT_TRUE(shell->run_frame());
    EXPECT_EQ(shell->window_info().inner_size.x, 1180.0f);
    EXPECT_EQ(shell->window_info().inner_size.y, 760.0f);
    EXPECT_EQ(app->logic_calls, 2);
    EXPECT_EQ(SDL_GetWindowFlags(shell->window()) & SDL_WINDOW_BORDERLESS, SDL_WINDOW_BORDERLESS);
    {
        // OpenGL 3.3 core, no multisampling, no depth or stencil buffer.
        int major = 0, minor = 0, profile = 0, samples = -1, depth = -1, stencil = -1;
        SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
        SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor);
        SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
        SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
        SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
        SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
        EXPECT_EQ(major * 10 + minor, 33);
        EXPECT_EQ(profile, SDL_GL_CONTEXT_PROFILE_CORE);
        EXPECT_EQ(samples, 0);
        EXPECT_EQ(depth, 0);
        EXPECT_EQ(stencil, 0);
    }
    {
        char title[64] = {};
        std::snprintf(title, sizeof title, "%s", SDL_GetWindowTitle(shell->window()));
        EXPECT_STREQ(title, "Kestova");
    }

    // Pixels: the OpenGL frame against the CPU renderer given the same primitives and textures.
    std::vector<std::uint8_t> gl;
    compare_with_cpu(*shell, &gl);
    const int w = 1180;
    // Spot checks: background, the orange panel, the half-covered blue.
    auto at = [&](int x, int y, int c) { return static_cast<int>(gl[(static_cast<std::size_t>(y) * w + x) * 4 + c]); };
    EXPECT_NEAR(at(10, 700, 0), 30, 2);
    EXPECT_NEAR(at(250, 180, 0), 200, 2);
    EXPECT_NEAR(at(600, 550, 2), 60 + 40 * 127 / 255, 3);

    // The window refuses to shrink below its minimum.
    SDL_SetWindowSize(shell->window(), 800, 500);
    shell->run_frame();
    int mw = 0, mh = 0;
    SDL_GetWindowMinimumSize(shell->window(), &mw, &mh);
    EXPECT_EQ(mw, 940);
    EXPECT_EQ(mh, 620);
    EXPECT_GE(shell->window_info().inner_size.x, 940.0f);
    EXPECT_GE(shell->window_info().inner_size.y, 620.0f);
    SDL_SetWindowSize(shell->window(), 1180, 760);
    shell->run_frame();

    // A click on the square and text typed into the field.
    click(*shell, 950, 150);
    EXPECT_EQ(app->clicks, 1);
    click(*shell, 400, 420);
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    t.text.windowID = SDL_GetWindowID(shell->window());
    std::snprintf(t.text.text, sizeof t.text.text, "%s", "Clean é");
    ASSERT_EQ(SDL_PushEvent(&t), 1);
    shell->run_frame();
    EXPECT_EQ(app->text, "Clean é");
    compare_with_cpu(*shell, nullptr);  // the new glyphs arrived as patches of the atlas

    // Logic runs once per frame however many passes the frame takes.
    const int logic_before = app->logic_calls, passes_before = app->ui_passes;
    app->discards = 1;
    shell->run_frame();
    EXPECT_EQ(app->logic_calls, logic_before + 1);
    EXPECT_EQ(app->ui_passes, passes_before + 2);

    // The cursor the frame asks for is the window's.
    push_mouse(*shell, SDL_MOUSEMOTION, 1000, 700);  // off the text field and its text cursor
    shell->run_frame();
    SDL_Cursor* arrow = SDL_GetCursor();
    app->cursor = CursorIcon::PointingHand;
    shell->run_frame();
    SDL_Cursor* hand = SDL_GetCursor();
    EXPECT_NE(hand, arrow);
    app->cursor = CursorIcon::Default;
    shell->run_frame();
    EXPECT_EQ(SDL_GetCursor(), arrow);

    // Window title from the application.
    app->title = "Kestova \u2014 Clean*";
    shell->run_frame();
    EXPECT_STREQ(SDL_GetWindowTitle(shell->window()), "Kestova \u2014 Clean*");

    // A refused close request keeps the window; the next one closes it.
    app->cancel_closes = 1;
    push_close(*shell);
    EXPECT_TRUE(shell->run_frame());
    EXPECT_EQ(app->close_requests_seen, 1);
    EXPECT_FALSE(shell->closed());
    EXPECT_TRUE(shell->run_frame());
    EXPECT_EQ(app->close_requests_seen, 1);  // the request is gone once refused
    push_close(*shell);
    EXPECT_FALSE(shell->run_frame());
    EXPECT_EQ(app->close_requests_seen, 2);
    EXPECT_TRUE(shell->closed());
    EXPECT_FALSE(shell->step(0.01));
}

// Points of the window whose colour differs from the frame's (RGBA, top row first).
std::size_t pixels_unlike_the_window(gui_shell::Shell& shell, const std::vector<std::uint8_t>& frame, int w, int h) {
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!SDL_GetWindowWMInfo(shell.window(), &wm) || wm.subsystem != SDL_SYSWM_X11) return frame.size();
    XImage* img = XGetImage(wm.info.x11.display, wm.info.x11.window, 0, 0, static_cast<unsigned>(w),
                            static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!img) return frame.size();
    std::size_t differing = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned long px = XGetPixel(img, x, y);
            const std::uint8_t* f = frame.data() + (static_cast<std::size_t>(y) * w + x) * 4;
            differing += ((px >> 16) & 0xff) != f[0] || ((px >> 8) & 0xff) != f[1] || (px & 0xff) != f[2];
        }
    XDestroyImage(img);
    return differing;
}

// Frames drawn through their damage into the kept frame equal the same frames drawn whole, pixel
// for pixel, over a script of changes; an unchanged frame draws nothing, a small change little.
TEST_F(WindowTest, DamagedFramesEqualFullRedraws) {
    ScriptApp* app = nullptr;
    auto shell = open(&app);
    ASSERT_TRUE(shell);
    shell->keep_textures_history(true);
    ASSERT_TRUE(shell->run_frame());
    std::string error;
    auto whole = gui_shell::GlRenderer::create(&error);
    ASSERT_TRUE(whole) << error;
    whole->set_damage_tracking(false);

    struct Step {
        const char* what;
        std::function<void()> change;
        double most_damaged;  // of the frame's pixels
    };
    const Step steps[] = {
        {"nothing", [] {}, 0.0},
        {"a box appears", [&] { app->box_x = 40; }, 0.05},
        {"the box moves", [&] { app->box_x = 47.5f; }, 0.05},
        {"the box crosses a tile edge", [&] { app->box_x = 120.25f; }, 0.05},
        // Damage that reaches only the later triangles of a primitive, then two places of it.
        {"a box appears in the clipped corner", [&] { app->corner_box_x = 900; }, 0.05},
        {"the corner's box jumps away", [&] { app->corner_box_x = 1060.5f; }, 0.05},
        {"an overlay with text opens", [&] { app->overlay = true; }, 1.0},
        {"text is typed",
         [&] {
             shell->run_frame();
             click(*shell, 400, 420);
             SDL_Event t{};
             t.type = SDL_TEXTINPUT;
             t.text.windowID = SDL_GetWindowID(shell->window());
             std::snprintf(t.text.text, sizeof t.text.text, "%s", "Quartz");
             ASSERT_EQ(SDL_PushEvent(&t), 1);
         },
         1.0},
        {"the overlay closes", [&] { app->overlay = false; }, 1.0},
        {"the clear colour changes",
         [&] {
             app->clear = {0.2f, 0.1f, 0.0f, 1.0f};
         },
         1.0},
        // The window system takes the new size in while the first frame after it is drawn; the
        // frame compared is the next one, drawn wholly at the new size.
        {"the window grows",
         [&] {
             SDL_SetWindowSize(shell->window(), 1200, 780);
             shell->run_frame();
         },
         1.0},
        {"the box moves at the new size", [&] { app->box_x = 300; }, 0.05},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        shell->capture_next_frame();
        ASSERT_TRUE(shell->run_frame());
        const auto [w, h] = shell->captured_size();
        const std::uint64_t area = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
        EXPECT_LE(static_cast<double>(shell->renderer().damaged_pixels()), s.most_damaged * static_cast<double>(area));
        if (s.most_damaged == 0.0) {
            EXPECT_TRUE(shell->renderer().damage().empty());
        }
        const std::vector<std::uint8_t> damaged = shell->captured_pixels();
        // What the window shows is the kept frame, however it was presented (a swap, or only
        // the damage copied to it).
        EXPECT_EQ(pixels_unlike_the_window(*shell, damaged, w, h), 0u);

        gui_core::FrameOutput again = shell->last_frame();
        again.textures_delta = shell->textures_history();
        whole->paint(again, w, h, app->clear);
        const std::vector<std::uint8_t> full = whole->read_pixels(w, h);
        ASSERT_EQ(damaged.size(), full.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < full.size(); i += 4)
            differing += !std::equal(full.begin() + i, full.begin() + i + 3, damaged.begin() + i);
        EXPECT_EQ(differing, 0u);
    }
}

// Rasterised on the processor, every frame shows the CPU renderer's picture of it, pixel for
// pixel, in the kept frame and in the window, though only its changed tiles went to OpenGL.
TEST_F(WindowTest, OnTheProcessorEachFrameShowsTheCpuRenderersPictureThroughItsChangedTiles) {
    ScriptApp* app = nullptr;
    auto shell = open(&app, std::nullopt, true);
    ASSERT_TRUE(shell);
    shell->keep_textures_history(true);
    ASSERT_TRUE(shell->run_frame());
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"nothing", [] {}},
        {"a box appears", [&] { app->box_x = 40; }},
        {"the box moves", [&] { app->box_x = 47.5f; }},
        {"the box crosses a tile edge", [&] { app->box_x = 120.25f; }},
        {"a box appears in the clipped corner", [&] { app->corner_box_x = 900; }},
        {"an overlay with text opens", [&] { app->overlay = true; }},
        {"the overlay closes", [&] { app->overlay = false; }},
        {"the window grows",
         [&] {
             SDL_SetWindowSize(shell->window(), 1200, 780);
             shell->run_frame();
         }},
        {"the box moves at the new size", [&] { app->box_x = 300; }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        shell->capture_next_frame();
        ASSERT_TRUE(shell->run_frame());
        const auto [w, h] = shell->captured_size();
        const std::vector<std::uint8_t> shown = shell->captured_pixels();
        EXPECT_EQ(pixels_unlike_the_window(*shell, shown, w, h), 0u);
        raster_core::Renderer cpu(false);
        std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
        cpu.render(raster_core::SurfaceBuffer(px.data(), px.size(), static_cast<std::uint64_t>(w),
                                              static_cast<std::uint64_t>(h)),
                   shell->last_frame().primitives, shell->textures_history(), shell->last_frame().pixels_per_point);
        ASSERT_EQ(shown.size(), px.size() * 4);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < px.size(); ++i)
            for (int c = 0; c < 3; ++c)
                if (static_cast<int>((px[i] >> (8 * c)) & 0xff) != shown[i * 4 + static_cast<std::size_t>(c)]) {
                    ++differing;
                    break;
                }
        EXPECT_EQ(differing, 0u);
    }
}

TEST_F(WindowTest, TheApplicationClosesTheWindowItself) {
    ScriptApp* app = nullptr;
    auto shell = open(&app);
    ASSERT_TRUE(shell);
    EXPECT_TRUE(shell->run_frame());
    app->close = true;
    EXPECT_FALSE(shell->run_frame());
    EXPECT_TRUE(shell->closed());
    EXPECT_EQ(app->close_requests_seen, 0);
}

TEST_F(WindowTest, IdleLoopSleepsAndWakesOnARepaintFromAnotherThread) {
    ScriptApp* app = nullptr;
    auto shell = open(&app);
    ASSERT_TRUE(shell);
    // Let the start-up events (shown, exposed, focus) settle.
    for (int i = 0; i < 20 && shell->step(0.05); ++i) {
    }
    const auto frames = shell->frames();
    const std::clock_t cpu0 = std::clock();
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(shell->step(0.3));
    const double idle = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
    EXPECT_EQ(shell->frames(), frames) << "an idle loop painted without a reason";
    EXPECT_GE(idle, 0.25);
    EXPECT_LT(cpu, 0.1) << "the idle loop spins";

    auto handle = shell->repaint_handle();
    std::atomic<bool> sent{false};
    std::chrono::steady_clock::time_point sent_at;
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        sent_at = std::chrono::steady_clock::now();
        sent = true;
        handle.request_repaint();
    });
    // Each step may sleep for a minute: only a wake-up ends it sooner, however slowly the machine
    // paints the frame that follows.
    constexpr double kLongStep = 60.0;
    const auto w0 = std::chrono::steady_clock::now();
    while (shell->frames() == frames && std::chrono::steady_clock::now() - w0 < std::chrono::seconds(90))
        shell->step(kLongStep);
    const auto woke = std::chrono::steady_clock::now();
    other.join();
    ASSERT_TRUE(sent.load());
    EXPECT_GT(shell->frames(), frames);
    EXPECT_LT(std::chrono::duration<double>(woke - sent_at).count(), kLongStep / 3) << "the repaint did not wake it";

    // A requested delay wakes it too, and not earlier.
    const auto f2 = shell->frames();
    shell->ctx().request_repaint_after(0.15);
    const auto d0 = std::chrono::steady_clock::now();
    while (shell->frames() == f2 && std::chrono::steady_clock::now() - d0 < std::chrono::seconds(90))
        shell->step(kLongStep);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - d0).count();
    EXPECT_GE(waited, 0.13);
    EXPECT_LT(waited, kLongStep / 3) << "the requested delay did not wake it";
}

// A wake-up from another thread is the application's to decline: the frame it alone asked for is
// not drawn. A repaint the frames asked for themselves is drawn all the same.
TEST_F(WindowTest, AFrameOnlyAHandleAskedForIsDrawnOnlyWhenTheApplicationWantsIt) {
    ScriptApp* app = nullptr;
    auto shell = open(&app);
    ASSERT_TRUE(shell);
    for (int i = 0; i < 20 && shell->step(0.05); ++i) {
    }
    app->decline = true;
    const auto frames = shell->frames();
    shell->repaint_handle().request_repaint();
    constexpr double kLongStep = 60.0;
    const auto w0 = std::chrono::steady_clock::now();
    while (shell->frames_declined() == 0 && std::chrono::steady_clock::now() - w0 < std::chrono::seconds(90))
        shell->step(kLongStep);
    EXPECT_EQ(shell->frames_declined(), 1u);
    EXPECT_EQ(shell->frames(), frames) << "a declined frame was drawn";
    EXPECT_GE(app->wanted_asks, 1);

    // The declined request is answered: the loop sleeps again.
    ASSERT_TRUE(shell->step(0.2));
    EXPECT_EQ(shell->frames(), frames);
    EXPECT_EQ(shell->frames_declined(), 1u);

    const int asks = app->wanted_asks;
    shell->ctx().request_repaint_after(0.05);
    const auto d0 = std::chrono::steady_clock::now();
    while (shell->frames() == frames && std::chrono::steady_clock::now() - d0 < std::chrono::seconds(90))
        shell->step(kLongStep);
    EXPECT_EQ(shell->frames(), frames + 1) << "the frames' own repaint was not drawn";
    EXPECT_EQ(app->wanted_asks, asks) << "the application was asked about a frame it asked for";

    app->decline = false;
    shell->repaint_handle().request_repaint();
    const auto r0 = std::chrono::steady_clock::now();
    while (shell->frames() == frames + 1 && std::chrono::steady_clock::now() - r0 < std::chrono::seconds(90))
        shell->step(kLongStep);
    EXPECT_EQ(shell->frames(), frames + 2) << "a wanted wake-up was not drawn";
}

TEST_F(WindowTest, AnAnimationDrawsAtMostSixtyFramesASecondWhenTheSwapDoesNotWait) {
    ScriptApp* app = nullptr;
    auto shell = open(&app);  // no vertical sync: the swap returns at once
    ASSERT_TRUE(shell);
    for (int i = 0; i < 20 && shell->step(0.05); ++i) {
    }
    app->animate = true;
    shell->repaint_handle().request_repaint();
    const auto frames = shell->frames();
    const auto t0 = std::chrono::steady_clock::now();
    // Half a second and at least five frames, however slowly this machine paints them.
    for (;;) {
        const auto elapsed = std::chrono::steady_clock::now() - t0;
        if (elapsed >= std::chrono::seconds(60)) break;
        if (elapsed >= std::chrono::milliseconds(500) && shell->frames() - frames >= 5) break;
        shell->step(0.1);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const auto drawn = static_cast<double>(shell->frames() - frames);
    EXPECT_LE(drawn, seconds * 60.0 + 2.0) << "frames came closer than 1/60 s apart";
    EXPECT_GE(drawn, 5.0) << "the animation stalled";
}

// With a clock interval, a clock's 16 ms steps come a thirtieth of a second apart, and wake-ups
// from another thread in between (an engine's meters) are drawn in the clock's frames rather than
// in frames of their own; the clock keeps drawing. Without one, the same wake-ups are drawn.
// A second of the shell's own clock, moved by hand a millisecond at a time, with another thread's
// wake-up every 5 ms (a meter's news), with and without a clock running in the frames: with an
// interval, one frame comes per interval and the wake-ups are drawn in them; without one, the
// wake-ups are drawn as often as the shell draws at all.
TEST_F(WindowTest, AClockIntervalHoldsClockStepsAndWakeUpsToOneFramePerInterval) {
    struct Case {
        double interval;
        bool clock;
    };
    for (const Case c : {Case{1.0 / 30.0, true}, Case{1.0 / 30.0, false}, Case{0.0, true}, Case{0.0, false}}) {
        SCOPED_TRACE(testing::Message() << "interval " << c.interval << (c.clock ? ", clock running" : ""));
        auto ms = std::make_shared<std::atomic<std::int64_t>>(0);
        const auto now = [ms] {
            return std::chrono::steady_clock::time_point(std::chrono::hours(1000)) +
                   std::chrono::milliseconds(ms->load());
        };
        ScriptApp* app = nullptr;
        auto shell = open(&app, std::nullopt, false, c.interval, now);
        ASSERT_TRUE(shell);
        for (int i = 0; i < 5; ++i) {
            *ms += 100;
            ASSERT_TRUE(shell->run_frame());
        }
        app->clock = c.clock;
        shell->ctx().request_repaint();
        const gui_shell::RepaintHandle handle = shell->repaint_handle();
        const auto frames = shell->frames();
        const auto declined = shell->frames_declined();
        for (int t = 0; t < 1000; ++t) {
            ++*ms;
            if (t % 5 == 0) handle.request_repaint();
            shell->step(0.0);
        }
        const auto drawn = shell->frames() - frames;
        if (c.interval > 0.0) {
            EXPECT_LE(drawn, 31u) << "frames came closer than the interval";
            EXPECT_GE(drawn, 28u) << "a paced frame did not come";
        } else {
            // Held only by the shell's own floor of a 60th of a second between frames.
            EXPECT_GE(drawn, 58u) << "a wanted wake-up was not drawn";
            EXPECT_LE(drawn, 61u);
            EXPECT_EQ(shell->frames_declined(), declined) << "a wanted wake-up was declined";
        }
        app->clock = false;
    }
}

TEST_F(WindowTest, GuiMemoryRoundTripsThroughTheStateFileAndACorruptOneIsIgnored) {
    const fs::path dir = fs::temp_directory_path() / ("gui_shell_state_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const fs::path file = dir / "gui_state.bin";
    {
        ScriptApp* app = nullptr;
        auto shell = open(&app, file);
        ASSERT_TRUE(shell);
        EXPECT_FALSE(app->loaded.has_value());
        app->to_persist = 312;
        shell->run_frame();
        push_close(*shell);
        EXPECT_FALSE(shell->run_frame());  // closing saves
    }
    ASSERT_TRUE(fs::exists(file));
    {
        ScriptApp* app = nullptr;
        auto shell = open(&app, file);
        ASSERT_TRUE(shell);
        EXPECT_EQ(app->loaded, 312);
        app->persist = false;
        app->to_persist = 5;
        shell->run_frame();
    }  // an app that does not persist leaves the file alone
    {
        ScriptApp* app = nullptr;
        auto shell = open(&app, file);
        ASSERT_TRUE(shell);
        EXPECT_EQ(app->loaded, 312);
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "\x7f\x01garbage that is no state file";
    {
        ScriptApp* app = nullptr;
        auto shell = open(&app, file);
        ASSERT_TRUE(shell);
        EXPECT_FALSE(app->loaded.has_value());
        EXPECT_TRUE(shell->run_frame());
    }
    fs::remove_all(dir);
}

TEST_F(WindowTest, PreferredLocalesAreTags) {
    ::setenv("LANG", "de_CH.UTF-8", 1);
    ::setenv("LANGUAGE", "de_CH:fr", 1);
    const auto locales = gui_shell::preferred_locales();
    ASSERT_FALSE(locales.empty());
    EXPECT_EQ(locales.front(), "de-CH");
}

}  // namespace
