/*
 * Turns a tuner reading into the texts and numbers that the panel draws, and holds the reference
 * tunings. Without a reading prepare returns an idle readout; with one it derives the register,
 * the detail line, the in-tune state and the needle's goal from the same frequency and cents. The
 * string search, the chip label and the dial sizes are independent helpers, and nothing here keeps
 * state between calls.
 */
#include "ui/panels/tuner/readout.hpp"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstdio>
#include <system_error>
#include <utility>

namespace kestova::ui::panels::tuner {

namespace {

// One decimal in the "C" form (to_chars, not printf: the plug-in's host may run under any locale).
std::string one_decimal(float v) {
    char buf[64];
    // to_chars writes no terminator, so the string is cut at r.ptr. The longest float in this form
    // has a sign, 39 digits, a point and one decimal, which fits in 64.
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::fixed, 1);
    return r.ec == std::errc{} ? std::string(buf, r.ptr) : std::string();
}

constexpr TuningString kStandardE[] = {{"E2", 82.41f}, {"A2", 110.0f},  {"D3", 146.83f},
                                       {"G3", 196.0f}, {"B3", 246.94f}, {"E4", 329.63f}};
constexpr TuningString kDropD[] = {{"D2", 73.42f}, {"A2", 110.0f},  {"D3", 146.83f},
                                   {"G3", 196.0f}, {"B3", 246.94f}, {"E4", 329.63f}};
constexpr TuningString kDropC[] = {{"C2", 65.41f},  {"G2", 98.0f},  {"C3", 130.81f},
                                   {"F3", 174.61f}, {"A3", 220.0f}, {"D4", 293.66f}};
constexpr TuningString kSevenB[] = {{"B1", 61.74f}, {"E2", 82.41f},  {"A2", 110.0f}, {"D3", 146.83f},
                                    {"G3", 196.0f}, {"B3", 246.94f}, {"E4", 329.63f}};
// The spans point into the static arrays above, so what tunings() hands out stays valid. The
// caller's tuning index counts in this order.
const Tuning kTunings[] = {{"Standard E", kStandardE}, {"Drop D", kDropD}, {"Drop C", kDropC}, {"7-Str B", kSevenB}};

}  // namespace

std::string_view register_of(float f) {
    if (f < 130.0f) return "Low";
    if (f < 330.0f) return "Mid";
    return "High";
}

bool in_tune(float cents) { return std::fabs(cents) <= 4.0f; }

Readout prepare(const std::optional<pitch_core::TunerReading>& reading, bool listening) {
    Readout out;
    if (!reading) {
        out.note = "--";
        out.state = listening ? DisplayState::Listening : DisplayState::OutOfTune;
        out.detail = listening ? "pluck an open string (B1\u2013E6)" : "no guitar input";
        return out;
    }
    const float f = reading->frequency, c = reading->cents;
    const std::string_view reg = register_of(f);
    // lround takes halves away from zero, so -12.5 gives -13. Only the plus is added by hand, as
    // to_string brings the minus; -0.4 rounds to 0 and reads "+0".
    const long cents = std::lround(c);
    std::string detail = cents >= 0 ? "+" : "";
    detail += std::to_string(cents);
    detail += "\u00a2 \u00b7 ";
    detail += one_decimal(f);
    detail += " Hz \u00b7 ";
    detail += reg;
    out.detail = std::move(detail);
    // Judged on the unrounded cents: 4.3 reads "+4" in the detail line and still counts as out of
    // tune.
    if (in_tune(c)) {
        out.state = DisplayState::InTune;
        out.in_tune = std::string(reg) + " \u00b7 IN TUNE";
    } else {
        out.state = DisplayState::OutOfTune;
    }
    out.note = reading->note_label();
    out.target_cents = std::clamp(c, -50.0f, 50.0f);
    out.frequency = f;
    return out;
}

std::span<const Tuning> tunings() { return kTunings; }

std::optional<std::size_t> nearest_string(std::span<const TuningString> strings, float f) {
    // Written as a negated comparison so that NaN is refused too, before it reaches the logarithm.
    if (!(f > 0.0f) || !std::isfinite(f)) return std::nullopt;
    std::optional<std::size_t> best;
    double best_distance = 0.0;
    for (std::size_t i = 0; i < strings.size(); ++i) {
        // The distance is in octaves, not in Hz: between strings at 100 and 400 Hz the halfway
        // point is 200, not 250.
        const double d = std::fabs(std::log2(static_cast<double>(f) / strings[i].frequency));
        // The strict comparison keeps the earlier string on a tie, which is the lower one as the
        // lists run from low to high.
        if (!best || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

std::string chip_label(const TuningString& s) {
    char buf[48];
    // The note is a string_view, which need not end in a zero, so its length is passed along.
    std::snprintf(buf, sizeof buf, "%.*s (%ldHz)", static_cast<int>(s.note.size()), s.note.data(),
                  std::lround(s.frequency));
    return buf;
}

float screen_width(float available) { return std::max(available, 120.0f); }
// The cap takes over at a width of 130, where 0.4 of it reaches 52.
float dial_radius(float width) { return std::min(0.4f * width, 52.0f); }

}  // namespace kestova::ui::panels::tuner
