// The window editor's ticks on a real X server, with an application that counts its passes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui_core/gui_core.hpp"
#include "platform/editor/child_window_editor.hpp"
#include "platform/editor/tests/poll_run_loop.hpp"
#include "raster_core/renderer.hpp"
#include "testkit/required.hpp"
// Xlib's macros (None, True, False...) last, after every header whose names they would replace.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include "platform/editor/tests/parent_window.hpp"

namespace {

using namespace kestova::platform::editor;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Paints two rectangles; counts what the editor asks of it.
struct FakeApp final : EditorApplication {
    int passes = 0, hints = 0, flushes = 0;
    bool changed = false;
    bool animate = false;       // asks for the next frame on every pass
    double pace = -1.0;         // seconds: asks for the next frame that much later, on every pass
    std::uint8_t shade = 220;   // the blue of the second rectangle
    double ask_repaint = -1.0;  // seconds, once, when not negative
    std::function<void()> during_ui;
    std::function<void()> on_flush;
    void apply_host_hints(gui_core::Context&) override { ++hints; }
    void ui(gui_core::Ui& ui) override {
        ++passes;
        ui.painter().rect_filled({{10, 10}, {60, 40}}, gui_core::CornerRadius::same(4), {200, 40, 10, 255});
        ui.painter().rect_filled({{30, 20}, {90, 70}}, {}, {20, 90, shade, 160});
        if (animate) ui.ctx().request_repaint();
        if (pace >= 0.0) ui.ctx().request_repaint_after(pace);
        if (ask_repaint >= 0.0) ui.ctx().request_repaint_after(std::exchange(ask_repaint, -1.0));
        if (during_ui) during_ui();
    }
    void flush_pending_edit() override {
        ++flushes;
        if (on_flush) on_flush();
    }
    bool sync_from_plugin() override { return std::exchange(changed, false); }
};

class ChildWindowEditorX : public test_x::ParentWindowTest {
protected:
    ChildWindowEditor attach(std::uint32_t w = 120, std::uint32_t h = 90, float scale = 1.0f) {
        auto app = std::make_unique<FakeApp>();
        app_ = app.get();
        auto r = ChildWindowEditor::attach(parent_, w, h, scale, loop_.handle(), std::move(app));
        if (!r) ADD_FAILURE() << r.error().to_string();
        return std::move(r).value();
    }
    void serve(std::chrono::milliseconds t) { loop_.run_until(std::chrono::steady_clock::now() + t); }
    test_loop::PollRunLoop loop_;
    FakeApp* app_ = nullptr;
};

TEST_F(ChildWindowEditorX, FirstTickDrawsThenOnlyWhenSomethingHappened) {
    auto ed = attach();
    EXPECT_EQ(loop_.timer_periods(), std::vector<std::uint64_t>{16});
    // A loaded machine (or a sanitizer build) may serve fewer ticks in a given time; what counts
    // is that several ticks drew one frame.
    for (const auto end = std::chrono::steady_clock::now() + 60s;
         ed.ticks() <= 3 && std::chrono::steady_clock::now() < end;)
        serve(20ms);
    EXPECT_GT(ed.ticks(), 3u);
    EXPECT_EQ(ed.frames_drawn(), 1u);
    EXPECT_EQ(app_->hints, 1);

    struct Step {
        const char* what;
        std::function<void()> cause;
    };
    const Step steps[] = {
        {"plug-in change", [&] { app_->changed = true; }},
        {"view message", [&] { ed.handle_message(EditorViewMessage::focus(false)); }},
        {"input",
         [&] {
             XWarpPointer(d_, None, ed.window_id(), 0, 0, 0, 0, 5, 5);
             XSync(d_, False);
         }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        const auto before = ed.frames_drawn();
        s.cause();
        serve(120ms);
        for (const auto end = std::chrono::steady_clock::now() + 60s;
             ed.frames_drawn() == before && std::chrono::steady_clock::now() < end;)
            serve(20ms);
        EXPECT_GE(ed.frames_drawn(), before + 1);
        EXPECT_LE(ed.frames_drawn(), before + 2);
        const auto settled = ed.frames_drawn();
        serve(80ms);
        EXPECT_EQ(ed.frames_drawn(), settled);
    }
    ed.detach();
}

TEST_F(ChildWindowEditorX, ARepaintAskedForDrawsWhenItFallsDue) {
    auto ed = attach();
    app_->ask_repaint = 0.05;
    serve(30ms);
    EXPECT_EQ(ed.frames_drawn(), 1u);
    serve(70ms);
    EXPECT_EQ(ed.frames_drawn(), 2u);
    serve(80ms);
    EXPECT_EQ(ed.frames_drawn(), 2u);
    ed.detach();
}

TEST_F(ChildWindowEditorX, MessagesClampScaleAndSize) {
    auto ed = attach(200, 100);
    serve(40ms);
    ed.handle_message(EditorViewMessage::scale_to(10.0f));
    EXPECT_FLOAT_EQ(ed.scale(), 4.0f);
    ed.handle_message(EditorViewMessage::scale_to(0.1f));
    EXPECT_FLOAT_EQ(ed.scale(), 0.5f);
    ed.handle_message(EditorViewMessage::resize(0, 0));
    EXPECT_EQ(ed.size(), std::make_pair(1u, 1u));
    XWindowAttributes a{};
    XGetWindowAttributes(d_, ed.window_id(), &a);
    EXPECT_EQ(a.width, 1);
    EXPECT_EQ(a.height, 1);
    ed.handle_message(EditorViewMessage::resize(300, 150));
    XGetWindowAttributes(d_, ed.window_id(), &a);
    EXPECT_EQ(a.width, 300);
    EXPECT_EQ(a.height, 150);
    ed.detach();
}

TEST_F(ChildWindowEditorX, AHostThatResizesFromInsideATickDoesNotDeadlock) {
    auto ed = attach(200, 100);
    // As a host answering an edit with onSize: the call arrives while the tick holds its locks.
    app_->during_ui = [&] {
        app_->during_ui = nullptr;
        ed.handle_message(EditorViewMessage::resize(320, 240));
    };
    serve(40ms);  // returns: nothing waited for a lock the tick held
    serve(60ms);
    EXPECT_EQ(ed.size(), std::make_pair(320u, 240u));
    XWindowAttributes a{};
    XGetWindowAttributes(d_, ed.window_id(), &a);
    EXPECT_EQ(a.width, 320);
    EXPECT_EQ(a.height, 240);
    // The kept message made the following tick draw at the new size.
    EXPECT_GE(ed.frames_drawn(), 2u);
    ed.detach();
}

TEST_F(ChildWindowEditorX, DetachEndsTheOpenGestureBeforeTheWindowGoes) {
    std::size_t windows_at_flush = 0;
    {
        auto ed = attach();
        serve(40ms);
        app_->on_flush = [&] { windows_at_flush = children().size(); };
        ed.detach();
        EXPECT_EQ(app_->flushes, 1);
        EXPECT_EQ(loop_.timer_count(), 0u);
    }
    EXPECT_EQ(windows_at_flush, 1u);
    EXPECT_EQ(children().size(), 0u);
    EXPECT_EQ(loop_.handler_count(), 0u);
    EXPECT_EQ(loop_.outside_references(), 0u);
}

TEST_F(ChildWindowEditorX, AHostThatRemovesTheViewFromInsideATickStopsItAsTheTickEnds) {
    std::optional<ChildWindowEditor> ed(attach());
    serve(40ms);
    std::size_t windows_at_flush = 0;
    app_->on_flush = [&] { windows_at_flush = children().size(); };
    app_->changed = true;
    app_->during_ui = [&] {
        app_->during_ui = nullptr;
        ed->detach();
        ed.reset();
    };
    serve(60ms);
    EXPECT_FALSE(ed);
    EXPECT_EQ(windows_at_flush, 1u);
    EXPECT_EQ(loop_.timer_count(), 0u);
    EXPECT_EQ(children().size(), 0u);
    EXPECT_EQ(loop_.handler_count(), 0u);
}

TEST_F(ChildWindowEditorX, DroppedWithoutDetachStopsTheTickAndFlushesNothing) {
    int flushes = -1;
    {
        auto ed = attach();
        serve(40ms);
        flushes = 0;
        app_->on_flush = [&] { ++flushes; };
    }
    EXPECT_EQ(flushes, 0);
    EXPECT_EQ(loop_.timer_count(), 0u);
    EXPECT_EQ(children().size(), 0u);
}

// The pixels of the window that differ from FakeApp's pass rendered afresh in red-green-blue-alpha
// order, as the frame-surface editor draws it; and how many are not black.
std::pair<int, int> differing_from_fresh(Display* d, unsigned long window, std::uint8_t shade) {
    FakeApp same;
    same.shade = shade;
    gui_core::Context ctx;
    gui_core::RawInput in;
    in.screen_rect = gui_core::Rect{{0, 0}, {120 / 1.5f, 90 / 1.5f}};
    in.pixels_per_point = 1.5f;
    in.viewport.inner_rect = in.screen_rect;
    const auto out = ctx.run(in, [&](gui_core::Context& c) {
        gui_core::CentralPanel().frame(gui_core::Frame::none()).show(c, [&](gui_core::Ui& ui) { same.ui(ui); });
    });
    std::vector<std::uint32_t> rgba(120 * 90, 0);
    raster_core::Renderer r(false);
    r.render(raster_core::SurfaceBuffer(rgba.data(), rgba.size(), 120, 90),
             ctx.tessellate(out.shapes, out.pixels_per_point), out.textures_delta, out.pixels_per_point);

    XImage* img = XGetImage(d, window, 0, 0, 120, 90, AllPlanes, ZPixmap);
    if (!img) return {-1, 0};
    int differing = 0, coloured = 0;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) {
            const std::uint32_t shown = static_cast<std::uint32_t>(XGetPixel(img, x, y)) & 0xFFFFFF;
            const std::uint32_t p = rgba[static_cast<std::size_t>(y) * 120 + x];
            // RGBA bytes r,g,b,a read as a word are 0xAABBGGRR; the screen word is 0xRRGGBB.
            const std::uint32_t swapped = ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
            if (shown != swapped) ++differing;
            if (shown != 0) ++coloured;
        }
    XDestroyImage(img);
    return {differing, coloured};
}

// The first frame whole, the next one through its damage only, by shared memory and by the
// connection.
TEST_F(ChildWindowEditorX, WindowShowsTheRenderersFrameWithRedAndBlueSwapped) {
    for (const bool shared_memory : {true, false}) {
        SCOPED_TRACE(shared_memory ? "shared memory" : "connection");
        auto ed = attach(120, 90, 1.5f);
        if (!shared_memory) {
            ASSERT_TRUE(ed.with_window([](ChildWindow& w) { w.disable_shared_memory(); }));
        }
        serve(60ms);
        ASSERT_EQ(ed.frames_drawn(), 1u);
        const auto [differing, coloured] = differing_from_fresh(d_, ed.window_id(), 220);
        EXPECT_EQ(differing, 0);
        EXPECT_GT(coloured, 1000);

        app_->shade = 40;
        app_->changed = true;
        for (const auto end = std::chrono::steady_clock::now() + 5s;
             ed.frames_drawn() < 2 && std::chrono::steady_clock::now() < end;)
            serve(20ms);
        ASSERT_EQ(ed.frames_drawn(), 2u);
        EXPECT_EQ(differing_from_fresh(d_, ed.window_id(), 40).first, 0);
        ed.detach();
    }
}

// An animation asking for 60 frames a second gets a frame on (nearly) every 16 ms tick: the next
// frame falls due counted from the start of the last one, and a tick serves a deadline that is
// less than half a tick away.
TEST_F(ChildWindowEditorX, AnAnimationAtSixtyFramesASecondIsDrawnOnEveryTick) {
    auto ed = attach();
    app_->pace = 1.0 / 60.0;
    for (const auto end = std::chrono::steady_clock::now() + 5s;
         ed.frames_drawn() < 2 && std::chrono::steady_clock::now() < end;)
        serve(16ms);
    const auto ticks = ed.ticks(), frames = ed.frames_drawn();
    for (const auto end = std::chrono::steady_clock::now() + 20s;
         ed.ticks() < ticks + 40 && std::chrono::steady_clock::now() < end;)
        serve(16ms);
    const auto served = ed.ticks() - ticks;
    ASSERT_GE(served, 40u);
    // Counted from the end of the last frame, every other tick would draw.
    EXPECT_GE(ed.frames_drawn() - frames, served * 8 / 10);
    ed.detach();
}

// A host that hides the editor's window (Ardour closes a plug-in window by unmapping it) stops
// its frames and its UI passes, however much the editor animates, and its tick slows down; shown
// again, the first tick draws, and an editor with nothing more to show draws that one frame only.
TEST_F(ChildWindowEditorX, AHiddenEditorDrawsNoFrameAndDrawsAgainWhenShown) {
    for (const bool animate : {true, false}) {
        SCOPED_TRACE(animate ? "animating" : "still");
        auto ed = attach();
        app_->animate = animate;
        auto serve_until = [&](const std::function<bool()>& done) {
            for (const auto end = std::chrono::steady_clock::now() + 60s;
                 !done() && std::chrono::steady_clock::now() < end;)
                serve(16ms);
            return done();
        };
        ASSERT_TRUE(serve_until([&] { return ed.frames_drawn() >= (animate ? 3u : 1u); }));

        XUnmapWindow(d_, parent_);
        XSync(d_, False);
        // A few ticks to take the event in, then many with no frame.
        const auto seen = ed.ticks() + 3;
        ASSERT_TRUE(serve_until([&] { return ed.ticks() >= seen; }));
        const auto frames = ed.frames_drawn();
        const int passes = app_->passes;
        const auto later = ed.ticks() + 30;
        ASSERT_TRUE(serve_until([&] { return ed.ticks() >= later; }));
        EXPECT_EQ(ed.frames_drawn(), frames);
        EXPECT_EQ(app_->passes, passes);
        // Hidden, the tick only watches, and seldom.
        EXPECT_EQ(loop_.timer_periods(), std::vector<std::uint64_t>{100});

        XMapWindow(d_, parent_);
        XSync(d_, False);
        ASSERT_TRUE(serve_until([&] { return ed.frames_drawn() > frames; }));
        EXPECT_EQ(loop_.timer_periods(), std::vector<std::uint64_t>{16});
        if (!animate) {
            const auto after = ed.ticks() + 10;
            ASSERT_TRUE(serve_until([&] { return ed.ticks() >= after; }));
            EXPECT_EQ(ed.frames_drawn(), frames + 1);
        }
        ed.detach();
    }
}

// A run loop that the test turns by hand: the window's connection and the editor's tick run only
// when the test calls them, so that the test decides what one tick takes in.
class HandLoop final : public RunLoop {
public:
    struct Calls {
        int fd = -1;
        std::function<void()> ready, tick;
        // Serves the connection once it has something to read (a generous while at most, against
        // a server that never answers).
        void read() const {
            pollfd p{fd, POLLIN, 0};
            (void)::poll(&p, 1, 5000);
            if (ready) ready();
        }
    };
    explicit HandLoop(std::shared_ptr<Calls> c) : c_(std::move(c)) {}
    Result watch(int fd, std::function<void()> ready) override {
        c_->fd = fd;
        c_->ready = std::move(ready);
        return {};
    }
    void unwatch() override { c_->ready = nullptr; }
    Result start_timer(std::uint64_t, std::function<void()> tick) override {
        c_->tick = std::move(tick);
        return {};
    }
    void stop_timer() override { c_->tick = nullptr; }

private:
    std::shared_ptr<Calls> c_;
};

// A button: a rectangle that counts its clicks.
struct ButtonApp final : EditorApplication {
    static constexpr gui_core::Rect kButton{{20.0f, 20.0f}, {80.0f, 50.0f}};
    int clicks = 0;
    void apply_host_hints(gui_core::Context&) override {}
    void ui(gui_core::Ui& ui) override {
        if (ui.interact(kButton, gui_core::Id::make("button"), gui_core::Sense::click_sense()).clicked()) ++clicks;
    }
    void flush_pending_edit() override {}
    bool sync_from_plugin() override { return false; }
};

// A quick tap (press and release at once, as a touchpad's) on an editor that does not have the
// keyboard focus: the editor takes the focus on the press, and a host whose window manager
// focuses the host's window for the same press takes it straight back, as Ardour's does under
// openbox, before the release or just after it, all before the editor's next tick. The tap is
// still one click: losing the focus says nothing of where the pointer is, and the release that
// follows a focus loss ends the same press.
TEST_F(ChildWindowEditorX, AQuickTapIsAClickWhenTheHostTakesTheFocusBackBeforeTheTick) {
    for (const bool back_before_the_release : {false, true}) {
        SCOPED_TRACE(back_before_the_release ? "focus taken back before the release" : "after the release");
        auto calls = std::make_shared<HandLoop::Calls>();
        auto app = std::make_unique<ButtonApp>();
        ButtonApp* button = app.get();
        auto made =
            ChildWindowEditor::attach(parent_, 120, 90, 1.0f, std::make_unique<HandLoop>(calls), std::move(app));
        ASSERT_TRUE(made.ok()) << made.error().to_string();
        ChildWindowEditor ed = std::move(made).value();
        const Window child = ed.window_id();
        // The host's window has the focus, as a host's plug-in window has when the editor opens.
        XSetInputFocus(d_, parent_, RevertToParent, CurrentTime);
        XSync(d_, False);
        calls->tick();
        ASSERT_EQ(ed.frames_drawn(), 1u);

        Display* hand = XOpenDisplay(nullptr);
        ASSERT_NE(hand, nullptr);
        int x = 0, y = 0;
        Window ignored = 0;
        XTranslateCoordinates(d_, child, DefaultRootWindow(d_), 50, 35, &x, &y, &ignored);
        XTestFakeMotionEvent(hand, -1, x, y, CurrentTime);
        XSync(hand, False);
        calls->read();
        calls->tick();

        // The editor reads the press and asks for the focus; the server gives it; the host takes
        // it back.
        const auto focus_taken_back = [&] {
            Window focus = 0;
            int revert = 0;
            for (int i = 0; i < 500 && focus != child; ++i) {
                calls->read();
                XGetInputFocus(d_, &focus, &revert);
            }
            ASSERT_EQ(focus, child);
            XSetInputFocus(d_, parent_, RevertToParent, CurrentTime);
            XSync(d_, False);
            calls->read();
        };
        XTestFakeButtonEvent(hand, 1, True, CurrentTime);
        if (!back_before_the_release) XTestFakeButtonEvent(hand, 1, False, CurrentTime);
        XSync(hand, False);
        focus_taken_back();
        if (back_before_the_release) {
            XTestFakeButtonEvent(hand, 1, False, CurrentTime);
            XSync(hand, False);
            calls->read();
        }
        calls->tick();
        EXPECT_EQ(button->clicks, 1);
        XCloseDisplay(hand);
        ed.detach();
    }
}

}  // namespace
