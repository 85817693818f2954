// The animated screen of every module card: the clock that animates it, the live values taken
// from the chain's meters, the panel style, the still values of thumbnails, and the drawing of
// each module kind. Screens only read a module's control values, the meters and the clock; they
// never push actions.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <span>

#include "backend/chain/meters.hpp"
#include "domain/catalogue.hpp"
#include "domain/rack_state.hpp"
#include "ecomp/oled_screen.hpp"
#include "gui_core/ui.hpp"

namespace kestova::ui::screens {

using domain::ModuleKind;
using gui_core::Color32;

// What one screen drawing receives.
struct ModuleScreenInput {
    ecomp::OledCanvas canvas;
    std::span<const float> values;  // the module's control values in catalogue order
    float time = 0.85f;             // animation angle: phase × 2π while running
    float phase = 0.0f;             // the clock's raw phase 0..1
    float input_level = 0.0f;       // 0..1
    float gain_reduction = 0.0f;    // 0..1
    float gate_gain = 0.0f;         // 0..1
    float amp_activity = 0.25f;     // 0..1
};

constexpr Color32 rgb_hex(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v), 255};
}

// The glow colour of each kind's screen, by module kind.
inline constexpr std::array SCREEN_GLOW_COLORS{
    rgb_hex(0x7dd3fc), rgb_hex(0xfde047), rgb_hex(0xc4b5fd), rgb_hex(0xfde047), rgb_hex(0xfdba74), rgb_hex(0xfbbf24),
    rgb_hex(0xf0abfc), rgb_hex(0x38bdf8), rgb_hex(0xfde047), rgb_hex(0xa5f3fc), rgb_hex(0x34d399), rgb_hex(0xf472b6),
    rgb_hex(0xfdba74), rgb_hex(0x818cf8), rgb_hex(0x38bdf8), rgb_hex(0xfb7185)};
static_assert(SCREEN_GLOW_COLORS.size() == domain::MODULE_KIND_COUNT, "one glow colour per module kind");

// The clock's reading and the live values of one frame.
struct ScreenState {
    bool running = false;
    float phase = 0.0f;
    float time = 0.85f;
    float input_level = 0.0f;
    float gain_reduction = 0.0f;
    float gate_gain = 0.0f;
    float amp_activity = 0.25f;
    float brightness = 0.125f;
};

// Runs the 10-second cycle under the clock id while the module is on and audio runs (stopped
// under reduced motion) and maps the meters to 0..1; meter readings that are not numbers count
// as silence.
ScreenState screen_state(gui_core::Context& ctx, gui_core::Id clock_id, bool enabled, bool live, bool reduced_motion,
                         const backend::ChainMeterValues& meters);
// The still values a thumbnail is drawn with.
ScreenState preview_state(bool enabled);

// A running screen's picture follows its clock and the meters thirty times a second: the meters
// move with every block and the clock with every frame, and drawing a screen again costs as much
// as the rest of a live frame. The values of a frame in the same thirtieth of a second as the
// one before are that one's; a screen that is not running, or a clock that is not a number, takes
// the values as they are.
inline constexpr double kScreenRefreshPerSecond = 30.0;
template <class T>
T at_screen_rate(gui_core::Context& ctx, gui_core::Id id, bool running, const T& now) {
    struct Held {
        bool valid = false;
        double tick = 0.0;
        T value{};
    };
    const double tick = std::floor(ctx.time() * kScreenRefreshPerSecond);
    return ctx.data_mut([&](gui_core::IdTypeMap& m) {
        Held& held = m.get_temp_mut_or_default<Held>(id);
        if (!running || !std::isfinite(tick)) {
            held.valid = false;
            return now;
        }
        if (!held.valid || held.tick != tick) held = Held{true, tick, now};
        return held.value;
    });
}
// The clock id of a kind's screen drawn in the area.
gui_core::Id clock_id(const gui_core::Ui& ui, ModuleKind kind);
// A card's panel height: at least 60, 84 when the request is infinite.
float screen_height(float requested);
// The panel style of a module card's screen.
ecomp::OledScreen screen_style(ModuleKind kind, Color32 accent, bool lit, float requested_height, float brightness);
// The drawing input for a canvas, the module's values and a frame's state.
ModuleScreenInput screen_input(const ecomp::OledCanvas& canvas, std::span<const float> values,
                               const ScreenState& state);

// Paints the module's screen into the area; the module card calls it every frame.
void animated_screen(gui_core::Ui& ui, ModuleKind kind, const domain::ModuleSettings& settings, Color32 accent,
                     const backend::ChainMeterValues& meters, bool live, bool reduced_motion, float requested_height);

// Draws the screen of the kind; the drawing callback of the panel.
void draw_module_screen(ModuleKind kind, ModuleScreenInput& in);

void draw_gate(ModuleScreenInput& in);
void draw_compressor(ModuleScreenInput& in);
void draw_pitch(ModuleScreenInput& in);
void draw_boost(ModuleScreenInput& in);
void draw_overdrive(ModuleScreenInput& in);
void draw_amp(ModuleScreenInput& in);
void draw_capture(ModuleScreenInput& in);
void draw_eq(ModuleScreenInput& in);
void draw_cabinet(ModuleScreenInput& in);
void draw_exciter(ModuleScreenInput& in);
void draw_chorus(ModuleScreenInput& in);
void draw_phaser(ModuleScreenInput& in);
void draw_tremolo(ModuleScreenInput& in);
void draw_delay(ModuleScreenInput& in);
void draw_reverb(ModuleScreenInput& in);
void draw_limiter(ModuleScreenInput& in);

}  // namespace kestova::ui::screens
