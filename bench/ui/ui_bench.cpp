// One frame of the rack page as the window draws it while audio runs: the default rig's sixteen
// cards, each expanded, switched on or off as the rig has them, with live meters so every
// screen animates, at 1180 x 760. The UI pass and the tessellation are timed apart; the reference
// is the tessellator alone on the same shapes, so "ratio" is the whole cost over the part the GUI
// library pays anyway. The second benchmark takes the same warm frames through the CPU renderer,
// as the plug-in editor's software path does.
#include <benchmark/benchmark.h>

#include <chrono>

#include "ecomp/fonts.hpp"
#include "ecomp/style.hpp"
#include "gui_core/context.hpp"
#include "gui_core/ui.hpp"
#include "raster_core/renderer.hpp"
#include "ui/rack/page/page.hpp"
#include "ui/testkit/view_fixture.hpp"

namespace {

using namespace gui_core;
using kestova::app::core::CardState;

constexpr Vec2 kSize{1180, 760};

struct Page {
    kestova::ui::testkit::ViewFixture fixture;
    kestova::app::core::UiFlags flags;
    Page() {
        fixture.engine_running = true;
        fixture.input_available = true;
        fixture.meters.input_db = -18.0f;
        fixture.meters.output_db = -12.0f;
        fixture.meters.gain_reduction_db = 3.0f;
        fixture.meters.gate_reduction = 0.1f;
        fixture.meters.amp_meter = 0.62f;
        flags.card_states.fill(CardState::Expanded);
    }
    void frame(Context& c) {
        Ui root(c, LayerId::background(), Id::make("bench-root"), c.screen_rect(), c.screen_rect(), c.style());
        ecomp::theme::apply_choice(ecomp::ThemeChoice{1, 0, 2, 0}, root);
        kestova::app::core::ActionQueue queue;
        kestova::app::core::UiFlags f = flags;
        kestova::ui::rack::page::show(root, fixture.view(), f, false, queue);
        benchmark::DoNotOptimize(queue.size());
    }
};

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

RawInput input_at(double t) {
    RawInput input;
    input.screen_rect = Rect{{0, 0}, {kSize.x, kSize.y}};
    input.time = t;
    return input;
}

void BM_RackPageFrame(benchmark::State& state) {
    Context ctx;
    ecomp::fonts::install(ctx);
    Page page;
    double t = 0.0;
    // Warm: the glyph atlas and galley cache as a running window has them.
    for (int i = 0; i < 3; ++i, t += 1.0 / 60) ctx.run(input_at(t), [&](Context& c) { page.frame(c); });

    double ui_s = 0, tess_s = 0, reference_s = 0;
    std::size_t shapes = 0, vertices = 0, primitives = 0;
    for (auto _ : state) {
        t += 1.0 / 60;
        const auto t0 = std::chrono::steady_clock::now();
        FullOutput out = ctx.run(input_at(t), [&](Context& c) { page.frame(c); });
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
        primitives = prims.size();
        vertices = 0;
        for (const auto& p : prims)
            if (const auto* m = std::get_if<Mesh>(&p.primitive)) vertices += m->vertices.size();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["shapes"] = static_cast<double>(shapes);
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["primitives"] = static_cast<double>(primitives);
    state.counters["ui_us"] = ui_s / n * 1e6;
    state.counters["tessellate_us"] = tess_s / n * 1e6;
    state.counters["frame_us"] = (ui_s + tess_s) / n * 1e6;
    state.counters["ratio"] = reference_s > 0 ? (ui_s + tess_s) / reference_s : 0.0;
}
BENCHMARK(BM_RackPageFrame)->Unit(benchmark::kMicrosecond);

void BM_RackPageCpuRenderedFrame(benchmark::State& state) {
    Context ctx;
    ecomp::fonts::install(ctx);
    Page page;
    raster_core::Renderer renderer(false);
    double t = 0.0;
    auto frame = [&](bool timed_render, double& render_s) {
        t += 1.0 / 60;
        FullOutput out = ctx.run(input_at(t), [&](Context& c) { page.frame(c); });
        const FrameOutput f = ctx.to_frame_output(std::move(out));
        const auto t0 = std::chrono::steady_clock::now();
        renderer.render_tiled(static_cast<std::uint64_t>(kSize.x), static_cast<std::uint64_t>(kSize.y), f.primitives,
                              f.textures_delta, f.pixels_per_point);
        if (timed_render) render_s += seconds_since(t0);
        benchmark::DoNotOptimize(renderer.frame().data());
    };
    double unused = 0, render_s = 0;
    for (int i = 0; i < 3; ++i) frame(false, unused);

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) frame(true, render_s);
    const double n = static_cast<double>(state.iterations());
    state.counters["render_us"] = render_s / n * 1e6;
    state.counters["whole_frame_us"] = seconds_since(start) / n * 1e6;
}
BENCHMARK(BM_RackPageCpuRenderedFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
