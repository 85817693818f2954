#include "backend/modules/cabinet_module.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "backend/cabinet/cab_ir.hpp"
#include "backend/modules/fx_common.hpp"

namespace kestova::backend::modules {

namespace biquad = fx_core::biquad;

namespace cab {

std::vector<fx_core::Convolver> build_model_convolvers(std::uint32_t sample_rate) {
    std::vector<fx_core::Convolver> out;
    out.reserve(cab_ir::kModelCount);
    for (std::size_t model = 0; model < cab_ir::kModelCount; ++model) {
        const std::vector<float> ir = cab_ir::synthesize_ir(model, sample_rate);
        out.emplace_back(ir, kPartitionHint);
    }
    return out;
}

}  // namespace cab

namespace {

constexpr float kButterworthQ = 0.707f;
// A filter control that moves while the module plays glides there, redesigned every this many
// frames: a section redesigned in one step on a sounding note would ring with the step.
constexpr std::uint32_t kGlideFrames = 32;
constexpr float kGlideSeconds = 0.015f;
// How long the filters after the convolver may ring on past the response.
constexpr float kFilterRingSeconds = 0.015f;

std::uint32_t whole_rate(float rate) {
    const float r = std::round(rate);
    if (!(r > 0.0f)) return 0;
    if (r >= 4294967295.0f) return 4294967295u;
    return static_cast<std::uint32_t>(r);
}

// A section is redesigned only when its control moved past the threshold since the last update;
// a stored value that is not a number always redesigns.
bool moved(float value, float previous, float threshold) {
    if (!std::isfinite(value)) return false;
    return std::isnan(previous) || std::abs(value - previous) > threshold;
}

}  // namespace

CabinetModule::CabinetModule(float sample_rate, std::size_t max_block)
    : sample_rate_(floor_rate(sample_rate)),
      builtin_(cab::build_model_convolvers(whole_rate(sample_rate_))),
      wet_(std::max<std::size_t>(128, max_block), 0.0f),
      fade_frames_(fx::crossfade_frames(sample_rate_)),
      wet_old_(wet_.size(), 0.0f),
      mix_coeff_(fx::one_pole(0.012f, sample_rate_)),
      level_coeff_(fx::one_pole(0.012f, sample_rate_)) {
    glide_step_ = 1.0f - std::pow(1.0f - fx::one_pole(kGlideSeconds, sample_rate_), static_cast<float>(kGlideFrames));
    design_low_cut(72.0f);
    design_high_cut(6600.0f);
    design_resonance(2.5f);
    design_air(1.0f);
    wanted_ = designed_;
    low_cut_hz_ = designed_[0];
    high_cut_hz_ = designed_[1];
    resonance_db_ = designed_[2];
    air_db_ = designed_[3];
}

ModuleTiming CabinetModule::timing(const ModuleSettings& values, const ModuleDescriptor& descriptor, float sample_rate,
                                   std::size_t custom_ir_frames) {
    const float rate = floor_rate(sample_rate);
    const ModuleControls<domain::ModuleKind::Cab> controls(values, descriptor);
    const float mix = controls.clamped<"mix">();
    if (!(mix > 0.0f)) return {};
    const bool custom = choice_index(controls.read<"model">()) >= static_cast<std::int32_t>(cab::kCustomModel);
    const std::size_t response =
        custom && custom_ir_frames > 0 ? custom_ir_frames : cab_ir::ir_length(whole_rate(rate));
    // The low cut at its lowest corner is the filter that rings longest.
    const std::size_t filters = static_cast<std::size_t>(std::ceil(kFilterRingSeconds * rate));
    return {0, static_cast<std::uint32_t>(std::min<std::size_t>(response + filters, 0xFFFFFFFFu)), false};
}

// At low rates the high cut (up to 12 kHz) and the air shelf (4 kHz) can sit at or above Nyquist,
// where the designs have poles outside the unit circle; such a section is pulled just below it.
float CabinetModule::below_nyquist(float hz) const { return std::min(hz, 0.49f * sample_rate_); }

void CabinetModule::design_low_cut(float hz) {
    coeffs_[0] = biquad::high_pass(below_nyquist(hz), kButterworthQ, sample_rate_);
    designed_[0] = hz;
}

void CabinetModule::design_high_cut(float hz) {
    coeffs_[1] = biquad::low_pass(below_nyquist(hz), kButterworthQ, sample_rate_);
    designed_[1] = hz;
}

void CabinetModule::design_resonance(float db) {
    coeffs_[2] = biquad::peaking(96.0f, db, 1.05f, sample_rate_);
    designed_[2] = db;
}

void CabinetModule::design_air(float db) {
    coeffs_[3] = biquad::high_shelf(below_nyquist(4000.0f), db, sample_rate_, kButterworthQ);
    designed_[3] = db;
}

void CabinetModule::design(std::size_t section, float value) {
    switch (section) {
        case 0: design_low_cut(value); break;
        case 1: design_high_cut(value); break;
        case 2: design_resonance(value); break;
        default: design_air(value); break;
    }
}

void CabinetModule::glide_filters() {
    gliding_ = false;
    for (std::size_t s = 0; s < 4; ++s) {
        const float from = designed_[s], to = wanted_[s];
        if (from == to) continue;
        // The corners glide in octaves, the gains in decibels.
        float value = s < 2 ? from * std::pow(to / from, glide_step_) : from + (to - from) * glide_step_;
        const bool there = s < 2 ? std::abs(value - to) <= 0.001f * to : std::abs(value - to) <= 0.001f;
        if (there || !std::isfinite(value)) value = to;
        design(s, value);
        gliding_ = gliding_ || value != to;
    }
}

void CabinetModule::update(const ModuleSettings& values, const ModuleDescriptor& descriptor) {
    const ModuleControls<domain::ModuleKind::Cab> controls(values, descriptor);
    const std::int32_t model = choice_index(controls.read<"model">());
    model_ =
        static_cast<std::uint32_t>(std::clamp<std::int32_t>(model, 0, static_cast<std::int32_t>(cab::kCustomModel)));

    const float low_cut = controls.clamped<"low_cut">();
    const float high_cut = controls.clamped<"high_cut">();
    const float resonance = controls.clamped<"resonance">();
    const float air = controls.clamped<"air">();
    const float mix = controls.clamped<"mix">();
    const float level_db = controls.clamped<"level">();

    if (std::isfinite(mix)) mix_target_ = mix;
    level_target_ = fx::db_to_gain_or_one(level_db);

    const bool low_moved = moved(low_cut, low_cut_hz_, 0.2f);
    const bool high_moved = moved(high_cut, high_cut_hz_, 5.0f);
    const bool res_moved = moved(resonance, resonance_db_, 0.02f);
    const bool air_moved = moved(air, air_db_, 0.02f);
    const std::array<bool, 4> moves = {low_moved, high_moved, res_moved, air_moved};
    const std::array<float, 4> settings = {low_cut, high_cut, resonance, air};
    for (std::size_t s = 0; s < 4; ++s) {
        if (!moves[s]) continue;
        wanted_[s] = settings[s];
        // Nothing sounds in the filters yet: the new design can start at once.
        if (!sounding_) design(s, settings[s]);
        gliding_ = gliding_ || designed_[s] != wanted_[s];
    }
    // The previous values follow every update, so a control creeping by less than its threshold
    // per update never redesigns.
    low_cut_hz_ = low_cut;
    high_cut_hz_ = high_cut;
    resonance_db_ = resonance;
    air_db_ = air;
}

fx_core::Convolver& CabinetModule::active_convolver() {
    if (model_ < builtin_.size()) return builtin_[model_];
    if (custom_) return custom_->convolver;
    return builtin_[0];
}

void CabinetModule::process_mono(std::span<float> buffer) {
    fx_core::Convolver& convolver = active_convolver();
    if (&convolver != playing_) {
        // A new response: it starts from silence and fades in over the one heard so far.
        convolver.reset();
        fading_from_ = playing_;
        fade_ = fading_from_ ? fade_frames_ : 0;
        playing_ = &convolver;
    }
    sounding_ = true;
    for (std::size_t start = 0; start < buffer.size(); start += wet_.size()) {
        const std::span<float> dry = buffer.subspan(start, std::min(wet_.size(), buffer.size() - start));
        const std::span<float> wet(wet_.data(), dry.size());
        std::copy(dry.begin(), dry.end(), wet.begin());
        convolver.process(wet);
        if (fading_from_) {
            const std::span<float> old(wet_old_.data(), dry.size());
            std::copy(dry.begin(), dry.end(), old.begin());
            fading_from_->process(old);
            for (std::size_t i = 0; i < dry.size(); ++i) {
                if (fade_ > 0) --fade_;
                wet[i] += (old[i] - wet[i]) * fx::crossfade_gain(fade_, fade_frames_);
            }
            if (fade_ == 0) fading_from_ = nullptr;
        }
        // The filter states and the smoothed gains in local copies: the stores through the
        // sample pointers cannot alias them, so they stay in registers from sample to sample
        // instead of going through memory. The same operations in the same order.
        std::array<fx_core::BiquadCoefficients, 4> c = coeffs_;
        std::array<fx_core::BiquadState, 4> st = states_;
        float mix = mix_, level = level_;
        const float mix_target = mix_target_, mix_coeff = mix_coeff_;
        const float level_target = level_target_, level_coeff = level_coeff_;
        const auto run = [&](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i) {
                float w = wet[i];
                for (std::size_t s = 0; s < 4; ++s) w = biquad::process(c[s], st[s], w);
                mix += (mix_target - mix) * mix_coeff;
                level += (level_target - level) * level_coeff;
                const float out = (w * mix + (1.0f - mix) * dry[i]) * level;
                dry[i] = fx::soft_bound(out);
            }
        };
        if (!gliding_) {
            run(0, dry.size());
        } else {
            // Counted in frames, not blocks, so that the output does not depend on the block size.
            for (std::size_t i = 0; i < dry.size();) {
                if (glide_countdown_ == 0) {
                    if (gliding_) glide_filters();
                    c = coeffs_;
                    glide_countdown_ = kGlideFrames;
                }
                const std::size_t m = std::min<std::size_t>(glide_countdown_, dry.size() - i);
                run(i, i + m);
                glide_countdown_ -= static_cast<std::uint32_t>(m);
                i += m;
            }
        }
        states_ = st;
        mix_ = mix;
        level_ = level;
    }
}

