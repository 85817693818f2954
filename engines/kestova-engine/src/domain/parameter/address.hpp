#pragma once
// Host parameter addressing: the automatable parameter ids of the plug-in (115), derived from the
// module catalogue, and the conversions between a parameter's normalised 0..1 value, its place in
// the rack and its texts. Shared by the plug-in object, its state record and the plug-in editor.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "domain/catalogue.hpp"
#include "domain/rack_state.hpp"

namespace kestova::domain {

enum class ParameterKind : std::uint8_t {
    ModuleEnabled = 0,
    ModuleControl = 1,
    MasterLevel = 2,
    PeakGuard = 3,
    Tempo = 4,
    Bypass = 5,
};

struct ParameterAddress {
    ParameterKind kind = ParameterKind::MasterLevel;
    std::uint8_t module = 0;   // module kinds only
    std::uint8_t control = 0;  // module controls only

    // The address of an id below parameter::count; none from there on.
    static std::optional<ParameterAddress> from_id(std::uint32_t id);
    // The id of an address; none for a module index outside the catalogue or a control the module lacks.
    static std::optional<std::uint32_t> to_id(const ParameterAddress& address);
    // A plain value (dB, BPM, the control's own unit, switches 0/1) as 0..1; non-finite gives 0.
    static float plain_to_normalized(const ParameterAddress& address, float plain);

    // The control's descriptor for a module control inside the module's list, else nullptr.
    const ControlDescriptor* control_descriptor() const;

    friend bool operator==(const ParameterAddress&, const ParameterAddress&) = default;
};

namespace parameter {

// The master level, each module's controls and its enabled switch, then Peak Guard, tempo and bypass.
inline constexpr std::uint32_t count =
    static_cast<std::uint32_t>(1 + catalogue_control_count() + MODULE_KIND_COUNT + 3);
inline constexpr std::uint32_t kMasterLevelId = 0;
inline constexpr std::uint32_t kPeakGuardId = count - 3;
inline constexpr std::uint32_t kTempoId = count - 2;
inline constexpr std::uint32_t kBypassId = count - 1;

// Every id, in order.
std::array<std::uint32_t, count> all_ids();

bool is_bypass(std::uint32_t id);

// The rack's value of the parameter as 0..1; 0 for an unknown id.
float normalized_value(std::uint32_t id, const RackState& rack);
// Writes a 0..1 value (non-finite counts as 0, others are clamped) into the rack.
void set_normalized(std::uint32_t id, RackState& rack, float value);
// The default rig's value of the parameter as 0..1.
float default_normalized(std::uint32_t id);

// The plain range of the master level (dB) and the tempo (BPM), which lie linearly on 0..1; none
// for every other parameter (module controls have their descriptor's taper).
struct LinearRange {
    float min;
    float max;
};
std::optional<LinearRange> linear_range(std::uint32_t id);
// The steps a host offers between 0 and 1: 1 for a switch, one less than its choices for a choice
// control, 0 for a continuous value or an unknown id.
std::int32_t step_count(std::uint32_t id);

// The block of a module at its catalogue defaults and on-by-default flag.
ModuleSettings default_block(const ModuleDescriptor& descriptor);

// Texts in UTF-8.
std::string title(std::uint32_t id);
std::string short_title(std::uint32_t id);
std::string units(std::uint32_t id);
std::string value_text(std::uint32_t id, const RackState& rack);
// A typed text as a 0..1 value, or none when it cannot be read.
std::optional<float> value_from_text(std::uint32_t id, std::string_view text);
// A typed text as a plain value of the control (clamped to its range), or none.
std::optional<float> parse_value_text(const ControlDescriptor& control, std::string_view text);

}  // namespace parameter
}  // namespace kestova::domain
