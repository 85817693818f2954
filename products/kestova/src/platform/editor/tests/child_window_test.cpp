// The child window on a real X server (an Xvfb started here), inside a parent window this test
// creates on its own connection, served by the poll run loop a host would run.
#include <gtest/gtest.h>
// Xlib's macros (None, Status...) after GoogleTest, whose names they would replace.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/editor/child_window.hpp"
#include "platform/editor/tests/poll_run_loop.hpp"
#include "platform/editor/tests/parent_window.hpp"
#include "testkit/alloc_counter.hpp"
#include "testkit/required.hpp"

namespace {

using namespace kestova::platform::editor;
using namespace std::chrono_literals;
namespace ev = gui_core::event;
using Kind = ChildWindowError::Kind;

class ChildWindowX : public test_x::ParentWindowTest {
protected:
    ChildWindow make(std::uint32_t w = 200, std::uint32_t h = 100) {
        auto r = ChildWindow::create(parent_, w, h, loop_.handle());
        if (!r) ADD_FAILURE() << r.error().to_string();
        return std::move(r).value();
    }
    std::vector<std::uint32_t> read_pixels(Window w, unsigned width, unsigned height) {
        XImage* img = XGetImage(d_, w, 0, 0, width, height, AllPlanes, ZPixmap);
        std::vector<std::uint32_t> out;
        if (!img) return out;
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x)
                out.push_back(static_cast<std::uint32_t>(XGetPixel(img, x, y)) & 0xFFFFFF);
        XDestroyImage(img);
        return out;
    }
    // Serves the loop until `done`, or a generous minute for a test that fails.
    template <class F>
    bool serve_until(F done) {
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            loop_.run_once(10ms);
        }
        return done();
    }

    // Serves the loop until the window has handled every event the server sent it so far: a
    // pointer motion the test then sends to it alone, at a place no real one has, comes out of
    // the window's input after them.
    void serve_sent_events(ChildWindow& w) {
        XEvent mark{};
        mark.xmotion.type = MotionNotify;
        mark.xmotion.display = d_;
        mark.xmotion.window = w.window_id();
        mark.xmotion.root = DefaultRootWindow(d_);
        mark.xmotion.x = -7;
        mark.xmotion.y = -3;
        mark.xmotion.same_screen = True;
        ASSERT_NE(XSendEvent(d_, w.window_id(), False, PointerMotionMask, &mark), 0);
        XSync(d_, False);
        ASSERT_TRUE(serve_until([&] {
            auto in = w.take_input(1.0f);
            return in.ok() && std::any_of(in.value().events.begin(), in.value().events.end(), [](const auto& e) {
                       const auto* m = std::get_if<ev::PointerMoved>(&e);
                       return m && m->pos.x == -7.0f && m->pos.y == -3.0f;
                   });
        }));
    }

    test_loop::PollRunLoop loop_;
};

TEST_F(ChildWindowX, CreationChecksSizeParentAndRunLoop) {
    const auto error_of = [&](unsigned long parent, std::uint32_t w, std::uint32_t h, std::unique_ptr<RunLoop> loop) {
        auto r = ChildWindow::create(parent, w, h, std::move(loop));
        return r ? std::string("ok") : r.error().to_string();
    };
    EXPECT_EQ(error_of(parent_, 8193, 10, loop_.handle()), "InvalidSize");
    EXPECT_EQ(error_of(parent_, 10, 8193, loop_.handle()), "InvalidSize");
    EXPECT_EQ(error_of(parent_, 8192, 2049, loop_.handle()), "InvalidSize");
    EXPECT_EQ(error_of(0, 10, 10, loop_.handle()), "InvalidParent");
    // An id no window has: the server's error must reach neither Xlib's default handler nor us.
    EXPECT_EQ(error_of(0x3FFFFFF, 10, 10, loop_.handle()), "InvalidParent");
    EXPECT_EQ(error_of(parent_, 10, 10, nullptr), "Host run loop missing");
    EXPECT_EQ(error_of(parent_, 8192, 2048, loop_.handle()), "ok");
    // Failed and finished windows leave nothing registered and no reference on the loop.
    EXPECT_EQ(loop_.handler_count(), 0u);
    EXPECT_EQ(loop_.outside_references(), 0u);
}