void CabinetModule::reset() {
    for (auto& c : builtin_) c.reset();
    if (custom_) custom_->convolver.reset();
    // From silence there is nothing to fade from.
    playing_ = nullptr;
    fading_from_ = nullptr;
    fade_ = 0;
    for (auto& s : states_) biquad::reset(s);
    // From silence the filters start where they are going.
    for (std::size_t s = 0; s < 4; ++s) {
        if (designed_[s] != wanted_[s]) design(s, wanted_[s]);
    }
    gliding_ = false;
    sounding_ = false;
    glide_countdown_ = 0;
    if (std::isfinite(mix_target_)) mix_ = mix_target_;
    if (std::isfinite(level_target_)) level_ = level_target_;
}

std::shared_ptr<const CabinetIr> CabinetModule::set_custom_ir(std::shared_ptr<const CabinetIr> ir) {
    std::shared_ptr<CustomCabinet> old = install_custom(prepare_custom_cabinet(std::move(ir)));
    if (!old) return nullptr;
    // The returned handle points at the old response but owns the whole old slot.
    const CabinetIr* old_ir = old->ir.get();
    return std::shared_ptr<const CabinetIr>(std::move(old), old_ir);
}

std::shared_ptr<CustomCabinet> CabinetModule::install_custom(std::shared_ptr<CustomCabinet> custom) {
    std::shared_ptr<CustomCabinet> back;
    if (custom_ && playing_ == &custom_->convolver) {
        // Heard now: it stays to fade out, and the one held before goes back. Should that one
        // still be fading out (two changes within a fade), its fade ends here.
        back = std::exchange(held_, std::move(custom_));
        if (back && fading_from_ == &back->convolver) {
            fading_from_ = nullptr;
            fade_ = 0;
        }
    } else {
        back = std::move(custom_);
    }
    custom_ = std::move(custom);
    return back;
}

}  // namespace kestova::backend::modules

namespace kestova::backend {

std::shared_ptr<CustomCabinet> prepare_custom_cabinet(std::shared_ptr<const CabinetIr> ir) {
    if (!ir) return nullptr;
    fx_core::Convolver convolver(ir->samples, modules::cab::kPartitionHint);
    return std::make_shared<CustomCabinet>(CustomCabinet{std::move(ir), std::move(convolver)});
}

}  // namespace kestova::backend
