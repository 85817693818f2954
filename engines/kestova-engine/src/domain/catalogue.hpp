#pragma once
// The module catalogue: the module kinds of the rack, every control with its range, unit, taper,
// default and widget style, and the value functions every control shares (clamping, mapping to and
// from a 0..1 position, and display text). Everything that counts, lists or addresses the modules
// takes it from here: a new kind is one more enumerator and one more row.
//
// The whole table is constexpr data; any thread may read it at any time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestova::domain {

// The module kinds in catalogue order. The numeric value is the index into the catalogue and into
// RackState::modules; the identifier (module_kind_id) is the text used in preset files.
enum class ModuleKind : std::uint8_t {
    Gate = 0,
    Comp = 1,
    Pitch = 2,
    Boost = 3,
    Drive = 4,
    Amp = 5,
    Capture = 6,
    Eq = 7,
    Cab = 8,
    Exciter = 9,
    Chorus = 10,
    Phaser = 11,
    Tremolo = 12,
    Delay = 13,
    Reverb = 14,
    Limiter = 15,
};

// Slots of one module's value block; no module declares more controls than this.
inline constexpr std::size_t MAX_MODULE_CONTROLS = 10;

constexpr std::size_t to_index(ModuleKind kind) { return static_cast<std::size_t>(kind); }

// The identifier used in files ("gate", "comp", ...).
std::string_view module_kind_id(ModuleKind kind);
// Exact, case-sensitive match against the module identifiers.
std::optional<ModuleKind> module_kind_from_id(std::string_view id);

enum class ControlKind : std::uint8_t { Continuous = 0, Choice = 1 };

enum class UnitFormat : std::uint8_t {
    Decibels = 0,   // dB, one decimal
    Frequency = 1,  // Hz, or kHz from 1000 Hz up
    Time = 2,       // milliseconds
    Percent = 3,    // a fraction 0..1 shown as a percentage
    Ratio = 4,      // the ratio's first term, ":1"
    Semitones = 5,  // whole semitones, " st"
    Cents = 6,      // whole cents, " ct"
    Plain = 7,      // unitless, one decimal
};

// Widget style code. Two-label choices and Switch are drawn as on/off switches, Fader as a fader,
// other continuous controls as knobs; Selector (and choices of three or more labels) go to the
// module's selector list.
enum class ControlStyle : std::uint8_t {
    AmpKnob = 1,     // the amp head's knobs
    PedalKnob = 2,   // dynamics, drive, EQ and limiter knobs
    EffectKnob = 3,  // pitch, cabinet and time-based effect knobs
    Fader = 4,       // the boost's gain
    Switch = 5,      // two-way choices
    Selector = 6,    // choices of three or more labels
};

// Rack section, used to group the add-module list.
enum class ModuleSection : std::uint8_t {
    DynamicsPitch = 0,
    DriveAmp = 1,
    CabMod = 2,
    SpaceMaster = 3,
};

// "Dynamics & Pitch", "Drive & Amp", "Cab & Mod", "Space & Master".
std::string_view module_section_title(ModuleSection section);

struct ControlDescriptor {
    ControlKind kind;
    // Continuous controls only (for a choice: Plain, linear, unipolar, 0 .. labels - 1).
    UnitFormat unit;
    bool log_taper;
    bool bipolar;
    float min;
    float max;
    // Choice controls only; empty for a continuous control.
    std::span<const std::string_view> choices;
    std::string_view id;
    std::string_view label;
    // For a choice, the index of the default label.
    float default_value;
    ControlStyle style;

    constexpr bool is_choice() const { return kind == ControlKind::Choice; }
    constexpr std::size_t choice_count() const { return choices.size(); }

    // The value made valid: non-finite becomes the default, a choice is rounded into 0..n-1, a
    // continuous value is limited to min..max. No allocation.
    float clamp(float value) const;
    // Position 0..1 for faders, knobs and host automation. A non-finite value maps as the default.
    float to_normalized(float value) const;
    // Value for a 0..1 position: one whose to_normalized is that position again, bit for bit,
    // wherever such a value exists (every position to_normalized gives does). A non-finite
    // position counts as 0.
    float from_normalized(float position) const;
    // Display text with the unit ("-50.0 dB", "8.4 kHz", "0.65 Hz", "75%", "+3 st", a choice's label).
    std::string format_value(float value) const;
};

