// The tone-shaping mono modules in front of and around the amp: Console Boost, Overdrive,
// Tube Amp Head, Pedal Capture, 8-Band EQ and Air Exciter.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "backend/modules/fx_common.hpp"
#include "backend/modules/processor.hpp"
#include "fx_core/biquad.hpp"
#include "fx_core/oversampler.hpp"

namespace kestova::backend::modules {

// One biquad section: its design and its history.
struct Section {
    fx_core::BiquadCoefficients c;
    fx_core::BiquadState s;
    float run(float x) { return fx_core::biquad::process(c, s, x); }
    void clear() { fx_core::biquad::reset(s); }
};

// Highest frequency any fixed or control-driven design here may take: 0.42 of the rate, so that
// low host rates (8 kHz .. 22.05 kHz) never put a section at or past Nyquist, where it would run
// away. At 44.1 kHz and above every design frequency of these modules is below it.
inline double limit_design_hz(double hz, float sample_rate) {
    const double top = 0.42 * static_cast<double>(sample_rate);
    return hz < top ? hz : top;
}

class ConsoleBoost final : public ModuleProcessor {
public:
    explicit ConsoleBoost(float sample_rate);
    bool is_stereo() const override { return false; }
    void update(const ModuleSettings& values, const ModuleDescriptor& descriptor) override;
    void process_mono(std::span<float> buffer) override;
    void reset() override;

    float tight_hz() const { return tight_hz_; }
    float gain_target() const { return gain_target_; }
    const fx_core::BiquadCoefficients& tight_filter() const { return tight_.c; }
    const fx_core::BiquadCoefficients& mid_filter() const { return mid_.c; }

private:
    void design_tight(float hz);
    void design_mid(float db);

    Section tight_, mid_;
    float sample_rate_;
    float tight_hz_ = 110.0f, mid_push_db_ = 2.0f;
    float gain_current_ = 1.0f, gain_target_ = 1.0f, gain_step_;
};

class Overdrive final : public ModuleProcessor {
public:
    explicit Overdrive(float sample_rate);
    bool is_stereo() const override { return false; }
    void update(const ModuleSettings& values, const ModuleDescriptor& descriptor) override;
    void process_mono(std::span<float> buffer) override;
    void reset() override;

    std::uint8_t circuit() const { return circuit_; }
    bool asymmetric() const { return asymmetric_; }
    const fx_core::BiquadCoefficients& tone_filter() const { return tone_.c; }
    const fx_core::BiquadCoefficients& tight_filter() const { return tight_.c; }
    // The waveshaper for one oversampled value (exposed for the silence and ceiling checks).
    float shape(float v) const;
    // The waveshaper over n values, exactly as shape does each; out must not overlap v. With
    // `drives`, value i is driven by drives[i] instead of the drive control's gain.
    void shape_block(const float* v, float* out, std::size_t n, const float* drives = nullptr) const;

private:
    static constexpr std::size_t kPass = 256;

    void design_voicing(float tone, float tight);

    fx_core::Oversampler4x oversampler_;
    Section tight_, mid_, tone_;
    // The oversampled values of one pass, before and after the waveshaper.
    std::array<float, 4 * kPass> up_{}, shaped_{};
    float sample_rate_;
    float drive_gain_ = 2.0f, level_gain_ = 1.5f, blend_ = 1.0f;
    // Drive, level and blend glide per sample; while the drive moves, its gain per oversampled
    // value of the pass.
    fx::Glide drive_glide_, level_glide_, blend_glide_;
    std::array<float, 4 * kPass> drives_{};
    float designed_tone_, designed_tight_, designed_circuit_;
    // Value of the asymmetric core at silence for each circuit's bias, subtracted so that silence
    // maps to silence.
    std::array<float, 4> zero_{};
    std::uint8_t circuit_ = 0;
    bool asymmetric_ = true;
};

class TubeAmpHead final : public ModuleProcessor {
public:
    explicit TubeAmpHead(float sample_rate);
    bool is_stereo() const override { return false; }
    void update(const ModuleSettings& values, const ModuleDescriptor& descriptor) override;
    void process_mono(std::span<float> buffer) override;
    void reset() override;
    float amp_meter() const override { return meter_; }

    std::uint8_t model() const { return model_; }
    bool tight() const { return tight_; }
    bool bright() const { return bright_; }
    enum Filter { InputHighPass, InputPeak, BrightShelf, LowMidCut, VoicingPeak, Bass, Mid, Treble, Depth, Presence };
    const fx_core::BiquadCoefficients& filter(Filter f) const { return filters_[f].c; }
    // Frequencies of the three interstage high-passes for the current model (after the tight lift).
    std::array<float, 3> coupling_high_pass_hz() const;

    // The triode transfer curve of every preamp stage.
    static float triode(float u);
    // out[i] = triode(u[i]) for n values, n a multiple of four, with the powers as array powers
    // (each within one unit in the last place of std::pow): nearly always the same bits, never
    // further than 2^-21 of the value from triode. out may be u.
    void triode_block(const float* u, float* out, std::size_t n);

private:
    // Base-rate samples per pass of process_mono: the oversampled stages run one stage at a time
    // over a pass, so each stage's curve is evaluated on whole arrays.
    static constexpr std::size_t kPass = 256;
    static constexpr std::size_t kPassUp = 4 * kPass;

