// The editor's frame at its default size and at twice its density on a real plug-in object,
// split into the UI pass, tessellation and rendering:
// - cold: the first frame of a fresh context (fonts, every layer rasterised);
// - warm: the next frames with nothing changed but the meters;
// - live: frames of the rig's animations (time moving on, nothing touched), drawn through the
//   renderer's damage into a kept frame as the window editor does, then the same frames of a
//   second editor redrawn whole; each at most 60 frames a second, as a live editor draws them,
//   so that the process CPU time per frame counts what the renderer's workers spend between
//   frames too (they spin a while after a parallel section before they sleep); the ratio of the
//   two and the fraction of the frame's pixels in its damage;
// and the cost of an idle turn of an open editor on a silent plug-in (no UI pass: the check of
// the plug-in's state alone). Peak layer memory is reported as a counter.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "app/editor/editor_app.hpp"
#include "gui_core/containers.hpp"
#include "plugin/vst3/component.hpp"
#include "raster_core/renderer.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Plug {
    void* component = nullptr;
    Plug() {
        ::setenv("KESTOVA_DATA_HOME", "/tmp/kestova-editor-bench", 1);
        kestova::plugin::vst3::create_component(v3_component_iid, &component);
    }
    ~Plug() { (*static_cast<v3_funknown**>(component))->unref(component); }
};

struct Editor {
    Plug plug;
    std::unique_ptr<kestova::app::editor::EditorApp> app =
        std::make_unique<kestova::app::editor::EditorApp>(kestova::plugin::vst3::testing::host_bridge(plug.component));
    gui_core::Context ctx;
    raster_core::Renderer renderer{false};
    std::vector<std::uint32_t> pixels;
    std::uint32_t w, h;
    float scale;
    double time = 0;

    Editor(std::uint32_t width, std::uint32_t height, float s)
        : pixels(std::size_t{width} * height), w(width), h(height), scale(s) {}

    // One frame drawn as the window editor draws it: only the damage, into the kept pixels.
    // Returns the damaged pixels.
    std::uint64_t damaged_frame() {
        gui_core::RawInput input;
        const gui_core::Rect screen{{0, 0}, {w / scale, h / scale}};
        input.screen_rect = screen;
        input.pixels_per_point = scale;
        input.time = time += 1.0 / 60.0;
        gui_core::FullOutput out = ctx.run(std::move(input), [&](gui_core::Context& c) {
            gui_core::CentralPanel().frame(gui_core::Frame::none()).show(c, [&](gui_core::Ui& u) { app->ui(u); });
        });
        const auto prims = ctx.tessellate(out.shapes, out.pixels_per_point);
        renderer.render_tiled(w, h, prims, out.textures_delta, out.pixels_per_point);
        renderer.present_damage(raster_core::SurfaceBuffer(pixels.data(), pixels.size(), w, h));
        std::uint64_t area = 0;
        for (const auto& d : renderer.damage()) area += (d.x1 - d.x0) * (d.y1 - d.y0);
        return area;
    }

    // One frame; the three parts' seconds added to the totals.
    void frame(double& ui, double& tess, double& render) {
        gui_core::RawInput input;
        const gui_core::Rect screen{{0, 0}, {w / scale, h / scale}};
        input.screen_rect = screen;
        input.pixels_per_point = scale;
        input.time = time += 0.016;
        const auto t0 = Clock::now();
        gui_core::FullOutput out = ctx.run(std::move(input), [&](gui_core::Context& c) {
            gui_core::CentralPanel().frame(gui_core::Frame::none()).show(c, [&](gui_core::Ui& u) { app->ui(u); });
        });
        const auto t1 = Clock::now();
        const auto prims = ctx.tessellate(out.shapes, out.pixels_per_point);
        const auto t2 = Clock::now();
        renderer.render(raster_core::SurfaceBuffer(pixels.data(), pixels.size(), w, h), prims, out.textures_delta,
                        out.pixels_per_point);
        const auto t3 = Clock::now();
        ui += std::chrono::duration<double>(t1 - t0).count();
        tess += std::chrono::duration<double>(t2 - t1).count();
        render += std::chrono::duration<double>(t3 - t2).count();
    }
    std::size_t layer_bytes() const {
        std::size_t bytes = 0;
        for (std::uint64_t i = 0; i < 4096; ++i)
            if (const auto* l = renderer.layer_for_paint_index(i)) bytes += l->pixels.size() * 4;
        return bytes;
    }
};