struct ModuleDescriptor {
    std::string_view id;
    std::string_view display_name;
    std::string_view description;
    std::string_view colour;  // "#" and six lower-case hex digits
    // A control's position is its slot in the module's ModuleSettings block.
    std::span<const ControlDescriptor> controls;
    ModuleKind kind;
    ModuleSection section;
    bool on_by_default;
    // A new choice switches the module's circuit outright (an amp model, a drive circuit, a
    // tremolo shape, a phaser's stage count) instead of gliding to it, so the chain lets its
    // output fade out before applying one.
    bool choices_switch_circuit;

    // Position of the first control whose identifier equals id byte for byte.
    constexpr std::optional<std::size_t> control_index(std::string_view control_id) const {
        for (std::size_t i = 0; i < controls.size(); ++i) {
            if (controls[i].id == control_id) return i;
        }
        return std::nullopt;
    }
    // The control of that identifier, or nullptr.
    const ControlDescriptor* control(std::string_view control_id) const;
};

namespace detail {

enum class Taper : std::uint8_t { Linear, Log };
enum class Polarity : std::uint8_t { Unipolar, Bipolar };

constexpr ControlDescriptor continuous(std::string_view id, std::string_view label, UnitFormat unit, float min,
                                       float max, Taper taper, Polarity polarity, float default_value,
                                       ControlStyle style) {
    return ControlDescriptor{
        ControlKind::Continuous, unit, taper == Taper::Log, polarity == Polarity::Bipolar, min, max, {}, id, label,
        default_value,           style};
}

constexpr ControlDescriptor choice(std::string_view id, std::string_view label,
                                   std::span<const std::string_view> labels, int default_index, ControlStyle style) {
    return ControlDescriptor{ControlKind::Choice,
                             UnitFormat::Plain,
                             false,
                             false,
                             0.0f,
                             static_cast<float>(labels.empty() ? 0 : labels.size() - 1),
                             labels,
                             id,
                             label,
                             static_cast<float>(default_index),
                             style};
}

// clang-format off
inline constexpr std::array<std::string_view, 3> gate_mode_labels{
    "Classic", "Tight", "Hard Chug"};
inline constexpr std::array<ControlDescriptor, 6> gate_controls{{
    continuous("threshold", "Threshold", UnitFormat::Decibels, -80.0f, -18.0f, Taper::Linear, Polarity::Unipolar, -50.0f, ControlStyle::PedalKnob),
    continuous("hold", "Hold", UnitFormat::Time, 0.0f, 150.0f, Taper::Linear, Polarity::Unipolar, 18.0f, ControlStyle::PedalKnob),
    continuous("release", "Release", UnitFormat::Time, 8.0f, 300.0f, Taper::Linear, Polarity::Unipolar, 60.0f, ControlStyle::PedalKnob),
    continuous("range", "Range", UnitFormat::Decibels, 20.0f, 96.0f, Taper::Linear, Polarity::Unipolar, 80.0f, ControlStyle::PedalKnob),
    continuous("hpf", "SC HPF", UnitFormat::Frequency, 40.0f, 400.0f, Taper::Log, Polarity::Unipolar, 110.0f, ControlStyle::PedalKnob),
    choice("mode", "Mode", gate_mode_labels, 0, ControlStyle::Selector),
}};

inline constexpr std::array<std::string_view, 3> comp_circuit_labels{
    "Opto", "VCA", "FET"};
inline constexpr std::array<ControlDescriptor, 7> comp_controls{{
    continuous("threshold", "Threshold", UnitFormat::Decibels, -45.0f, -4.0f, Taper::Linear, Polarity::Unipolar, -22.0f, ControlStyle::PedalKnob),
    continuous("ratio", "Ratio", UnitFormat::Ratio, 1.2f, 12.0f, Taper::Linear, Polarity::Unipolar, 2.6f, ControlStyle::PedalKnob),
    continuous("attack", "Attack", UnitFormat::Time, 1.0f, 80.0f, Taper::Linear, Polarity::Unipolar, 14.0f, ControlStyle::PedalKnob),
    continuous("release", "Release", UnitFormat::Time, 20.0f, 500.0f, Taper::Linear, Polarity::Unipolar, 130.0f, ControlStyle::PedalKnob),
    continuous("blend", "Blend", UnitFormat::Percent, 0.0f, 1.0f, Taper::Linear, Polarity::Unipolar, 0.75f, ControlStyle::PedalKnob),
    continuous("makeup", "Makeup", UnitFormat::Decibels, -6.0f, 18.0f, Taper::Linear, Polarity::Unipolar, 2.0f, ControlStyle::PedalKnob),
    choice("circuit", "Circuit", comp_circuit_labels, 0, ControlStyle::Selector),
}};

inline constexpr std::array<std::string_view, 3> pitch_mode_labels{
    "Drop Tune", "Sub Oct", "Harmony"};
inline constexpr std::array<ControlDescriptor, 4> pitch_controls{{
    continuous("semitones", "Shift", UnitFormat::Semitones, -12.0f, 12.0f, Taper::Linear, Polarity::Unipolar, -2.0f, ControlStyle::EffectKnob),
    continuous("detune", "Detune", UnitFormat::Cents, -50.0f, 50.0f, Taper::Linear, Polarity::Unipolar, 0.0f, ControlStyle::EffectKnob),
    continuous("mix", "Mix", UnitFormat::Percent, 0.0f, 1.0f, Taper::Linear, Polarity::Unipolar, 1.0f, ControlStyle::EffectKnob),
    choice("mode", "Mode", pitch_mode_labels, 0, ControlStyle::Selector),
}};

inline constexpr std::array<ControlDescriptor, 4> boost_controls{{
    continuous("gain", "Gain", UnitFormat::Decibels, -12.0f, 18.0f, Taper::Linear, Polarity::Bipolar, 5.0f, ControlStyle::Fader),
    continuous("tight", "Tight Cut", UnitFormat::Frequency, 30.0f, 320.0f, Taper::Log, Polarity::Unipolar, 110.0f, ControlStyle::PedalKnob),
    continuous("mid_push", "Mid Push", UnitFormat::Decibels, -6.0f, 12.0f, Taper::Linear, Polarity::Bipolar, 2.0f, ControlStyle::PedalKnob),
    continuous("level", "Level", UnitFormat::Decibels, -12.0f, 12.0f, Taper::Linear, Polarity::Bipolar, 0.0f, ControlStyle::PedalKnob),
}};

inline constexpr std::array<std::string_view, 2> drive_clip_labels{
    "Asym", "Sym"};
inline constexpr std::array<std::string_view, 4> drive_circuit_labels{
    "TS808 Tight", "Precision", "Klon Gold", "Muff Fuzz"};
inline constexpr std::array<ControlDescriptor, 7> drive_controls{{
    continuous("drive", "Drive", UnitFormat::Decibels, 0.0f, 36.0f, Taper::Linear, Polarity::Unipolar, 2.0f, ControlStyle::PedalKnob),
    continuous("tone", "Tone", UnitFormat::Percent, 0.0f, 1.0f, Taper::Linear, Polarity::Unipolar, 0.62f, ControlStyle::PedalKnob),
    continuous("level", "Level", UnitFormat::Decibels, -12.0f, 12.0f, Taper::Linear, Polarity::Bipolar, 3.5f, ControlStyle::PedalKnob),
    continuous("tight", "Tight", UnitFormat::Percent, 0.0f, 1.0f, Taper::Linear, Polarity::Unipolar, 0.58f, ControlStyle::PedalKnob),
    continuous("blend", "Blend", UnitFormat::Percent, 0.0f, 1.0f, Taper::Linear, Polarity::Unipolar, 1.0f, ControlStyle::PedalKnob),
    choice("clip", "Clip", drive_clip_labels, 0, ControlStyle::Switch),
    choice("circuit", "Circuit", drive_circuit_labels, 0, ControlStyle::Selector),
}};

inline constexpr std::array<std::string_view, 2> amp_tight_labels{
    "Off", "On"};
inline constexpr std::array<std::string_view, 2> amp_bright_labels{
    "Off", "On"};
inline constexpr std::array<std::string_view, 8> amp_model_labels{
    "Twin Clean", "Tweed Blues", "Brit Plexi", "5150 Lead", "Modern Djent", "Recto Heavy", "Solo Liquid", "Acoustic Air"};
inline constexpr std::array<ControlDescriptor, 10> amp_controls{{
    continuous("gain", "Gain", UnitFormat::Plain, 0.0f, 10.0f, Taper::Linear, Polarity::Unipolar, 3.0f, ControlStyle::AmpKnob),
    continuous("bass", "Bass", UnitFormat::Decibels, -12.0f, 12.0f, Taper::Linear, Polarity::Bipolar, 1.0f, ControlStyle::AmpKnob),
    continuous("mid", "Mid", UnitFormat::Decibels, -12.0f, 12.0f, Taper::Linear, Polarity::Bipolar, -0.5f, ControlStyle::AmpKnob),
    continuous("treble", "Treble", UnitFormat::Decibels, -12.0f, 12.0f, Taper::Linear, Polarity::Bipolar, 2.4f, ControlStyle::AmpKnob),
    continuous("presence", "Presence", UnitFormat::Decibels, -12.0f, 12.0f, Taper::Linear, Polarity::Bipolar, 1.8f, ControlStyle::AmpKnob),
    continuous("depth", "Depth", UnitFormat::Decibels, -12.0f, 12.0f, Taper::Linear, Polarity::Bipolar, 1.2f, ControlStyle::AmpKnob),
    continuous("master", "Master", UnitFormat::Decibels, -12.0f, 12.0f, Taper::Linear, Polarity::Bipolar, 0.0f, ControlStyle::AmpKnob),
    choice("tight", "Tight", amp_tight_labels, 0, ControlStyle::Switch),
    choice("bright", "Bright", amp_bright_labels, 0, ControlStyle::Switch),
    choice("model", "Amp Model", amp_model_labels, 0, ControlStyle::Selector),
}};

inline constexpr std::array<std::string_view, 3> capture_circuit_labels{
    "Tape Warmth", "Tube Grit", "Treble Boost"};
inline constexpr std::array<ControlDescriptor, 5> capture_controls{{
    continuous("gain", "Gain", UnitFormat::Decibels, 0.0f, 36.0f, Taper::Linear, Polarity::Unipolar, 14.0f, ControlStyle::PedalKnob),
    continuous("tone", "Tone", UnitFormat::Percent, 0.0f, 1.0f, Taper::Linear, Polarity::Unipolar, 0.56f, ControlStyle::PedalKnob),
    continuous("level", "Level", UnitFormat::Decibels, -12.0f, 12.0f, Taper::Linear, Polarity::Bipolar, 0.0f, ControlStyle::PedalKnob),
    continuous("mix", "Mix", UnitFormat::Percent, 0.0f, 1.0f, Taper::Linear, Polarity::Unipolar, 0.85f, ControlStyle::PedalKnob),
    choice("circuit", "Circuit", capture_circuit_labels, 0, ControlStyle::Selector),
}};

inline constexpr std::array<std::string_view, 3> eq_curve_labels{
    "Modern", "Vintage", "Mesa V"};
inline constexpr std::array<ControlDescriptor, 10> eq_controls{{
    continuous("b80", "80 Hz", UnitFormat::Decibels, -12.0f, 12.0f, Taper::Linear, Polarity::Bipolar, 0.0f, ControlStyle::PedalKnob),
    continuous("b160", "160 Hz", UnitFormat::Decibels, -12.0f, 12.0f, Taper::Linear, Polarity::Bipolar, 0.0f, ControlStyle::PedalKnob),
    continuous("b320", "320 Hz", UnitFormat::Decibels, -12.0f, 12.0f, Taper::Linear, Polarity::Bipolar, -1.2f, ControlStyle::PedalKnob),
    continuous("b640", "640 Hz", UnitFormat::Decibels, -12.0f, 12.0f, Taper::Linear, Polarity::Bipolar, 0.0f, ControlStyle::PedalKnob),
    continuous("b1k2", "1.2 kHz", UnitFormat::Decibels, -12.0f, 12.0f, Taper::Linear, Polarity::Bipolar, 0.8f, ControlStyle::PedalKnob),
    continuous("b2k5", "2.5 kHz", UnitFormat::Decibels, -12.0f, 12.0f, Taper::Linear, Polarity::Bipolar, 1.0f, ControlStyle::PedalKnob),
    continuous("b5k", "5 kHz", UnitFormat::Decibels, -12.0f, 12.0f, Taper::Linear, Polarity::Bipolar, 0.0f, ControlStyle::PedalKnob),
    continuous("b10k", "10 kHz", UnitFormat::Decibels, -12.0f, 12.0f, Taper::Linear, Polarity::Bipolar, -1.5f, ControlStyle::PedalKnob),
    continuous("hpf", "High-Pass", UnitFormat::Frequency, 24.0f, 220.0f, Taper::Log, Polarity::Unipolar, 72.0f, ControlStyle::PedalKnob),
    choice("curve", "Voicing", eq_curve_labels, 0, ControlStyle::Selector),
}};

inline constexpr std::array<std::string_view, 8> cab_model_labels{
    "V30 4×12", "Greenback 4×12", "Recto OS 4×12", "British 2×12", "Twin 2×12", "Tweed 4×10", "Doom 1×15", "Custom WAV"};
inline constexpr std::array<ControlDescriptor, 7> cab_controls{{
    continuous("low_cut", "Low Cut", UnitFormat::Frequency, 40.0f, 220.0f, Taper::Log, Polarity::Unipolar, 76.0f, ControlStyle::EffectKnob),
    continuous("high_cut", "High Cut", UnitFormat::Frequency, 3200.0f, 12000.0f, Taper::Log, Polarity::Unipolar, 8400.0f, ControlStyle::EffectKnob),
    continuous("resonance", "Thump", UnitFormat::Decibels, -6.0f, 6.0f, Taper::Linear, Polarity::Bipolar, 1.2f, ControlStyle::EffectKnob),
    continuous("air", "Air", UnitFormat::Decibels, -6.0f, 6.0f, Taper::Linear, Polarity::Bipolar, 1.4f, ControlStyle::EffectKnob),
    continuous("mix", "Mix", UnitFormat::Percent, 0.0f, 1.0f, Taper::Linear, Polarity::Unipolar, 1.0f, ControlStyle::EffectKnob),
    continuous("level", "Level", UnitFormat::Decibels, -12.0f, 12.0f, Taper::Linear, Polarity::Bipolar, 0.0f, ControlStyle::EffectKnob),
    choice("model", "Cabinet IR", cab_model_labels, 4, ControlStyle::Selector),
}};

inline constexpr std::array<std::string_view, 3> exciter_voice_labels{
    "Silk", "Bright", "Tube"};
inline constexpr std::array<ControlDescriptor, 4> exciter_controls{{
    continuous("amount", "Amount", UnitFormat::Percent, 0.0f, 1.0f, Taper::Linear, Polarity::Unipolar, 0.3f, ControlStyle::EffectKnob),
    continuous("tone", "Tone", UnitFormat::Percent, 0.0f, 1.0f, Taper::Linear, Polarity::Unipolar, 0.58f, ControlStyle::EffectKnob),
    continuous("mix", "Mix", UnitFormat::Percent, 0.0f, 1.0f, Taper::Linear, Polarity::Unipolar, 0.32f, ControlStyle::EffectKnob),
    choice("voice", "Voice", exciter_voice_labels, 0, ControlStyle::Selector),
}};

inline constexpr std::array<std::string_view, 2> chorus_sync_labels{
    "Free", "Sync"};
inline constexpr std::array<ControlDescriptor, 5> chorus_controls{{
    continuous("rate", "Rate", UnitFormat::Frequency, 0.05f, 8.0f, Taper::Linear, Polarity::Unipolar, 0.65f, ControlStyle::EffectKnob),
    continuous("depth", "Depth", UnitFormat::Percent, 0.0f, 1.0f, Taper::Linear, Polarity::Unipolar, 0.42f, ControlStyle::EffectKnob),
    continuous("spread", "Spread", UnitFormat::Percent, 0.0f, 1.0f, Taper::Linear, Polarity::Unipolar, 0.78f, ControlStyle::EffectKnob),
    continuous("mix", "Mix", UnitFormat::Percent, 0.0f, 1.0f, Taper::Linear, Polarity::Unipolar, 0.3f, ControlStyle::EffectKnob),
    choice("sync", "Sync", chorus_sync_labels, 0, ControlStyle::Switch),
}};

inline constexpr std::array<std::string_view, 4> phaser_stages_labels{
    "4-Stage", "6-Stage", "8-Stage", "12-Stage"};
inline constexpr std::array<ControlDescriptor, 5> phaser_controls{{
    continuous("rate", "Rate", UnitFormat::Frequency, 0.05f, 8.0f, Taper::Linear, Polarity::Unipolar, 0.45f, ControlStyle::EffectKnob),
    continuous("depth", "Depth", UnitFormat::Percent, 0.0f, 1.0f, Taper::Linear, Polarity::Unipolar, 0.72f, ControlStyle::EffectKnob),
    continuous("feedback", "Feedback", UnitFormat::Percent, 0.0f, 0.9f, Taper::Linear, Polarity::Unipolar, 0.48f, ControlStyle::EffectKnob),
    continuous("mix", "Mix", UnitFormat::Percent, 0.0f, 1.0f, Taper::Linear, Polarity::Unipolar, 0.5f, ControlStyle::EffectKnob),
    choice("stages", "Stages", phaser_stages_labels, 1, ControlStyle::Selector),
}};

inline constexpr std::array<std::string_view, 2> tremolo_stereo_labels{
    "Mono", "Pan"};
inline constexpr std::array<std::string_view, 3> tremolo_shape_labels{
    "Opto", "Sine", "Chop"};
inline constexpr std::array<ControlDescriptor, 4> tremolo_controls{{
    continuous("rate", "Rate", UnitFormat::Frequency, 0.2f, 16.0f, Taper::Linear, Polarity::Unipolar, 4.2f, ControlStyle::EffectKnob),
    continuous("depth", "Depth", UnitFormat::Percent, 0.0f, 1.0f, Taper::Linear, Polarity::Unipolar, 0.55f, ControlStyle::EffectKnob),
    choice("stereo", "Stereo", tremolo_stereo_labels, 0, ControlStyle::Switch),
    choice("shape", "Shape", tremolo_shape_labels, 0, ControlStyle::Selector),
}};

inline constexpr std::array<std::string_view, 2> delay_sync_labels{
    "Free", "Sync"};
inline constexpr std::array<std::string_view, 4> delay_mode_labels{
    "Digital", "Tape", "Ping-Pong", "Slapback"};
inline constexpr std::array<ControlDescriptor, 6> delay_controls{{
    continuous("time", "Time", UnitFormat::Time, 20.0f, 1800.0f, Taper::Linear, Polarity::Unipolar, 360.0f, ControlStyle::EffectKnob),
    continuous("feedback", "Feedback", UnitFormat::Percent, 0.0f, 0.92f, Taper::Linear, Polarity::Unipolar, 0.34f, ControlStyle::EffectKnob),
    continuous("tone", "Tone", UnitFormat::Frequency, 1200.0f, 10000.0f, Taper::Log, Polarity::Unipolar, 4400.0f, ControlStyle::EffectKnob),
    continuous("mix", "Mix", UnitFormat::Percent, 0.0f, 1.0f, Taper::Linear, Polarity::Unipolar, 0.24f, ControlStyle::EffectKnob),
    choice("sync", "Sync", delay_sync_labels, 0, ControlStyle::Switch),
    choice("mode", "Mode", delay_mode_labels, 1, ControlStyle::Selector),
}};

inline constexpr std::array<std::string_view, 2> reverb_freeze_labels{
    "Off", "Freeze"};
inline constexpr std::array<std::string_view, 4> reverb_space_labels{
    "Room", "Plate", "Hall", "Shimmer"};
inline constexpr std::array<ControlDescriptor, 7> reverb_controls{{
    continuous("size", "Size", UnitFormat::Percent, 0.0f, 1.0f, Taper::Linear, Polarity::Unipolar, 0.44f, ControlStyle::EffectKnob),
    continuous("damping", "Damping", UnitFormat::Percent, 0.0f, 1.0f, Taper::Linear, Polarity::Unipolar, 0.48f, ControlStyle::EffectKnob),
    continuous("predelay", "Pre-Delay", UnitFormat::Time, 0.0f, 120.0f, Taper::Linear, Polarity::Unipolar, 18.0f, ControlStyle::EffectKnob),
    continuous("width", "Width", UnitFormat::Percent, 0.0f, 1.0f, Taper::Linear, Polarity::Unipolar, 0.8f, ControlStyle::EffectKnob),
    continuous("mix", "Mix", UnitFormat::Percent, 0.0f, 1.0f, Taper::Linear, Polarity::Unipolar, 0.18f, ControlStyle::EffectKnob),
    choice("freeze", "Freeze", reverb_freeze_labels, 0, ControlStyle::Switch),
    choice("space", "Space", reverb_space_labels, 1, ControlStyle::Selector),
}};

inline constexpr std::array<std::string_view, 3> limiter_style_labels{
    "Transparent", "Tight", "Loud"};
inline constexpr std::array<ControlDescriptor, 4> limiter_controls{{
    continuous("ceiling", "Ceiling", UnitFormat::Decibels, -12.0f, -0.1f, Taper::Linear, Polarity::Unipolar, -1.0f, ControlStyle::PedalKnob),
    continuous("release", "Release", UnitFormat::Time, 20.0f, 300.0f, Taper::Linear, Polarity::Unipolar, 75.0f, ControlStyle::PedalKnob),
    continuous("punch", "Punch", UnitFormat::Percent, 0.0f, 1.0f, Taper::Linear, Polarity::Unipolar, 0.35f, ControlStyle::PedalKnob),
    choice("style", "Style", limiter_style_labels, 0, ControlStyle::Selector),
}};

// The rows, in kind order.
inline constexpr std::array catalogue_rows{
    ModuleDescriptor{"gate", "Noise Gate",
                     "Razor-fast sidechain gate for tight metal palm mutes",
                     "#38bdf8", detail::gate_controls, ModuleKind::Gate,
                     ModuleSection::DynamicsPitch, true, false},
    ModuleDescriptor{"comp", "Compressor",
                     "Opto, VCA & FET studio guitar dynamics",
                     "#f59e0b", detail::comp_controls, ModuleKind::Comp,
                     ModuleSection::DynamicsPitch, true, false},
    ModuleDescriptor{"pitch", "Drop Pitch",
                     "Instant drop-tuning, sub-octave & pitch shifter",
                     "#a78bfa", detail::pitch_controls, ModuleKind::Pitch,
                     ModuleSection::DynamicsPitch, false, true},
    ModuleDescriptor{"boost", "Console Boost",
                     "Motorized fader push with tight bass cut & mid focus",
                     "#fbbf24", detail::boost_controls, ModuleKind::Boost,
                     ModuleSection::DriveAmp, false, false},
    ModuleDescriptor{"drive", "Overdrive",
                     "4× oversampled TS808, Precision, Klon & Fuzz stompbox",
                     "#fb923c", detail::drive_controls, ModuleKind::Drive,
                     ModuleSection::DriveAmp, false, true},
    ModuleDescriptor{"amp", "Tube Amp Head",
                     "5-stage 4× oversampled tube amp: Clean, Plexi, 5150, Djent, Recto",
                     "#fb7185", detail::amp_controls, ModuleKind::Amp,
                     ModuleSection::DriveAmp, true, true},
    ModuleDescriptor{"capture", "Pedal Capture",
                     "Analog tape warmth, asymmetric tube grit & treble booster",
                     "#e879f9", detail::capture_controls, ModuleKind::Capture,
                     ModuleSection::DriveAmp, false, true},
    ModuleDescriptor{"eq", "8-Band EQ",
                     "Sculpting graphic EQ with high-pass & Mesa V contour",
                     "#34d399", detail::eq_controls, ModuleKind::Eq,
                     ModuleSection::DriveAmp, false, true},
    ModuleDescriptor{"cab", "Cabinet IR",
                     "Partitioned convolution speaker IRs + custom WAV loader",
                     "#f59e0b", detail::cab_controls, ModuleKind::Cab,
                     ModuleSection::CabMod, true, false},
    ModuleDescriptor{"exciter", "Air Exciter",
                     "Upper-harmonic clarity & presence polish",
                     "#22d3ee", detail::exciter_controls, ModuleKind::Exciter,
                     ModuleSection::CabMod, false, true},
    ModuleDescriptor{"chorus", "Dimension Chorus",
                     "Lush stereo 3-voice analog chorus",
                     "#60a5fa", detail::chorus_controls, ModuleKind::Chorus,
                     ModuleSection::CabMod, false, false},
    ModuleDescriptor{"phaser", "Analog Phaser",
                     "Sweeping 4–12 stage optical all-pass phaser",
                     "#c084fc", detail::phaser_controls, ModuleKind::Phaser,
                     ModuleSection::CabMod, false, true},
    ModuleDescriptor{"tremolo", "Amp Tremolo",
                     "Optical, sine & square chop stereo tremolo",
                     "#f472b6", detail::tremolo_controls, ModuleKind::Tremolo,
                     ModuleSection::CabMod, false, true},
    ModuleDescriptor{"delay", "Stereo Delay",
                     "Digital, warm tape, ping-pong & slapback repeats",
                     "#38bdf8", detail::delay_controls, ModuleKind::Delay,
                     ModuleSection::SpaceMaster, false, false},
    ModuleDescriptor{"reverb", "Studio Reverb",
                     "Room, plate, hall & crystalline shimmer with Freeze",
                     "#818cf8", detail::reverb_controls, ModuleKind::Reverb,
                     ModuleSection::SpaceMaster, true, false},
    ModuleDescriptor{"limiter", "Peak Guard",
                     "True-peak studio ceiling & output polish",
                     "#34d399", detail::limiter_controls, ModuleKind::Limiter,
                     ModuleSection::SpaceMaster, true, false},
};
// clang-format on

}  // namespace detail

