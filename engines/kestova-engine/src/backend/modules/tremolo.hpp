// Amp Tremolo: the gain swings between 1 and 1 - depth with an Opto, Sine or Chop shape; in Pan
// the right channel runs half a cycle behind the left.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "backend/modules/fx_common.hpp"
#include "backend/modules/processor.hpp"

namespace kestova::backend::modules {

enum class TremoloShape : std::int32_t { Opto = 0, Sine = 1, Chop = 2 };

class TremoloModule final : public ModuleProcessor {
public:
    explicit TremoloModule(float sample_rate);
    bool is_stereo() const override { return true; }
    void update(const ModuleSettings& values, const ModuleDescriptor& descriptor) override;
    void process_stereo(std::span<float> left, std::span<float> right) override;
    void reset() override {
        phase_ = 0.0f;
        depth_glide_.jump();
    }

    // Shaped LFO value for a raw value u in 0..1.
    static float shape_value(std::int32_t shape, float u);

    static constexpr std::size_t kPass = 256;
    float rate() const { return rate_; }
    float depth() const { return depth_; }
    std::int32_t shape() const { return shape_; }
    bool pan() const { return pan_; }
    float phase() const { return phase_; }

private:
    float sample_rate_;
    float rate_ = 4.2f;
    float depth_ = 0.55f;
    fx::Glide depth_glide_;  // per sample, towards depth_
    std::int32_t shape_ = 0;
    float phase_ = 0.0f;
    bool pan_ = false;
    // One pass's LFO values, left then right: phases, cosines, then shaped values.
    std::array<float, 2 * kPass> lfo_{};
};

}  // namespace kestova::backend::modules
