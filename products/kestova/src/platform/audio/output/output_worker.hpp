// The thread "audio-core output worker": opens the output device, chooses the configuration and
// the buffer size, has the renderer built, builds and starts the output stream, reports which
// stream it got and keeps it alive until the engine stops.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "device_core/choice.hpp"
#include "sync_core/channel.hpp"
#include "platform/audio/output_adapter.hpp"
#include "platform/audio/renderer.hpp"

namespace kestova::platform::audio {

struct StreamSummary {
    std::string device_name;
    std::uint32_t sample_rate = 0;
    std::uint32_t buffer_frames = 0;
    std::uint16_t channels = 1;
    // The buffer size is the device's own choice, not one the program could ask for (a JACK
    // server's period): one other than the request is no refusal.
    bool own_period = false;
};

namespace startup {
struct Preparing {};
struct Prepared {};
struct Ready {
    StreamSummary summary;
};
struct Failed {
    device_core::DeviceError error;
};
}  // namespace startup
using StartupMessage = std::variant<startup::Preparing, startup::Prepared, startup::Ready, startup::Failed>;

namespace output_worker {

struct Stop {};

struct Inputs {
    EngineSeed seed;
    sync_core::Sender<StartupMessage> startup;  // rendezvous
    sync_core::Receiver<Stop> stop;
    std::optional<std::string> device_name;
    std::optional<std::uint32_t> sample_rate;
    std::uint32_t buffer_frames = 256;
    bool promote = true;
    std::shared_ptr<device_core::StreamStatus> status;
};

using BuildResult = device_core::DeviceResult<std::unique_ptr<device_core::Stream>>;

// The stream's error callback records the fault and then calls `repaint` (when set), so the
// window shows it without waiting for another reason to draw.
BuildResult build_stream(device_core::Device& device, const device_core::StreamConfig& config,
                         device_core::SampleFormat format, const std::shared_ptr<AdapterSlot>& slot,
                         const std::shared_ptr<device_core::StreamStatus>& status, const RepaintCallback& repaint);

void run(Inputs inputs);

}  // namespace output_worker

}  // namespace kestova::platform::audio
