// Frame times of the CPU renderer at the editor's default size and at twice its density, per
// kernel level, with as many threads as Mesa's llvmpipe gets (LP_NUM_THREADS; when unset, the
// benchmark sets it to the machine's hardware threads before llvmpipe starts):
// - cold (a fresh renderer: texture upload and everything rasterised) beside llvmpipe doing the
//   same, texture upload, draw into an off-screen EGL surface and read back ("vs_llvmpipe" = ours
//   over llvmpipe's);
// - warm (nothing changed) and one small change, in milliseconds against the 1 ms goal
//   ("vs_goal" = frame time over 1 ms); a full llvmpipe redraw is no measure for these.
// Kernel throughput in megapixels per second per level, beside the plain scalar formula.
#include <benchmark/benchmark.h>
#include <oneapi/tbb/global_control.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "raster_core/color.hpp"
#include "raster_core/renderer.hpp"
#include "raster_glref/gl_reference.hpp"
#include "scenes.hpp"

namespace {

using namespace raster_core;
using namespace raster_test;

struct Size {
    std::uint64_t w, h;
    float ppp;
};
constexpr Size kSizes[2] = {{1180, 760, 1.0f}, {2360, 1520, 2.0f}};

const std::vector<ClippedPrimitive>& scene() {
    static const auto s = text_scene(1180, 760, 11);
    return s;
}

std::vector<ClippedPrimitive> changed_scene(int phase) {
    auto s = scene();
    // One small change: a status-light-sized rectangle moves by a pixel.
    s.push_back(prim(rect_mesh(30.0f + static_cast<float>(phase), 8, 42.0f + static_cast<float>(phase), 20,
                               premul(80, 220, 120, 255))));
    return s;
}

// The thread count of both renderers, fixed before llvmpipe reads it.
int g_threads = 1;

int configure_threads() {
    if (const char* set = std::getenv("LP_NUM_THREADS")) {
        const int n = std::atoi(set);
        return n > 0 ? n : 1;
    }
    const int n = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    setenv("LP_NUM_THREADS", std::to_string(n).c_str(), 1);
    return n;
}

// Seconds per llvmpipe cold frame (texture upload, draw, finish, read back); measured once.
double llvmpipe_cold_seconds(int size_index) {
    static std::map<int, double> cache;
    if (auto it = cache.find(size_index); it != cache.end()) return it->second;
    const Size s = kSizes[size_index];
    auto gl = raster_glref::GlReference::create(static_cast<int>(s.w), static_cast<int>(s.h));
    if (!gl) return cache[size_index] = 0.0;
    const auto atlas = atlas_delta(256, 2);
    gl->apply_textures(atlas);
    gl->draw(scene(), s.ppp);
    (void)gl->read_pixels();
    const int runs = 20;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        gl->apply_textures(atlas);
        gl->draw(scene(), s.ppp);
        benchmark::DoNotOptimize(gl->read_pixels());
    }
    const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / runs;
    return cache[size_index] = sec;
}

// Args: size index, kernel level, mode (0 cold, 1 warm, 2 one change).
void BM_Frame(benchmark::State& state) {
    const int size_index = static_cast<int>(state.range(0));
    const auto level = static_cast<SimdLevel>(state.range(1));
    const int mode = static_cast<int>(state.range(2));
    if (static_cast<int>(level) > static_cast<int>(detect_simd_level())) {
        state.SkipWithError("kernel level not supported here");
        return;
    }
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(g_threads));
    const Size s = kSizes[size_index];
    std::vector<std::uint32_t> target(s.w * s.h, 0);
    const SurfaceBuffer surface(target.data(), target.size(), s.w, s.h);
    const auto atlas = atlas_delta(256, 2);
    const std::vector<ClippedPrimitive> changed[2] = {changed_scene(0), changed_scene(1)};
    Renderer warm(false, level);
    warm.render(surface, mode == 2 ? changed[1] : scene(), atlas, s.ppp);
    int phase = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (mode == 0) {
            Renderer cold(false, level);
            cold.render(surface, scene(), atlas, s.ppp);
        } else if (mode == 1) {
            warm.render(surface, scene(), {}, s.ppp);
        } else {
            warm.render(surface, changed[phase], {}, s.ppp);
            phase ^= 1;
        }
        benchmark::DoNotOptimize(target.data());
    }
    state.counters["new_layers"] = static_cast<double>(mode == 0 ? scene().size() : warm.stats().new_layers);
    state.counters["threads"] = g_threads;
    const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["frame_ms"] = ours * 1e3;
    if (mode == 0) {
        const double gl = llvmpipe_cold_seconds(size_index);
        state.counters["llvmpipe_ms"] = gl * 1e3;
        state.counters["vs_llvmpipe"] = gl > 0 ? ours / gl : 0.0;
    } else {
        state.counters["vs_goal"] = ours / 1e-3;
    }
}

