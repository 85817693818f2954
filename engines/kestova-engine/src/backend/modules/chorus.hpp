// Dimension Chorus: one three-voice modulation engine per channel, the right one running slightly
// faster for width; the rate can follow the rack tempo (one cycle per four beats).
#pragma once

#include "backend/modules/processor.hpp"
#include "fx_core/modulation.hpp"

namespace kestova::backend::modules {

class ChorusModule final : public ModuleProcessor {
public:
    explicit ChorusModule(float sample_rate);
    bool is_stereo() const override { return true; }
    void update(const ModuleSettings& values, const ModuleDescriptor& descriptor) override;
    void process_stereo(std::span<float> left, std::span<float> right) override;
    void reset() override;
    void set_tempo(float bpm) override;
    // The longest voice of either channel.
    std::uint32_t settle_frames() const override;

    const fx_core::ModulationEngine& left() const { return left_; }
    const fx_core::ModulationEngine& right() const { return right_; }
    float tempo() const { return tempo_; }
    bool sync() const { return sync_; }

private:
    void configure_engines();

    fx_core::ModulationEngine left_;
    fx_core::ModulationEngine right_;
    float rate_ = 0.65f;
    float depth_ = 0.42f;
    float spread_ = 0.78f;
    float mix_ = 0.3f;
    float tempo_ = 120.0f;
    bool sync_ = false;
};

}  // namespace kestova::backend::modules
