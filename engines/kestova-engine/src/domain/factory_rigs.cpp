/*
 * Builds complete rack states for the named factory rigs and sorts those rigs into labelled
 * categories. A name is looked up to give an index, and that index picks both the recipe and the
 * category, so the name list, the recipe table and the category bounds must keep one order. A rack
 * starts as the default one, is brought to a shared base with everything but the limiter off, and
 * then takes the recipe's modules, settings and tempo. The recipes are constant tables checked
 * against the module catalogue while compiling; a rack is built afresh on each call and returned
 * by value.
 */
#include "domain/factory_rigs.hpp"

#include <span>
#include <stdexcept>
#include <string>

namespace kestova::domain {

namespace {

using K = ModuleKind;

// One stored control value of a rig: a number, or a choice given by its label.
struct RigSetting {
    // Also the index into MODULE_CATALOGUE, both in the compile-time check and when the rig is
    // built, so control ids are looked up within this module only.
    ModuleKind kind;
    std::string_view control;
    // Stays 0 for a setting given by label. That 0 is a filler and not the choice's index, which
    // factory_rig() works out from the label.
    float value;
    // Empty for a numeric setting, and by_label() tells the two forms apart by that alone. A label
    // therefore has to have at least one character, or the setting would be taken as the number 0.
    std::string_view label;

