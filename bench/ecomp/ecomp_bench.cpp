// Per-frame costs of the kit, each beside a reference doing the same job the plain way:
// - theme::apply_choice with the theme unchanged, beside deriving, building and installing the
//   style every frame (counter "vs_rebuild" = ours / rebuild);
// - 500 theme::current calls, beside 500 bare reads of the installed record ("vs_bare_read");
// - a warm frame of the gallery's text page (layout pass and tessellation), beside the same
//   page's first, cold frame ("vs_cold").
#include <benchmark/benchmark.h>

#include <chrono>

#include "ecomp/fonts.hpp"
#include "ecomp/style.hpp"
#include "gallery/pages.hpp"
#include "gui_core/headless.hpp"

namespace {

namespace theme = ecomp::theme;
constexpr ecomp::ThemeChoice kChoice{1, 0, 2, 1};

template <class F>
double seconds_per_run(int runs, F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / runs;
}

void BM_ApplyChoiceUnchanged(benchmark::State& state) {
    gui_core::HeadlessContext h;
    double ours = 0, rebuild = 0;
    h.run([&](gui_core::Ui& ui) {
        theme::apply_choice(kChoice, ui);
        for (auto _ : state) benchmark::DoNotOptimize(theme::apply_choice(kChoice, ui));
        ours = seconds_per_run(2000, [&] { benchmark::DoNotOptimize(theme::apply_choice(kChoice, ui)); });
        rebuild = seconds_per_run(2000, [&] {
            const ecomp::Theme t = ecomp::Theme::from_choice(kChoice, ui.ctx());
            gui_core::Style s = *ui.ctx().style();
            t.build_style(s);
            ui.ctx().set_style(std::move(s));
            ui.set_style(ui.ctx().style());
        });
    });
    state.counters["vs_rebuild"] = ours / rebuild;
}
BENCHMARK(BM_ApplyChoiceUnchanged);

void BM_Current500(benchmark::State& state) {
    gui_core::HeadlessContext h;
    double ours = 0, bare = 0;
    h.run([&](gui_core::Ui& ui) {
        theme::apply_choice(kChoice, ui);
        auto run_current = [&] {
            for (int i = 0; i < 500; ++i) benchmark::DoNotOptimize(theme::current(ui));
        };
        for (auto _ : state) run_current();
        ours = seconds_per_run(200, run_current);
        bare = seconds_per_run(200, [&] {
            for (int i = 0; i < 500; ++i) benchmark::DoNotOptimize(theme::load_installed(ui.ctx()));
        });
    });
    state.counters["vs_bare_read"] = ours / bare;
}
BENCHMARK(BM_Current500);

void BM_TextPageWarmFrame(benchmark::State& state) {
    gui_core::HeadlessContext h({1180, 760});
    ecomp::fonts::install(h.ctx());
    auto frame = [&] {
        benchmark::DoNotOptimize(
            h.run([](gui_core::Ui& ui) { kestova::gallery::show_page(ui, kestova::gallery::Page::Text, kChoice); }));
    };
    const double cold = seconds_per_run(1, frame);
    frame();
    for (auto _ : state) frame();
    const double warm = seconds_per_run(20, frame);
    state.counters["vs_cold"] = warm / cold;
}
BENCHMARK(BM_TextPageWarmFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
