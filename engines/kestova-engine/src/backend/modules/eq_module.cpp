// 8-Band EQ: fixed high-pass, 80 Hz low shelf, six peaking bands, 10 kHz high shelf.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "backend/modules/tone_modules.hpp"

namespace kestova::backend::modules {
namespace biquad = fx_core::biquad;

namespace {

// The index is shared: entry j pairs with now[j] in update(), with offsets[j] of a curve and with
// bands_[j], so reordering one means reordering all.
constexpr std::array<double, 8> kBandHz = {80, 160, 320, 640, 1200, 2500, 5000, 10000};

struct Curve {
    // In dB, added to the band's own setting: on kMesaV a 640 Hz band set to +3 dB is designed at
    // 1.4 dB.
    std::array<float, 8> offsets;
    float divisor;  // of the peaking bands' alpha
};
constexpr Curve kModern = {{0, 0, 0, 0, 0, 0, 0, 0}, 2.3f};
constexpr Curve kVintage = {{0.6f, 0.4f, 0.0f, 0.4f, 0.3f, 0.0f, -0.5f, -1.0f}, 1.7f};
constexpr Curve kMesaV = {{1.2f, 0.4f, -0.8f, -1.6f, 0.2f, 1.0f, 0.6f, -0.8f}, 2.9f};

}  // namespace

EqModule::EqModule(float sample_rate) : sample_rate_(floor_rate(sample_rate)) {
    // NaN marks a value never designed, which makes the first update() design every section
    // whatever the controls say.
    previous_.fill(std::numeric_limits<float>::quiet_NaN());
    high_pass_.c = biquad::high_pass(72.0f, 0.707f, sample_rate_);
    for (std::size_t j = 0; j < bands_.size(); ++j) {
        bands_[j].c = biquad::peaking_divisor(limit_design_hz(kBandHz[j], sample_rate_), 1.0, 2.3, sample_rate_);
    }
}

void EqModule::update(const ModuleSettings& values, const ModuleDescriptor& descriptor) {
    const ModuleControls<domain::ModuleKind::Eq> controls(values, descriptor);
    std::array<float, 10> now = {controls.clamped<"b80">(),  controls.clamped<"b160">(), controls.clamped<"b320">(),
                                 controls.clamped<"b640">(), controls.clamped<"b1k2">(), controls.clamped<"b2k5">(),
                                 controls.clamped<"b5k">(),  controls.clamped<"b10k">(), controls.clamped<"hpf">(),
                                 controls.read<"curve">()};

    bool moved = false;
    for (std::size_t i = 0; i < now.size(); ++i) {
        // The comparison is with the values last designed, not last seen, so slow drift adds up:
        // from 1.0, 1.015 is skipped but 1.03 redesigns. A control turning NaN after a finite
        // design does not count as a move.
        if (std::isnan(previous_[i]) || std::fabs(now[i] - previous_[i]) > 0.02f) moved = true;
    }
    if (!moved) return;

    // A broken value designs as the nearest sane one (flat band, lowest high-pass) so that the
    // sections never hold NaN coefficients.
    const auto sane = [](float v, float fallback) { return std::isfinite(v) ? v : fallback; };
    high_pass_.c = biquad::high_pass(sane(now[8], 24.0f), 0.707f, sample_rate_);
    const std::int32_t index = choice_index(now[9]);
    const Curve& curve = index == 1 ? kVintage : index == 2 ? kMesaV : kModern;
    for (std::size_t j = 0; j < 8; ++j) {
        // The clamp follows the offset, so the sum is what stays within 14 dB: 13.5 + 1.2 gives
        // 14, not 14.7.
        const float g = std::clamp(sane(now[j], 0.0f) + curve.offsets[j], -14.0f, 14.0f);
        const float hz = static_cast<float>(limit_design_hz(kBandHz[j], sample_rate_));
        if (j == 0) {
            bands_[j].c = biquad::low_shelf(hz, g, sample_rate_, 0.75f);
        } else if (j == 7) {
            bands_[j].c = biquad::high_shelf(hz, g, sample_rate_, 0.75f);
        } else {
            // Dividing by 40 rather than 20 gives the square root of the linear gain: +12 dB gives
            // about 2, whose square is about 4.
            const double a = std::pow(10.0, static_cast<double>(g) / 40.0);
            bands_[j].c = biquad::peaking_divisor(hz, a, static_cast<double>(curve.divisor), sample_rate_);
        }
    }
    previous_ = now;
}

void EqModule::process_mono(std::span<float> buffer) {
    for (float& x : buffer) {
        float y = high_pass_.run(x);
        for (Section& band : bands_) y = band.run(y);
        // Bounding happens after the last band, so the limited value never feeds back into the
        // filters.
        x = std::clamp(y, -2.0f, 2.0f);
    }
}

// previous_ stays, so an update() with unchanged controls after a reset designs nothing.
void EqModule::reset() {
    high_pass_.clear();
    for (Section& band : bands_) band.clear();
}

}  // namespace kestova::backend::modules
