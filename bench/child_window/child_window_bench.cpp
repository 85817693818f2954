// Presenting a 1180 x 760 frame into the editor's child window, in milliseconds per frame:
// through a shared-memory segment (MIT-SHM) beside through the connection (XPutImage), the same
// frames into the same window; "vs_put_image" is the shared-memory time over the other.
// Needs an X server: xvfb-run -a build/bench/child_window/child_window_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/editor/child_window.hpp"
#include "platform/editor/child_window_host_loop.hpp"
// Xlib's macros after the headers whose names they would replace.
#include <X11/Xlib.h>

namespace {

using namespace kestova::platform::editor;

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
    auto made = ChildWindow::create(parent, kW, kH, loop.interface());
    if (!std::holds_alternative<ChildWindow>(made)) {
        state.SkipWithError("the child window could not be made");
        return;
    }
    auto& w = std::get<ChildWindow>(made);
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

}  // namespace

BENCHMARK_MAIN();
