// The whole frame of the standalone window (the shell's passes over the application object, the
// OpenGL renderer and the present to an X window on Xvfb) with the meters moving and nothing
// touched, counted for heap allocations on every thread.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/standalone/program.hpp"
#include "quiet_engine.hpp"
#include "app/standalone/window_app.hpp"
#include "testkit/alloc_counter.hpp"
#include "testkit/required.hpp"
#include "testkit/xvfb.hpp"

namespace kestova::app::standalone {
namespace {

namespace fs = std::filesystem;

// An engine that runs a stream and reports the meters the test sets before each frame.
class MeteredEngine : public test::QuietEngine {
public:
    explicit MeteredEngine(std::shared_ptr<backend::ChainMeterValues> meters) : meters_(std::move(meters)) {}
    bool running() const override { return true; }
    std::optional<StreamInfo> stream() const override {
        return StreamInfo{.device_text = "system", .settings = {}, .sample_rate = 48000, .buffer_frames = 256};
    }
    std::optional<backend::ChainMeterValues> meters() const override { return *meters_; }

private:
    std::shared_ptr<backend::ChainMeterValues> meters_;
};

// The program's own shell application, over the test's engine.
class MeteredShellApp : public gui_shell::App {
public:
    MeteredShellApp(gui_shell::CreationContext& cc, std::shared_ptr<backend::ChainMeterValues> meters)
        : app_(
              cc.ctx, [repaint = cc.repaint] { repaint.request_repaint(); }, options(std::move(meters))) {}
    void logic(gui_core::Context& ctx) override { app_.logic(ctx); }
    void ui(gui_core::Ui& root) override { app_.ui(root); }
    bool frame_wanted(gui_core::Context&) override { return app_.frame_wanted(); }
    bool persist_gui_memory() const override { return false; }

private:
    static StartOptions options(std::shared_ptr<backend::ChainMeterValues> meters) {
        StartOptions o;
        o.load_settings = [] { return LoadedSettings{storage::StoredSettings::make_default(), {}, {}}; };
        o.make_parts = [meters](LoadedSettings loaded, std::function<void()> repaint) {
            AppParts parts;
            parts.stored = std::move(loaded.settings);
            parts.engine = std::make_unique<MeteredEngine>(meters);
            parts.device_lister = [] { return DeviceListing(shared::DeviceLists{}); };
            parts.repaint = std::move(repaint);
            parts.save = [](const storage::StoredSettings&) -> storage::settings_store::WriteResult { return {}; };
            return parts;
        };
        return o;
    }
    WindowApp app_;
};

// A level that swells and fades from frame to frame: every frame shows new meters.
void move_meters(backend::ChainMeterValues& m, int frame) {
    const float swell = std::sin(0.4f * static_cast<float>(frame));
    m.input_db = -24.0f + 12.0f * swell;
    m.output_db = -18.0f + 10.0f * swell;
    m.output_peak_db = m.output_db + 3.0f;
    m.gain_reduction_db = 3.0f + 2.0f * swell;
    m.amp_meter = 0.5f + 0.3f * swell;
}

// A player's window sits open with the rig playing for as long as they play: once warm, a frame
// whose only change is the meters takes nothing from the heap on any thread, from the status
// pass through the layout and the renderer to the present.
TEST(SteadyWindowFrame, ASteadyFrameWithMovingMetersAllocatesNothing) {
    testkit::Xvfb x;
    if (const std::string why = x.start(); !why.empty()) KESTOVA_COMPONENT_MISSING("x11", why);
    const fs::path home = fs::temp_directory_path() / ("kestova-steady-window-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    ::setenv("KESTOVA_DATA_HOME", home.c_str(), 1);
    // The window goes to the test's own server; the test's later neighbours see the display
    // they had.
    const char* had_display = std::getenv("DISPLAY");
    const std::optional<std::string> display = had_display ? std::optional<std::string>(had_display) : std::nullopt;
    ::setenv("DISPLAY", x.display().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    {
        auto meters = std::make_shared<backend::ChainMeterValues>();
        std::string error;
        // The shell's clock moves a 60th of a second a frame, so what each frame shows (the
        // screens' and the rig's animations) does not depend on how fast the machine draws it.
        auto ticks = std::make_shared<std::atomic<std::int64_t>>(0);
        gui_shell::NativeOptions options = window_options(std::nullopt);
        options.clock = [ticks] {
            return std::chrono::steady_clock::time_point(std::chrono::hours(1000)) +
                   std::chrono::microseconds(ticks->load() * 16667);
        };
        auto shell = gui_shell::Shell::create(
            "Kestova", std::move(options),
            [meters](gui_shell::CreationContext& cc) { return std::make_unique<MeteredShellApp>(cc, meters); }, &error);
        ASSERT_TRUE(shell) << error;
        int frame = 0;
        // Warm, over ten seconds of the test's clock: the start-up frames, the first audio
        // start, the fonts' atlas and every part's storage grown to what a moving frame needs.
        for (; frame < 600; ++frame) {
            move_meters(*meters, frame);
            ++*ticks;
            ASSERT_TRUE(shell->run_frame());
        }
        testkit::AllocStats steady;
        for (int i = 0; i < 60; ++i, ++frame) {
            move_meters(*meters, frame);
            ++*ticks;
            testkit::AllThreadsAllocCounter counter;
            ASSERT_TRUE(shell->run_frame());
            steady.allocations += counter.stats().allocations;
            steady.frees += counter.stats().frees;
        }
        EXPECT_EQ(steady.allocations, 0u) << "over 60 frames";
        EXPECT_EQ(steady.frees, 0u) << "over 60 frames";
    }
    ::unsetenv("KESTOVA_DATA_HOME");
    if (display) ::setenv("DISPLAY", display->c_str(), 1);
    else ::unsetenv("DISPLAY");
    fs::remove_all(home);
}

}  // namespace
}  // namespace kestova::app::standalone