    // The type of the third item in a table row picks the constructor: 3.5f comes here and leaves
    // the label empty, while a string literal such as "On" goes to the overload below.
    constexpr RigSetting(ModuleKind k, std::string_view c, float v) : kind(k), control(c), value(v) {}
    // Takes a plain C string so that a literal in a row converts without a cast. The view made
    // from it does not copy the text, so the argument has to outlive the setting, as a string
    // literal does.
    constexpr RigSetting(ModuleKind k, std::string_view c, const char* l)
        : kind(k), control(c), value(0.0f), label(l) {}
    constexpr bool by_label() const { return !label.empty(); }
};

// What one rig changes on top of base_rig(). The spans own nothing and point at the constant
// arrays above the table, which live as long as the program. A setting does not switch its module
// on: only `on` does that, and a control set on a module left out of `on` would just be stored in
// a disabled module.
struct RigRecipe {
    float tempo_bpm = DEFAULT_TEMPO_BPM;
    // The order has no effect, since factory_rig() only raises an enabled flag for each entry.
    // Listing Eq between Amp and Cab does not place it there in the signal path.
    std::span<const ModuleKind> on;
    std::span<const RigSetting> settings;
};

// clang-format off
// 1. 80s Chorus Clean
constexpr std::array<ModuleKind, 7> rig1_on{K::Comp, K::Amp, K::Cab, K::Chorus, K::Delay, K::Reverb, K::Limiter};
// The array size must equal the number of rows. RigSetting has no default constructor, so a row
// too few fails to compile just as a row too many does. The `on` arrays give no such help when
// short: the gap would be filled with a value-initialised ModuleKind. The doubled braces are
// needed because std::array wraps a plain array; with one pair the first row would be read as that
// whole inner array.
constexpr std::array<RigSetting, 16> rig1_settings{{
    {K::Comp, "threshold", -24.0f},
    {K::Comp, "ratio", 3.5f},
    {K::Comp, "makeup", 5.0f},
    {K::Amp, "gain", 2.8f},
    {K::Amp, "treble", 3.0f},
    {K::Amp, "master", 3.0f},
    {K::Amp, "bright", "On"},
    {K::Cab, "high_cut", 9000.0f},
    {K::Chorus, "rate", 0.72f},
    {K::Chorus, "depth", 0.62f},
    {K::Chorus, "spread", 0.9f},
    {K::Chorus, "mix", 0.46f},
    {K::Delay, "time", 420.0f},
    {K::Delay, "mix", 0.2f},
    {K::Delay, "mode", "Ping-Pong"},
    {K::Reverb, "mix", 0.2f},
}};

// 2. Funk Glass Squeeze
constexpr std::array<ModuleKind, 4> rig2_on{K::Comp, K::Amp, K::Cab, K::Limiter};
constexpr std::array<RigSetting, 13> rig2_settings{{
    {K::Comp, "threshold", -26.0f},
    {K::Comp, "ratio", 6.0f},
    {K::Comp, "attack", 4.0f},
    {K::Comp, "release", 75.0f},
    {K::Comp, "makeup", 5.0f},
    {K::Comp, "circuit", "VCA"},
    {K::Amp, "gain", 3.2f},
    {K::Amp, "bass", -1.5f},
    {K::Amp, "mid", 1.5f},
    {K::Amp, "treble", 3.5f},
    {K::Amp, "bright", "On"},
    {K::Cab, "low_cut", 110.0f},
    {K::Cab, "high_cut", 9200.0f},
}};

// 3. Warm Jazz Hollowbody
constexpr std::array<ModuleKind, 5> rig3_on{K::Comp, K::Amp, K::Cab, K::Reverb, K::Limiter};
// Labels are compared byte for byte with the catalogue's choices. The sign in the cabinet label is
// the multiplication sign, not the letter x, and typing the letter would stop the build at the
// static_assert.
constexpr std::array<RigSetting, 12> rig3_settings{{
    {K::Comp, "threshold", -20.0f},
    {K::Comp, "ratio", 2.2f},
    {K::Amp, "gain", 2.4f},
    {K::Amp, "bass", 2.5f},
    {K::Amp, "mid", 1.8f},
    {K::Amp, "treble", -3.2f},
    {K::Amp, "presence", -2.5f},
    {K::Cab, "high_cut", 4600.0f},
    {K::Cab, "model", "Tweed 4×10"},
    {K::Reverb, "size", 0.42f},
    {K::Reverb, "damping", 0.68f},
    {K::Reverb, "space", "Room"},
}};

// 4. Country Chicken Pickin'
constexpr std::array<ModuleKind, 5> rig4_on{K::Comp, K::Amp, K::Cab, K::Delay, K::Limiter};
// Cab is on but has no row here, so it plays with the base rig's values: low_cut 72, high_cut
// 6600, resonance 1.8 and air 1.0.
constexpr std::array<RigSetting, 14> rig4_settings{{
    {K::Comp, "threshold", -25.0f},
    {K::Comp, "ratio", 5.5f},
    {K::Comp, "attack", 6.0f},
    {K::Comp, "makeup", 4.5f},
    {K::Comp, "circuit", "FET"},
    {K::Amp, "gain", 3.4f},
    {K::Amp, "treble", 3.2f},
    {K::Amp, "presence", 2.5f},
    {K::Amp, "bright", "On"},
    {K::Amp, "model", "Tweed Blues"},
    {K::Delay, "time", 108.0f},
    {K::Delay, "feedback", 0.14f},
    {K::Delay, "mix", 0.3f},
    {K::Delay, "mode", "Slapback"},
}};

// 5. Acoustic Studio Air
constexpr std::array<ModuleKind, 5> rig5_on{K::Comp, K::Amp, K::Exciter, K::Reverb, K::Limiter};
// The one recipe without Cab in its `on` list. The base rig's cabinet values are still present in
// the finished state, but they sit in a disabled module and show up only if it is switched on
// later.
constexpr std::array<RigSetting, 13> rig5_settings{{
    {K::Comp, "threshold", -20.0f},
    {K::Comp, "ratio", 2.4f},
    {K::Comp, "makeup", 4.5f},
    {K::Amp, "gain", 2.0f},
    {K::Amp, "bass", 1.2f},
    {K::Amp, "mid", -1.4f},
    {K::Amp, "treble", 2.8f},
    {K::Amp, "master", 1.5f},
    {K::Amp, "model", "Acoustic Air"},
    {K::Exciter, "amount", 0.35f},
    {K::Exciter, "mix", 0.28f},
    {K::Reverb, "mix", 0.2f},
    {K::Reverb, "space", "Room"},
}};

// 6. Classic Plexi Crunch
constexpr std::array<ModuleKind, 4> rig6_on{K::Amp, K::Cab, K::Reverb, K::Limiter};
constexpr std::array<RigSetting, 12> rig6_settings{{
    {K::Amp, "gain", 5.0f},
    {K::Amp, "bass", 2.2f},
    {K::Amp, "mid", 1.4f},
    {K::Amp, "treble", 2.0f},
    {K::Amp, "depth", 2.4f},
    {K::Amp, "model", "Brit Plexi"},
    {K::Cab, "low_cut", 70.0f},
    {K::Cab, "high_cut", 6800.0f},
    {K::Cab, "model", "Greenback 4×12"},
    {K::Reverb, "size", 0.34f},
    {K::Reverb, "mix", 0.12f},
    {K::Reverb, "space", "Room"},
}};

// 7. Hard Rock Anthem
constexpr std::array<ModuleKind, 6> rig7_on{K::Gate, K::Drive, K::Amp, K::Cab, K::Reverb, K::Limiter};
constexpr std::array<RigSetting, 14> rig7_settings{{
    {K::Gate, "threshold", -52.0f},
    {K::Drive, "drive", 6.5f},
    {K::Drive, "level", 4.0f},
    {K::Amp, "gain", 7.4f},
    {K::Amp, "bass", 2.0f},
    {K::Amp, "mid", 1.8f},
    {K::Amp, "treble", 2.2f},
    {K::Amp, "presence", 2.6f},
    {K::Amp, "depth", 2.4f},
    {K::Amp, "master", -2.0f},
    {K::Amp, "model", "Brit Plexi"},
    {K::Cab, "model", "V30 4×12"},
    {K::Reverb, "size", 0.38f},
    {K::Reverb, "mix", 0.14f},
}};

// 8. Stadium Rock Stack
constexpr std::array<ModuleKind, 6> rig8_on{K::Comp, K::Amp, K::Cab, K::Delay, K::Reverb, K::Limiter};
constexpr std::array<RigSetting, 11> rig8_settings{{
    {K::Comp, "threshold", -18.0f},
    {K::Comp, "ratio", 2.2f},
    {K::Amp, "gain", 6.8f},
    {K::Amp, "bass", 2.2f},
    {K::Amp, "mid", 1.5f},
    {K::Amp, "model", "Brit Plexi"},
    {K::Cab, "model", "Greenback 4×12"},
    {K::Delay, "feedback", 0.24f},
    {K::Delay, "mix", 0.16f},
    {K::Reverb, "size", 0.56f},
    {K::Reverb, "space", "Hall"},
}};

// 9. Garage Punk Grit
constexpr std::array<ModuleKind, 4> rig9_on{K::Drive, K::Amp, K::Cab, K::Limiter};
constexpr std::array<RigSetting, 11> rig9_settings{{
    {K::Drive, "drive", 16.0f},
    {K::Drive, "tone", 0.72f},
    {K::Drive, "level", 3.0f},
    {K::Drive, "circuit", "Klon Gold"},
    {K::Amp, "gain", 7.4f},
    {K::Amp, "mid", 2.6f},
    {K::Amp, "treble", 3.0f},
    {K::Amp, "master", -3.0f},
    {K::Amp, "bright", "On"},
    {K::Amp, "model", "Tweed Blues"},
    {K::Cab, "model", "British 2×12"},
}};

// 10. Indie Jangle Crunch
constexpr std::array<ModuleKind, 6> rig10_on{K::Comp, K::Amp, K::Cab, K::Chorus, K::Reverb, K::Limiter};
constexpr std::array<RigSetting, 13> rig10_settings{{
    {K::Comp, "ratio", 3.2f},
    {K::Comp, "makeup", 4.5f},
    {K::Amp, "gain", 4.2f},
    {K::Amp, "treble", 3.2f},
    {K::Amp, "presence", 2.5f},
    {K::Amp, "master", 2.5f},
    {K::Amp, "bright", "On"},
    {K::Amp, "model", "Tweed Blues"},
    {K::Cab, "model", "British 2×12"},
    {K::Chorus, "rate", 0.85f},
    {K::Chorus, "depth", 0.3f},
    {K::Chorus, "mix", 0.22f},
    {K::Reverb, "space", "Room"},
}};

// 11. 90s Grunge Wall
constexpr std::array<ModuleKind, 5> rig11_on{K::Drive, K::Amp, K::Cab, K::Chorus, K::Limiter};
constexpr std::array<RigSetting, 12> rig11_settings{{
    {K::Drive, "drive", 18.0f},
    {K::Drive, "tone", 0.56f},
    {K::Drive, "tight", 0.45f},
    {K::Drive, "circuit", "Muff Fuzz"},
    {K::Amp, "gain", 5.8f},
    {K::Amp, "bass", 2.0f},
    {K::Amp, "mid", 1.2f},
    {K::Amp, "model", "Recto Heavy"},
    {K::Cab, "model", "Greenback 4×12"},
    {K::Chorus, "rate", 0.38f},
    {K::Chorus, "depth", 0.48f},
    {K::Chorus, "mix", 0.26f},
}};

// 12. 5150 Modern Chug
constexpr std::array<ModuleKind, 5> rig12_on{K::Gate, K::Drive, K::Amp, K::Cab, K::Limiter};
// Gate and Drive are on without a row of their own. The gate runs on the base rig's values
// (threshold -46, hold 14, release 45), so a change to those in base_rig() changes this rig;
// base_rig() sets nothing on Drive, which keeps the values of RackState::make_default().
constexpr std::array<RigSetting, 9> rig12_settings{{
    {K::Amp, "gain", 6.2f},
    {K::Amp, "bass", 2.5f},
    {K::Amp, "treble", 2.0f},
    {K::Amp, "presence", 2.6f},
    {K::Amp, "depth", 4.2f},
    {K::Amp, "tight", "On"},
    {K::Amp, "model", "5150 Lead"},
    {K::Cab, "resonance", 2.5f},
    {K::Cab, "model", "V30 4×12"},
}};

// 13. Djent Precision
constexpr std::array<ModuleKind, 6> rig13_on{K::Gate, K::Drive, K::Amp, K::Eq, K::Cab, K::Limiter};
// Replaces all six gate values that base_rig() sets, so later edits to the base gate do not reach
// this rig. For the cabinet it replaces three of the four and leaves air at 1.0.
constexpr std::array<RigSetting, 27> rig13_settings{{
    {K::Gate, "threshold", -41.0f},
    {K::Gate, "hold", 8.0f},
    {K::Gate, "release", 24.0f},
    {K::Gate, "range", 96.0f},
    {K::Gate, "hpf", 200.0f},
    {K::Gate, "mode", "Hard Chug"},
    {K::Drive, "tone", 0.68f},
    {K::Drive, "level", 4.0f},
    {K::Drive, "tight", 0.72f},
    {K::Drive, "circuit", "Precision"},
    {K::Amp, "gain", 6.0f},
    {K::Amp, "bass", 1.8f},
    {K::Amp, "mid", 0.8f},
    {K::Amp, "treble", 2.2f},
    {K::Amp, "presence", 2.8f},
    {K::Amp, "depth", 3.4f},
    {K::Amp, "tight", "On"},
    {K::Amp, "bright", "On"},
    {K::Amp, "model", "Modern Djent"},
    {K::Eq, "b80", 1.5f},
    {K::Eq, "b320", -2.4f},
    {K::Eq, "b10k", -2.0f},
    {K::Eq, "hpf", 78.0f},
    {K::Cab, "low_cut", 78.0f},
    {K::Cab, "high_cut", 6400.0f},
    {K::Cab, "resonance", 2.2f},
    {K::Cab, "model", "V30 4×12"},
}};

// 14. Recto Wall of Sound
constexpr std::array<ModuleKind, 5> rig14_on{K::Gate, K::Drive, K::Amp, K::Cab, K::Limiter};
constexpr std::array<RigSetting, 18> rig14_settings{{
    {K::Gate, "threshold", -47.0f},
    {K::Gate, "hold", 16.0f},
    {K::Gate, "release", 50.0f},
    {K::Drive, "drive", 1.5f},
    {K::Drive, "tone", 0.6f},
    {K::Drive, "tight", 0.6f},
    {K::Amp, "gain", 6.6f},
    {K::Amp, "bass", 3.0f},
    {K::Amp, "mid", -1.4f},
    {K::Amp, "treble", 2.2f},
    {K::Amp, "presence", 2.8f},
    {K::Amp, "depth", 4.8f},
    {K::Amp, "tight", "On"},
    {K::Amp, "model", "Recto Heavy"},
    {K::Cab, "low_cut", 66.0f},
    {K::Cab, "high_cut", 6400.0f},
    {K::Cab, "resonance", 2.8f},
    {K::Cab, "model", "Recto OS 4×12"},
}};

// 15. Drop-C Deathcore
constexpr std::array<ModuleKind, 6> rig15_on{K::Gate, K::Pitch, K::Drive, K::Amp, K::Cab, K::Limiter};
// Pitch is switched on with no row, so its controls come straight from RackState::make_default(),
// and a change of those defaults would change this rig. Of the base gate values only range, 88, is
// left in force.
constexpr std::array<RigSetting, 22> rig15_settings{{
    {K::Gate, "threshold", -42.0f},
    {K::Gate, "hold", 10.0f},
    {K::Gate, "release", 28.0f},
    {K::Gate, "hpf", 180.0f},
    {K::Gate, "mode", "Hard Chug"},
    {K::Drive, "drive", 2.5f},
    {K::Drive, "tone", 0.68f},
    {K::Drive, "level", 4.0f},
    {K::Drive, "tight", 0.74f},
    {K::Drive, "circuit", "Precision"},
    {K::Amp, "gain", 6.8f},
    {K::Amp, "bass", 2.0f},
    {K::Amp, "mid", 0.2f},
    {K::Amp, "treble", 2.2f},
    {K::Amp, "presence", 3.0f},
    {K::Amp, "depth", 3.8f},
    {K::Amp, "tight", "On"},
    {K::Amp, "model", "5150 Lead"},
    {K::Cab, "low_cut", 76.0f},
    {K::Cab, "high_cut", 6200.0f},
    {K::Cab, "resonance", 2.4f},
    {K::Cab, "model", "Recto OS 4×12"},
}};

// 16. Thrash Bay Area
constexpr std::array<ModuleKind, 6> rig16_on{K::Gate, K::Drive, K::Amp, K::Eq, K::Cab, K::Limiter};
constexpr std::array<RigSetting, 21> rig16_settings{{
    {K::Gate, "release", 35.0f},
    {K::Drive, "drive", 2.5f},
    {K::Drive, "tone", 0.64f},
    {K::Drive, "tight", 0.62f},
    {K::Amp, "gain", 6.4f},
    {K::Amp, "bass", 2.4f},
    {K::Amp, "mid", -1.6f},
    {K::Amp, "presence", 2.8f},
    {K::Amp, "depth", 3.4f},
    {K::Amp, "tight", "On"},
    {K::Amp, "model", "5150 Lead"},
    {K::Eq, "b80", 2.5f},
    {K::Eq, "b320", -2.0f},
    {K::Eq, "b640", -2.6f},
    {K::Eq, "b2k5", 1.6f},
    {K::Eq, "b5k", 1.0f},
    {K::Eq, "curve", "Mesa V"},
    {K::Cab, "low_cut", 70.0f},
    {K::Cab, "high_cut", 6800.0f},
    {K::Cab, "resonance", 2.2f},
    {K::Cab, "model", "V30 4×12"},
}};

// 17. Prog Metal Rhythm
constexpr std::array<ModuleKind, 6> rig17_on{K::Gate, K::Boost, K::Amp, K::Cab, K::Reverb, K::Limiter};
// A control id has meaning only within its module. Here "tight" is the number 165 for Boost and
// the choice "On" for Amp; swapping the two forms would fail the check, which refuses a number for
// a choice and a label for a numeric control.
constexpr std::array<RigSetting, 19> rig17_settings{{
    {K::Gate, "threshold", -48.0f},
    {K::Gate, "release", 40.0f},
    {K::Boost, "gain", 4.5f},
    {K::Boost, "tight", 165.0f},
    {K::Boost, "mid_push", 2.5f},
    {K::Amp, "gain", 5.8f},
    {K::Amp, "bass", 1.2f},
    {K::Amp, "mid", 2.0f},
    {K::Amp, "treble", 2.0f},
    {K::Amp, "presence", 2.6f},
    {K::Amp, "depth", 2.2f},
    {K::Amp, "tight", "On"},
    {K::Amp, "model", "Modern Djent"},
    {K::Cab, "low_cut", 85.0f},
    {K::Cab, "high_cut", 6500.0f},
    {K::Cab, "model", "V30 4×12"},
    {K::Reverb, "size", 0.28f},
    {K::Reverb, "mix", 0.08f},
    {K::Reverb, "space", "Room"},
}};

// 18. Blackened Tremolo
constexpr std::array<ModuleKind, 5> rig18_on{K::Gate, K::Amp, K::Cab, K::Reverb, K::Limiter};
constexpr std::array<RigSetting, 18> rig18_settings{{
    {K::Gate, "threshold", -50.0f},
    {K::Gate, "release", 55.0f},
    {K::Amp, "gain", 7.8f},
    {K::Amp, "bass", -1.5f},
    {K::Amp, "mid", 1.5f},
    {K::Amp, "treble", 3.6f},
    {K::Amp, "presence", 4.0f},
    {K::Amp, "depth", 0.5f},
    {K::Amp, "tight", "On"},
    {K::Amp, "bright", "On"},
    {K::Amp, "model", "5150 Lead"},
    {K::Cab, "low_cut", 110.0f},
    {K::Cab, "high_cut", 7200.0f},
    {K::Cab, "model", "Greenback 4×12"},
    {K::Reverb, "size", 0.68f},
    {K::Reverb, "damping", 0.62f},
    {K::Reverb, "mix", 0.24f},
    {K::Reverb, "space", "Hall"},
}};

// 19. Doom Sludge Fuzz
constexpr std::array<ModuleKind, 4> rig19_on{K::Drive, K::Amp, K::Cab, K::Limiter};
constexpr std::array<RigSetting, 16> rig19_settings{{
    {K::Drive, "drive", 22.0f},
    {K::Drive, "tone", 0.42f},
    {K::Drive, "level", 3.0f},
    {K::Drive, "tight", 0.25f},
    {K::Drive, "circuit", "Muff Fuzz"},
    {K::Amp, "gain", 6.2f},
    {K::Amp, "bass", 3.8f},
    {K::Amp, "mid", 1.6f},
    {K::Amp, "treble", 0.5f},
    {K::Amp, "depth", 4.5f},
    {K::Amp, "master", -3.0f},
    {K::Amp, "model", "Recto Heavy"},
    {K::Cab, "low_cut", 52.0f},
    {K::Cab, "high_cut", 4800.0f},
    {K::Cab, "resonance", 3.0f},
    {K::Cab, "model", "Doom 1×15"},
}};

// 20. 80s Hair Metal
constexpr std::array<ModuleKind, 7> rig20_on{K::Gate, K::Drive, K::Amp, K::Cab, K::Chorus, K::Reverb, K::Limiter};
constexpr std::array<RigSetting, 18> rig20_settings{{
    {K::Gate, "threshold", -49.0f},
    {K::Drive, "drive", 10.0f},
    {K::Drive, "tone", 0.66f},
    {K::Drive, "level", 5.5f},
    {K::Amp, "gain", 8.2f},
    {K::Amp, "bass", 1.2f},
    {K::Amp, "mid", 2.4f},
    {K::Amp, "treble", 2.8f},
    {K::Amp, "presence", 3.0f},
    {K::Amp, "master", -2.0f},
    {K::Amp, "bright", "On"},
    {K::Amp, "model", "Brit Plexi"},
    {K::Cab, "high_cut", 6500.0f},
    {K::Cab, "model", "Greenback 4×12"},
    {K::Chorus, "rate", 0.55f},
    {K::Chorus, "depth", 0.35f},
    {K::Chorus, "mix", 0.22f},
    {K::Reverb, "size", 0.5f},
}};

// 21. Nu-Metal Bounce
constexpr std::array<ModuleKind, 5> rig21_on{K::Gate, K::Drive, K::Amp, K::Cab, K::Limiter};
constexpr std::array<RigSetting, 20> rig21_settings{{
    {K::Gate, "threshold", -42.0f},
    {K::Gate, "hold", 10.0f},
    {K::Gate, "release", 26.0f},
    {K::Gate, "mode", "Hard Chug"},
    {K::Drive, "drive", 1.5f},
    {K::Drive, "tone", 0.58f},
    {K::Drive, "tight", 0.68f},
    {K::Drive, "circuit", "Precision"},
    {K::Amp, "gain", 6.6f},
    {K::Amp, "bass", 3.4f},
    {K::Amp, "mid", -1.8f},
    {K::Amp, "treble", 2.0f},
    {K::Amp, "presence", 2.6f},
    {K::Amp, "depth", 4.8f},
    {K::Amp, "tight", "On"},
    {K::Amp, "model", "Recto Heavy"},
    {K::Cab, "low_cut", 66.0f},
    {K::Cab, "high_cut", 6000.0f},
    {K::Cab, "resonance", 2.8f},
    {K::Cab, "model", "Recto OS 4×12"},
}};

// 22. Liquid Solo Lead
constexpr std::array<ModuleKind, 7> rig22_on{K::Gate, K::Drive, K::Amp, K::Cab, K::Delay, K::Reverb, K::Limiter};
constexpr std::array<RigSetting, 19> rig22_settings{{
    {K::Gate, "threshold", -52.0f},
    {K::Gate, "release", 65.0f},
    {K::Drive, "drive", 7.0f},
    {K::Drive, "tone", 0.58f},
    {K::Drive, "level", 4.5f},
    {K::Amp, "gain", 7.6f},
    {K::Amp, "bass", 0.5f},
    {K::Amp, "mid", 3.2f},
    {K::Amp, "treble", 1.8f},
    {K::Amp, "depth", 1.5f},
    {K::Amp, "model", "Solo Liquid"},
    {K::Cab, "high_cut", 5600.0f},
    {K::Cab, "model", "V30 4×12"},
    {K::Delay, "time", 420.0f},
    {K::Delay, "feedback", 0.36f},
    {K::Delay, "mix", 0.26f},
    {K::Delay, "mode", "Ping-Pong"},
    {K::Reverb, "size", 0.52f},
    {K::Reverb, "mix", 0.22f},
}};

// 23. Shred Sweep Precision
constexpr std::array<ModuleKind, 6> rig23_on{K::Gate, K::Boost, K::Amp, K::Cab, K::Delay, K::Limiter};
// Only the gate's release departs from the base, 35 in place of 45. Threshold -46, hold 14, range
// 88, hpf 140 and the base mode carry over.
constexpr std::array<RigSetting, 16> rig23_settings{{
    {K::Gate, "release", 35.0f},
    {K::Boost, "gain", 6.0f},
    {K::Boost, "tight", 180.0f},
    {K::Boost, "mid_push", 3.5f},
    {K::Amp, "gain", 7.2f},
    {K::Amp, "mid", 2.8f},
    {K::Amp, "presence", 2.8f},
    {K::Amp, "tight", "On"},
    {K::Amp, "model", "5150 Lead"},
    {K::Cab, "low_cut", 95.0f},
    {K::Cab, "high_cut", 6000.0f},
    {K::Cab, "model", "V30 4×12"},
    {K::Delay, "time", 340.0f},
    {K::Delay, "feedback", 0.28f},
    {K::Delay, "mix", 0.2f},
    {K::Delay, "mode", "Digital"},
}};

// 24. Singing Sustain Lead
constexpr std::array<ModuleKind, 6> rig24_on{K::Comp, K::Amp, K::Cab, K::Delay, K::Reverb, K::Limiter};
constexpr std::array<RigSetting, 14> rig24_settings{{
    {K::Comp, "ratio", 3.5f},
    {K::Comp, "makeup", 3.5f},
    {K::Amp, "gain", 7.0f},
    {K::Amp, "mid", 3.5f},
    {K::Amp, "treble", 1.0f},
    {K::Amp, "model", "Solo Liquid"},
    {K::Cab, "high_cut", 5400.0f},
    {K::Cab, "model", "Greenback 4×12"},
    {K::Delay, "time", 460.0f},
    {K::Delay, "feedback", 0.42f},
    {K::Delay, "mix", 0.28f},
    {K::Reverb, "size", 0.6f},
    {K::Reverb, "mix", 0.24f},
    {K::Reverb, "space", "Hall"},
}};

// 25. Fusion Legato
constexpr std::array<ModuleKind, 7> rig25_on{K::Comp, K::Drive, K::Amp, K::Cab, K::Chorus, K::Delay, K::Limiter};
constexpr std::array<RigSetting, 17> rig25_settings{{
    {K::Comp, "threshold", -20.0f},
    {K::Comp, "ratio", 2.8f},
    {K::Drive, "drive", 12.0f},
    {K::Drive, "tone", 0.56f},
    {K::Drive, "blend", 0.85f},
    {K::Drive, "circuit", "Klon Gold"},
    {K::Amp, "gain", 6.4f},
    {K::Amp, "mid", 2.8f},
    {K::Amp, "treble", 1.2f},
    {K::Amp, "model", "Tweed Blues"},
    {K::Cab, "model", "British 2×12"},
    {K::Chorus, "rate", 0.45f},
    {K::Chorus, "depth", 0.28f},
    {K::Chorus, "mix", 0.18f},
    {K::Delay, "time", 380.0f},
    {K::Delay, "mix", 0.22f},
    {K::Delay, "mode", "Ping-Pong"},
}};

// 26. Neoclassical Shred
constexpr std::array<ModuleKind, 6> rig26_on{K::Gate, K::Drive, K::Amp, K::Cab, K::Reverb, K::Limiter};
constexpr std::array<RigSetting, 15> rig26_settings{{
    {K::Gate, "threshold", -48.0f},
    {K::Drive, "drive", 14.0f},
    {K::Drive, "tone", 0.72f},
    {K::Drive, "level", 6.0f},
    {K::Amp, "gain", 8.8f},
    {K::Amp, "mid", 3.0f},
    {K::Amp, "treble", 3.2f},
    {K::Amp, "presence", 3.5f},
    {K::Amp, "master", -3.0f},
    {K::Amp, "bright", "On"},
    {K::Amp, "model", "Brit Plexi"},
    {K::Cab, "model", "Greenback 4×12"},
    {K::Reverb, "size", 0.56f},
    {K::Reverb, "mix", 0.24f},
    {K::Reverb, "space", "Hall"},
}};

// 27. Arena Lead Echo
constexpr std::array<ModuleKind, 6> rig27_on{K::Gate, K::Amp, K::Cab, K::Delay, K::Reverb, K::Limiter};
constexpr std::array<RigSetting, 14> rig27_settings{{
    {K::Gate, "threshold", -50.0f},
    {K::Amp, "gain", 7.4f},
    {K::Amp, "bass", 1.5f},
    {K::Amp, "mid", 2.4f},
    {K::Amp, "presence", 2.8f},
    {K::Amp, "model", "Solo Liquid"},
    {K::Cab, "model", "V30 4×12"},
    {K::Delay, "time", 480.0f},
    {K::Delay, "feedback", 0.45f},
    {K::Delay, "mix", 0.32f},
    {K::Delay, "mode", "Ping-Pong"},
    {K::Reverb, "size", 0.68f},
    {K::Reverb, "mix", 0.26f},
    {K::Reverb, "space", "Hall"},
}};

// 28. Texas Blues Strut
constexpr std::array<ModuleKind, 5> rig28_on{K::Drive, K::Amp, K::Cab, K::Reverb, K::Limiter};
constexpr std::array<RigSetting, 13> rig28_settings{{
    {K::Drive, "drive", 4.5f},
    {K::Drive, "tone", 0.56f},
    {K::Drive, "level", 2.8f},
    {K::Drive, "tight", 0.42f},
    {K::Amp, "gain", 4.6f},
    {K::Amp, "bass", 2.2f},
    {K::Amp, "mid", 1.6f},
    {K::Amp, "treble", 2.0f},
    {K::Amp, "model", "Tweed Blues"},
    {K::Cab, "model", "Tweed 4×10"},
    {K::Reverb, "size", 0.46f},
    {K::Reverb, "mix", 0.2f},
    {K::Reverb, "space", "Room"},
}};

// 29. Edge of Breakup
constexpr std::array<ModuleKind, 4> rig29_on{K::Amp, K::Cab, K::Reverb, K::Limiter};
// The shortest recipe. With no rows for them, the amp's presence and depth both stay at the base
// value of 2.0, while its bass, which base_rig() does not touch, stays as
// RackState::make_default() left it.
constexpr std::array<RigSetting, 6> rig29_settings{{
    {K::Amp, "gain", 4.6f},
    {K::Amp, "mid", 1.5f},
    {K::Amp, "treble", 2.2f},
    {K::Amp, "model", "Tweed Blues"},
    {K::Cab, "model", "British 2×12"},
    {K::Reverb, "mix", 0.16f},
}};

// 30. Slow Tremolo Blues
constexpr std::array<ModuleKind, 5> rig30_on{K::Amp, K::Cab, K::Tremolo, K::Reverb, K::Limiter};
constexpr std::array<RigSetting, 11> rig30_settings{{
    {K::Amp, "gain", 4.0f},
    {K::Amp, "bass", 1.6f},
    {K::Amp, "treble", 1.4f},
    {K::Amp, "master", 3.0f},
    {K::Amp, "model", "Tweed Blues"},
    {K::Cab, "model", "Tweed 4×10"},
    {K::Tremolo, "rate", 3.2f},
    {K::Tremolo, "depth", 0.64f},
    {K::Reverb, "size", 0.56f},
    {K::Reverb, "mix", 0.24f},
    {K::Reverb, "space", "Hall"},
}};

// 31. Psychedelic Phaser
constexpr std::array<ModuleKind, 6> rig31_on{K::Drive, K::Amp, K::Cab, K::Phaser, K::Delay, K::Limiter};
constexpr std::array<RigSetting, 14> rig31_settings{{
    {K::Drive, "drive", 11.0f},
    {K::Drive, "tone", 0.55f},
    {K::Drive, "circuit", "Klon Gold"},
    {K::Amp, "gain", 5.2f},
    {K::Amp, "model", "Brit Plexi"},
    {K::Cab, "model", "British 2×12"},
    {K::Phaser, "rate", 0.35f},
    {K::Phaser, "depth", 0.82f},
    {K::Phaser, "feedback", 0.58f},
    {K::Phaser, "mix", 0.58f},
    {K::Phaser, "stages", "8-Stage"},
    {K::Delay, "time", 440.0f},
    {K::Delay, "feedback", 0.42f},
    {K::Delay, "mix", 0.28f},
}};

// 32. Ambient Shimmer Wash
constexpr std::array<ModuleKind, 6> rig32_on{K::Comp, K::Amp, K::Cab, K::Delay, K::Reverb, K::Limiter};
constexpr std::array<RigSetting, 14> rig32_settings{{
    {K::Comp, "threshold", -24.0f},
    {K::Comp, "ratio", 3.5f},
    {K::Comp, "makeup", 3.5f},
    {K::Amp, "gain", 2.6f},
    {K::Amp, "treble", 2.0f},
    {K::Delay, "time", 520.0f},
    {K::Delay, "feedback", 0.55f},
    {K::Delay, "mix", 0.36f},
    {K::Delay, "mode", "Ping-Pong"},
    {K::Reverb, "size", 0.86f},
    {K::Reverb, "damping", 0.32f},
    {K::Reverb, "width", 0.96f},
    {K::Reverb, "mix", 0.48f},
    {K::Reverb, "space", "Shimmer"},
}};

// 33. Post-Rock Swell
constexpr std::array<ModuleKind, 7> rig33_on{K::Comp, K::Amp, K::Cab, K::Chorus, K::Delay, K::Reverb, K::Limiter};
// Shows the two layers below a recipe. Comp gets ratio 3.0 here and the rest from
// RackState::make_default(), because base_rig() sets nothing on Comp; the cabinet gets its model
// here and its cut frequencies from base_rig().
constexpr std::array<RigSetting, 14> rig33_settings{{
    {K::Comp, "ratio", 3.0f},
    {K::Amp, "gain", 3.8f},
    {K::Amp, "master", 3.0f},
    {K::Amp, "model", "Tweed Blues"},
    {K::Cab, "model", "British 2×12"},
    {K::Chorus, "rate", 0.35f},
    {K::Chorus, "depth", 0.5f},
    {K::Chorus, "mix", 0.32f},
    {K::Delay, "time", 640.0f},
    {K::Delay, "feedback", 0.62f},
    {K::Delay, "mix", 0.42f},
    {K::Reverb, "size", 0.84f},
    {K::Reverb, "mix", 0.44f},
    {K::Reverb, "space", "Hall"},
}};

// 34. Frozen Pad Drone
constexpr std::array<ModuleKind, 5> rig34_on{K::Amp, K::Cab, K::Chorus, K::Reverb, K::Limiter};
constexpr std::array<RigSetting, 9> rig34_settings{{
    {K::Amp, "gain", 2.4f},
    {K::Amp, "master", 5.5f},
    {K::Chorus, "rate", 0.25f},
    {K::Chorus, "depth", 0.6f},
    {K::Chorus, "mix", 0.42f},
    {K::Reverb, "size", 0.92f},
    {K::Reverb, "mix", 0.55f},
    {K::Reverb, "freeze", "Freeze"},
    {K::Reverb, "space", "Shimmer"},
}};

// 35. Lo-Fi Bedroom Tape
constexpr std::array<ModuleKind, 6> rig35_on{K::Amp, K::Capture, K::Cab, K::Chorus, K::Delay, K::Limiter};
// Ranges belong to the module too: "tone" is 0.34 on Capture but 2400 on Delay. Moving a row from
// one module to another needs its number looked at again, as the check catches it only when it
// falls outside the new range.
constexpr std::array<RigSetting, 14> rig35_settings{{
    {K::Amp, "gain", 3.2f},
    {K::Amp, "treble", -2.5f},
    {K::Amp, "model", "Tweed Blues"},
    {K::Capture, "tone", 0.34f},
    {K::Capture, "mix", 0.8f},
    {K::Cab, "low_cut", 125.0f},
    {K::Cab, "high_cut", 3900.0f},
    {K::Cab, "model", "Tweed 4×10"},
    {K::Chorus, "rate", 1.6f},
    {K::Chorus, "depth", 0.45f},
    {K::Chorus, "mix", 0.34f},
    {K::Delay, "time", 290.0f},
    {K::Delay, "tone", 2400.0f},
    {K::Delay, "mix", 0.26f},
}};

// The position in this table is the rig's index in FACTORY_RIG_NAMES: index 13 gives rig13 at 136
// BPM. Adding or moving a rig means making the same change in the name list and looking again at
// the bounds in category_at(). An entry left off the end would not be reported, since a default
// RigRecipe fills the gap and passes the check, giving a rig that is just the base.
inline constexpr std::array<RigRecipe, FACTORY_RIG_COUNT> RECIPES{{
    RigRecipe{}, // 0: the default rig, not built from the base rig
    RigRecipe{120.0f, rig1_on, rig1_settings},
    RigRecipe{120.0f, rig2_on, rig2_settings},
    RigRecipe{120.0f, rig3_on, rig3_settings},
    RigRecipe{120.0f, rig4_on, rig4_settings},
    RigRecipe{120.0f, rig5_on, rig5_settings},
    RigRecipe{120.0f, rig6_on, rig6_settings},
    RigRecipe{120.0f, rig7_on, rig7_settings},
    RigRecipe{120.0f, rig8_on, rig8_settings},
    RigRecipe{120.0f, rig9_on, rig9_settings},
    RigRecipe{120.0f, rig10_on, rig10_settings},
    RigRecipe{120.0f, rig11_on, rig11_settings},
    RigRecipe{120.0f, rig12_on, rig12_settings},
    RigRecipe{136.0f, rig13_on, rig13_settings},
    RigRecipe{128.0f, rig14_on, rig14_settings},
    RigRecipe{160.0f, rig15_on, rig15_settings},
    RigRecipe{185.0f, rig16_on, rig16_settings},
    RigRecipe{132.0f, rig17_on, rig17_settings},
    RigRecipe{175.0f, rig18_on, rig18_settings},
    RigRecipe{78.0f, rig19_on, rig19_settings},
    RigRecipe{138.0f, rig20_on, rig20_settings},
    RigRecipe{104.0f, rig21_on, rig21_settings},
    RigRecipe{120.0f, rig22_on, rig22_settings},
    RigRecipe{120.0f, rig23_on, rig23_settings},
    RigRecipe{120.0f, rig24_on, rig24_settings},
    RigRecipe{120.0f, rig25_on, rig25_settings},
    RigRecipe{120.0f, rig26_on, rig26_settings},
    RigRecipe{120.0f, rig27_on, rig27_settings},
    RigRecipe{120.0f, rig28_on, rig28_settings},
    RigRecipe{120.0f, rig29_on, rig29_settings},
    RigRecipe{120.0f, rig30_on, rig30_settings},
    RigRecipe{120.0f, rig31_on, rig31_settings},
    RigRecipe{120.0f, rig32_on, rig32_settings},
    RigRecipe{120.0f, rig33_on, rig33_settings},
    RigRecipe{120.0f, rig34_on, rig34_settings},
    RigRecipe{120.0f, rig35_on, rig35_settings},
}};
// clang-format on

constexpr std::optional<std::size_t> label_index(const ControlDescriptor& c, std::string_view label) {
    // Turns a label into its position among the control's choices, and that position, as a float,
    // is the value the rack stores for a choice. A label in third place gives 2, which becomes
    // 2.0f. Usable both in the compile-time check and when a rig is built, so the two cannot
    // disagree about a label.
    for (std::size_t i = 0; i < c.choices.size(); ++i) {
        if (c.choices[i] == label) return i;
    }
    // No match, or a control that lists no choices at all.
    return std::nullopt;
}

// Every recipe names declared controls, labels of its choices, and numbers inside the ranges, so
// a slip in the tables stops the build instead of silently clamping.
constexpr bool recipes_are_valid() {
    // Starts at 1 because entry 0 only holds the place of the default rig: factory_rig() returns
    // before it would read that entry.
    for (std::size_t r = 1; r < RECIPES.size(); ++r) {
        for (const auto& s : RECIPES[r].settings) {
            // By index rather than control(): pointer comparisons are not constant expressions under
            // the sanitizer builds.
            const auto index = MODULE_CATALOGUE[s.kind].control_index(s.control);
            // Has to come before the index is used below. This is what catches a misspelt control
            // id or one that belongs to another module.
            if (!index) return false;
            const ControlDescriptor* c = &MODULE_CATALOGUE[s.kind].controls[*index];
            if (s.by_label()) {
                // A label is accepted only on a choice control and only when the control lists it.
                // This is what lets factory_rig() dereference the results of both lookups without
                // testing them.
                if (!c->is_choice() || !label_index(*c, s.label)) return false;
            } else if (c->is_choice() || s.value < c->min || s.value > c->max) {
                // Reached by a number given to a choice control or one outside the range. Both
                // ends of the range are allowed, so a value equal to min or max passes.
                return false;
            }
        }
        // Checked once per recipe, after its settings, with both limits allowed. The `on` lists
        // are not examined, and neither are the values written in base_rig(), which are outside
        // these tables.
        if (RECIPES[r].tempo_bpm < TEMPO_MIN_BPM || RECIPES[r].tempo_bpm > TEMPO_MAX_BPM) return false;
    }
    return true;
}
// Forces the check to run in the compiler. Everything it reads, the module catalogue included,
// must therefore stay usable in constant expressions.
static_assert(recipes_are_valid());

constexpr RigCategory category_at(std::size_t index) {
    // Each bound is the first index of the next group, so the order of the tests matters. Clean is
    // 0 to 5 and includes the default rig, Rock 6 to 11, Metal 12 to 21, Lead 22 to 27, Blues 28
    // to 31, and Ambient everything from 32 up. Index 21 fails the first two tests and passes 21 <
    // 22, giving Metal; 22 goes on to Lead. A rig inserted in the middle shifts every bound after
    // it.
    if (index < 6) return RigCategory::Clean;
    if (index < 12) return RigCategory::Rock;
    if (index < 22) return RigCategory::Metal;
    if (index < 28) return RigCategory::Lead;
    if (index < 32) return RigCategory::Blues;
    return RigCategory::Ambient;
}

}  // namespace

// The view refers to a string literal, so callers may keep it for as long as the program runs.
std::string_view rig_category_english_label(RigCategory category) {
    switch (category) {
        case RigCategory::Clean: return "Clean";
        case RigCategory::Rock: return "Rock";
        case RigCategory::Metal: return "Metal";
        case RigCategory::Lead: return "Lead";
        case RigCategory::Blues: return "Blues";
        case RigCategory::Ambient: return "Ambient";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    // With no default case in the switch, a compiler that warns about unhandled enumerators can
    // point out a newly added category, which would otherwise be labelled Ambient here.
    return "Ambient";
}

// Must cover the same categories as the English function above, with the same fallback, or a
// category would be named differently in the two languages.
std::string_view rig_category_chinese_label(RigCategory category) {
    switch (category) {
        case RigCategory::Clean: return "\u6e05\u97f3";
        case RigCategory::Rock: return "\u6447\u6eda";
        case RigCategory::Metal: return "\u91d1\u5c5e";
        case RigCategory::Lead: return "\u4e3b\u97f3";
        case RigCategory::Blues: return "\u5e03\u9c81\u65af";
        case RigCategory::Ambient: return "\u6c1b\u56f4";
    }
    return "\u6c1b\u56f4";
}

// An exact match of the whole name, with no folding of case or trimming of spaces. The default rig
// is found at index 0, so callers must test whether the optional holds a value and not whether the
// index is non-zero.
std::optional<std::size_t> factory_rig_index(std::string_view name) {
    for (std::size_t i = 0; i < FACTORY_RIG_NAMES.size(); ++i) {
        if (FACTORY_RIG_NAMES[i] == name) return i;
    }
    return std::nullopt;
}

// An unknown name, such as that of a rig a user saved, gives Ambient, the same answer as for
// indexes 32 and up. The result therefore cannot tell whether a name is a factory rig;
// factory_rig_index() can.
RigCategory rig_category_of_rig_name(std::string_view name) {
    const auto index = factory_rig_index(name);
    return index ? category_at(*index) : RigCategory::Ambient;
}

namespace builder {

// Turns a refused set_control() into a std::logic_error, so a wrong id in this code is not passed
// over in silence. Despite its name it throws and does not end the program by itself. Both callers
// here work on a local rack, so a half-built one is dropped when the exception leaves them.
void set_control_or_panic(RackState& state, ModuleKind kind, std::string_view control_id, float value) {
    if (!state.set_control(kind, control_id, value)) {
        throw std::logic_error(std::string(module_kind_id(kind)) + " declares no control " + std::string(control_id));
    }
}

// The common starting point of every recipe. Values set here hold for each rig whose recipe does
// not replace them, so changing one number alters many rigs at once.
RackState base_rig() {
    RackState r = RackState::make_default();
    // Clears the modules the default rack has on, so that a recipe's `on` list says fully what is
    // heard. Without it a module enabled by default would leak into every rig. Only the flags
    // change; the control values stay as the default rack has them.
    for (auto& m : r.modules) m.enabled = false;
    // Set even though the gate is off at this point, so that a recipe only has to switch it on.
    // Recipes then override single values: index 14 moves the threshold to -47 and the hold to 16
    // but leaves hpf at 140.
    set_control_or_panic(r, K::Gate, "threshold", -46.0f);
    set_control_or_panic(r, K::Gate, "hold", 14.0f);
    set_control_or_panic(r, K::Gate, "release", 45.0f);
    set_control_or_panic(r, K::Gate, "range", 88.0f);
    set_control_or_panic(r, K::Gate, "hpf", 140.0f);
    // A choice given by its position, not looked up by label as in the recipes. Reordering the
    // gate's modes in the catalogue would change what this picks without any build error, so the
    // two have to be kept in step by hand.
    set_control_or_panic(r, K::Gate, "mode", 1.0f);  // "Tight"
    // Presence and depth are the only amp values set here. Index 18, for one, replaces them with
    // 4.0 and 0.5; gain, bass, mid and treble come from the recipe or the default rack.
    set_control_or_panic(r, K::Amp, "presence", 2.0f);
    set_control_or_panic(r, K::Amp, "depth", 2.0f);
    set_control_or_panic(r, K::Cab, "low_cut", 72.0f);
    set_control_or_panic(r, K::Cab, "high_cut", 6600.0f);
    set_control_or_panic(r, K::Cab, "resonance", 1.8f);
    set_control_or_panic(r, K::Cab, "air", 1.0f);
    // No recipe sets a limiter control, so this ceiling holds for every rig built from the base.
    set_control_or_panic(r, K::Limiter, "ceiling", -0.5f);
    // Has to follow the loop that disables all modules. The recipes list the limiter as well,
    // which merely sets the same flag again.
    r.module(K::Limiter).enabled = true;
    // This flag and the master level are rack fields that a recipe has no means of changing, so
    // they are the same in every rig built from the base.
    r.master_limiter = true;
    r.master_level_db = 0.0f;
    // factory_rig() overwrites this with the recipe's tempo; it counts only for a caller that uses
    // the base rig as it is.
    r.tempo_bpm = DEFAULT_TEMPO_BPM;
    return r;
}

// Later steps override earlier ones: default rack, base, recipe, then sanitize(). For index 13 the
// base leaves only the limiter on; Gate, Drive, Amp, Eq and Cab are then enabled, the gate
// threshold goes from -46 to -41, the cabinet's air stays at 1.0, and the tempo becomes 136.
std::optional<RackState> factory_rig(std::string_view name) {
    const auto index = factory_rig_index(name);
    if (!index) return std::nullopt;
    // The default rig skips the base entirely, so it keeps the modules and values of the default
    // rack. Going on would read the empty recipe at entry 0 and return a rack with only the
    // limiter on.
    if (*index == 0) return RackState::make_default();

    const RigRecipe& recipe = RECIPES[*index];
    RackState r = base_rig();
    // Only ever switches modules on, which works because base_rig() has switched them all off
    // first.
    for (const ModuleKind k : recipe.on) r.module(k).enabled = true;
    for (const RigSetting& s : recipe.settings) {
        // Right as it stands for a numeric setting; for one given by label it is the filler 0 and
        // is replaced below before it is used.
        float value = s.value;
        if (s.by_label()) {
            // Checked at compile time: the control and the label exist.
            const ModuleDescriptor& d = MODULE_CATALOGUE[s.kind];
            // A choice is kept as its position in the list. Because the recipes hold labels and
            // the position is looked up here, reordering a control's choices in the catalogue does
            // not change what a recipe selects.
            value = static_cast<float>(*label_index(d.controls[*d.control_index(s.control)], s.label));
        }
        // Settings are applied in table order, after the base values, so a recipe's number
        // replaces the base's for the same control.
        set_control_or_panic(r, s.kind, s.control, value);
    }
    r.tempo_bpm = recipe.tempo_bpm;
    // Comes last so that it works on the finished rack, with the recipe's settings and tempo
    // already in place.
    r.sanitize();
    return r;
}

}  // namespace builder

}  // namespace kestova::domain
