// Stereo Delay: one two-second line per channel read at a smoothed fractional length, a tone
// low-pass in the echo path and four modes (Digital, Tape, Ping-Pong, Slapback). The time is free
// in milliseconds or one beat of the rack tempo; any change of length glides (45 ms).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "backend/modules/fx_common.hpp"
#include "backend/modules/processor.hpp"

namespace kestova::backend::modules {

enum class DelayMode : std::int32_t { Digital = 0, Tape = 1, PingPong = 2, Slapback = 3 };

class DelayModule final : public ModuleProcessor {
public:
    explicit DelayModule(float sample_rate);
    bool is_stereo() const override { return true; }
    void update(const ModuleSettings& values, const ModuleDescriptor& descriptor) override;
    void process_stereo(std::span<float> left, std::span<float> right) override;
    void reset() override;
    void set_tempo(float bpm) override { tempo_ = bpm; }

    // Length in samples the read position glides towards, for the current settings.
    float target_length() const;
    float current_length() const { return length_; }
    std::size_t line_length() const { return line_length_; }
    float time_ms() const { return time_ms_; }
    float feedback() const { return feedback_; }
    float tone_hz() const { return tone_hz_; }
    float mix() const { return mix_; }
    DelayMode mode() const;
    bool sync() const { return sync_; }
    float tempo() const { return tempo_; }

private:
    // Samples per pass of process_stereo.
    static constexpr std::size_t kPass = 256;

    // Each line twice over: every sample is written at its slot and again line_length_ further
    // on, so a read and its older neighbour never straddle the end.
    std::size_t line_length_;
    std::vector<float> left_;
    std::vector<float> right_;
    std::size_t write_ = 0;
    float sample_rate_;
    float time_ms_ = 360.0f;
    float length_;
    float glide_;  // one-pole step of the 45 ms length glide
    float feedback_ = 0.34f;
    float tone_hz_ = 4400.0f;
    float mix_ = 0.24f;
    fx::Glide feedback_glide_, mix_glide_;  // per sample, towards feedback_ and mix_
    std::int32_t mode_ = 1;
    float tempo_ = 120.0f;
    float tone_left_ = 0.0f;
    float tone_right_ = 0.0f;
    float phase_ = 0.0f;
    bool sync_ = false;
    // Read positions (in samples back) of one pass.
    std::array<float, kPass> read_left_{}, read_right_{};
};

}  // namespace kestova::backend::modules
