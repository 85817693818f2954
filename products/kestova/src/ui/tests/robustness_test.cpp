// Every screen, lit and dark, on canvases from a few points to a wide card, with every control at
// its minimum, maximum, default or not a number, records only finite coordinates.
#include <gtest/gtest.h>

#include <limits>

#include "ui/tests/screen_support.hpp"

namespace kestova::ui::screens {
namespace {

using namespace testing;

enum class Setting { Minimum, Maximum, Default, NotANumber };

// Starts from the defaults so that slots past the module's last control hold ordinary values; the
// array has room for the largest module, and the loop reaches only the controls this one has.
Values values_at(ModuleKind kind, Setting s) {
    const auto& desc = domain::MODULE_CATALOGUE[domain::to_index(kind)];
    Values v = defaults(kind);
    for (std::size_t i = 0; i < desc.controls.size(); ++i) {
        const auto& c = desc.controls[i];
        switch (s) {
            case Setting::Minimum: v[i] = c.min; break;
            case Setting::Maximum: v[i] = c.max; break;
            case Setting::Default: v[i] = c.default_value; break;
            case Setting::NotANumber: v[i] = std::numeric_limits<float>::quiet_NaN(); break;
        }
    }
    return v;
}

// Squares, thin strips both ways and card sizes. A side of 3 points is narrower than two margins
// of 2, so a screen that subtracts its margins meets a negative extent.
constexpr gui_core::Vec2 kSizes[] = {{3, 3}, {3, 120}, {400, 3}, {8, 8}, {29, 29}, {50, 50}, {120, 60}, {400, 120}};

TEST(ScreenRobustness, OnlyFiniteCoordinates) {
    gui_core::HeadlessContext h;
    // An untouched state, the preview, and a moment late in the cycle with each level full: phase
    // 0.94 is an angle of about 5.9, which keeps time and phase in step.
    const ScreenState states[] = {ScreenState{}, preview_state(true), [] {
                                      ScreenState s = preview_state(true);
                                      s.time = 5.9f;
                                      s.phase = 0.94f;
                                      s.input_level = s.gain_reduction = s.gate_gain = s.amp_activity = 1.0f;
                                      return s;
                                  }()};
    for (ModuleKind kind : domain::ALL_MODULE_KINDS) {
        for (bool lit : {true, false}) {
            for (gui_core::Vec2 size : kSizes) {
                for (Setting s : {Setting::Minimum, Setting::Maximum, Setting::Default, Setting::NotANumber}) {
                    for (const ScreenState& st : states) {
                        // The origin is away from zero, so coordinates are made from the canvas's
                        // own edges as on a real card. Each kind is drawn 2 · 8 · 4 · 3 = 192
                        // times.
                        const Rect rect{{10, 20}, {10 + size.x, 20 + size.y}};
                        const auto shapes = draw(h, kind, values_at(kind, s), {rect, lit, st});
                        ASSERT_TRUE(all_finite(shapes))
                            << domain::MODULE_CATALOGUE[domain::to_index(kind)].id << " lit=" << lit << " " << size.x
                            << "x" << size.y << " setting=" << static_cast<int>(s);
                    }
                }
            }
        }
    }
}

// Draws through the real panel, whose canvas is what the panel leaves after its own layout, where
// draw() builds one by hand. The shapes tested include the panel's own.
TEST(ScreenRobustness, ThroughThePanelAtEverySize) {
    gui_core::HeadlessContext h;
    for (ModuleKind kind : domain::ALL_MODULE_KINDS) {
        for (bool lit : {true, false}) {
            for (gui_core::Vec2 size : kSizes) {
                const Values v = values_at(kind, Setting::NotANumber);
                // The dark pass takes the preview with zero levels, the lit pass the one with
                // raised levels.
                const ScreenState st = preview_state(lit);
                h.run([&](gui_core::Ui& ui) {
                    ecomp::OledScreen style = screen_style(kind, kLine, lit, 60, st.brightness);
                    gui_core::Painter p = ui.painter();
                    // The rectangle is given outright, so the small sizes reach the panel although
                    // the style's height is 60.
                    style.paint_at(p, {{0, 0}, {size.x, size.y}}, true, [&](ecomp::OledCanvas& c) {
                        ModuleScreenInput in = screen_input(c, v, st);
                        draw_module_screen(kind, in);
                    });
                });
                ASSERT_TRUE(all_finite(h.last().output.shapes))
                    << static_cast<int>(kind) << " " << size.x << "x" << size.y;
            }
        }
    }
}

}  // namespace
}  // namespace kestova::ui::screens
