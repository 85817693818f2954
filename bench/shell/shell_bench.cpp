// One frame of the window's shell at 1180 x 760 as the gallery's shell page draws it: the default
// rig, the factory rigs and two user rigs, meters at -12 dBFS, an engine running; argument 1 has
// the settings dialog open over every panel. The UI pass
// and the tessellation are timed apart. Cold is the first frame of a fresh context (fonts
// installed, an empty glyph atlas and galley cache), warm a frame of a window that has run a
// while. The reference is the tessellator alone on the same frame's shapes, so "ratio" is the
// whole frame over the part the GUI library pays anyway.
//
// The damage alone: FrameDamage over consecutive frames of the warm page.
//
// Live: the shell page in a real window on an Xvfb of its own with Mesa's software OpenGL, its
// fixture engine animating the screens and meters with nothing touched, for ten seconds drawing
// only the damage, then ten seconds with damage off (every frame drawn whole) in the same window:
// frames a second, the process's CPU time (OpenGL's threads included) as a share of one core and
// per frame, "ratio" its CPU time over the full redraw's, "damaged" the fraction of the frame's
// pixels drawn again.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdlib>

#include "ecomp/fonts.hpp"
#include "ecomp/style.hpp"
#include "gallery/shell_page.hpp"
#include "gui_core/containers.hpp"
#include "gui_core/context.hpp"
#include "gui_shell/frame_damage.hpp"
#include "gui_shell/gl_renderer.hpp"
#include "gui_shell/shell.hpp"
#include "testkit/xvfb.hpp"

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

// The shell page in a context that has drawn its first frames (fonts installed, the glyph atlas
// and the galley cache filled); `t` is the clock of the last of them.
struct WarmPage {
    Context ctx;
    kestova::gallery::ShellPage page;
    double t = 0.0;
    explicit WarmPage(const benchmark::State& state) : page(options_for(state)) {
        ecomp::fonts::install(ctx);
        for (int i = 0; i < 5; ++i, t += 1.0 / 60) (void)frame(ctx, page, t);
    }
};

void BM_ShellFrameWarm(benchmark::State& state) {
    WarmPage warm(state);
    Totals totals;
    for (auto _ : state) {
        warm.t += 1.0 / 60;
        totals.measure(warm.ctx, warm.page, warm.t);
    }
    totals.report(state);
}
BENCHMARK(BM_ShellFrameWarm)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The damage of one frame against the one before, over a run of consecutive frames of the shell
// page as it animates: what the window pays for finding its damage, apart from drawing it.
void BM_FrameDamageUpdate(benchmark::State& state) {
    WarmPage warm(state);
    std::vector<FrameOutput> frames;
    std::size_t triangles = 0;
    for (int i = 0; i < 16; ++i, warm.t += 1.0 / 60) {
        frames.push_back(warm.ctx.to_frame_output(frame(warm.ctx, warm.page, warm.t)));
        (void)warm.page.take_actions();
    }
    for (const auto& p : frames.front().primitives)
        if (const auto* m = std::get_if<Mesh>(&p.primitive)) triangles += m->indices.size() / 3;
    gui_shell::FrameDamage damage;
    const auto generation = [](const TextureId&) { return std::uint64_t{1}; };
    const int w = static_cast<int>(kSize.x), h = static_cast<int>(kSize.y);
    std::size_t i = 0;
    double damaged = 0;
    for (auto _ : state) {
        const auto& rects = damage.update(frames[i++ % frames.size()], w, h, {0, 0, 0, 1}, generation);
        benchmark::DoNotOptimize(rects.data());
        damaged += static_cast<double>(damage.damaged_pixels());
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["damaged"] = damaged / static_cast<double>(state.iterations()) / (kSize.x * kSize.y);
}
BENCHMARK(BM_FrameDamageUpdate)->Arg(0)->Unit(benchmark::kMicrosecond);

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The page as the gallery's window runs it, asking for the next frame as its animations do.
struct LiveShellApp : gui_shell::App {
    kestova::gallery::ShellPage page{kestova::gallery::ShellOptions{}};
    void ui(Ui& root) override {
        ecomp::theme::apply_choice(page.options().choice, root);
        page.pass(root);
        if (!root.ctx().will_discard()) (void)page.take_actions();
    }
    bool persist_gui_memory() const override { return false; }
};

struct LiveRun {
    double frames_per_s = 0, cpu_percent = 0, cpu_ms_per_frame = 0, damaged = 0;
};

LiveRun run_live(gui_shell::Shell& shell, double seconds) {
    const std::uint64_t f0 = shell.frames();
    const double c0 = process_cpu_seconds();
    const auto t0 = std::chrono::steady_clock::now();
    double damaged = 0;
    const auto [w, h] = shell.window_info().drawable_size;
    while (seconds_since(t0) < seconds) {
        const std::uint64_t before = shell.frames();
        if (!shell.step(0.1)) break;
        if (shell.frames() != before) damaged += static_cast<double>(shell.renderer().damaged_pixels());
    }
    LiveRun r;
    const double wall = seconds_since(t0), cpu = process_cpu_seconds() - c0;
    const auto frames = static_cast<double>(shell.frames() - f0);
    r.frames_per_s = frames / wall;
    r.cpu_percent = cpu / wall * 100.0;
    r.cpu_ms_per_frame = frames > 0 ? cpu / frames * 1e3 : 0.0;
    r.damaged = frames > 0 ? damaged / (frames * static_cast<double>(w) * static_cast<double>(h)) : 0.0;
    return r;
}

void BM_ShellWindowLive(benchmark::State& state) {
    testkit::Xvfb x;
    if (const std::string why = x.start("1400x1000x24"); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    ::setenv("DISPLAY", x.display().c_str(), 1);
    gui_shell::NativeOptions o;
    o.viewport.title = "Kestova";
    o.viewport.decorations = false;
    o.viewport.inner_size = kSize;
    o.vsync = false;
    std::string error;
    auto shell = gui_shell::Shell::create(
        "kestova-bench", o,
        [](gui_shell::CreationContext& cc) {
            ecomp::fonts::install(cc.ctx);
            return std::make_unique<LiveShellApp>();
        },
        &error);
    if (!shell) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Start-up: fonts, the first frames and the window's size settled.
    (void)run_live(*shell, 2.0);
    LiveRun damage, whole;
    for (auto _ : state) {
        damage = run_live(*shell, 10.0);
        shell->renderer().set_damage_tracking(false);
        whole = run_live(*shell, 10.0);
        shell->renderer().set_damage_tracking(true);
    }
    state.counters["frames_per_s"] = damage.frames_per_s;
    state.counters["cpu_percent"] = damage.cpu_percent;
    state.counters["cpu_ms"] = damage.cpu_ms_per_frame;
    state.counters["full_frames_per_s"] = whole.frames_per_s;
    state.counters["full_cpu_percent"] = whole.cpu_percent;
    state.counters["full_cpu_ms"] = whole.cpu_ms_per_frame;
    state.counters["ratio"] = whole.cpu_ms_per_frame > 0 ? damage.cpu_ms_per_frame / whole.cpu_ms_per_frame : 0.0;
    state.counters["damaged"] = damage.damaged;
}
BENCHMARK(BM_ShellWindowLive)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
