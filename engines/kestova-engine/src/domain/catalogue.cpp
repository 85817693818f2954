/*
 * Turns control values into valid ones, 0..1 positions and display text, and finds catalogue rows
 * by identifier. The value methods first replace a non-finite input, by the default or, for a
 * position, by 0, and then branch on choice or continuous. to_normalized and from_normalized undo
 * each other through the same choice_index and log_bounds, so a change to one mapping has to be
 * made in both. No state is kept: the lookups scan or index the constexpr catalogue.
 */
#include "domain/catalogue.hpp"
#include "domain/exact_position.hpp"
#include "domain/number_text.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

namespace kestova::domain {

namespace {

constexpr float kEpsilon = 1.1920929e-7f;  // single-precision machine epsilon

// Rounded to the nearest integer, halves away from zero.
float round_half_away(float v) { return std::round(v); }

// A NaN v passes through both comparisons unchanged, so callers replace non-finite values first.
float limit(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// Index of the label a choice value selects, limited to the list (0 for an empty list).
float choice_index(float value, std::size_t label_count) {
    // The empty list is tested first because label_count - 1 is unsigned and would wrap to a huge
    // index.
    const float last = label_count == 0 ? 0.0f : static_cast<float>(label_count - 1);
    return limit(round_half_away(value), 0.0f, last);
}

struct LogBounds {
    float lo;
    float ln_lo;
    float ln_hi;
};

// The log taper never takes the logarithm of zero or of an empty range.
LogBounds log_bounds(const ControlDescriptor& c) {
    const float lo = std::max(c.min, 0.0001f);
    // Keeping hi above lo keeps ln_hi - ln_lo, the divisor in to_normalized, above zero.
    const float hi = std::max(c.max, 1.0001f * lo);
    return {lo, std::log(lo), std::log(hi)};
}

// Fixed-point text with `decimals` digits, correctly rounded from the exact single-precision
// value with ties to even. A negative value keeps its "-" even when it rounds to zero; a zero
// (of either sign) reads as zero.
std::string fixed(float v, int decimals) {
    // -0 compares equal to 0, so this assignment drops its sign.
    if (v == 0.0f) v = 0.0f;
    return fixed_text(v, decimals);
}

int saturating_round_i32(float v) {
    if (std::isnan(v)) return 0;
    const float r = round_half_away(v);
    // 2^31 is exact in float while INT_MAX is not, hence >= here; -2^31 fits an int, hence the
    // strict < below.
    if (r >= 2147483648.0f) return INT_MAX;
    if (r < -2147483648.0f) return INT_MIN;
    return static_cast<int>(r);
}

std::string whole_with_sign(float v, std::string_view suffix) {
    const int k = saturating_round_i32(v);
    // to_string writes the minus itself, and zero gets no sign: 2.6 gives "+3", -0.4 gives "0".
    std::string text = k >= 1 ? "+" : "";
    text += std::to_string(k);
    text += suffix;
    return text;
}

}  // namespace

float ControlDescriptor::clamp(float value) const {
    if (!std::isfinite(value)) value = default_value;
    if (is_choice()) return choice_index(value, choices.size());
    return limit(value, min, max);
}

float ControlDescriptor::to_normalized(float value) const {
    if (!std::isfinite(value)) value = default_value;
    if (is_choice()) {
        // A single label would make the divisor below zero.
        if (choices.size() < 2) return 0.0f;
        return choice_index(value, choices.size()) / static_cast<float>(choices.size() - 1);
    }
    if (std::fabs(max - min) <= kEpsilon) return 0.0f;
    const float v = limit(value, min, max);
    if (!log_taper) return (v - min) / (max - min);
    const LogBounds b = log_bounds(*this);
    // Equal ratios take equal travel: 110 in 40..400 gives ln(2.75) / ln(10), about 0.44.
    return (std::log(std::max(v, b.lo)) - b.ln_lo) / (b.ln_hi - b.ln_lo);
}

float ControlDescriptor::from_normalized(float position) const {
    const float t = std::isfinite(position) ? limit(position, 0.0f, 1.0f) : 0.0f;
    if (is_choice()) {
        const float last = choices.empty() ? 0.0f : static_cast<float>(choices.size() - 1);
        // The nearest label wins: with three labels, 0.3 * 2 = 0.6 selects index 1.
        return choice_index(t * last, choices.size());
    }
    float v;
    if (log_taper) {
        const LogBounds b = log_bounds(*this);
        v = std::exp(b.ln_lo + t * (b.ln_hi - b.ln_lo));
    } else {
        v = min + t * (max - min);
    }
    // exp and the interpolation round, so v may fall just outside the range or miss t on the way
    // back; it is limited, then handed over with to_normalized as the mapping to match.
    return value_at_exact_position(limit(v, min, max), t, min, max, [this](float x) { return to_normalized(x); });
}

std::string ControlDescriptor::format_value(float value) const {
    if (!std::isfinite(value)) value = default_value;
    if (is_choice()) {
        if (choices.empty()) return "\u2014";
        return std::string(choices[static_cast<std::size_t>(choice_index(value, choices.size()))]);
    }
    const float v = limit(value, min, max);
    switch (unit) {
        case UnitFormat::Decibels: return fixed(v, 1) + " dB";
        case UnitFormat::Frequency:
            if (v >= 1000.0f) return fixed(v / 1000.0f, 1) + " kHz";
            return fixed(v, std::fabs(v) < 10.0f ? 2 : 0) + " Hz";
        case UnitFormat::Time: {
            // Tenths appear only below 100 ms and when they would show: 14.3 gives "14.3 ms", 18
            // gives "18 ms", 250.4 gives "250 ms".
            const bool fraction = std::fabs(v) < 100.0f && std::fabs(v - round_half_away(v)) >= 0.05f;
            return fixed(v, fraction ? 1 : 0) + " ms";
        }
        case UnitFormat::Percent: {
            const float p = v * 100.0f;
            return fixed(p, std::fabs(p - round_half_away(p)) < 0.05f ? 0 : 1) + "%";
        }
        case UnitFormat::Ratio: return fixed(v, 1) + ":1";
        case UnitFormat::Semitones: return whole_with_sign(v, " st");
        case UnitFormat::Cents: return whole_with_sign(v, " ct");
        case UnitFormat::Plain: return fixed(v, 1);
    }
    // Reached only when unit holds none of the enumerators.
    return fixed(v, 1);
}

const ControlDescriptor* ModuleDescriptor::control(std::string_view control_id) const {
    const auto i = control_index(control_id);
    return i ? &controls[*i] : nullptr;
}

std::string_view module_kind_id(ModuleKind kind) { return MODULE_CATALOGUE[kind].id; }

std::optional<ModuleKind> module_kind_from_id(std::string_view id) {
    for (const auto& row : MODULE_CATALOGUE) {
        if (row.id == id) return row.kind;
    }
    return std::nullopt;
}

std::string_view module_section_title(ModuleSection section) {
    switch (section) {
        case ModuleSection::DynamicsPitch: return "Dynamics & Pitch";
        case ModuleSection::DriveAmp: return "Drive & Amp";
        case ModuleSection::CabMod: return "Cab & Mod";
        case ModuleSection::SpaceMaster: return "Space & Master";
    }
    return "";
}

namespace catalogue {
const ModuleDescriptor* descriptor_by_id(std::string_view id) {
    const auto kind = module_kind_from_id(id);
    return kind ? &MODULE_CATALOGUE[*kind] : nullptr;
}
}  // namespace catalogue

}  // namespace kestova::domain