TEST_F(ChildWindowX, IsAnEmbeddedMappedChildOfTheRequestedSize) {
    auto w = make(200, 100);
    ASSERT_EQ(children().size(), 1u);
    const Window child = children()[0];
    EXPECT_EQ(child, w.window_id());
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(d_, child, &a));
    EXPECT_EQ(a.width, 200);
    EXPECT_EQ(a.height, 100);
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.map_state, IsViewable);

    const Atom info = XInternAtom(d_, "_XEMBED_INFO", False);
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(d_, child, info, 0, 2, False, AnyPropertyType, &type, &format, &n, &after, &data),
              Success);
    EXPECT_EQ(type, info);
    EXPECT_EQ(format, 32);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(reinterpret_cast<long*>(data)[1] & 1, 1);  // mapped
    XFree(data);
    EXPECT_EQ(loop_.handler_count(), 1u);
    EXPECT_EQ(w.client_size(), std::make_pair(200u, 100u));
}

TEST_F(ChildWindowX, PresentedFramesReachTheScreenUnchangedByEitherPath) {
    for (const bool shared_memory : {true, false}) {
        SCOPED_TRACE(shared_memory ? "shared memory" : "connection");
        auto w = make(64, 32);
        if (!shared_memory) w.disable_shared_memory();
        EXPECT_EQ(w.uses_shared_memory(), shared_memory);
        const Window child = w.window_id();
        serve_sent_events(w);
        // Black before the first frame.
        for (auto p : read_pixels(child, 64, 32)) ASSERT_EQ(p, 0u);

        std::vector<std::uint32_t> frame(64 * 32);
        for (std::size_t i = 0; i < frame.size(); ++i)
            frame[i] = 0xFF000000u | static_cast<std::uint32_t>((i * 2654435761u) & 0xFFFFFF);
        ASSERT_TRUE(w.present(frame).ok());
        std::vector<std::uint32_t> want(frame.size());
        for (std::size_t i = 0; i < frame.size(); ++i) want[i] = frame[i] & 0xFFFFFF;
        // The server serves our connection and the window's in its own order: wait for the frame.
        std::vector<std::uint32_t> got;
        for (const auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;) {
            got = read_pixels(child, 64, 32);
            if (got == want) break;
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_EQ(got.size(), frame.size());
        for (std::size_t i = 0; i < frame.size(); ++i) ASSERT_EQ(got[i], frame[i] & 0xFFFFFF) << "pixel " << i;

        // A hidden and shown window paints its last frame again.
        XUnmapWindow(d_, parent_);
        XMapWindow(d_, parent_);
        XSync(d_, False);
        EXPECT_TRUE(serve_until([&] { return read_pixels(child, 64, 32) == want; }));
    }
}

// A present with damage sends only the damaged rectangles: a frame that differs everywhere from
// the last one shows only inside them, and the window keeps that picture when it paints again.
TEST_F(ChildWindowX, ADamagedPresentSendsOnlyItsRectangles) {
    for (const bool shared_memory : {true, false}) {
        SCOPED_TRACE(shared_memory ? "shared memory" : "connection");
        auto w = make(64, 32);
        if (!shared_memory) w.disable_shared_memory();
        const Window child = w.window_id();
        serve_sent_events(w);
        std::vector<std::uint32_t> first(64 * 32), second(64 * 32);
        for (std::size_t i = 0; i < first.size(); ++i) {
            first[i] = 0xFF000000u | static_cast<std::uint32_t>((i * 2654435761u) & 0xFFFFFF);
            second[i] = first[i] ^ 0x00FFFFFFu;
        }
        ASSERT_TRUE(w.present(first).ok());
        std::vector<std::uint32_t> want(first.size());
        for (std::size_t i = 0; i < first.size(); ++i) want[i] = first[i] & 0xFFFFFF;
        ASSERT_TRUE(serve_until([&] { return read_pixels(child, 64, 32) == want; }));

        // One rectangle inside, one reaching past the frame's corner (cut to it), one empty.
        const PresentRect damage[] = {{8, 4, 24, 20}, {40, 16, 80, 40}, {30, 2, 30, 9}};
        ASSERT_TRUE(w.present(second, damage).ok());
        for (std::uint32_t y = 0; y < 32; ++y)
            for (std::uint32_t x = 0; x < 64; ++x) {
                const bool inside = (x >= 8 && x < 24 && y >= 4 && y < 20) || (x >= 40 && y >= 16);
                if (inside) want[y * 64 + x] = second[y * 64 + x] & 0xFFFFFF;
            }
        EXPECT_TRUE(serve_until([&] { return read_pixels(child, 64, 32) == want; }));
        if (shared_memory) {
            // Once warm, a damaged present through shared memory allocates nothing: the editor's
            // steady frames end in one each.
            const testkit::ThreadAllocCounter counter;
            ASSERT_TRUE(w.present(second, damage).ok());
            EXPECT_TRUE(counter.stats().clean())
                << counter.stats().allocations << " allocations, " << counter.stats().frees << " frees";
        }

        // Painted again from the kept frame (hidden and shown), the same picture.
        XUnmapWindow(d_, parent_);
        XMapWindow(d_, parent_);
        XSync(d_, False);
        serve_sent_events(w);
        EXPECT_TRUE(serve_until([&] { return read_pixels(child, 64, 32) == want; }));
        if (shared_memory) {
            // Damaged presents went straight into the segment; without it the kept frame paints
            // the window, and holds the same last frame.
            w.disable_shared_memory();
            XUnmapWindow(d_, parent_);
            XMapWindow(d_, parent_);
            XSync(d_, False);
            serve_sent_events(w);
            EXPECT_TRUE(serve_until([&] { return read_pixels(child, 64, 32) == want; }));
        }
    }
}

TEST_F(ChildWindowX, PresentChecksThePixelCount) {
    auto w = make(10, 10);
    const std::vector<std::uint32_t> few(99);
    const auto e = w.present(few);
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error().to_string(), "PixelCountMismatch(99, 100)");
    EXPECT_TRUE(w.present({}).ok());
}

