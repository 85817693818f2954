// A frame of the standalone window's frame pieces as the window shell draws them every frame:
// base fill, resize zones, a title bar with caption buttons and menu titles, six settings rows
// with separators, four value rows and the status bar, laid out, painted and tessellated. The
// reference is the tessellator alone on the same shapes, so "ratio" is the whole per-frame cost
// over the part the GUI library pays anyway; "layout_us" is the kit code's own share.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>

#include "ecomp/fonts.hpp"
#include "ecomp/rows.hpp"
#include "ecomp/status_bar.hpp"
#include "ecomp/style.hpp"
#include "ecomp/window_chrome.hpp"
#include "gui_core/context.hpp"
#include "gui_core/ui.hpp"

namespace {

using namespace gui_core;
namespace chrome = ecomp::window_chrome;

void window_frame(Context& c) {
    Ui root(c, LayerId::background(), Id::make("bench-root"), c.screen_rect(), c.screen_rect(), c.style());
    const ecomp::Theme t = ecomp::theme::apply_choice(ecomp::ThemeChoice{1, 0, 2, 1}, root);
    chrome::title_bar_fill(root.painter(), c.screen_rect(), t.dark);
    chrome::resize_handles(c);
    root.horizontal([&](Ui& bar) {
        chrome::caption_buttons(bar, chrome::colors(c), false, true, chrome::CaptionLabels{});
        static constexpr std::array<std::string_view, 4> kTitles{"File", "Rig", "View", "Help"};
        benchmark::DoNotOptimize(chrome::title_width(bar, kTitles));
        bar.label_with("Kestova", FontId{12.5f, FontFamily::proportional()}, t.text, false);
    });
    for (int i = 0; i < 6; ++i) {
        ecomp::SettingsRow row;
        row.theme = t;
        row.icon = i % 2 ? ecomp::icons::settings : ecomp::icons::kNoIcon;
        row.label = "Input device";
        row.description = "The interface your guitar is plugged into";
        row.stacking_width = i < 3 ? 360.0f : 560.0f;
        row.control = [](Ui& ui) { ui.allocate_exact_size({120, 26}, Sense::click_sense()); };
        ecomp::settings_row::show(root, row);
        ecomp::settings_row::separator(root);
    }
    for (int i = 0; i < 4; ++i) ecomp::panel::value_row(root, "Sample rate", "48 000 Hz", i % 2 == 1, true);
    ecomp::StatusBar status;
    status.message = "Rig loaded: Zaravad Uvivoz Avedo";
    status.summary = "JACK \u00B7 48 kHz \u00B7 256 frames";
    ecomp::status_bar::show(status, root);
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_WindowChromeRowsAndStatusBarFrame(benchmark::State& state) {
    Context ctx;
    ecomp::fonts::install(ctx);
    RawInput input;
    input.screen_rect = Rect{{0, 0}, {1180, 760}};
    input.time = 0.0;
    input.events.push_back(event::PointerMoved{{600, 380}});
    // Warm: the glyph atlas and galley cache as a running window has them.
    for (int i = 0; i < 3; ++i) ctx.run(input, window_frame);

    double layout_s = 0, ours_s = 0, reference_s = 0;
    std::size_t shapes = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        FullOutput out = ctx.run(input, window_frame);
        layout_s += seconds_since(t0);
        auto prims = ctx.tessellate(out.shapes, 1.0f);
        ours_s += seconds_since(t0);
        benchmark::DoNotOptimize(prims.data());

        const auto t1 = std::chrono::steady_clock::now();
        auto ref = ctx.tessellate(out.shapes, 1.0f);
        reference_s += seconds_since(t1);
        benchmark::DoNotOptimize(ref.data());
        shapes = out.shapes.size();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["shapes"] = static_cast<double>(shapes);
    state.counters["layout_us"] = layout_s / n * 1e6;
    state.counters["frame_us"] = ours_s / n * 1e6;
    state.counters["tessellate_only_us"] = reference_s / n * 1e6;
    state.counters["ratio"] = reference_s > 0 ? ours_s / reference_s : 0.0;
}
BENCHMARK(BM_WindowChromeRowsAndStatusBarFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
