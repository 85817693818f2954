// Our small audio-device interface. Everything above it (device choice, the output worker, input
// capture) talks to a Host; JACK (our own backend) and PortAudio are the real ones, the fake
// backend drives the tests.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "result_core/result.hpp"

namespace device_core {

// A value or the library's failure text.
template <class T>
using Result = result_core::Result<T, std::string>;

// Success or the library's failure text.
using Status = result_core::Result<void, std::string>;

enum class SampleFormat : std::uint8_t { I8, I16, I32, I64, U8, U16, U32, U64, F32, F64 };
inline constexpr std::size_t kSampleFormatCount = 10;
std::string_view format_name(SampleFormat f);
std::size_t sample_bytes(SampleFormat f);

struct BufferRange {
    std::uint32_t min = 0;
    std::uint32_t max = 0;
    bool operator==(const BufferRange&) const = default;
};

// One supported configuration range of a device.
struct ConfigRange {
    std::uint16_t channels = 2;
    std::uint32_t min_rate = 48000;
    std::uint32_t max_rate = 48000;
    std::optional<BufferRange> buffer;
    SampleFormat format = SampleFormat::F32;
};

// The configuration a stream is opened with (also a device's default output configuration).
struct OutputConfig {
    std::uint16_t channels = 2;
    std::uint32_t sample_rate = 48000;
    std::optional<BufferRange> buffer;
    SampleFormat format = SampleFormat::F32;
    bool operator==(const OutputConfig&) const = default;
};

// What a backend whose server can change under a playing stream (JACK) tells about it: the
// period and rate it runs at now, and which of its channels have a source wired to them. Written
// on the backend's threads, read on any thread, the audio thread included: plain atomics.
struct StreamState {
    std::atomic<std::uint32_t> buffer_frames{0};  // 0: not reported
    std::atomic<std::uint32_t> sample_rate{0};    // 0: not reported
    // Bit n is channel n. A backend that cannot tell leaves every channel counted.
    std::atomic<std::uint32_t> connected{~std::uint32_t{0}};
};

struct StreamConfig {
    std::uint16_t channels = 2;
    std::uint32_t sample_rate = 48000;
    std::optional<std::uint32_t> fixed_frames;  // none: the host's default buffer size
    // Filled by the backends that can tell while the stream lives; may be null.
    std::shared_ptr<StreamState> state{};
};

struct StreamError {
    enum class Kind : std::uint8_t { DeviceNotAvailable, Backend };
    Kind kind = Kind::Backend;
    std::string description;
};

// Called on the backend's stream thread with the interleaved buffer (in the stream's sample
// format) and its length in samples.
using DataCallback = std::function<void(void* samples, std::size_t count)>;
using ErrorCallback = std::function<void(const StreamError&)>;

// A built stream; destroying it stops it.
class Stream {
public:
    virtual ~Stream() = default;
    virtual Status play() = 0;
    // The frames per callback the stream actually runs with, once known.
    virtual std::optional<std::uint32_t> buffer_frames() const { return std::nullopt; }
};

class Device {
public:
    virtual ~Device() = default;
    virtual Result<std::string> name() const = 0;
    virtual Result<std::vector<ConfigRange>> supported_input_configs() const = 0;
    virtual Result<std::vector<ConfigRange>> supported_output_configs() const = 0;
    virtual Result<OutputConfig> default_output_config() const = 0;
    virtual Result<std::unique_ptr<Stream>> build_output_stream(const StreamConfig& config, SampleFormat format,
                                                                DataCallback data, ErrorCallback error) = 0;
    virtual Result<std::unique_ptr<Stream>> build_input_stream(const StreamConfig& config, SampleFormat format,
                                                               DataCallback data, ErrorCallback error) = 0;
    // Why a stream of this direction at `rate` would be refused, or none when it would open (or
    // the device cannot tell now, being busy). By default from the supported configurations.
    virtual std::optional<std::string> rate_refusal(bool input, std::uint32_t rate) const;
};

using DevicePtr = std::shared_ptr<Device>;

class Host {
public:
    virtual ~Host() = default;
    virtual Result<std::vector<DevicePtr>> devices() = 0;
    virtual DevicePtr default_input_device() = 0;
    virtual DevicePtr default_output_device() = 0;
};

// The default host: the one installed with set_default_host, else the system host (created on
// first use and kept for the life of the process).
std::shared_ptr<Host> default_host();
// Installs a host for everything that asks for the default one (tests install the fake); null
// goes back to the system host.
void set_default_host(std::shared_ptr<Host> host);

// Our JACK backend: one client "kestova" on the running server, a device per owner of physical
// ports ("system"). A client whose server went away is replaced when the devices are listed
// again, so a server started again is found, and the program's ports get back the connections
// they had on it.
std::shared_ptr<Host> make_jack_host();

// The PortAudio host, for ALSA and whatever else PortAudio offers except JACK: PortAudio's own
// JACK host is never opened (it cannot let go of a client whose server died). Each call
// initialises PortAudio afresh, so a host made after a device appeared sees it.
std::shared_ptr<Host> make_portaudio_host();

// JACK's devices through our backend, then PortAudio's; the default devices are PortAudio's, else
// JACK's.
std::shared_ptr<Host> make_system_host();

}  // namespace device_core
