/*
 * Turns flat parameter ids into places in a RackState and back, and converts their values between
 * plain units, 0..1 positions and text. Two tables computed at compile time from MODULE_CATALOGUE
 * hold the numbering: from_id looks an id up in one, and to_id adds an offset to a module's base
 * from the other. Reading, writing and naming a parameter start with from_id, give a neutral
 * result for an unknown id, then switch on the address's kind. Text entry yields only a position,
 * which reaches a rack through set_normalized. The caller owns the rack; nothing here keeps
 * mutable state.
 */
#include "domain/parameter/address.hpp"
#include "domain/exact_position.hpp"
#include "domain/number_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kestova::domain {
namespace {

// The id table, built once from the catalogue: 0 the master level, then each module's controls
// followed by its enabled switch, then Peak Guard, tempo and bypass.
constexpr std::array<ParameterAddress, parameter::count> build_table() {
    std::array<ParameterAddress, parameter::count> table{};
    std::size_t next = 0;
    table[next++] = ParameterAddress{ParameterKind::MasterLevel, 0, 0};
    // Ids follow catalogue order, so inserting or moving a module or control shifts the ids after
    // it, and anything stored by id would then point at a different parameter.
    for (std::size_t m = 0; m < MODULE_KIND_COUNT; ++m) {
        const auto& d = MODULE_CATALOGUE[m];
        for (std::size_t c = 0; c < d.controls.size(); ++c) {
            // Both indices are narrowed to eight bits, so a catalogue with more than 256 modules,
            // or 256 controls in one module, would wrap and alias earlier entries.
            table[next++] = ParameterAddress{ParameterKind::ModuleControl, static_cast<std::uint8_t>(m),
                                             static_cast<std::uint8_t>(c)};
        }
        // The switch comes after the controls; to_id relies on this when it adds the control count
        // to the module's base.
        table[next++] = ParameterAddress{ParameterKind::ModuleEnabled, static_cast<std::uint8_t>(m), 0};
    }
    table[next++] = ParameterAddress{ParameterKind::PeakGuard, 0, 0};
    table[next++] = ParameterAddress{ParameterKind::Tempo, 0, 0};
    table[next++] = ParameterAddress{ParameterKind::Bypass, 0, 0};
    return table;
}

// Being constexpr, a catalogue that needs more than parameter::count entries fails to compile
// instead of writing past the array. Too few entries would go unnoticed here and leave
// value-initialised addresses at the end.
constexpr std::array<ParameterAddress, parameter::count> kTable = build_table();

// First id of each module's block.
constexpr std::array<std::uint32_t, MODULE_KIND_COUNT> build_module_base() {
    std::array<std::uint32_t, MODULE_KIND_COUNT> base{};
    // Starts at 1 because id 0 is the master level.
    std::uint32_t next = 1;
    for (std::size_t m = 0; m < MODULE_KIND_COUNT; ++m) {
        base[m] = next;
        // The extra 1 is the module's enabled switch. If the first module had 3 controls, they
        // would take ids 1 to 3, its switch 4, and the next module would start at 5. This must
        // stay in step with build_table.
        next += static_cast<std::uint32_t>(MODULE_CATALOGUE[m].controls.size()) + 1;
    }
    return base;
}
constexpr std::array<std::uint32_t, MODULE_KIND_COUNT> kModuleBase = build_module_base();

float clamp_unit(float v) {
    // NaN and both infinities become 0, so plus infinity does not become 1. The test has to come
    // first because std::clamp would pass NaN through.
    if (!std::isfinite(v)) return 0.0f;
    return std::clamp(v, 0.0f, 1.0f);
}

// The master level and tempo ranges against a 0..1 position, without limiting.
constexpr float kLevelSpan = MASTER_LEVEL_MAX_DB - MASTER_LEVEL_MIN_DB;
constexpr float kTempoSpan = TEMPO_MAX_BPM - TEMPO_MIN_BPM;
float level_position(float db) { return (db - MASTER_LEVEL_MIN_DB) / kLevelSpan; }
float tempo_position(float bpm) { return (bpm - TEMPO_MIN_BPM) / kTempoSpan; }
// The master level or tempo at a 0..1 position, as the value whose position that is.
float master_at(float position, float min, float max, float (*position_of)(float)) {
    // Float rounding can make the straight-line inverse land on a value whose position differs
    // slightly from the one asked for, so it serves only as the starting estimate. position_of
    // must describe the same min and max.
    const float estimate = std::clamp((max - min) * position + min, min, max);
    return value_at_exact_position(estimate, position, min, max, position_of);
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The result is a view into the caller's text, which must outlive it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        // Only A to Z change, whatever the locale, so the bytes of multi-byte UTF-8 characters
        // stay intact.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
    // Comparing sizes first skips the two string copies when the lengths already differ.
    return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

// A whole text as a decimal float; an optional leading "+" is accepted.
std::optional<float> parse_float(std::string_view s) {
    // std::from_chars does not accept a leading "+", so one is removed by hand.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return std::nullopt;
    float v = 0.0f;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be consumed: "12x" fails, and so does a number too large for a float.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    // std::from_chars also reads "inf" and "nan", which must not get through as values.
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

std::string shortest(float v) {
    char buf[64];
    // Without a precision, std::to_chars writes the fewest digits that read back as the same
    // float: 120.0f gives "120" and 120.5f gives "120.5".
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec != std::errc()) return "0";
    return std::string(buf, end);
}

// The first argument must already be lower case, and a word has to match in full.
bool word_in(std::string_view lowered, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), lowered) != words.end();
}

}  // namespace

