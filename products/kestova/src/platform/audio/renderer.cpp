/*
 * Produces each chunk of an output stream's sound: prepare builds a RenderState out of the seed,
 * and render then takes that state through one fixed sequence per call. Captured input, crossfaded
 * with a demo riff when one plays, gathers in a mono scratch buffer. The tuner tap is fed from
 * there, before the chain and looper work on the two channel copies, while the recorder gets their
 * finished stereo sound. Mailboxes are emptied first, so a new rack or cabinet already shapes the
 * chunk at hand. render_riffs fills the RiffBank that the state shares through a pointer.
 */
#include "platform/audio/renderer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "backend/render/riff.hpp"

namespace kestova::platform::audio {

namespace renderer {

// One step is half a unit: -12.3 gives -24.6 and then -25, 0.25 gives 0.5 and then 1. Changes that
// stay within a step therefore leave two snapshots equal.
std::int32_t meter_step(float value) {
    const double d = static_cast<double>(value) * 2.0;
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it,
    // as it is for values outside 32 bits.
    if (std::isnan(d)) return 0;
    const double r = std::round(d);  // halves away from zero
    if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

MeterSnapshot snapshot_of(const backend::ChainMeterValues& v) {
    return MeterSnapshot{meter_step(v.input_db), meter_step(v.output_db), meter_step(v.output_peak_db),
                         meter_step(v.gain_reduction_db), v.clip ? 1u : 0u};
}

std::uint32_t frames_for_33ms(std::uint32_t rate) {
    // Dividing first keeps the product within 32 bits for every rate and drops the part below
    // 1000: 44100 gives 33 x 44 = 1452.
    const std::uint32_t f = 33 * (rate / 1000);
    return f == 0 ? 1 : f;
}

std::uint32_t frames_for_250ms(std::uint32_t rate) {
    return std::max<std::uint32_t>(250 * (rate / 1000), frames_for_33ms(rate));
}

}  // namespace renderer

// Members are built in the order the class declares them, so chain_ exists before meters_ asks it
// for its handle. riff_step_ is the gain change per frame of an 18 ms fade, 1/864 at 48000; the
// floor of 8000 keeps a rate of 0 from dividing by zero.
RenderState::RenderState(EngineSeed& seed)
    : chain_(seed.stream_sample_rate, seed.rack),
      scratch_(kMaxFrames, 0.0f),
      sample_rate_(seed.stream_sample_rate),
      riffs_(seed.riffs ? std::move(seed.riffs) : std::make_shared<RiffBank>()),
      riff_step_(1.0f / (static_cast<float>(std::max<std::uint32_t>(seed.stream_sample_rate, 8000)) * 0.018f)),
      looper_(seed.stream_sample_rate, std::move(seed.controls.looper)),
      rack_mailbox_(std::move(seed.rack_mailbox)),
      ir_mailbox_(std::move(seed.ir_mailbox)),
      capture_(std::move(seed.capture), seed.stream_sample_rate, std::move(seed.capture_stats)),
      tap_(std::move(seed.tap)),
      bypass_(std::move(seed.controls.bypass)),
      riff_playing_(std::move(seed.controls.riff_playing)),
      riff_choice_(std::move(seed.controls.riff_choice)),
      recording_(std::move(seed.recording)),
      recorder_ring_(std::move(seed.recorder_ring)),
      repaint_(std::move(seed.repaint)),
      meters_(chain_.meters()),
      frames_33ms_(renderer::frames_for_33ms(seed.stream_sample_rate)),
      frames_250ms_(renderer::frames_for_250ms(seed.stream_sample_rate)) {
    if (seed.custom_ir) chain_.set_custom_ir(std::move(seed.custom_ir));  // what comes back is released here
}

void renderer::render(RenderState& s, std::span<float> left, std::span<float> right) {
    // 1.-2. Hand-overs from the UI thread.
    s.rack_mailbox_.receive([&](domain::RackState& rack) { s.chain_.apply_rack(rack); });
    // The cabinet that install_custom gives back goes into the same box, so the replaced one is
    // not freed on this thread.
    s.ir_mailbox_.receive([&](IrBox& box) { box.cabinet = s.chain_.install_custom(std::move(box.cabinet)); });

    // 3. Bypass.
    s.chain_.host_bypass = s.bypass_ && s.bypass_->load(std::memory_order_relaxed);

    // 4. Input: the newest the capture ring has (its backlog kept short), silence for the rest.
    const std::size_t n = std::min({left.size(), right.size(), s.scratch_.size()});
    float* scratch = s.scratch_.data();
    s.capture_.read(scratch, n);

    // 5. Demo riff crossfade.
    const std::uint8_t choice = s.riff_choice_ ? s.riff_choice_->load(std::memory_order_relaxed) : 0;
    const std::uint64_t c = std::min<std::uint64_t>(choice, 3);
    // Another choice starts at its first sample but keeps the gain already reached.
    if (c != s.riff_index_) {
        s.riff_index_ = c;
        s.riff_position_ = 0;
    }
    const bool playing = s.riff_playing_ && s.riff_playing_->load(std::memory_order_relaxed);
    // A riff not rendered yet reads as empty: a riff asked for before it is here leaves the gain
    // at 0 and fades in from its first sample once it arrives.
    const std::span<const float> riff = s.riffs_->riff(static_cast<std::size_t>(s.riff_index_));
    // A gain above 0 keeps this running after playback is switched off, until the fade-out has
    // ended.
    if ((playing || !(s.riff_gain_ == 0.0f)) && !riff.empty() && n > 0) {
        float gain = s.riff_gain_;
        std::uint64_t pos = s.riff_position_;
        if (pos >= riff.size()) pos = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (playing) {
                // fmin and fmax end the fades on exactly 1 and 0, which the equality tests on gain
                // depend on.
                gain = std::fmin(gain + s.riff_step_, 1.0f);
            } else {
                gain = std::fmax(gain - s.riff_step_, 0.0f);
                if (gain == 0.0f) {
                    // Once faded out, the riff is rewound for the next start, and the rest of
                    // scratch stays plain input.
                    pos = 0;
                    break;
                }
            }
            // At full gain the riff replaces the input: no cosine per frame while it plays on.
            const float w = gain == 1.0f ? 1.0f : 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * gain);
            // With gain 0.5 the weight is 0.5, so an input of 0.2 and a riff sample of 0.6 mix to
            // 0.4.
            const float x = scratch[i];
            scratch[i] = x + (riff[pos] - x) * w;
            if (++pos >= riff.size()) pos = 0;
        }
        s.riff_gain_ = gain;
        s.riff_position_ = pos;
    }

