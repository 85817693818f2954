// One running audio engine of the standalone program: its two worker threads ("kestova capture"
// and "audio-core output worker"), the UI ends of its rings and mailboxes, the recorder and the
// meters. Dropping the handle stops everything.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "result_core/result.hpp"
#include "backend/cabinet/ir.hpp"
#include "backend/chain/meters.hpp"
#include "device_core/choice.hpp"
#include "domain/rack_state.hpp"
#include "platform/audio/audio_error.hpp"
#include "platform/audio/capture_backlog.hpp"
#include "platform/audio/engine_controls.hpp"
#include "platform/audio/mailboxes.hpp"
#include "platform/audio/recorder.hpp"
#include "platform/audio/riff_bank.hpp"
#include "storage/audio_settings.hpp"
#include "sync_core/spsc_ring.hpp"

namespace kestova::platform::audio {

struct EngineSummary {
    std::string device_name;
    std::optional<std::string> input;
    std::optional<std::string> output;
    std::uint32_t requested_sample_rate = 0;
    std::uint32_t requested_buffer_frames = 0;
    std::uint32_t actual_sample_rate = 0;
    std::uint32_t actual_buffer_frames = 0;
    // The buffer size is the device's own (a JACK server's period), not one it was asked for.
    bool own_period = false;
};

// Milliseconds of one buffer: actual frames x 1000 / max(actual rate, 1).
float latency_ms(const EngineSummary& s);

inline constexpr std::size_t kCaptureRingSlots = 8192;
inline constexpr std::size_t kTapRingSlots = 32768;

class EngineHandle;
using StartResult = result_core::Result<EngineHandle, AudioError>;

class EngineHandle {
public:
    // Blocks until the engine plays or fails.
    static StartResult start(const storage::AudioSettings& requested, const domain::RackState& rack,
                             std::shared_ptr<const backend::CabinetIr> custom_ir, std::uint64_t generation,
                             RepaintCallback repaint, const EngineControls& controls);

    EngineHandle(EngineHandle&&) noexcept;
    EngineHandle& operator=(EngineHandle&&) noexcept;
    ~EngineHandle();

    void send_rack(const domain::RackState& rack);
    void publish_ir(std::shared_ptr<const backend::CabinetIr> ir);

    const EngineSummary& summary() const;
    std::shared_ptr<backend::ChainMeters> meters() const;
    // What the renderer's input side did: blocks it had to zero-fill, backlog it dropped.
    const CaptureStats& capture_stats() const;
    std::uint64_t generation() const;
    bool input_missing() const;
    // Whether the output worker has rendered all four demo riffs (it does so once the stream plays):
    // the state the engine tests wait for before they play one. The program itself does not ask.
    bool demo_riffs_ready() const;
    device_core::StreamStatus& stream_status() const;
    sync_core::RingConsumer<float>& tap() const;
    Recorder& recorder() const;
    RecordingToggle toggle_recording();

    struct Parts;

private:
    explicit EngineHandle(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

}  // namespace kestova::platform::audio