    void design(float bass, float mid, float treble, float presence, float depth);
    // The preamp stages over the oversampled samples v[0..n) in place; n is a multiple of four.
    void preamp(float* v, std::size_t n, float drive, bool gliding);
    // One pass of at most kPass samples; returns the largest power-stage output. `drive` is the
    // pass's drive while the gain holds still.
    float process_pass(float* buffer, std::size_t n, float drive);
    float drive_for(float gain) const;

    fx_core::Oversampler4x oversampler_;
    std::array<Section, 10> filters_{};
    // Interstage high-pass / low-pass states per coupling.
    std::array<float, 3> coupling_h_{}, coupling_l_{};
    float bias_follower_ = 0.0f, dc_tracker_ = 0.0f, sag_ = 0.0f;
    // One-pole steps: the couplings' follow the model and the tight lift, the others only the rate.
    std::array<float, 3> hp_step_{}, lp_step_{};
    float bias_rise_ = 0.0f, bias_fall_ = 0.0f, dc_step_ = 0.0f, sag_rise_ = 0.0f, sag_fall_ = 0.0f;
    float sample_rate_, oversampled_rate_;
    float gain_ = 6.8f, master_gain_ = 1.0f;
    // Gain and master glide per sample; while the gain moves, the first and third stage's drive
    // factors of each oversampled sample.
    fx::Glide gain_glide_, master_glide_;
    std::array<float, kPassUp> k1_{}, k3_{};
    std::array<float, 10> designed_;
    float meter_ = 0.0f;
    // Triode values at the fixed stage biases (second and fourth stage) and at the third stage's
    // model bias.
    float t_stage2_ = 0.0f, t_stage4_ = 0.0f, t_stage3_ = 0.0f;
    // The first stage's bias moves only with the signal's level and often holds its value (at
    // its ceiling, in silence): its curve value is kept and computed again only when it changes.
    float cached_bias_ = std::numeric_limits<float>::quiet_NaN(), cached_bias_curve_ = 0.0f;
    // Scratch of one pass: the oversampled signal, the curve inputs, the biases and their curve,
    // and the curve's intermediate values.
    std::array<float, kPassUp> up_{}, arg_{}, bias_{}, bias_curve_{}, x_{}, q_{};
    std::array<float, kPass> power_{};
    std::uint8_t model_ = 3;
    bool tight_ = true, bright_ = false;
};

class PedalCapture final : public ModuleProcessor {
public:
    explicit PedalCapture(float sample_rate);
    bool is_stereo() const override { return false; }
    void update(const ModuleSettings& values, const ModuleDescriptor& descriptor) override;
    void process_mono(std::span<float> buffer) override;
    void reset() override;

    std::uint8_t circuit() const { return circuit_; }
    const fx_core::BiquadCoefficients& high_pass() const { return high_pass_.c; }
    const fx_core::BiquadCoefficients& tone_shelf() const { return shelf_.c; }

private:
    fx_core::Oversampler4x oversampler_;
    Section high_pass_, shelf_;
    float previous_tone_, previous_circuit_;
    float sample_rate_;
    float drive_ = 3.0f, level_ = 1.0f, mix_ = 0.85f;
    fx::Glide drive_glide_, level_glide_, mix_glide_;  // per sample, towards the three above
    float feedback_ = 0.0f;
    float grit_offset_ = 0.0f;  // circuit 1's shaper value at silence
    std::uint8_t circuit_ = 0;
};

class EqModule final : public ModuleProcessor {
public:
    explicit EqModule(float sample_rate);
    bool is_stereo() const override { return false; }
    void update(const ModuleSettings& values, const ModuleDescriptor& descriptor) override;
    void process_mono(std::span<float> buffer) override;
    void reset() override;

    const fx_core::BiquadCoefficients& band(std::size_t j) const { return bands_[j].c; }
    const fx_core::BiquadCoefficients& high_pass() const { return high_pass_.c; }

private:
    Section high_pass_;
    std::array<Section, 8> bands_{};
    std::array<float, 10> previous_;
    float sample_rate_;
};

class AirExciter final : public ModuleProcessor {
public:
    explicit AirExciter(float sample_rate);
    bool is_stereo() const override { return false; }
    void update(const ModuleSettings& values, const ModuleDescriptor& descriptor) override;
    void process_mono(std::span<float> buffer) override;
    void reset() override;

    std::int32_t voice() const { return voice_; }
    float high_pass_hz() const { return previous_hpf_hz_; }
    const fx_core::BiquadCoefficients& high_pass() const { return high_pass_.c; }
    const fx_core::BiquadCoefficients& low_pass() const { return low_pass_.c; }

private:
    static constexpr std::size_t kPass = 256;

    fx_core::Oversampler4x oversampler_;
    // The oversampled values of one pass.
    std::array<float, 4 * kPass> up_{};
    Section high_pass_, low_pass_;
    float sample_rate_;
    float amount_ = 0.3f, amount_target_ = 0.3f;
    float mix_ = 0.3f, mix_target_ = 0.3f;
    float step_;
    std::int32_t voice_ = 0;
    float previous_hpf_hz_ = 3800.0f;
};

}  // namespace kestova::backend::modules
