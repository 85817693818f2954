// The standalone program's audio-thread work: one RenderState per output stream, built on the
// output worker thread by renderer::prepare and then driven by renderer::render once per chunk.
// render never blocks, allocates or frees (a newly handed custom impulse response builds its
// convolver inside the chain; everything it replaces goes back to the UI thread). The demo riffs
// are not part of the build: the output worker renders them once the stream plays and hands each
// over through the state's RiffBank.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "backend/cabinet/ir.hpp"
#include "backend/chain/meters.hpp"
#include "backend/chain/prepared.hpp"
#include "domain/rack_state.hpp"
#include "platform/audio/capture_backlog.hpp"
#include "platform/audio/engine_controls.hpp"
#include "platform/audio/looper.hpp"
#include "platform/audio/mailboxes.hpp"
#include "platform/audio/riff_bank.hpp"
#include "result_core/result.hpp"
#include "sync_core/spsc_ring.hpp"

namespace kestova::platform::audio {

// What the engine handle hands to the output worker to build the renderer from.
struct EngineSeed {
    // Receives the chain's meters handle once; dropped right after (a capacity-1 channel's sender).
    std::function<void(std::shared_ptr<backend::ChainMeters>)> meters_sender;
    domain::RackState rack;
    std::shared_ptr<const backend::CabinetIr> custom_ir;
    RackMailboxReceiver rack_mailbox;
    IrMailboxReceiver ir_mailbox;
    sync_core::RingConsumer<float> capture;
    // What the renderer's capture reader counts (blocks zero-filled, samples dropped); optional.
    std::shared_ptr<CaptureStats> capture_stats;
    sync_core::RingProducer<float> tap;
    EngineControls controls;
    std::shared_ptr<std::atomic<bool>> recording;
    sync_core::RingProducer<float> recorder_ring;
    RepaintCallback repaint;
    // Where the output worker puts the demo riffs once the stream plays; the state makes its own
    // when none is given.
    std::shared_ptr<RiffBank> riffs;
    // The rate of the stream configuration the output worker chose; set before prepare.
    std::uint32_t stream_sample_rate = 48000;
};

// The meter values a repaint request reported, doubled and rounded.
struct MeterSnapshot {
    std::int32_t input = 0;
    std::int32_t output = 0;
    std::int32_t output_peak = 0;
    std::int32_t gain_reduction = 0;
    std::uint32_t clip = 0;
    bool operator==(const MeterSnapshot&) const = default;
};

class RenderState;

namespace renderer {
// 2 x value rounded half away from zero, saturated to 32 bits; NaN gives 0.
std::int32_t meter_step(float value);
MeterSnapshot snapshot_of(const backend::ChainMeterValues& v);
// 33 x (rate / 1000), at least 1; and max(250 x (rate / 1000), that).
std::uint32_t frames_for_33ms(std::uint32_t rate);
std::uint32_t frames_for_250ms(std::uint32_t rate);

// Processes min(left, right, 1024) frames in place and writes silence to the rest of both.
void render(RenderState& state, std::span<float> left, std::span<float> right);
}  // namespace renderer

class RenderState {
public:
    static constexpr std::size_t kMaxFrames = 1024;
    static constexpr std::size_t kRecorderChunkFrames = 128;

    // Built at the seed's stream rate; takes over everything of the seed but its meters sender.
    explicit RenderState(EngineSeed& seed);

    backend::PreparedChain& chain() { return chain_; }
    const Looper& looper() const { return looper_; }
    std::shared_ptr<backend::ChainMeters> meters() const { return meters_; }
    std::uint64_t riff_index() const { return riff_index_; }
    std::uint64_t riff_position() const { return riff_position_; }
    float riff_gain() const { return riff_gain_; }
    float riff_step() const { return riff_step_; }
    // Empty until the output worker has rendered it.
    std::span<const float> riff(std::size_t i) const { return riffs_->riff(i); }
    const std::shared_ptr<RiffBank>& riff_bank() const { return riffs_; }
    std::uint32_t sample_rate() const { return sample_rate_; }
    const CaptureStats& capture_stats() const { return *capture_.stats(); }

private:
    friend void renderer::render(RenderState&, std::span<float>, std::span<float>);

    backend::PreparedChain chain_;
    std::vector<float> scratch_;
    std::uint32_t sample_rate_;
    std::shared_ptr<RiffBank> riffs_;
    std::uint64_t riff_index_ = 0;
    std::uint64_t riff_position_ = 0;
    float riff_gain_ = 0.0f;
    float riff_step_;
    Looper looper_;
    RackMailboxReceiver rack_mailbox_;
    IrMailboxReceiver ir_mailbox_;
    CaptureBacklog capture_;
    sync_core::RingProducer<float> tap_;
    std::shared_ptr<std::atomic<bool>> bypass_;
    std::shared_ptr<std::atomic<bool>> riff_playing_;
    std::shared_ptr<std::atomic<std::uint8_t>> riff_choice_;
    std::shared_ptr<std::atomic<bool>> recording_;
    sync_core::RingProducer<float> recorder_ring_;
    RepaintCallback repaint_;
    std::shared_ptr<backend::ChainMeters> meters_;
    bool have_snapshot_ = false;
    MeterSnapshot last_snapshot_{};
    std::uint32_t frames_33ms_;
    std::uint32_t frames_250ms_;
    std::uint32_t frames_since_repaint_ = 0;
};

namespace renderer {

// The two start-up reports that prepare sends to the waiting engine start.
enum class PrepareStage { Preparing, Prepared };

// Sends a start-up report; false when nobody waits for it any more.
using StartupSend = std::function<bool(PrepareStage)>;

// The built state (never null), or why it was not built.
using PrepareResult = result_core::Result<std::unique_ptr<RenderState>, std::string>;

inline constexpr const char* kNotAwaited = "output startup is no longer being awaited";

// Builds the renderer on the output worker thread: reports Preparing, builds the state at the
// seed's stream rate, hands out the meters handle, reports Prepared. A refused report drops what
// was built and fails with kNotAwaited.
PrepareResult prepare(const StartupSend& send, EngineSeed seed);

// Renders every riff the bank does not have yet at `rate` and publishes each as it is done: the
// riff `first` names (used as min(first, 3)) before the others, which follow in order, so that a
// riff chosen before the stream came up is the one that comes first. `go_on` is asked before each
// riff; false stops the rendering there.
void render_riffs(RiffBank& bank, std::uint32_t rate, std::uint8_t first, const std::function<bool()>& go_on);

}  // namespace renderer

}  // namespace kestova::platform::audio
