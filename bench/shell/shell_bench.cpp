// One frame of the window's shell at 1180 x 760 as the gallery's shell page draws it: the default
// rig, the factory rigs and two user rigs, meters at -12 dBFS, an engine running; argument 1 has
// the settings dialog open over every panel. The UI pass
// and the tessellation are timed apart. Cold is the first frame of a fresh context (fonts
// installed, an empty glyph atlas and galley cache), warm a frame of a window that has run a
// while. The reference is the tessellator alone on the same frame's shapes, so "ratio" is the
// whole frame over the part the GUI library pays anyway.
#include <benchmark/benchmark.h>

#include <chrono>

#include "ecomp/fonts.hpp"
#include "gallery/shell_page.hpp"
#include "gui_core/containers.hpp"
#include "gui_core/context.hpp"

namespace {

using namespace gui_core;

constexpr Vec2 kSize{1180, 760};

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

RawInput input_at(double t) {
    RawInput input;
    input.screen_rect = Rect{{0, 0}, {kSize.x, kSize.y}};
    input.time = t;
    return input;
}

// The window's frame: every pass in the central panel, as the native shell runs it.
FullOutput frame(Context& ctx, kestova::gallery::ShellPage& page, double t) {
    return ctx.run(input_at(t),
                   [&](Context& c) { CentralPanel().frame(Frame::none()).show(c, [&](Ui& ui) { page.pass(ui); }); });
}

struct Totals {
    double ui_s = 0, tess_s = 0, reference_s = 0;
    std::size_t shapes = 0, vertices = 0;

    void measure(Context& ctx, kestova::gallery::ShellPage& page, double t) {
        const auto t0 = std::chrono::steady_clock::now();
        FullOutput out = frame(ctx, page, t);
        ui_s += seconds_since(t0);
        const auto t1 = std::chrono::steady_clock::now();
        auto prims = ctx.tessellate(out.shapes, 1.0f);
        tess_s += seconds_since(t1);
        benchmark::DoNotOptimize(prims.data());
        const auto t2 = std::chrono::steady_clock::now();
        auto ref = ctx.tessellate(out.shapes, 1.0f);
        reference_s += seconds_since(t2);
        benchmark::DoNotOptimize(ref.data());
        shapes = out.shapes.size();
        vertices = 0;
        for (const auto& p : prims)
            if (const auto* m = std::get_if<Mesh>(&p.primitive)) vertices += m->vertices.size();
        (void)page.take_actions();
    }
    void report(benchmark::State& state) const {
        const double n = static_cast<double>(state.iterations());
        state.counters["shapes"] = static_cast<double>(shapes);
        state.counters["vertices"] = static_cast<double>(vertices);
        state.counters["ui_us"] = ui_s / n * 1e6;
        state.counters["tessellate_us"] = tess_s / n * 1e6;
        state.counters["frame_us"] = (ui_s + tess_s) / n * 1e6;
        state.counters["ratio"] = reference_s > 0 ? (ui_s + tess_s) / reference_s : 0.0;
    }
};

kestova::gallery::ShellOptions options_for(const benchmark::State& state) {
    kestova::gallery::ShellOptions o;
    if (state.range(0) == 1) o.open = kestova::gallery::ShellDialog::Settings;
    return o;
}

void BM_ShellFrameCold(benchmark::State& state) {
    Totals totals;
    for (auto _ : state) {
        state.PauseTiming();
        auto ctx = std::make_unique<Context>();
        ecomp::fonts::install(*ctx);
        kestova::gallery::ShellPage page(options_for(state));
        state.ResumeTiming();
        totals.measure(*ctx, page, 0.0);
        state.PauseTiming();
        ctx.reset();
        state.ResumeTiming();
    }
    totals.report(state);
}
BENCHMARK(BM_ShellFrameCold)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ShellFrameWarm(benchmark::State& state) {
    Context ctx;
    ecomp::fonts::install(ctx);
    kestova::gallery::ShellPage page(options_for(state));
    double t = 0.0;
    for (int i = 0; i < 5; ++i, t += 1.0 / 60) (void)frame(ctx, page, t);
    Totals totals;
    for (auto _ : state) {
        t += 1.0 / 60;
        totals.measure(ctx, page, t);
    }
    totals.report(state);
}
BENCHMARK(BM_ShellFrameWarm)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