TEST_F(ChildWindowX, TimerPeriodsAndTicksOnTheRunLoop) {
    auto w = make();
    for (auto [s, ns] : {std::pair<std::uint64_t, std::uint32_t>{0, 0}, {60, 1'000'000}, {0, 999'999}, {~0ull, 0}}) {
        const auto e = w.start_timer(s, ns, [] {});
        ASSERT_FALSE(e.ok());
        EXPECT_EQ(e.error().to_string(), "Invalid child timer period");
    }
    EXPECT_EQ(loop_.timer_count(), 0u);
    int ticks = 0;
    ASSERT_TRUE(w.start_timer(0, 16'000'000, [&] { ++ticks; }).ok());
    EXPECT_EQ(loop_.timer_periods(), std::vector<std::uint64_t>{16});
    EXPECT_TRUE(serve_until([&] { return ticks >= 3; }));
    ASSERT_TRUE(w.stop_timer().ok());
    EXPECT_EQ(loop_.timer_count(), 0u);
    const int stopped = ticks;
    loop_.run_until(std::chrono::steady_clock::now() + 50ms);
    EXPECT_EQ(ticks, stopped);
}

TEST_F(ChildWindowX, PointerAndKeysThroughTheServer) {
    auto w = make(200, 100);
    ASSERT_TRUE(w.start_timer(0, 16'000'000, [] {}).ok());
    serve_sent_events(w);
    XWarpPointer(d_, None, w.window_id(), 0, 0, 0, 0, 40, 30);
    XSync(d_, False);
    XTestFakeButtonEvent(d_, 3, True, CurrentTime);
    XTestFakeButtonEvent(d_, 3, False, CurrentTime);
    XTestFakeButtonEvent(d_, 5, True, CurrentTime);
    XTestFakeButtonEvent(d_, 5, False, CurrentTime);
    XSync(d_, False);
    std::vector<gui_core::Event> got;
    const auto take = [&](float scale) {
        auto in = w.take_input(scale);
        auto& raw = in.value();
        for (auto& e : raw.events) got.push_back(e);
        return raw;
    };
    const auto has_button = [&](bool pressed) {
        return std::any_of(got.begin(), got.end(), [&](const gui_core::Event& e) {
            auto* b = std::get_if<ev::PointerButtonEvent>(&e);
            return b && b->pressed == pressed && b->button == gui_core::PointerButton::Secondary;
        });
    };
    ASSERT_TRUE(serve_until([&] {
        take(2.0f);
        return has_button(false) && std::any_of(got.begin(), got.end(), [](const gui_core::Event& e) {
                   return std::holds_alternative<ev::MouseWheel>(e);
               });
    }));
    for (const auto& e : got)
        if (auto* b = std::get_if<ev::PointerButtonEvent>(&e)) {
            // Positions arrive in points: physical pixels over the scale.
            EXPECT_FLOAT_EQ(b->pos.x, 20.0f);
            EXPECT_FLOAT_EQ(b->pos.y, 15.0f);
        }
    for (const auto& e : got)
        if (auto* m = std::get_if<ev::MouseWheel>(&e)) {
            EXPECT_EQ(m->delta.y, -1.0f);
        }

    // The press gave the window the focus, so keys come to it: a press, its text, the release.
    // The focus request went to the server on the window's own connection, which the server may
    // read after this one's keys; once an earlier window took the focus and went, the focus is
    // nobody's and keys sent before the request is served are lost, so wait for the server to say so.
    ASSERT_TRUE(serve_until([&] {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(d_, &focus, &revert);
        return focus == static_cast<Window>(w.window_id());
    }));
    got.clear();
    XTestFakeKeyEvent(d_, XKeysymToKeycode(d_, XK_q), True, CurrentTime);
    XTestFakeKeyEvent(d_, XKeysymToKeycode(d_, XK_q), False, CurrentTime);
    XSync(d_, False);
    ASSERT_TRUE(serve_until([&] {
        take(1.0f);
        return std::any_of(got.begin(), got.end(), [](const gui_core::Event& e) {
            auto* k = std::get_if<ev::KeyEvent>(&e);
            return k && !k->pressed;
        });
    }));
    std::string seen;
    for (const auto& e : got) {
        if (auto* k = std::get_if<ev::KeyEvent>(&e))
            seen += std::string(gui_core::key_name(k->key)) + (k->pressed ? "+ " : "- ");
        if (auto* t = std::get_if<ev::Text>(&e)) seen += "'" + t->text + "' ";
    }
    EXPECT_EQ(seen, "Q+ 'q' Q- ");
    const auto raw = take(2.0f);
    EXPECT_TRUE(raw.focused);
    EXPECT_FLOAT_EQ(raw.pixels_per_point, 2.0f);
    EXPECT_FLOAT_EQ(raw.screen_rect->max.x, 100.0f);
    EXPECT_FLOAT_EQ(raw.screen_rect->max.y, 50.0f);

    for (float bad : {0.0f, -1.0f, 1e-40f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        auto r = w.take_input(bad);
        ASSERT_FALSE(r.ok()) << bad;
        EXPECT_EQ(r.error().kind, Kind::InvalidScale);
    }
}

TEST_F(ChildWindowX, ResizeAndTheZeroSide) {
    auto w = make(200, 100);
    ASSERT_TRUE(w.resize(300, 150).ok());
    XWindowAttributes a{};
    XGetWindowAttributes(d_, w.window_id(), &a);
    EXPECT_EQ(a.width, 300);
    EXPECT_EQ(a.height, 150);
    ASSERT_TRUE(w.resize(0, 40).ok());
    XGetWindowAttributes(d_, w.window_id(), &a);
    EXPECT_EQ(a.width, 1);
    serve_sent_events(w);
    // The server's one-pixel width does not replace the requested zero.
    EXPECT_EQ(w.client_size(), std::make_pair(0u, 40u));
    EXPECT_EQ(w.resize(8193, 1).error().kind, Kind::InvalidSize);
    EXPECT_EQ(w.client_size(), std::make_pair(0u, 40u));
}

TEST_F(ChildWindowX, OtherThreadsMayOnlyDropTheHandle) {
    auto w = make();
    ASSERT_TRUE(w.start_timer(0, 16'000'000, [] {}).ok());
    std::thread([&] {
        EXPECT_EQ(w.take_input(1.0f).error().kind, Kind::WrongThread);
        EXPECT_EQ(w.present({}).error().kind, Kind::WrongThread);
        EXPECT_EQ(w.resize(5, 5).error().kind, Kind::WrongThread);
        EXPECT_EQ(w.stop_timer().error().kind, Kind::WrongThread);
        // Dropped here: nothing may touch the connection; the window closes on the loop.
        ChildWindow gone(std::move(w));
    }).join();
    EXPECT_EQ(children().size(), 1u);
    EXPECT_TRUE(serve_until([&] { return children().empty(); }));
    EXPECT_EQ(loop_.timer_count(), 0u);
    EXPECT_EQ(loop_.handler_count(), 0u);
    EXPECT_EQ(loop_.outside_references(), 0u);
}

TEST_F(ChildWindowX, AParentDestroyedFirstLeavesTheWindowGoneNotTheProcess) {
    auto w = make();
    ASSERT_TRUE(w.start_timer(0, 16'000'000, [] {}).ok());
    XDestroyWindow(d_, parent_);
    XSync(d_, False);
    // Calls that meet the server's errors answer them; the process goes on.
    const std::vector<std::uint32_t> frame(200 * 100);
    EXPECT_TRUE(serve_until([&] {
        w.present(frame);
        return w.window_id() == 0;
    }));
    const auto after = w.present(frame);
    ASSERT_FALSE(after.ok());
    EXPECT_EQ(after.error().kind, Kind::WindowDestroyed);
    EXPECT_EQ(w.take_input(1.0f).error().kind, Kind::WindowDestroyed);
}

}  // namespace
