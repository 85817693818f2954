// The whole editor frame of the plug-in's child window (the full rack UI, meters moving, no
// input) counted for heap allocations on every thread, the renderer's workers included.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "app/editor/editor_app.hpp"
#include "platform/editor/child_window_editor.hpp"
#include "platform/editor/run_loop.hpp"
#include "platform/editor/tests/child_x_server.hpp"
#include "plugin/vst3/tests/hand_run_loop.hpp"
#include "plugin/core/engine.hpp"
#include "plugin/vst3/component.hpp"
#include "testkit/alloc_counter.hpp"
#include "testkit/required.hpp"

#include <X11/Xlib.h>

namespace kestova::plugin::vst3::test::steady_frame {
namespace {

using platform::editor::ChildWindowEditor;
using platform::editor::test_x::XServer;
namespace fs = std::filesystem;

// Blocks of a tone whose level swells and fades from frame to frame, as the host's process plays
// them: the meters show a new level each frame. The buffers are made once.
struct Tone {
    std::vector<float> left = std::vector<float>(256), right = std::vector<float>(256);
    std::uint64_t at = 0;
    void play(core::PluginEngine& engine, int frame) {
        const float level = 0.05f + 0.25f * (0.5f + 0.5f * std::sin(0.4f * static_cast<float>(frame)));
        for (std::size_t i = 0; i < left.size(); ++i, ++at)
            left[i] = right[i] =
                level * std::sin(2.0f * std::numbers::pi_v<float> * 196.0f * static_cast<float>(at) / 48000.0f);
        (void)engine.play({}, true, core::AudioBlock{left.data(), right.data(), false, left.data(), right.data(), 256});
    }
};

// A host's editor draws sixty frames a second for as long as it is open: once warm, a frame whose
// only change is the meters takes nothing from the heap on any thread, from the UI pass through
// the renderer to the window.
TEST(LiveChildWindowEditorFrame, ASteadyFrameWithMovingMetersAllocatesNothing) {
    if (!XServer::get().ok()) KESTOVA_COMPONENT_MISSING("x11", "Xvfb (package xvfb) did not start");
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const Window parent = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1180, 760, 0, 0, 0x808080);
    XMapWindow(d, parent);
    XSync(d, False);
    const fs::path home = fs::temp_directory_path() / ("kestova-steady-frame-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    ::setenv("KESTOVA_DATA_HOME", home.c_str(), 1);
    void* component = nullptr;
    ASSERT_EQ(create_component(v3_component_iid, &component), V3_OK);
    {
        auto calls = std::make_shared<HandRunLoop::Calls>();
        auto bridge = testing::host_bridge(component);
        auto made = ChildWindowEditor::attach(parent, 1180, 760, 1.0f, std::make_unique<HandRunLoop>(calls),
                                              std::make_unique<app::editor::EditorApp>(bridge));
        ASSERT_TRUE(made.ok());
        auto& ed = made.value();
        Tone tone;
        int frame = 0;
        // Warm: every frame draws (the meters move), so turn until a run of frames has passed.
        for (; frame < 120; ++frame) {
            tone.play(bridge->engine(), frame);
            calls->turn();
        }
        ASSERT_GT(ed.frames_drawn(), 0u);
        testkit::AllocStats steady;
        const auto frames = ed.frames_drawn();
        for (int i = 0; i < 60; ++i, ++frame) {
            tone.play(bridge->engine(), frame);
            testkit::AllThreadsAllocCounter counter;
            calls->turn();
            steady.allocations += counter.stats().allocations;
            steady.frees += counter.stats().frees;
        }
        EXPECT_GT(ed.frames_drawn(), frames);
        EXPECT_EQ(steady.allocations, 0u) << "over " << ed.frames_drawn() - frames << " frames";
        EXPECT_EQ(steady.frees, 0u) << "over " << ed.frames_drawn() - frames << " frames";
        ed.detach();
    }
    (*static_cast<v3_funknown**>(component))->unref(component);
    XDestroyWindow(d, parent);
    XCloseDisplay(d);
    fs::remove_all(home);
}

}  // namespace
}  // namespace kestova::plugin::vst3::test::steady_frame