std::optional<ParameterAddress> ParameterAddress::from_id(std::uint32_t id) {
    if (id >= parameter::count) return std::nullopt;
    return kTable[id];
}

// The inverse of from_id. For the four master kinds the module and control fields are ignored, and
// the constants returned must match the slots build_table gives those kinds.
std::optional<std::uint32_t> ParameterAddress::to_id(const ParameterAddress& a) {
    switch (a.kind) {
        case ParameterKind::MasterLevel: return parameter::kMasterLevelId;
        case ParameterKind::PeakGuard: return parameter::kPeakGuardId;
        case ParameterKind::Tempo: return parameter::kTempoId;
        case ParameterKind::Bypass: return parameter::kBypassId;
        case ParameterKind::ModuleEnabled:
            if (a.module >= MODULE_KIND_COUNT) return std::nullopt;
            return kModuleBase[a.module] + static_cast<std::uint32_t>(MODULE_CATALOGUE[a.module].controls.size());
        case ParameterKind::ModuleControl:
            if (a.module >= MODULE_KIND_COUNT || a.control >= MODULE_CATALOGUE[a.module].controls.size()) {
                return std::nullopt;
            }
            return kModuleBase[a.module] + a.control;
    }
    return std::nullopt;
}

// Null for a kind other than ModuleControl or for an index outside the catalogue. Addresses from
// from_id come from the catalogue, so callers that have already matched ModuleControl use the
// pointer without a check.
const ControlDescriptor* ParameterAddress::control_descriptor() const {
    if (kind != ParameterKind::ModuleControl || module >= MODULE_KIND_COUNT) return nullptr;
    const auto& controls = MODULE_CATALOGUE[module].controls;
    return control < controls.size() ? &controls[control] : nullptr;
}

float ParameterAddress::plain_to_normalized(const ParameterAddress& a, float plain) {
    float v = 0.0f;
    switch (a.kind) {
        case ParameterKind::ModuleControl: {
            const auto* c = a.control_descriptor();
            v = c ? c->to_normalized(plain) : 0.0f;
            break;
        }
        case ParameterKind::MasterLevel: v = level_position(plain); break;
        case ParameterKind::Tempo: v = tempo_position(plain); break;
        case ParameterKind::ModuleEnabled:
        case ParameterKind::PeakGuard:
        // A switch has no middle: 0.5 and above is on, the same threshold set_normalized uses.
        case ParameterKind::Bypass: v = plain >= 0.5f ? 1.0f : 0.0f; break;
    }
    return clamp_unit(v);
}