void frame_args(benchmark::internal::Benchmark* b) {
    for (int size = 0; size < 2; ++size)
        for (int mode = 0; mode < 3; ++mode)
            for (int level = 0; level < 3; ++level) b->Args({size, level, mode});
    b->ArgNames({"size", "level", "mode"});
    b->Unit(benchmark::kMillisecond);
    b->UseRealTime();
}
BENCHMARK(BM_Frame)->Apply(frame_args);

// Kernel throughput. Arg 0: kernel (0 blend_row, 1 tint_blend_row, 2 shade_blend_row,
// 3 blend_span, 4 fill_span); arg 1: level, or -1 for the plain scalar formula.
std::vector<std::uint32_t> row_pixels(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint32_t> v(n);
    for (auto& p : v) {
        const std::uint32_t a = rng() & 255;
        p = color::pack(color::mul255(rng() & 255, a), color::mul255(rng() & 255, a), color::mul255(rng() & 255, a), a);
    }
    return v;
}

void BM_Kernel(benchmark::State& state) {
    const int kernel = static_cast<int>(state.range(0));
    const int lv = static_cast<int>(state.range(1));
    if (lv > static_cast<int>(detect_simd_level())) {
        state.SkipWithError("kernel level not supported here");
        return;
    }
    constexpr std::size_t n = 1180;
    const auto src = row_pixels(n, 1);
    auto dst = row_pixels(n, 2);
    const std::uint32_t colour = color::pack(90, 60, 30, 180);
    const auto level = static_cast<SimdLevel>(lv < 0 ? 0 : lv);
    for (auto _ : state) {
        if (lv < 0) {
            // The reference: the per-pixel formula, one pixel at a time.
            for (std::size_t i = 0; i < n; ++i) {
                switch (kernel) {
                    case 0: dst[i] = color::source_over(src[i], dst[i]); break;
                    case 1: dst[i] = color::source_over(color::tint(src[i], colour), dst[i]); break;
                    case 2:
                        dst[i] = color::source_over(color::tint(colour, color::pack(200, 100, 50, 255)), dst[i]);
                        break;
                    case 3: dst[i] = color::source_over(colour, dst[i]); break;
                    default: dst[i] = colour; break;
                }
            }
        } else {
            color::ShadeState st{{0.8f, 0.4f, 0.2f, 1.0f}, {-0.0003f, 0.0002f, 0.0001f, -0.0001f}};
            switch (kernel) {
                case 0: color::blend_row(level, src.data(), n, dst.data(), n); break;
                case 1: color::tint_blend_row(level, src.data(), colour, dst.data(), n); break;
                case 2: color::shade_blend_row(level, colour, st, dst.data(), n); break;
                case 3: color::blend_span(level, dst.data(), n, colour); break;
                default: color::fill_span(level, dst.data(), n, colour); break;
            }
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.counters["MP/s"] =
        benchmark::Counter(static_cast<double>(n) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void kernel_args(benchmark::internal::Benchmark* b) {
    for (int kernel = 0; kernel < 5; ++kernel)
        for (int level = -1; level < 3; ++level) b->Args({kernel, level});
    b->ArgNames({"kernel", "level"});
}
BENCHMARK(BM_Kernel)->Apply(kernel_args);

// Whole-mesh rasterisation throughput: the text-like scene's layers, no compositing.
void BM_Rasterise(benchmark::State& state) {
    const auto level = static_cast<SimdLevel>(state.range(0));
    if (static_cast<int>(level) > static_cast<int>(detect_simd_level())) {
        state.SkipWithError("kernel level not supported here");
        return;
    }
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    const auto atlas = atlas_delta(256, 2);
    std::uint64_t pixels = 0;
    for (auto _ : state) {
        Renderer r(false, level);
        r.render_tiled(1180, 760, scene(), atlas, 1.0f);
        pixels = 1180 * 760;
    }
    state.counters["MP/s"] =
        benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Rasterise)->Arg(0)->Arg(1)->Arg(2)->ArgName("level")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    g_threads = configure_threads();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
