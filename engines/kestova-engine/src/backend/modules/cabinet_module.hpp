// Cabinet IR (kind 8, mono): convolution with one of seven built-in speaker responses or a custom
// one, then low cut, high cut, low resonance and air shelf, a wet/dry mix and an output level.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "backend/cabinet/custom.hpp"
#include "backend/modules/processor.hpp"
#include "fx_core/biquad.hpp"
#include "fx_core/convolver.hpp"

namespace kestova::backend::modules {

namespace cab {
// Model index of the custom response ("Custom WAV").
inline constexpr std::uint32_t kCustomModel = 7;
inline constexpr std::size_t kPartitionHint = 128;

// The seven built-in convolvers at a rate, models 0..6 in order.
std::vector<fx_core::Convolver> build_model_convolvers(std::uint32_t sample_rate);
}  // namespace cab

class CabinetModule final : public ModuleProcessor {
public:
    CabinetModule(float sample_rate, std::size_t max_block);

    bool is_stereo() const override { return false; }
    void update(const ModuleSettings& values, const ModuleDescriptor& descriptor) override;
    void process_mono(std::span<float> buffer) override;
    void reset() override;
    // The response rings for its own length, the filters after it a little longer; fully dry,
    // the module rings not at all. A custom model plays the custom response when there is one
    // (custom_ir_frames long).
    static ModuleTiming timing(const ModuleSettings& values, const ModuleDescriptor& descriptor, float sample_rate,
                               std::size_t custom_ir_frames);
    // Prepares the custom convolver and installs it; away from the audio thread only. What comes
    // back is a response the cabinet no longer needs, with the convolver built from it: both are
    // freed only when the caller lets go of the returned handle. Null when there is none. A null
    // `ir` removes the custom response.
    std::shared_ptr<const CabinetIr> set_custom_ir(std::shared_ptr<const CabinetIr> ir) override;
    // Swaps in a prepared response (null removes it); neither allocates nor frees. The previous
    // one comes back at once unless it is playing: then it is kept to fade out under the new one
    // and comes back from the next call instead (or goes with the module), so that the audio
    // thread never frees it.
    std::shared_ptr<CustomCabinet> install_custom(std::shared_ptr<CustomCabinet> custom) override;

    // Inspection for tests.
    std::uint32_t model() const { return model_; }
    bool has_custom() const { return custom_ != nullptr; }
    float sample_rate() const { return sample_rate_; }
    float mix_target() const { return mix_target_; }
    float level_target() const { return level_target_; }
    const fx_core::BiquadCoefficients& low_cut() const { return coeffs_[0]; }
    const fx_core::BiquadCoefficients& high_cut() const { return coeffs_[1]; }
    const fx_core::BiquadCoefficients& resonance() const { return coeffs_[2]; }
    const fx_core::BiquadCoefficients& air() const { return coeffs_[3]; }

private:
    float below_nyquist(float hz) const;
    void design_low_cut(float hz);
    void design_high_cut(float hz);
    void design_resonance(float db);
    void design_air(float db);
    // Section 0..3 (low cut, high cut, resonance, air) designed for a value.
    void design(std::size_t section, float value);
    // One glide step of every section towards its wanted value.
    void glide_filters();
    fx_core::Convolver& active_convolver();

    float sample_rate_;
    std::vector<fx_core::Convolver> builtin_;
    std::vector<float> wet_;
    std::shared_ptr<CustomCabinet> custom_;
    std::uint32_t model_ = 0;

    // A change of response crossfades from the convolver heard last to the new one, which starts
    // from silence. `held_` keeps a replaced custom response alive while it fades out.
    std::shared_ptr<CustomCabinet> held_;
    fx_core::Convolver* playing_ = nullptr;
    fx_core::Convolver* fading_from_ = nullptr;
    std::uint32_t fade_ = 0;
    std::uint32_t fade_frames_;
    std::vector<float> wet_old_;

    std::array<fx_core::BiquadCoefficients, 4> coeffs_{};  // low cut, high cut, resonance, air
    std::array<fx_core::BiquadState, 4> states_{};
    float low_cut_hz_, high_cut_hz_, resonance_db_, air_db_;
    // What each section is designed for now and where it is going (low cut and high cut in Hz,
    // resonance and air in dB).
    std::array<float, 4> designed_{}, wanted_{};
    bool gliding_ = false;
    // Played since its reset: a filter redesign then glides.
    bool sounding_ = false;
    std::uint32_t glide_countdown_ = 0;
    float glide_step_ = 1.0f;

    float mix_ = 1.0f, mix_target_ = 1.0f, mix_coeff_;
    float level_ = 1.0f, level_target_ = 1.0f, level_coeff_;
};

}  // namespace kestova::backend::modules
