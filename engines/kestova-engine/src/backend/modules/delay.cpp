#include "backend/modules/delay.hpp"

#include <algorithm>
#include <cmath>

#include "backend/modules/fx_common.hpp"
#include "backend/vmath/scalar_tanh.hpp"
#include "backend/vmath/trig.hpp"

namespace kestova::backend::modules {
namespace {

std::size_t line_for(float rate) {
    return std::max<std::size_t>(2048, static_cast<std::size_t>(std::ceil(2.0 * static_cast<double>(rate))));
}

}  // namespace

DelayModule::DelayModule(float sample_rate)
    : line_length_(line_for(floor_rate(sample_rate))),
      left_(2 * line_length_, 0.0f),
      right_(2 * line_length_, 0.0f),
      sample_rate_(floor_rate(sample_rate)),
      length_(0.36f * floor_rate(sample_rate)),
      glide_(fx::one_pole(0.045f, floor_rate(sample_rate))),
      feedback_glide_(feedback_, 0.015f, sample_rate_),
      mix_glide_(mix_, 0.015f, sample_rate_),
      tape_glide_(1.0f, 0.045f, sample_rate_),
      pingpong_glide_(0.0f, 0.045f, sample_rate_),
      tone_glide_(0.0f, 0.015f, sample_rate_),
      crossing_frames_(static_cast<std::uint32_t>(0.04f * sample_rate_)),
      crossing_(crossing_frames_) {}

void DelayModule::take_new_rig() { cross_to_target(); }

void DelayModule::cross_to_target() {
    const float target = target_length();
    // Under way already, or nowhere to go: the length glides as for a knob. Before the first block
    // there is nothing to cross from, and a new delay glides from its initial length as it always
    // has.
    if (!played_ || crossing_ < crossing_frames_ || std::fabs(target - length_) < 1.0f) return;
    from_length_ = length_;
    length_ = target;
    crossing_ = 0;
}

DelayMode DelayModule::mode() const {
    return (mode_ >= 0 && mode_ <= 3) ? static_cast<DelayMode>(mode_) : DelayMode::Digital;
}

void DelayModule::update(const ModuleSettings& values, const ModuleDescriptor& descriptor) {
    const ModuleControls<domain::ModuleKind::Delay> controls(values, descriptor);
    controls.store<"time">(time_ms_);
    controls.store<"feedback">(feedback_);
    controls.store<"tone">(tone_hz_);
    controls.store<"mix">(mix_);
    const bool sync_before = sync_;
    sync_ = controls.read<"sync">() >= 0.5f;
    const std::int32_t mode_before = mode_;
    mode_ = choice_index(controls.read<"mode">());
    const DelayMode m = mode();
    // A mode that moves the length (into or out of Slapback's cap) or the sync switch (between
    // the time knob and the beat) is a switch, not a hand on the time knob: the new length is
    // taken at once, crossfading from the old one.
    if (mode_ != mode_before || sync_ != sync_before) cross_to_target();
    feedback_glide_.set(feedback_ * (m == DelayMode::Slapback ? 0.45f : 1.0f));
    mix_glide_.set(mix_);
    tape_glide_.set(m == DelayMode::Tape ? 1.0f : 0.0f);
    pingpong_glide_.set(m == DelayMode::PingPong ? 1.0f : 0.0f);
}

float DelayModule::target_length() const {
    const DelayMode m = mode();
    float t = 0.0f;
    if (sync_) {
        // a NaN tempo would make every length NaN; it counts as the slowest tempo
        const float bpm = std::isnan(tempo_) ? 40.0f : std::clamp(tempo_, 40.0f, 260.0f);
        t = std::clamp(60000.0f / bpm, 20.0f, 1800.0f);
    } else {
        t = m == DelayMode::Slapback ? std::min(time_ms_, 220.0f) : time_ms_;
    }
    const float n = static_cast<float>(line_length_);
    return std::min(n - 8.0f, std::max(16.0f, t * 0.001f * sample_rate_));
}

void DelayModule::process_stereo(std::span<float> left, std::span<float> right) {
    const std::size_t n = std::min(left.size(), right.size());
    if (n == 0) return;
    played_ = true;
    const DelayMode m = mode();
    const std::size_t size = line_length_;
    const float fsize = static_cast<float>(size);
    const float target = target_length();
    float tone = tone_hz_;
    if (m == DelayMode::Tape) tone = std::min(tone, 3800.0f);
    if (m == DelayMode::Slapback) tone = std::min(tone, 4500.0f);
    const float cutoff = std::clamp(tone, 200.0f, 0.42f * sample_rate_);
    tone_glide_.set(std::clamp(1.0f - std::exp(-fx::kTwoPi * cutoff / sample_rate_), 0.01f, 0.99f));
    const float c = tone_glide_.target();
    const float g_steady = feedback_glide_.target();
    const float increment = 4.08407f / sample_rate_;
    const float wow_depth = 0.0008f * sample_rate_;
    const float dry_steady = 1.0f - 0.35f * mix_;
    // Feedback and mix on their way glide sample by sample; settled, they are constants.
    const bool gliding = feedback_glide_.moving() || mix_glide_.moving();
    const float right_scale = m == DelayMode::PingPong ? 0.5f : 1.015f;
    // A new mode, tone or rig on its way: one general loop blends the modes and the reads frame by
    // frame.
    const bool crossing = crossing_ < crossing_frames_;
    const bool blending = tape_glide_.moving() || pingpong_glide_.moving() || tone_glide_.moving() || crossing;

    // The state lives in locals through the loops: the stores to float arrays could alias the
    // members, which would send every step of the tone and glide chains through memory.
    std::size_t write = write_;
    float length = length_;
    float phase = phase_;
    float tone_left = tone_left_;
    float tone_right = tone_right_;
    fx::Glide feedback_glide = feedback_glide_, mix_glide = mix_glide_;
    fx::Glide tape_glide = tape_glide_, pingpong_glide = pingpong_glide_, tone_glide = tone_glide_;
    float* const line_left = left_.data();
    float* const line_right = right_.data();
    const float from_length = from_length_;
    std::uint32_t crossed = crossing_;

    // d is within [4, size - 4] and k is at most size - 1 even if it were not, so write + size - k
    // lies in [write + 1, 2 size): inside the doubled line, with its older neighbour, unwrapped. d
    // is positive, where truncation is the floor.
    auto read = [&](const float* line, float d) {
        const float whole = static_cast<float>(static_cast<std::int32_t>(d));
        const auto k = std::min(static_cast<std::size_t>(static_cast<std::int64_t>(whole)), size - 1);
        const float* const at = line + (write + size - k);
        return at[0] + (at[-1] - at[0]) * (d - whole);
    };

    for (std::size_t start = 0; start < n; start += kPass) {
        const std::size_t count = std::min(kPass, n - start);
        // The read positions depend only on the glide and the wow oscillator, not on the signal:
        // they are worked out for the pass first, so the echo loop below holds only the signal path.
        // The wow's phases go through one array sine (in read_left_, which then takes the positions).
        const bool tape = m == DelayMode::Tape;
        float* const wow_sine = read_left_.data();
        for (std::size_t i = 0; i < count; ++i) {
            phase = fx::wrap_phase(phase + increment);
            wow_sine[i] = phase;
        }
        if (tape || blending) vmath::sin(wow_sine, wow_sine, count);
        if (blending) {
            for (std::size_t i = 0; i < count; ++i) {
                length += (target - length) * glide_;
                tape_share_[i] = tape_glide.next();
                pingpong_share_[i] = pingpong_glide.next();
                const float wow = wow_sine[i] * wow_depth * tape_share_[i];
                read_left_[i] = std::clamp(length + wow, 4.0f, fsize - 4.0f);
                read_right_[i] = std::clamp(1.015f * length + wow, 4.0f, fsize - 4.0f);
                half_right_[i] = std::clamp(0.5f * length + wow, 4.0f, fsize - 4.0f);
                if (crossing) {
                    from_left_[i] = std::clamp(from_length + wow, 4.0f, fsize - 4.0f);
                    from_right_[i] = std::clamp(1.015f * from_length + wow, 4.0f, fsize - 4.0f);
                    from_half_right_[i] = std::clamp(0.5f * from_length + wow, 4.0f, fsize - 4.0f);
                    crossed = std::min(crossed + 1, crossing_frames_);
                    crossing_share_[i] = fx::crossfade_gain(crossed, crossing_frames_);
                }
            }
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                length += (target - length) * glide_;
                const float wow = tape ? wow_sine[i] * wow_depth : 0.0f;
                read_left_[i] = std::clamp(length + wow, 4.0f, fsize - 4.0f);
                read_right_[i] = std::clamp(right_scale * length + wow, 4.0f, fsize - 4.0f);
            }
        }
        float* const out_left = left.data() + start;
        float* const out_right = right.data() + start;
        const auto store = [&](float* line, float v) {
            line[write] = v;
            line[write + size] = v;
        };
        // One copy of the echo loop per mode, so the loop itself holds no test of the mode.
        const auto echo = [&]<DelayMode M>() {
            for (std::size_t i = 0; i < count; ++i) {
                float g = g_steady, mix = mix_, dry = dry_steady;
                if (gliding) {
                    g = feedback_glide.next();
                    mix = mix_glide.next();
                    dry = 1.0f - 0.35f * mix;
                }
                const float in_left = out_left[i];
                const float in_right = out_right[i];
                const float y_left = read(line_left, read_left_[i]);
                const float y_right = read(line_right, read_right_[i]);
                tone_left += (y_left - tone_left) * c;
                tone_right += (y_right - tone_right) * c;
                float echo_left = tone_left;
                float echo_right = tone_right;
                if constexpr (M == DelayMode::Tape) {
                    echo_left = 0.9f * vmath::scalar_tanh(1.15f * tone_left);
                    echo_right = 0.9f * vmath::scalar_tanh(1.15f * tone_right);
                }
                if constexpr (M == DelayMode::PingPong) {
                    store(line_left, std::clamp(in_left + g * echo_right, -2.0f, 2.0f));
                    store(line_right, std::clamp(g * echo_left, -2.0f, 2.0f));
                } else {
                    store(line_left, std::clamp(in_left + g * echo_left, -2.0f, 2.0f));
                    store(line_right, std::clamp(in_right + g * echo_right, -2.0f, 2.0f));
                }
                write = write + 1 == size ? 0 : write + 1;
                out_left[i] = std::clamp(mix * tone_left + dry * in_left, -1.8f, 1.8f);
                out_right[i] = std::clamp(mix * tone_right + dry * in_right, -1.8f, 1.8f);
            }
        };
        // Every mode at once, each by its share: the routing, the saturation and the tone move over
        // frame by frame.
        const auto blend = [&]() {
            for (std::size_t i = 0; i < count; ++i) {
                const float g = feedback_glide.next();
                const float mix = mix_glide.next();
                const float dry = 1.0f - 0.35f * mix;
                const float tone_c = tone_glide.next();
                const float tape_share = tape_share_[i], pingpong_share = pingpong_share_[i];
                const float in_left = out_left[i];
                const float in_right = out_right[i];
                // The right tap of each mode, each by its share.
                const auto right_tap = [&](float full, float half) {
                    const float y = read(line_right, full);
                    return y + (read(line_right, half) - y) * pingpong_share;
                };
                float y_left = read(line_left, read_left_[i]);
                float y_right = right_tap(read_right_[i], half_right_[i]);
                if (crossing) {
                    const float from_left = read(line_left, from_left_[i]);
                    const float from_right = right_tap(from_right_[i], from_half_right_[i]);
                    y_left = from_left + (y_left - from_left) * crossing_share_[i];
                    y_right = from_right + (y_right - from_right) * crossing_share_[i];
                }
                tone_left += (y_left - tone_left) * tone_c;
                tone_right += (y_right - tone_right) * tone_c;
                const float echo_left =
                    tone_left + (0.9f * vmath::scalar_tanh(1.15f * tone_left) - tone_left) * tape_share;
                const float echo_right =
                    tone_right + (0.9f * vmath::scalar_tanh(1.15f * tone_right) - tone_right) * tape_share;
                const float own_left = in_left + g * echo_left, own_right = in_right + g * echo_right;
                store(line_left,
                      std::clamp(own_left + (in_left + g * echo_right - own_left) * pingpong_share, -2.0f, 2.0f));
                store(line_right, std::clamp(own_right + (g * echo_left - own_right) * pingpong_share, -2.0f, 2.0f));
                write = write + 1 == size ? 0 : write + 1;
                out_left[i] = std::clamp(mix * tone_left + dry * in_left, -1.8f, 1.8f);
                out_right[i] = std::clamp(mix * tone_right + dry * in_right, -1.8f, 1.8f);
            }
        };
        if (blending) {
            blend();
            continue;
        }
        switch (m) {
            case DelayMode::Tape: echo.template operator()<DelayMode::Tape>(); break;
            case DelayMode::PingPong: echo.template operator()<DelayMode::PingPong>(); break;
            default: echo.template operator()<DelayMode::Digital>(); break;
        }
    }
    feedback_glide_ = feedback_glide;
    mix_glide_ = mix_glide;
    tape_glide_ = tape_glide;
    pingpong_glide_ = pingpong_glide;
    tone_glide_ = tone_glide;
    write_ = write;
    crossing_ = crossed;
    length_ = length;
    phase_ = phase;
    tone_left_ = tone_left;
    tone_right_ = tone_right;
}

std::uint32_t DelayModule::settle_frames() const {
    const float from = crossing_ < crossing_frames_ ? from_length_ : 0.0f;
    const float length = std::max({length_, target_length(), from});
    const float wow = mode() == DelayMode::Tape ? 0.0008f * sample_rate_ : 0.0f;
    const float tap = std::min(1.015f * length + wow, static_cast<float>(line_length_) - 4.0f);
    // The read interpolates towards the sample one older than its whole part.
    return static_cast<std::uint32_t>(std::ceil(tap)) + 2;
}

void DelayModule::reset() {
    std::fill(left_.begin(), left_.end(), 0.0f);
    std::fill(right_.begin(), right_.end(), 0.0f);
    write_ = 0;
    tone_left_ = tone_right_ = 0.0f;
    phase_ = 0.0f;
    crossing_ = crossing_frames_;
    feedback_glide_.jump();
    mix_glide_.jump();
    tape_glide_.jump();
    pingpong_glide_.jump();
    tone_glide_.jump();
}

}  // namespace kestova::backend::modules
