// The tuner readout: a needle screen over a dial of zones, the detected note with its detail
// line, the reference tuning and that tuning's strings with the nearest one marked. Embedded in
// the rack page's output section and shown as the tuner dialog's body.
#pragma once

#include <cstdint>
#include <optional>

#include "gui_core/ui.hpp"
#include "pitch_core/tuner.hpp"
#include "ui/panels/tuner/readout.hpp"

namespace kestova::ui::panels::tuner {

// Prepares the frame's texts from the last reading and draws the panel, under a "Guitar Tuner"
// heading when `header` is set. `reference` is the caller's tuning index (0..3); only a pick in
// the panel writes it.
void show_readout(gui_core::Ui& ui, const std::optional<pitch_core::TunerReading>& reading, std::uint8_t& reference,
                  bool listening, bool header);

// The painted panel for prepared values.
void show(gui_core::Ui& ui, const Readout& readout, std::uint8_t& reference);

// The dial's zones as fractions of the cents span (−1..+1), left to right.
struct Zone {
    float start, end;
    gui_core::Color32 color;
};
inline constexpr gui_core::Color32 kInTune{0x6a, 0xd4, 0x76, 0xff};
inline constexpr gui_core::Color32 kOutOfTune{0xf5, 0x9e, 0x0b, 0xff};
inline constexpr gui_core::Color32 kWarning{0xf4, 0x3f, 0x5e, 0xff};
inline constexpr Zone kZones[] = {{-1.0f, -0.35f, kWarning},
                                  {-0.35f, -0.09f, kOutOfTune},
                                  {-0.09f, 0.09f, kInTune},
                                  {0.09f, 0.35f, kOutOfTune},
                                  {0.35f, 1.0f, kWarning}};

// How strongly a zone is lit, keyed on where the zone starts: in tune the zone starting within
// 0.14 of the middle, out of tune those starting within 0.4, each at its full strength; the rest
// at 0.3. The keying on the start lights the dial unevenly (in tune the right-hand amber zone
// starts at +0.09 and is lit, the left-hand one starts at −0.35 and is not); that look is kept.
float zone_opacity(DisplayState state, float zone_start);

// The point at `radius` from `centre` for a cents fraction x: x × 0.44π from straight up,
// clockwise positive.
gui_core::Pos2 dial_point(gui_core::Pos2 centre, float radius, float x);

}  // namespace kestova::ui::panels::tuner
