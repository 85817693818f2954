// The real editor application in the plug-in's child window on an X server.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <thread>
#include <variant>
#include <vector>

#include "app/editor/editor_app.hpp"
#include "platform/editor/child_window_editor.hpp"
#include "platform/editor/run_loop.hpp"
#include "plugin/vst3/window_run_loop.hpp"
#include "plugin/vst3/tests/host_run_loop.hpp"
#include "platform/editor/tests/child_x_server.hpp"
#include "plugin/core/engine.hpp"
#include "plugin/vst3/component.hpp"
#include "testkit/alloc_counter.hpp"
#include "testkit/required.hpp"

#include <X11/Xlib.h>

namespace kestova::plugin::vst3::test {
namespace {

using namespace std::chrono_literals;
using platform::editor::ChildWindowEditor;
using platform::editor::test_x::XServer;
namespace fs = std::filesystem;

// One block of a tone through the plug-in's chain, as the host's process plays it: the meters move.
void play_tone(core::PluginEngine& engine, std::uint64_t& at) {
    std::vector<float> left(256), right(256);
    for (std::size_t i = 0; i < left.size(); ++i, ++at)
        left[i] = right[i] =
            0.3f * std::sin(2.0f * std::numbers::pi_v<float> * 196.0f * static_cast<float>(at) / 48000.0f);
    (void)engine.play({}, true, core::AudioBlock{left.data(), right.data(), false, left.data(), right.data(), 256});
}

// A run loop that the test turns by hand: the window's X connection and the editor's tick run
// only when the test calls them, so nothing but the editor runs between.
class HandRunLoop final : public platform::editor::RunLoop {
public:
    struct Calls {
        std::function<void()> ready, tick;
        void turn() {
            if (ready) ready();
            if (tick) tick();
        }
    };
    explicit HandRunLoop(std::shared_ptr<Calls> calls) : calls_(std::move(calls)) {}
    Result watch(int, std::function<void()> ready) override {
        calls_->ready = std::move(ready);
        return {};
    }
    void unwatch() override { calls_->ready = nullptr; }
    Result start_timer(std::uint64_t, std::function<void()> tick) override {
        calls_->tick = std::move(tick);
        return {};
    }
    void stop_timer() override { calls_->tick = nullptr; }

private:
    std::shared_ptr<Calls> calls_;
};

class LiveChildWindowEditor : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XServer::get().ok()) KESTOVA_COMPONENT_MISSING("x11", "Xvfb (package xvfb) did not start");
        d_ = XOpenDisplay(nullptr);
        ASSERT_NE(d_, nullptr);
        parent_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 400, 300, 0, 0, 0x808080);
        XMapWindow(d_, parent_);
        XSync(d_, False);
    }
    void TearDown() override {
        if (d_) XCloseDisplay(d_);
    }
    void serve(std::chrono::milliseconds t) { loop_.run_until(std::chrono::steady_clock::now() + t); }

    Display* d_ = nullptr;
    Window parent_ = 0;
    HostRunLoop loop_;
};

// The editor on a real plug-in object playing a tone, whose rig animates with nothing touched, in
// a child window under Xvfb: not one frame while the host's top-level window is unmapped, drawn
// again when mapped.
TEST_F(LiveChildWindowEditor, DrawsNothingWhileItsHostsWindowIsUnmapped) {
    const fs::path home = fs::temp_directory_path() / ("kestova-child-editor-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    ::setenv("KESTOVA_DATA_HOME", home.c_str(), 1);
    void* component = nullptr;
    ASSERT_EQ(create_component(v3_component_iid, &component), V3_OK);
    XResizeWindow(d_, parent_, 1180, 760);
    {
        auto app = std::make_unique<app::editor::EditorApp>(testing::host_bridge(component));
        auto made =
            ChildWindowEditor::attach(parent_, 1180, 760, 1.0f, window_run_loop(loop_.interface()), std::move(app));
        ASSERT_TRUE(made.ok());
        auto& ed = made.value();
        core::PluginEngine& engine = testing::host_bridge(component)->engine();
        std::uint64_t at = 0;
        auto serve_until = [&](const std::function<bool()>& done) {
            for (const auto end = std::chrono::steady_clock::now() + 120s;
                 !done() && std::chrono::steady_clock::now() < end;) {
                play_tone(engine, at);
                serve(16ms);
            }
            return done();
        };
        // Live: frames keep coming while nothing is touched.
        ASSERT_TRUE(serve_until([&] { return ed.frames_drawn() >= 5; }));

        XUnmapWindow(d_, parent_);
        XSync(d_, False);
        const auto seen = ed.ticks() + 3;
        ASSERT_TRUE(serve_until([&] { return ed.ticks() >= seen; }));
        const auto frames = ed.frames_drawn();
        const auto later = ed.ticks() + 20;
        ASSERT_TRUE(serve_until([&] { return ed.ticks() >= later; }));
        EXPECT_EQ(ed.frames_drawn(), frames);

        XMapWindow(d_, parent_);
        XSync(d_, False);
        EXPECT_TRUE(serve_until([&] { return ed.frames_drawn() > frames; }));
        ed.detach();
    }
    (*static_cast<v3_funknown**>(component))->unref(component);
    fs::remove_all(home);
}

// A plug-in that hears nothing: once the editor has drawn what it shows, its ticks draw no new
// frame and each costs the check of the plug-in's state alone, without one allocation.
TEST_F(LiveChildWindowEditor, ASilentPluginsEditorDrawsNothingNewAndItsIdleTicksAllocateNothing) {
    const fs::path home = fs::temp_directory_path() / ("kestova-child-editor-idle-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    ::setenv("KESTOVA_DATA_HOME", home.c_str(), 1);
    void* component = nullptr;
    ASSERT_EQ(create_component(v3_component_iid, &component), V3_OK);
    XResizeWindow(d_, parent_, 1180, 760);
    XSync(d_, False);
    {
        auto calls = std::make_shared<HandRunLoop::Calls>();
        auto app = std::make_unique<app::editor::EditorApp>(testing::host_bridge(component));
        auto made =
            ChildWindowEditor::attach(parent_, 1180, 760, 1.0f, std::make_unique<HandRunLoop>(calls), std::move(app));
        ASSERT_TRUE(made.ok());
        auto& ed = made.value();
        // Until the editor has settled: twenty turns in a row without a frame (the first frames
        // lay out, fonts come in, transitions end).
        int still = 0;
        for (const auto end = std::chrono::steady_clock::now() + 120s;
             still < 20 && std::chrono::steady_clock::now() < end;) {
            const auto before = ed.frames_drawn();
            calls->turn();
            still = ed.frames_drawn() == before && ed.frames_drawn() > 0 ? still + 1 : 0;
            std::this_thread::sleep_for(16ms);
        }
        ASSERT_EQ(still, 20);
        const auto frames = ed.frames_drawn();
        const auto ticks = ed.ticks();
        testkit::AllocStats idle;
        for (int i = 0; i < 60; ++i) {
            {
                testkit::ThreadAllocCounter counter;
                calls->turn();
                idle.allocations += counter.stats().allocations;
                idle.frees += counter.stats().frees;
            }
            std::this_thread::sleep_for(16ms);
        }
        EXPECT_EQ(ed.ticks(), ticks + 60);
        EXPECT_EQ(ed.frames_drawn(), frames);
        EXPECT_TRUE(idle.clean()) << idle.allocations << " allocations, " << idle.frees << " frees";
        ed.detach();
    }
    (*static_cast<v3_funknown**>(component))->unref(component);
    fs::remove_all(home);
}

}  // namespace
}  // namespace kestova::plugin::vst3::test