    // 6. Tuner tap; what does not fit is dropped.
    if (s.tap_) s.tap_.push_slice(std::span<const float>(scratch, n));

    // 7.-9. Chain and looper on both channels.
    std::copy(scratch, scratch + n, left.data());
    std::copy(scratch, scratch + n, right.data());
    s.chain_.process(left.first(n), right.first(n));
    s.looper_.process(left.first(n), right.first(n));

    // 10. Recorder feed, interleaved, in chunks of 128 frames.
    if (s.recording_ && s.recorder_ring_ && s.recording_->load(std::memory_order_acquire)) {
        // A fixed stack buffer avoids allocating here; 300 frames go out as 128, 128 and 44.
        float interleaved[2 * RenderState::kRecorderChunkFrames];
        for (std::size_t at = 0; at < n; at += RenderState::kRecorderChunkFrames) {
            const std::size_t frames = std::min(RenderState::kRecorderChunkFrames, n - at);
            for (std::size_t i = 0; i < frames; ++i) {
                interleaved[2 * i] = left[at + i];
                interleaved[2 * i + 1] = right[at + i];
            }
            s.recorder_ring_.push_slice(std::span<const float>(interleaved, 2 * frames));
        }
    }

    // 11. Silence after the processed frames.
    std::fill(left.begin() + static_cast<std::ptrdiff_t>(n), left.end(), 0.0f);
    std::fill(right.begin() + static_cast<std::ptrdiff_t>(n), right.end(), 0.0f);

    // 12. Throttled repaint: about every 33 ms while the meters move, every 250 ms when steady.
    if (s.repaint_ && *s.repaint_) {
        const MeterSnapshot snap = renderer::snapshot_of(s.meters_->clone());
        const std::uint64_t since = static_cast<std::uint64_t>(s.frames_since_repaint_) + n;
        s.frames_since_repaint_ =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(since, std::numeric_limits<std::uint32_t>::max()));
        // The comparison is with the last reported snapshot, not the previous chunk's. At 48000
        // the thresholds are 1584 and 12000 frames, so with chunks of 256 moving meters repaint on
        // every seventh chunk.
        const std::uint32_t threshold = s.have_snapshot_ && s.last_snapshot_ == snap ? s.frames_250ms_ : s.frames_33ms_;
        if (s.frames_since_repaint_ >= threshold) {
            s.frames_since_repaint_ = 0;
            s.last_snapshot_ = snap;
            s.have_snapshot_ = true;
            (*s.repaint_)();
        }
    }
}

namespace renderer {

PrepareResult prepare(const StartupSend& send, EngineSeed seed) {
    if (!send(PrepareStage::Preparing)) return PrepareResult::failure(kNotAwaited);
    auto state = std::make_unique<RenderState>(seed);
    // The handle goes out before Prepared is reported, so it has been sent by the time the waiting
    // side learns of success.
    if (seed.meters_sender) {
        seed.meters_sender(state->meters());
        seed.meters_sender = nullptr;
    }
    if (!send(PrepareStage::Prepared)) return PrepareResult::failure(kNotAwaited);
    return PrepareResult::success(std::move(state));
}

void render_riffs(RiffBank& bank, std::uint32_t rate, std::uint8_t first, const std::function<bool()>& go_on) {
    // With first = 2 the order is 2, 0, 1, 3; a value of 9 is taken as 3 and gives 3, 0, 1, 2.
    const std::size_t lead = std::min<std::size_t>(first, RiffBank::kCount - 1);
    std::array<std::size_t, RiffBank::kCount> order{};
    order[0] = lead;
    for (std::size_t i = 0, at = 1; i < RiffBank::kCount; ++i)
        if (i != lead) order[at++] = i;
    for (const std::size_t i : order) {
        if (bank.ready(i)) continue;
        if (go_on && !go_on()) return;
        bank.publish(i, backend::riff::render_riff(static_cast<backend::riff::DemoRiff>(i), rate));
    }
}

}  // namespace renderer

}  // namespace kestova::platform::audio
