// Presenting a 1180 x 760 frame into the editor's child window, in milliseconds per frame:
// through a shared-memory segment (MIT-SHM) beside through the connection (XPutImage), the same
// frames into the same window; "vs_put_image" is the shared-memory time over the other.
//
// Then the editor itself on a real plug-in object in a child of a top-level window, served by the
// host's run loop on this thread, for ten seconds each:
// - meters moving: a player thread plays a guitar-like tone whose level rises and falls through
//   the plug-in's chain at the pace of 256-frame blocks at 48 kHz, as a host's process would, so
//   the meters move and nothing else is touched; drawn through the renderer's damage, then the
//   same by an editor drawing every frame whole, the reference ("vs_full_redraw" is the damaged
//   run's CPU share over the reference's);
// - silent: the same player plays silence, where nothing on the editor changes and it should
//   draw no frame;
// - unmapped: the top-level unmapped, as a host closing the plug-in window leaves it; it should
//   draw no frame and stay under 1 % ("vs_mapped" its CPU share over the moving-meters run's).
// Each row gives the frames drawn, frames a second and the process's CPU time without the player
// thread's (the renderer's workers included) as a share of one core, per frame, and as the share
// of one core those frames would take at 60 a second. "new_threads"
// counts the threads the first frames started (the renderer's workers start with the first frame
// that needs them). "load" is the machine's one-minute load average: CPU time, not wall time, is
// what the figures count, but a loaded machine stretches them too.
// Needs an X server: xvfb-run -a build/bench/child_window/child_window_bench
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

#include "app/editor/editor_app.hpp"
#include "platform/editor/child_window.hpp"
#include "platform/editor/child_window_editor.hpp"
#include "plugin/core/engine.hpp"
#include "plugin/vst3/component.hpp"
#include "plugin/vst3/window_run_loop.hpp"
#include "plugin/vst3/tests/host_run_loop.hpp"
// Xlib's macros after the headers whose names they would replace.
#include <X11/Xlib.h>

namespace {

using namespace kestova::platform::editor;
using kestova::plugin::vst3::window_run_loop;
using kestova::plugin::vst3::test::HostRunLoop;

constexpr std::uint32_t kW = 1180, kH = 760;

double g_put_image_ms = 0.0;

// One host connection for the whole run: a server started for this run resets when its last
// client leaves, and refuses connections meanwhile.
Display* host_display() {
    static Display* d = XOpenDisplay(nullptr);
    return d;
}

void present_frames(benchmark::State& state, bool shared_memory) {
    Display* d = host_display();
    if (!d) {
        state.SkipWithError("no X display (run under xvfb-run -a)");
        return;
    }
    const Window parent = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, kW, kH, 0, 0, 0);
    XMapWindow(d, parent);
    XSync(d, False);
    HostRunLoop loop;
    auto made = ChildWindow::create(parent, kW, kH, window_run_loop(loop.interface()));
    if (!made.ok()) {
        state.SkipWithError("the child window could not be made");
        return;
    }
    auto& w = made.value();
    if (!shared_memory) w.disable_shared_memory();
    if (w.uses_shared_memory() != shared_memory) {
        state.SkipWithError("this server does not offer MIT-SHM");
        return;
    }
    std::vector<std::uint32_t> frames[2] = {std::vector<std::uint32_t>(std::size_t{kW} * kH, 0xFF203040u),
                                            std::vector<std::uint32_t>(std::size_t{kW} * kH, 0xFF405060u)};
    std::size_t n = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        w.present(frames[n++ & 1]);
        // Both paths end when the server has the frame.
        XSync(d, False);
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / double(n ? n : 1);
    state.counters["ms_per_frame"] = ms;
    if (!shared_memory) g_put_image_ms = ms;
    if (shared_memory && g_put_image_ms > 0) state.counters["vs_put_image"] = ms / g_put_image_ms;
    XDestroyWindow(d, parent);
    XSync(d, False);
}

// The connection first, so that the shared-memory run can report the ratio.
void BM_PresentPutImage(benchmark::State& state) { present_frames(state, false); }
void BM_PresentSharedMemory(benchmark::State& state) { present_frames(state, true); }

BENCHMARK(BM_PresentPutImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PresentSharedMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::size_t thread_count() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

constexpr double kLiveSeconds = 10.0;
double g_mapped_cpu_percent = 0.0;
double g_full_cpu_percent = 0.0;

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

enum class Input { Moving, Silent };

// Plays blocks through the plug-in's chain at their real pace, under the engine lock as the
// plug-in's process takes it, and publishes the meters after each; its own CPU time is kept so
// that the editor's share can be told apart from the DSP's.
class Player {
public:
    Player(kestova::plugin::core::PluginEngine& engine, Input input)
        : thread_([this, &engine, input] { run(engine, input); }) {}
    ~Player() {
        stop_.store(true);
        thread_.join();
    }
    double cpu_seconds() const { return cpu_.load(); }

private:
    void run(kestova::plugin::core::PluginEngine& engine, Input input) {
        constexpr std::size_t kFrames = 256;
        constexpr double kRate = 48000.0;
        std::vector<float> left(kFrames), right(kFrames), out_left(kFrames), out_right(kFrames);
        std::uint64_t at = 0;
        auto next = std::chrono::steady_clock::now();
        while (!stop_.load()) {
            for (std::size_t i = 0; i < kFrames; ++i, ++at) {
                const double t = static_cast<double>(at) / kRate;
                // A plucked note every half second over a level that swells and fades every four
                // seconds: the meters never settle.
                const double since = std::fmod(t, 0.5);
                const double level = 0.05 + 0.25 * (0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * t / 4.0));
                const double v = input == Input::Moving
                                     ? level * std::exp(-6.0 * since) * std::sin(2.0 * std::numbers::pi * 196.0 * t)
                                     : 0.0;
                left[i] = right[i] = static_cast<float>(v);
            }
            // The block step a host's process call makes: chain, then meters for the editor.
            (void)engine.play({}, true,
                              kestova::plugin::core::AudioBlock{left.data(), right.data(), false, out_left.data(),
                                                                out_right.data(), kFrames});
            cpu_.store(thread_cpu_seconds());
            next += std::chrono::microseconds(static_cast<long>(1e6 * kFrames / kRate));
            std::this_thread::sleep_until(next);
        }
        cpu_.store(thread_cpu_seconds());
    }

    std::atomic<bool> stop_{false};
    std::atomic<double> cpu_{0.0};
    std::thread thread_;
};

