// What the tuner readout shows for the frame's last reading: the note, the detail line, the
// in-tune line, the display state and where the needle heads; the reference tunings and the
// string nearest to a frequency; the dial's radius on a screen of a given width.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pitch_core/tuner.hpp"

namespace kestova::ui::panels::tuner {

enum class DisplayState : std::uint8_t { Listening = 0, InTune = 2, OutOfTune = 3 };

struct Readout {
    std::string note;                    // "--" without a reading
    std::string detail;                  // "+38¢ · 110.0 Hz · Low", or the idle hint
    std::optional<std::string> in_tune;  // "Low · IN TUNE" while in tune
    float target_cents = 0.0f;           // the needle's goal, −50..+50
    std::optional<float> frequency;      // Hz, with a reading
    DisplayState state = DisplayState::OutOfTune;
};

// "Low" below 130 Hz, "Mid" below 330 Hz, "High" from there.
std::string_view register_of(float frequency);
// In tune within ±4 cents, inclusive.
bool in_tune(float cents);
Readout prepare(const std::optional<pitch_core::TunerReading>& reading, bool listening);

struct TuningString {
    std::string_view note;
    float frequency;
};
struct Tuning {
    std::string_view label;
    std::span<const TuningString> strings;  // low to high
};
// Standard E, Drop D, Drop C, 7-Str B.
std::span<const Tuning> tunings();
// The string with the smallest |log2(f / string)|; on a tie the lower one. None for an empty list
// or a frequency that is not a positive finite number.
std::optional<std::size_t> nearest_string(std::span<const TuningString> strings, float frequency);
// "E2 (82Hz)".
std::string chip_label(const TuningString& s);

// The screen is at least 120 px wide; the dial's radius is 0.4 of it, at most 52.
float screen_width(float available);
float dial_radius(float screen_width);

}  // namespace kestova::ui::panels::tuner
