// Stereo Delay: one two-second line per channel read at a smoothed fractional length, a tone
// low-pass in the echo path and four modes (Digital, Tape, Ping-Pong, Slapback). The time is free
// in milliseconds or one beat of the rack tempo; a change of length glides (45 ms), bending the
// repeats as a tape machine would, and so does a change of mode: its wow, saturation, routing, tone
// limit and feedback scale move over to the new mode's instead of switching at once. The right tap
// does not glide between Ping-Pong's half length and the others' full length, which would sweep
// every echo the line holds across it: the two taps crossfade. A length that comes with a new mode
// (Slapback's cap) or a new rig is taken at once, crossfading from the reads at the old length, so
// that the echoes held do not bend either.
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
    void take_new_rig() override;
    // The later of the two taps, wherever the read position is gliding, until the first echo.
    std::uint32_t settle_frames() const override;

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
    // The length becomes the target at once, the reads crossfading from the old one to it.
    void cross_to_target();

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
    fx::Glide feedback_glide_, mix_glide_;  // per sample, towards the scaled feedback and mix_
    // How far the sound is Tape's (wow and saturation) and Ping-Pong's (routing and right tap),
    // 0..1, and the tone low-pass coefficient; all three glide when the mode or tone changes.
    fx::Glide tape_glide_, pingpong_glide_, tone_glide_;
    std::int32_t mode_ = 1;
    float tempo_ = 120.0f;
    float tone_left_ = 0.0f;
    float tone_right_ = 0.0f;
    float phase_ = 0.0f;
    bool sync_ = false;
    // A new rig's length taken at once: frames into the crossfade from the reads at from_length_
    // (crossing_frames_ when none is under way).
    float from_length_ = 0.0f;
    std::uint32_t crossing_frames_;
    std::uint32_t crossing_;
    // Some block has been processed since construction.
    bool played_ = false;
    // Read positions (in samples back) of one pass.
    std::array<float, kPass> read_left_{}, read_right_{};
    // While the mode or the length moves over: the right tap at half the length, the reads at the
    // old length and the new reads' share, at each frame of the pass.
    std::array<float, kPass> half_right_{}, from_left_{}, from_right_{}, from_half_right_{}, crossing_share_{};
    // While the mode moves over: Tape's and Ping-Pong's share at each frame of the pass.
    std::array<float, kPass> tape_share_{}, pingpong_share_{};
};

}  // namespace kestova::backend::modules
