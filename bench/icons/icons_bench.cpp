// Every icon painted into one frame and tessellated, as a window showing all of them would
// each frame (nothing is cached), at 20 and 48 pixels. The reference is the tessellator alone
// on the same shapes, so "ratio" is the whole per-frame cost over the part the
// GUI library would pay anyway; "paint_us" is the icon code's own share.
#include <benchmark/benchmark.h>

#include <chrono>

#include "ecomp/icons.hpp"
#include "gui_core/context.hpp"
#include "gui_core/painter.hpp"

namespace {

using namespace gui_core;
namespace icons = ecomp::icons;

constexpr int kColumns = 16;
constexpr Color32 kInk{30, 32, 38, 255};

void paint_all(Context& c, float side) {
    Painter p = c.layer_painter(LayerId::background());
    for (int id = 0; id < icons::kIconCount; ++id) {
        const float x = static_cast<float>(id % kColumns) * (side + 4),
                    y = static_cast<float>(id / kColumns) * (side + 4);
        icons::paint_icon(static_cast<icons::IconId>(id), p, Rect{{x, y}, {x + side, y + side}}, kInk);
    }
}

RawInput frame_input(float side) {
    RawInput in;
    in.screen_rect = Rect{{0, 0}, {kColumns * (side + 4), 15 * (side + 4)}};
    in.time = 0.0;
    return in;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_AllIconsPaintedAndTessellated(benchmark::State& state) {
    const float side = static_cast<float>(state.range(0));
    Context ctx;
    const RawInput input = frame_input(side);
    const FullOutput recorded = ctx.run(input, [&](Context& c) { paint_all(c, side); });

    double paint_s = 0, ours_s = 0, reference_s = 0;
    std::size_t vertices = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        FullOutput out = ctx.run(input, [&](Context& c) { paint_all(c, side); });
        paint_s += seconds_since(t0);
        auto prims = ctx.tessellate(out.shapes, 1.0f);
        ours_s += seconds_since(t0);
        benchmark::DoNotOptimize(prims.data());

        // The reference: the tessellator alone on the shapes just painted.
        const auto t1 = std::chrono::steady_clock::now();
        auto ref = ctx.tessellate(out.shapes, 1.0f);
        reference_s += seconds_since(t1);
        benchmark::DoNotOptimize(ref.data());
        vertices = 0;
        for (const auto& pr : prims)
            if (const auto* m = std::get_if<Mesh>(&pr.primitive)) vertices += m->vertices.size();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["shapes"] = static_cast<double>(recorded.shapes.size());
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["paint_us"] = paint_s / n * 1e6;
    state.counters["frame_us"] = ours_s / n * 1e6;
    state.counters["tessellate_only_us"] = reference_s / n * 1e6;
    state.counters["ratio"] = reference_s > 0 ? ours_s / reference_s : 0.0;
}
BENCHMARK(BM_AllIconsPaintedAndTessellated)->Arg(20)->Arg(48)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
