// The Tone Sculptor's four macro dials as plain arithmetic: each dial's position read from the
// rack, and the module edits a new position asks for. A macro only touches modules that are in
// the chain: turning it never brings back a module the user removed, and an absent reverb reads
// as off.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "app/core/action.hpp"
#include "domain/rack_state.hpp"

namespace kestova::ui::rack::sculptor {

enum class SculptorMacro : std::uint8_t { Gain = 0, Tight = 1, MidBite = 2, Space = 3 };

inline constexpr std::array<SculptorMacro, 4> kMacros{SculptorMacro::Gain, SculptorMacro::Tight, SculptorMacro::MidBite,
                                                      SculptorMacro::Space};

// Where a double click puts the dial.
float reference_mark(SculptorMacro macro);

// The dial position 0..1 the rack shows.
float macro_position(const domain::RackState& rack, SculptorMacro macro);

// The actions for the dial moved to v (0..1), in push order.
std::vector<app::core::Action> macro_actions(const domain::RackState& rack, SculptorMacro macro, float v);

}  // namespace kestova::ui::rack::sculptor