enum class Run { Damaged, Whole, Silent, Unmapped };

// The live editor for ten seconds, its host's top-level window mapped or not.
void live_editor(benchmark::State& state, Run run) {
    Display* d = host_display();
    if (!d) {
        state.SkipWithError("no X display (run under xvfb-run -a)");
        return;
    }
    const bool mapped = run != Run::Unmapped;
    const auto home =
        std::filesystem::temp_directory_path() / ("kestova-child-window-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    ::setenv("KESTOVA_DATA_HOME", home.c_str(), 1);
    void* component = nullptr;
    if (kestova::plugin::vst3::create_component(v3_component_iid, &component) != V3_OK) {
        state.SkipWithError("no plug-in object");
        return;
    }
    const Window parent = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, kW, kH, 0, 0, 0);
    XMapWindow(d, parent);
    XSync(d, False);
    HostRunLoop loop;
    const std::size_t threads_before = thread_count();
    {
        auto bridge = kestova::plugin::vst3::testing::host_bridge(component);
        Player player(bridge->engine(), run == Run::Silent ? Input::Silent : Input::Moving);
        auto app = std::make_unique<kestova::app::editor::EditorApp>(bridge);
        auto made = ChildWindowEditor::attach(parent, kW, kH, 1.0f, window_run_loop(loop.interface()), std::move(app));
        if (!made.ok()) {
            state.SkipWithError("the editor could not be attached");
        } else {
            auto& ed = made.value();
            if (run == Run::Whole) ed.draw_whole_frames(true);
            // Start-up: the first frames, and the unmap taken in by a few ticks.
            loop.run_until(std::chrono::steady_clock::now() + std::chrono::seconds(2));
            const std::size_t threads_after = thread_count();
            if (!mapped) {
                XUnmapWindow(d, parent);
                XSync(d, False);
                loop.run_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
            }
            double cpu = 0, wall = 0;
            std::uint64_t frames = 0;
            for (auto _ : state) {
                const auto f0 = ed.frames_drawn();
                const double c0 = process_cpu_seconds() - player.cpu_seconds();
                const auto t0 = std::chrono::steady_clock::now();
                loop.run_until(t0 + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                        std::chrono::duration<double>(kLiveSeconds)));
                wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                cpu = process_cpu_seconds() - player.cpu_seconds() - c0;
                frames = ed.frames_drawn() - f0;
            }
            const double percent = wall > 0 ? cpu / wall * 100.0 : 0.0;
            state.counters["frames"] = static_cast<double>(frames);
            state.counters["frames_per_s"] = wall > 0 ? static_cast<double>(frames) / wall : 0.0;
            state.counters["cpu_percent"] = percent;
            state.counters["cpu_ms_per_frame"] = frames ? cpu / static_cast<double>(frames) * 1e3 : 0.0;
            // On a loaded machine the editor may fall behind 60 frames a second; what its frames
            // cost at that pace is the share that counts.
            state.counters["cpu_percent_at_60fps"] = frames ? cpu / static_cast<double>(frames) * 60.0 * 100.0 : 0.0;
            state.counters["new_threads"] = static_cast<double>(threads_after) - static_cast<double>(threads_before);
            double load[1] = {0};
            if (::getloadavg(load, 1) == 1) state.counters["load"] = load[0];
            if (run == Run::Whole) g_full_cpu_percent = percent;
            if (run == Run::Damaged) g_mapped_cpu_percent = percent;
            if (run == Run::Damaged && g_full_cpu_percent > 0)
                state.counters["vs_full_redraw"] = percent / g_full_cpu_percent;
            if (run == Run::Unmapped && g_mapped_cpu_percent > 0)
                state.counters["vs_mapped"] = percent / g_mapped_cpu_percent;
            ed.detach();
        }
    }
    XDestroyWindow(d, parent);
    XSync(d, False);
    (*static_cast<v3_funknown**>(component))->unref(component);
    std::filesystem::remove_all(home);
}

// The reference first, so that the damaged run can report the ratio, and that before the others.
void BM_LiveEditorFullRedraw(benchmark::State& state) { live_editor(state, Run::Whole); }
void BM_LiveEditorMetersMoving(benchmark::State& state) { live_editor(state, Run::Damaged); }
void BM_LiveEditorSilentInput(benchmark::State& state) { live_editor(state, Run::Silent); }
void BM_LiveEditorUnmapped(benchmark::State& state) { live_editor(state, Run::Unmapped); }

BENCHMARK(BM_LiveEditorFullRedraw)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_LiveEditorMetersMoving)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_LiveEditorSilentInput)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_LiveEditorUnmapped)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