namespace parameter {

std::array<std::uint32_t, count> all_ids() {
    std::array<std::uint32_t, count> ids{};
    for (std::uint32_t i = 0; i < count; ++i) ids[i] = i;
    return ids;
}

bool is_bypass(std::uint32_t id) { return id == kBypassId; }

// Level and tempo positions are not limited here, so a rack holding a value outside its range
// reads back outside 0..1.
float normalized_value(std::uint32_t id, const RackState& rack) {
    const auto a = ParameterAddress::from_id(id);
    if (!a) return 0.0f;
    switch (a->kind) {
        case ParameterKind::MasterLevel: return level_position(rack.master_level_db);
        case ParameterKind::Tempo: return tempo_position(rack.tempo_bpm);
        case ParameterKind::ModuleControl:
            return a->control_descriptor()->to_normalized(rack.modules[a->module].values[a->control]);
        case ParameterKind::ModuleEnabled: return rack.modules[a->module].enabled ? 1.0f : 0.0f;
        case ParameterKind::PeakGuard: return rack.master_limiter ? 1.0f : 0.0f;
        case ParameterKind::Bypass: return rack.bypass ? 1.0f : 0.0f;
    }
    return 0.0f;
}

void set_normalized(std::uint32_t id, RackState& rack, float value) {
    const auto a = ParameterAddress::from_id(id);
    if (!a) return;
    // Limited before the switch, so the conversions below see a finite 0..1 position; NaN acts as
    // 0.
    const float v = clamp_unit(value);
    switch (a->kind) {
        case ParameterKind::ModuleControl:
            rack.modules[a->module].values[a->control] = a->control_descriptor()->from_normalized(v);
            // Sanitising follows the write so that it covers the new value. Level and tempo need
            // only the master part, and the switches, being plain booleans, need neither.
            rack.sanitize();
            break;
        case ParameterKind::MasterLevel:
            rack.master_level_db = master_at(v, MASTER_LEVEL_MIN_DB, MASTER_LEVEL_MAX_DB, level_position);
            rack.sanitize_master();
            break;
        case ParameterKind::Tempo:
            rack.tempo_bpm = master_at(v, TEMPO_MIN_BPM, TEMPO_MAX_BPM, tempo_position);
            rack.sanitize_master();
            break;
        case ParameterKind::ModuleEnabled: rack.modules[a->module].enabled = v >= 0.5f; break;
        case ParameterKind::PeakGuard: rack.master_limiter = v >= 0.5f; break;
        case ParameterKind::Bypass: rack.bypass = v >= 0.5f; break;
    }
}

float default_normalized(std::uint32_t id) {
    const auto a = ParameterAddress::from_id(id);
    if (!a) return 0.0f;
    switch (a->kind) {
        // The default level is 0 dB, expressed as its position within the range.
        case ParameterKind::MasterLevel: return level_position(0.0f);
        case ParameterKind::Tempo: return tempo_position(DEFAULT_TEMPO_BPM);
        case ParameterKind::PeakGuard: return 1.0f;
        case ParameterKind::Bypass: return 0.0f;
        case ParameterKind::ModuleEnabled: return MODULE_CATALOGUE[a->module].on_by_default ? 1.0f : 0.0f;
        case ParameterKind::ModuleControl: {
            const auto* c = a->control_descriptor();
            return c->to_normalized(c->default_value);
        }
    }
    return 0.0f;
}

ModuleSettings default_block(const ModuleDescriptor& descriptor) { return ModuleSettings::defaults(descriptor); }

// Only level and tempo report a range; switches and module controls give none, as does an unknown
// id.
std::optional<LinearRange> linear_range(std::uint32_t id) {
    const auto a = ParameterAddress::from_id(id);
    if (!a) return std::nullopt;
    switch (a->kind) {
        case ParameterKind::MasterLevel: return LinearRange{MASTER_LEVEL_MIN_DB, MASTER_LEVEL_MAX_DB};
        case ParameterKind::Tempo: return LinearRange{TEMPO_MIN_BPM, TEMPO_MAX_BPM};
        default: return std::nullopt;
    }
}

// Counts the steps between values, not the values: a switch has 1 and a choice of four has 3. Zero
// stands for a continuous control, an unknown id or a choice with a single entry.
std::int32_t step_count(std::uint32_t id) {
    const auto a = ParameterAddress::from_id(id);
    if (!a) return 0;
    switch (a->kind) {
        case ParameterKind::ModuleEnabled:
        case ParameterKind::PeakGuard:
        case ParameterKind::Bypass: return 1;
        case ParameterKind::ModuleControl: {
            const auto* c = a->control_descriptor();
            // The empty test keeps a choice without entries from returning -1.
            if (c == nullptr || !c->is_choice() || c->choices.empty()) return 0;
            return static_cast<std::int32_t>(c->choices.size()) - 1;
        }
        default: return 0;
    }
}

std::string title(std::uint32_t id) {
    const auto a = ParameterAddress::from_id(id);
    if (!a) return "\u2014";
    switch (a->kind) {
        case ParameterKind::MasterLevel: return "Master / Level";
        case ParameterKind::PeakGuard: return "Master / Peak Guard";
        case ParameterKind::Tempo: return "Master / Tempo";
        case ParameterKind::Bypass: return "Master / Bypass";
        case ParameterKind::ModuleEnabled: return std::string(MODULE_CATALOGUE[a->module].display_name) + " / Enabled";
        case ParameterKind::ModuleControl: {
            const auto* c = a->control_descriptor();
            return std::string(MODULE_CATALOGUE[a->module].display_name) + " / " +
                   (c ? std::string(c->label) : std::string("?"));
        }
    }
    return "\u2014";
}

// Leaves out the module's name for a control, so equal labels in two modules give equal short
// titles. Master parameters and unknown ids fall through to the full title.
std::string short_title(std::uint32_t id) {
    const auto a = ParameterAddress::from_id(id);
    if (a && a->kind == ParameterKind::ModuleEnabled) {
        return std::string(MODULE_CATALOGUE[a->module].display_name) + " on";
    }
    if (a && a->kind == ParameterKind::ModuleControl) return std::string(a->control_descriptor()->label);
    return title(id);
}

std::string units(std::uint32_t id) {
    const auto a = ParameterAddress::from_id(id);
    if (!a) return "";
    switch (a->kind) {
        case ParameterKind::MasterLevel: return "dB";
        case ParameterKind::Tempo: return "BPM";
        case ParameterKind::ModuleControl: {
            const auto* c = a->control_descriptor();
            // A choice shows its entry's own text, so no unit is given whatever the descriptor's
            // unit says.
            if (c->is_choice()) return "";
            switch (c->unit) {
                case UnitFormat::Decibels: return "dB";
                case UnitFormat::Frequency: return "Hz";
                case UnitFormat::Time: return "ms";
                case UnitFormat::Percent: return "%";
                case UnitFormat::Ratio: return ":1";
                case UnitFormat::Semitones: return "st";
                case UnitFormat::Cents: return "ct";
                case UnitFormat::Plain: return "";
            }
            return "";
        }
        default: return "";
    }
}

std::string value_text(std::uint32_t id, const RackState& rack) {
    const auto a = ParameterAddress::from_id(id);
    if (!a) return "\u2014";
    switch (a->kind) {
        case ParameterKind::ModuleControl:
            return a->control_descriptor()->format_value(rack.modules[a->module].values[a->control]);
        // No plus sign is requested, so zero reads "0.0 dB" and -12.34 reads "-12.3 dB".
        case ParameterKind::MasterLevel: return fixed_text(rack.master_level_db, 1) + " dB";
        case ParameterKind::Tempo: return shortest(rack.tempo_bpm) + " BPM";
        case ParameterKind::ModuleEnabled: return rack.modules[a->module].enabled ? "On" : "Off";
        case ParameterKind::PeakGuard: return rack.master_limiter ? "On" : "Off";
        case ParameterKind::Bypass: return rack.bypass ? "Bypassed" : "Active";
    }
    return "\u2014";
}

std::optional<float> value_from_text(std::uint32_t id, std::string_view text) {
    const std::string_view t = trim(text);
    if (t.empty()) return std::nullopt;
    const auto a = ParameterAddress::from_id(id);
    if (!a) return std::nullopt;
    const std::string lowered = ascii_lower(t);
    switch (a->kind) {
        case ParameterKind::ModuleEnabled:
        // Any text outside the list, not just "off", counts as off; only blank text or an unknown
        // id gives none.
        case ParameterKind::PeakGuard: return word_in(lowered, {"1", "on", "true"}) ? 1.0f : 0.0f;
        case ParameterKind::Bypass: return word_in(lowered, {"1", "on", "true", "bypass", "bypassed"}) ? 1.0f : 0.0f;
        case ParameterKind::ModuleControl: {
            const auto* c = a->control_descriptor();
            // The parser returns a plain value already limited to the control's range, or a choice
            // index, and the descriptor then turns it into a position.
            const auto plain = parse_value_text(*c, t);
            if (!plain) return std::nullopt;
            return c->to_normalized(*plain);
        }
        case ParameterKind::MasterLevel:
        case ParameterKind::Tempo: {
            // Trailing letters are dropped, then the space before them: "-6 dB" becomes "-6 " and
            // then "-6". Text made only of letters ends up empty and is refused by parse_float.
            std::string_view number = t;
            while (!number.empty() && is_ascii_letter(number.back())) number.remove_suffix(1);
            number = trim(number);
            const auto x = parse_float(number);
            if (!x) return std::nullopt;
            const float v = a->kind == ParameterKind::MasterLevel ? level_position(*x) : tempo_position(*x);
            return std::clamp(v, 0.0f, 1.0f);
        }
    }
    return std::nullopt;
}

std::optional<float> parse_value_text(const ControlDescriptor& control, std::string_view text) {
    const std::string_view t = trim(text);
    if (t.empty()) return std::nullopt;
    if (control.is_choice()) {
        // A choice is matched by its label, and the result is its index as a float; a typed number
        // counts only if it is itself a label.
        for (std::size_t i = 0; i < control.choices.size(); ++i) {
            if (equals_ignore_ascii_case(control.choices[i], t)) return static_cast<float>(i);
        }
        return std::nullopt;
    }
    // Looked for in the whole text, because the numeric prefix taken below no longer holds the
    // unit.
    const bool khz = control.unit == UnitFormat::Frequency && ascii_lower(t).find("khz") != std::string::npos;
    std::size_t n = 0;
    // Stops at the first character that cannot belong to a plain number, so "4:1" reads as 4 and
    // "-12 dB" as -12. With no leading number the prefix is empty and parse_float refuses it.
    while (n < t.size() && ((t[n] >= '0' && t[n] <= '9') || t[n] == '+' || t[n] == '-' || t[n] == ',' || t[n] == '.')) {
        ++n;
    }
    std::string prefix(t.substr(0, n));
    // A comma is taken as a decimal mark, never as grouping: "1,5" is 1.5, while "1,234.5" becomes
    // "1.234.5" and is refused.
    std::replace(prefix.begin(), prefix.end(), ',', '.');
    auto x = parse_float(prefix);
    if (!x) return std::nullopt;
    float v = *x;
    if (control.unit == UnitFormat::Percent) {
        // Percent controls hold fractions, so "50%" and "50" both give 0.5.
        v /= 100.0f;
    } else if (khz) {
        // "2.5 kHz" gives 2500, since frequency controls hold hertz.
        v *= 1000.0f;
    }
    // Limited last, after the unit scaling, because min and max are in the control's own units. An
    // out-of-range entry lands on the nearest end instead of being refused.
    return std::clamp(v, control.min, control.max);
}

}  // namespace parameter
}  // namespace kestova::domain