// The number of module kinds: the rows of the table above.
inline constexpr std::size_t MODULE_KIND_COUNT = detail::catalogue_rows.size();

// The rows in kind order; index with a ModuleKind or a plain index.
struct ModuleCatalogue {
    std::array<ModuleDescriptor, MODULE_KIND_COUNT> rows;

    constexpr const ModuleDescriptor& operator[](ModuleKind kind) const { return rows[to_index(kind)]; }
    constexpr const ModuleDescriptor& operator[](std::size_t index) const { return rows[index]; }
    constexpr std::size_t size() const { return rows.size(); }
    constexpr auto begin() const { return rows.begin(); }
    constexpr auto end() const { return rows.end(); }
};

inline constexpr ModuleCatalogue MODULE_CATALOGUE{detail::catalogue_rows};

// Each row stands at the place of its kind.
static_assert([] {
    for (std::size_t i = 0; i < MODULE_KIND_COUNT; ++i) {
        if (to_index(MODULE_CATALOGUE[i].kind) != i) return false;
    }
    return true;
}());

// Every kind in catalogue order.
inline constexpr std::array<ModuleKind, MODULE_KIND_COUNT> ALL_MODULE_KINDS = [] {
    std::array<ModuleKind, MODULE_KIND_COUNT> kinds{};
    for (std::size_t i = 0; i < MODULE_KIND_COUNT; ++i) kinds[i] = MODULE_CATALOGUE[i].kind;
    return kinds;
}();

