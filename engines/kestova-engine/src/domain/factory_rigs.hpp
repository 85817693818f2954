#pragma once
// The 36 factory rigs: ready-made rack states built on request from their names, and the six
// browsing categories they are grouped in.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "domain/catalogue.hpp"
#include "domain/rack_state.hpp"

namespace kestova::domain {

inline constexpr std::size_t FACTORY_RIG_COUNT = 36;

// Display order, grouped by category: 0-5 Clean, 6-11 Rock, 12-21 Metal, 22-27 Lead, 28-31 Blues,
// 32-35 Ambient. Position 0 is the default rig.
inline constexpr std::array<std::string_view, FACTORY_RIG_COUNT> FACTORY_RIG_NAMES{
    "Zaravad Uvivoz Avedo",    "80s Chorus Clean",    "Funk Glass Squeeze",   "Warm Jazz Hollowbody",
    "Country Chicken Pickin'", "Acoustic Studio Air", "Classic Plexi Crunch", "Hard Rock Anthem",
    "Stadium Rock Stack",      "Garage Punk Grit",    "Indie Jangle Crunch",  "90s Grunge Wall",
    "5150 Modern Chug",        "Djent Precision",     "Recto Wall of Sound",  "Drop-C Deathcore",
    "Thrash Bay Area",         "Prog Metal Rhythm",   "Blackened Tremolo",    "Doom Sludge Fuzz",
    "80s Hair Metal",          "Nu-Metal Bounce",     "Liquid Solo Lead",     "Shred Sweep Precision",
    "Singing Sustain Lead",    "Fusion Legato",       "Neoclassical Shred",   "Arena Lead Echo",
    "Texas Blues Strut",       "Edge of Breakup",     "Slow Tremolo Blues",   "Psychedelic Phaser",
    "Ambient Shimmer Wash",    "Post-Rock Swell",     "Frozen Pad Drone",     "Lo-Fi Bedroom Tape"};

enum class RigCategory : std::uint8_t {
    Clean = 0,
    Rock = 1,
    Metal = 2,
    Lead = 3,
    Blues = 4,
    Ambient = 5,
};

inline constexpr std::array<RigCategory, 6> ALL_RIG_CATEGORIES{RigCategory::Clean, RigCategory::Rock,
                                                               RigCategory::Metal, RigCategory::Lead,
                                                               RigCategory::Blues, RigCategory::Ambient};

// "Clean", "Rock", "Metal", "Lead", "Blues", "Ambient".
std::string_view rig_category_english_label(RigCategory category);
// The Simplified Chinese labels.
std::string_view rig_category_chinese_label(RigCategory category);
// The category of a factory rig's name (exact comparison); Ambient for any other text.
RigCategory rig_category_of_rig_name(std::string_view name);

// Position of an exact factory name in FACTORY_RIG_NAMES, or none.
std::optional<std::size_t> factory_rig_index(std::string_view name);

namespace builder {

// The default rig with every module off, then the shared gate, amp, cab and limiter settings and
// the Peak Guard switched on.
RackState base_rig();

// The rig of that exact name (no trimming, no case folding), sanitised; none for another name.
// "Zaravad Uvivoz Avedo" is RackState::make_default(). No allocation.
std::optional<RackState> factory_rig(std::string_view name);

// RackState::set_control for the builder's own fixed settings; an undeclared control is a
// programming error: throws std::logic_error("<module> declares no control <control>").
void set_control_or_panic(RackState& state, ModuleKind kind, std::string_view control_id, float value);

}  // namespace builder

}  // namespace kestova::domain
