// The screens' clock and live values and the panel style of a module card.
#include <algorithm>
#include <cmath>

#include "ecomp/animation.hpp"
#include "ui/screens/screen_kit.hpp"

namespace kestova::ui::screens {

namespace {

// Length of the cycle that screen_state asks for; one whole phase becomes one full turn of time.
constexpr float kCycleSeconds = 10.0f;

// A meter reading mapped to 0..1; a reading that is not a number counts as silence.
float unit(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

}  // namespace

// Builds the values a card draws from: the clock first, then meters scaled to 0..1, then a
// brightness taken from those. The result goes through at_screen_rate under an id derived from the
// clock's own.
ScreenState screen_state(gui_core::Context& ctx, gui_core::Id id, bool enabled, bool live, bool reduced_motion,
                         const backend::ChainMeterValues& meters) {
    ScreenState s;
    s.running = live && enabled;
    s.phase = ecomp::animation::cycle(ctx, id.value(), kCycleSeconds, reduced_motion, s.running);
    // A stopped screen gets a fixed time, so its waves are drawn in a constant position.
    s.time = s.running ? s.phase * detail::kTau : 0.85f;
    if (s.running) {
        // -56 dB reads 0, -32 dB reads 0.5 and -8 dB reads 1. When stopped, the four levels keep
        // their ScreenState defaults.
        s.input_level = unit((meters.input_db + 56.0f) / 48.0f);
        // Negative readings become 0 and 16 dB fills the scale. A reading that is not a number
        // passes through std::max as the first argument, and unit then makes it 0.
        s.gain_reduction = unit(std::max(meters.gain_reduction_db, 0.0f) / 16.0f);
        s.gate_gain = unit(meters.gate_reduction);
        s.amp_activity = unit(meters.amp_meter);
    }
    s.brightness = std::max(s.amp_activity / 2.0f, s.input_level);
    return at_screen_rate(ctx, id.with("ks-screen-rate"), s.running, s);
}

// Fixed values for a still picture, with no context or meters needed. Time is set on its own here,
// not derived from phase.
ScreenState preview_state(bool enabled) {
    ScreenState s;
    s.time = 0.75f;
    s.phase = 0.25f;
    s.input_level = enabled ? 0.52f : 0.0f;
    s.gain_reduction = enabled ? 0.22f : 0.0f;
    s.gate_gain = enabled ? 0.35f : 0.0f;
    s.amp_activity = enabled ? 0.65f : 0.0f;
    s.brightness = std::max(s.amp_activity / 2.0f, s.input_level);
    return s;
}

// The kind's index separates the clocks of different modules under one ui id; two cards of the
// same kind need different ui ids.
gui_core::Id clock_id(const gui_core::Ui& ui, ModuleKind kind) {
    return ui.id().with(std::pair<std::string_view, std::uint64_t>("ks-screen-cycle", domain::to_index(kind)));
}

// Positive infinity gives 84. The check for a value that is not a number must precede std::max,
// which would return it unchanged; negative infinity ends at 60.
float screen_height(float requested) {
    if (std::isinf(requested) && requested > 0.0f) return 84.0f;
    if (std::isnan(requested)) return 60.0f;
    return std::max(requested, 60.0f);
}

ecomp::OledScreen screen_style(ModuleKind kind, Color32 accent, bool lit, float requested_height, float brightness) {
    ecomp::OledScreen s;
    s.glow = SCREEN_GLOW_COLORS[domain::to_index(kind)];
    s.height = screen_height(requested_height);
    s.corner_radius = 7.0f;
    s.padding = {7.0f, 5.0f};
    s.accent = accent;
    s.lit = lit;
    s.grid = true;
    s.grid_rows = 4;
    s.grid_columns = 6;
    s.glare = true;
    s.highlight = true;
    return s.brightness(brightness);
}

// The initialisers are matched by position, and the trailing ones are floats, so a swapped pair
// would still compile.
ModuleScreenInput screen_input(const ecomp::OledCanvas& canvas, std::span<const float> values, const ScreenState& st) {
    return ModuleScreenInput{canvas,       values,         st.time, st.phase, st.input_level, st.gain_reduction,
                             st.gate_gain, st.amp_activity};
}

void animated_screen(gui_core::Ui& ui, ModuleKind kind, const domain::ModuleSettings& settings, Color32 accent,
                     const backend::ChainMeterValues& meters, bool live, bool reduced_motion, float requested_height) {
    // A screen out of sight (scrolled away, clipped) runs no clock: it would ask for frames that
    // change nothing on the screen.
    const gui_core::Rect area =
        gui_core::rect_from_min_size(ui.cursor().min, {ui.available_width(), screen_height(requested_height)});
    // Uses the same height rule as the style, so the tested area matches the height requested for
    // the screen.
    const bool seen = ui.is_rect_visible(area);
    const ScreenState st =
        screen_state(ui.ctx(), clock_id(ui, kind), settings.enabled, live && seen, reduced_motion, meters);
    const ecomp::OledScreen style = screen_style(kind, accent, settings.enabled, requested_height, st.brightness);
    // The drawing reaches its inputs through one reference, small enough for the callable to
    // stay off the heap.
    const struct {
        ModuleKind kind;
        const domain::ModuleSettings& settings;
        const ScreenState& st;
    } drawn{kind, settings, st};
    // The callable refers to locals of this function, so it must not be kept after the function
    // returns.
    style.show(ui, [&drawn](ecomp::OledCanvas& canvas) {
        ModuleScreenInput in = screen_input(canvas, drawn.settings.values, drawn.st);
        draw_module_screen(drawn.kind, in);
    });
}

}  // namespace kestova::ui::screens
