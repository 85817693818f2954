// Device choice on both sides, the buffer rule, real-time promotion and the stream fault record.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device_core/device.hpp"

namespace device_core {

// Every output-side failure; to_string gives its display form.
struct DeviceError {
    enum class Kind : std::uint8_t { Device, Stream, StartTimeout };
    Kind kind = Kind::Device;
    std::string text;          // Device, Stream
    std::uint64_t millis = 0;  // StartTimeout

    static DeviceError device(std::string t) { return {Kind::Device, std::move(t), 0}; }
    static DeviceError stream(std::string t) { return {Kind::Stream, std::move(t), 0}; }
    static DeviceError start_timeout(std::uint64_t ms) { return {Kind::StartTimeout, {}, ms}; }
    std::string to_string() const;
};

template <class T>
using DeviceResult = result_core::Result<T, DeviceError>;

struct OutputDeviceEntry {
    std::string name;
    bool is_default = false;
};

enum class StreamFault : std::uint8_t { None = 0, DeviceGone = 1, Backend = 2, NoClock = 3 };

// Shared by the engine handle, the output worker and every output stream's error callback.
struct StreamStatus {
    std::mutex mutex;
    std::optional<std::string> detail;
    std::atomic<std::uint8_t> fault{0};
    // The period and rate the output stream runs at now, where its backend reports them (a JACK
    // server's period can change while the stream plays).
    std::shared_ptr<StreamState> live = std::make_shared<StreamState>();
};

std::vector<std::string> device_names(const std::vector<DevicePtr>& devices, bool (*filter)(const Device&));
bool has_input_config(const Device& d);
bool has_output_config(const Device& d);

DeviceResult<std::vector<OutputDeviceEntry>> list_output_devices(Host& host);
DeviceResult<DevicePtr> find_output_device(Host& host, const std::optional<std::string>& name);
DeviceResult<OutputConfig> choose_output_config(const Device& device, std::optional<std::uint32_t> wanted_rate);
std::uint32_t fixed_buffer_frames(std::uint32_t requested, std::optional<BufferRange> range);

// Promotes the calling thread to real-time priority at most once per thread; failure is silent.
void promote_current_thread(std::uint32_t buffer_frames, std::uint32_t sample_rate);
// The real-time priority service: returns true when the thread was promoted. The default one uses
// SCHED_FIFO and leaves a thread that already runs in real time (FIFO or round-robin) as it is;
// tests install their own to see what is passed.
using PromotionService = bool (*)(std::uint32_t buffer_frames, std::uint32_t sample_rate);
void set_promotion_service(PromotionService service);  // null restores SCHED_FIFO
bool current_thread_promoted();

void record_stream_error(StreamStatus& status, const StreamError& error);
std::optional<std::string> stream_error_text(const StreamStatus& status);
std::optional<std::string> stream_error_detail(StreamStatus& status);

// Input side.
enum class InputSampleFormat : std::uint8_t { F32 = 0, I16 = 1, I32 = 2, U16 = 3, None = 4 };
struct InputCapability {
    std::uint32_t min_rate = 0;
    std::uint32_t max_rate = 0;
    std::uint16_t channels = 0;
    InputSampleFormat format = InputSampleFormat::None;
};
struct InputChoice {
    std::uint16_t channels = 0;
    InputSampleFormat format = InputSampleFormat::None;
};
std::vector<InputCapability> input_capabilities(const std::vector<ConfigRange>& ranges);
std::optional<InputChoice> choose_input_config(const std::vector<InputCapability>& caps, std::uint32_t rate);
std::string readable_formats_text();
SampleFormat library_format(InputSampleFormat f);
// "{} does not offer a {} Hz mono or stereo input this product can read ({})"
std::string no_readable_input_text(const std::string& device_name, std::uint32_t rate);

}  // namespace device_core