void report(benchmark::State& state, double ui, double tess, double render, std::size_t layers) {
    const double n = static_cast<double>(state.iterations());
    state.counters["ui_ms"] = ui / n * 1e3;
    state.counters["tessellate_ms"] = tess / n * 1e3;
    state.counters["render_ms"] = render / n * 1e3;
    state.counters["layer_MiB"] = static_cast<double>(layers) / (1024.0 * 1024.0);
}

void BM_EditorFrameCold(benchmark::State& state) {
    const auto scale = static_cast<float>(state.range(0));
    double ui = 0, tess = 0, render = 0;
    std::size_t layers = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto e = std::make_unique<Editor>(static_cast<std::uint32_t>(1180 * scale),
                                          static_cast<std::uint32_t>(760 * scale), scale);
        state.ResumeTiming();
        e->frame(ui, tess, render);
        state.PauseTiming();
        layers = std::max(layers, e->layer_bytes());
        e.reset();
        state.ResumeTiming();
    }
    report(state, ui, tess, render, layers);
}
BENCHMARK(BM_EditorFrameCold)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EditorFrameWarm(benchmark::State& state) {
    const auto scale = static_cast<float>(state.range(0));
    Editor e(static_cast<std::uint32_t>(1180 * scale), static_cast<std::uint32_t>(760 * scale), scale);
    double ui = 0, tess = 0, render = 0;
    for (int i = 0; i < 3; ++i) e.frame(ui, tess, render);
    ui = tess = render = 0;
    for (auto _ : state) e.frame(ui, tess, render);
    report(state, ui, tess, render, e.layer_bytes());
}
BENCHMARK(BM_EditorFrameWarm)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Frames started no closer than a live editor's at 60 a second: a frame that takes longer is
// followed at once.
class Pacer {
public:
    void wait() {
        next_ += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next_);
        next_ = std::max(next_, Clock::now());
    }

private:
    Clock::time_point next_ = Clock::now();
};

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The same animated frames drawn through damage, then redrawn whole by a second editor, one
// phase after the other: the whole redraws rasterise every layer of the full frame, and
// interleaved with the damaged frames they would push the damaged editor's kept frame, layers
// and tessellation out of the processor's caches between its frames, which no live editor
// suffers (nothing else draws between its frames). Both phases draw the same count of frames
// from the same start with the same time steps.
void BM_EditorLive(benchmark::State& state) {
    const auto scale = static_cast<float>(state.range(0));
    const auto w = static_cast<std::uint32_t>(1180 * scale), h = static_cast<std::uint32_t>(760 * scale);
    double cpu_damaged = 0;
    std::uint64_t changed = 0, shaped = 0;
    {
        Editor damaged(w, h, scale);
        for (int i = 0; i < 3; ++i) damaged.damaged_frame();
        const std::uint64_t shaped0 = damaged.ctx.fonts().shaped();
        Pacer pacer;
        const double t0 = process_cpu_seconds();
        for (auto _ : state) {
            pacer.wait();
            changed += damaged.damaged_frame();
        }
        cpu_damaged = process_cpu_seconds() - t0;
        shaped = damaged.ctx.fonts().shaped() - shaped0;
    }
    double cpu_whole = 0;
    {
        Editor whole(w, h, scale);
        whole.renderer.set_damage_tracking(false);
        for (int i = 0; i < 3; ++i) whole.damaged_frame();
        Pacer pacer;
        const double t0 = process_cpu_seconds();
        for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) {
            pacer.wait();
            whole.damaged_frame();
        }
        cpu_whole = process_cpu_seconds() - t0;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = cpu_damaged / n * 1e3;
    state.counters["full_cpu_ms"] = cpu_whole / n * 1e3;
    state.counters["ratio"] = cpu_whole > 0 ? cpu_damaged / cpu_whole : 0.0;
    state.counters["damaged"] = static_cast<double>(changed) / (n * w * h);
    // Texts shaped again per frame: those the galley cache could not serve.
    state.counters["shaped"] = static_cast<double>(shaped) / n;
    // The share of one core at 60 frames a second.
    state.counters["core_at_60"] = cpu_damaged / n * 60.0;
}
BENCHMARK(BM_EditorLive)->Arg(1)->Arg(2)->Iterations(600)->Unit(benchmark::kMillisecond)->UseRealTime();

// An open editor on a silent plug-in: each idle turn only checks the plug-in's state.
void BM_EditorIdleTurn(benchmark::State& state) {
    Editor e(1180, 760, 1.0f);
    double ui = 0, tess = 0, render = 0;
    e.frame(ui, tess, render);
    for (auto _ : state) benchmark::DoNotOptimize(e.app->sync_from_plugin());
}
BENCHMARK(BM_EditorIdleTurn)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