// The byte that stands for "no module" where a kind's index is kept: the first index past the kinds.
inline constexpr std::uint8_t NO_MODULE = static_cast<std::uint8_t>(MODULE_KIND_COUNT);
static_assert(MODULE_KIND_COUNT < 256, "a kind's index and NO_MODULE fit a byte");

// The kind with that index, or none from MODULE_KIND_COUNT on.
constexpr std::optional<ModuleKind> module_kind_from_index(std::size_t index) {
    if (index >= MODULE_KIND_COUNT) return std::nullopt;
    return static_cast<ModuleKind>(index);
}

// Number of controls over the whole catalogue (95).
constexpr std::size_t catalogue_control_count() {
    std::size_t n = 0;
    for (const auto& row : MODULE_CATALOGUE) n += row.controls.size();
    return n;
}

constexpr const ModuleDescriptor& descriptor(ModuleKind kind) { return MODULE_CATALOGUE[kind]; }

// The slot of a kind's control, looked up while compiling: naming a control the kind does not
// declare makes the call no constant expression, so code that reads its controls by these slots
// cannot name a wrong one.
consteval std::size_t control_slot(ModuleKind kind, std::string_view control_id) {
    const auto index = MODULE_CATALOGUE[kind].control_index(control_id);
    if (!index) throw "the module declares no control of that identifier";
    return *index;
}

namespace catalogue {
// Exact, case-sensitive byte comparison with the module identifiers; nullptr when none.
const ModuleDescriptor* descriptor_by_id(std::string_view id);
}  // namespace catalogue

}  // namespace kestova::domain
