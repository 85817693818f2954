/*
 * Picks devices, sample formats and buffer sizes from what a host and its devices report, raises
 * the priority of callback threads and words stream faults for display. A device whose queries
 * fail is skipped, while a failed device list, a device that is not found or an unreadable default
 * format comes back as a DeviceError. The choosing functions keep no state. What is shared is the
 * atomic promotion service, a flag per thread, and the caller's StreamStatus, where
 * record_stream_error leaves a code that stream_error_text reads.
 */
#include "device_core/choice.hpp"
#include "device_core/convert.hpp"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <tuple>

namespace device_core {

std::string_view format_name(SampleFormat f) {
    // Indexed by the enumerator's value, so the order has to match SampleFormat: a format inserted
    // in the enum needs its name at the same place here.
    static constexpr std::string_view names[] = {"i8", "i16", "i32", "i64", "u8", "u16", "u32", "u64", "f32", "f64"};
    return names[static_cast<std::size_t>(f)];
}

std::size_t sample_bytes(SampleFormat f) {
    // sizeof does not evaluate its operand, so the pointer serves only to carry the sample type
    // and is never read through.
    return visit_format(f, [](auto* p) { return sizeof(*p); });
}

std::string DeviceError::to_string() const {
    switch (kind) {
        case Kind::Device: return "audio device error: " + text;
        case Kind::Stream: return "audio stream error: " + text;
        case Kind::StartTimeout: return "audio stream start timed out after " + std::to_string(millis) + " ms";
    }
    // Reached only by a kind outside the cases above.
    return text;
}

// Null entries and devices whose name cannot be read are left out. Order and duplicates are kept,
// so a caller that needs a unique list has to make it so.
std::vector<std::string> device_names(const std::vector<DevicePtr>& devices, bool (*filter)(const Device&)) {
    std::vector<std::string> names;
    names.reserve(4);
    for (const auto& d : devices) {
        if (!d || !filter(*d)) continue;
        auto n = d->name();
        if (n) names.push_back(std::move(n.value()));
    }
    return names;
}

// A failed query counts as having no input, the same as an empty list.
bool has_input_config(const Device& d) {
    auto r = d.supported_input_configs();
    return r && !r.value().empty();
}

bool has_output_config(const Device& d) {
    auto r = d.supported_output_configs();
    return r && !r.value().empty();
}

namespace {
// True for an empty string too, since all_of holds on an empty range. The span from tab to
// carriage return also covers newline, vertical tab and form feed.
bool blank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}
}  // namespace

DeviceResult<std::vector<OutputDeviceEntry>> list_output_devices(Host& host) {
    std::optional<std::string> default_name;
    if (auto def = host.default_output_device()) {
        if (auto n = def->name()) default_name = n.value();
    }
    auto devices = host.devices();
    if (!devices) return DeviceError::device("could not enumerate output devices: " + devices.error());
    auto names = device_names(devices.value(), &has_output_config);
    // The default is added even when the enumeration left it out; if it is there already, the
    // duplicate goes below.
    if (default_name) names.push_back(*default_name);
    std::erase_if(names, blank);
    // unique drops only neighbouring equals, so the sort has to come first. Two devices that share
    // a name end up as one entry.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::vector<OutputDeviceEntry> out;
    out.reserve(names.size());
    for (auto& n : names) {
        // Compared before the next line moves the name away.
        const bool is_default = default_name && *default_name == n;
        out.push_back({std::move(n), is_default});
    }
    // Stability keeps the rest in name order: with B as the default, A, B, C becomes B, A, C.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.is_default && !b.is_default; });
    return out;
}

// Without a name the host's default is returned as it is, with no check of its output configs.
// With a name, the first exact match in the host's order wins.
DeviceResult<DevicePtr> find_output_device(Host& host, const std::optional<std::string>& name) {
    if (!name) {
        if (auto def = host.default_output_device()) return def;
        return DeviceError::device("no default output device available");
    }
    auto devices = host.devices();
    if (!devices) return DeviceError::device("could not enumerate output devices: " + devices.error());
    std::vector<std::string> seen;
    for (const auto& d : devices.value()) {
        // A device of the right name but without outputs is passed over, and so reported as not
        // found.
        if (!d || !has_output_config(*d)) continue;
        auto n = d->name();
        if (!n) continue;
        if (n.value() == *name) return d;
        // Eight names keep the error text short; the search itself goes on, so a match further
        // down the list is still found.
        if (seen.size() < 8) seen.push_back(n.value());
    }
    if (seen.empty()) return DeviceError::device("output device not found: " + *name);
    std::string joined;
    for (std::size_t i = 0; i < seen.size(); ++i) joined += (i ? ", " : "") + seen[i];
    return DeviceError::device("output device not found: " + *name + "; available output devices: " + joined);
}

// Falls back to the default format when no range covers the wanted rate or the ranges cannot be
// read, so a caller has to look at the returned sample_rate. Say the default is stereo f32 at
// 48000 and 96000 is wanted: a stereo i16 range covering it is only remembered, and a later stereo
// f32 range covering it is returned instead. Without that later range, the i16 one is used.
DeviceResult<OutputConfig> choose_output_config(const Device& device, std::optional<std::uint32_t> wanted) {
    auto def = device.default_output_config();
    if (!def) return DeviceError::device("could not read the default output format: " + def.error());
    const OutputConfig d = def.value();
    if (!wanted || *wanted == d.sample_rate) return d;
    auto ranges = device.supported_output_configs();
    if (!ranges) return d;
    std::optional<ConfigRange> remembered;
    for (const auto& r : ranges.value()) {
        if (*wanted < r.min_rate || *wanted > r.max_rate) continue;
        if (r.format == d.format && r.channels == d.channels)
            return OutputConfig{r.channels, *wanted, r.buffer, r.format};
        if (!remembered) remembered = r;
    }
    if (remembered) return OutputConfig{remembered->channels, *wanted, remembered->buffer, remembered->format};
    return d;
}

std::uint32_t fixed_buffer_frames(std::uint32_t requested, std::optional<BufferRange> range) {
    // The device's range is applied last and wins over these limits: a request of 0 becomes 512,
    // then 1024 if the range is 1024 to 2048.
    std::uint32_t v = requested == 0 ? 512 : std::clamp<std::uint32_t>(requested, 16, 16384);
    if (range) {
        // std::clamp requires its low bound not to exceed the high one, so a range reported with
        // its ends swapped is put in order first.
        const auto lo = std::min(range->min, range->max);
        const auto hi = std::max(range->min, range->max);
        v = std::clamp(v, lo, hi);
    }
    return v;
}

namespace {
bool sched_fifo_service(std::uint32_t buffer_frames, std::uint32_t sample_rate) {
    // A callback thread that its audio server already runs in real time (a JACK server started
    // with real-time scheduling gives each client's thread a priority below its own) keeps the
    // server's priority: raising one client's thread above the server and the other clients
    // inverts the order the server chose for its graph.
    int policy = SCHED_OTHER;
    sched_param current{};
    // Returning true makes promote_current_thread mark the thread as done, so it is not asked
    // about again.
    if (pthread_getschedparam(pthread_self(), &policy, &current) == 0 && (policy == SCHED_FIFO || policy == SCHED_RR))
        return true;
    // Shorter periods get a higher priority within the lower half of the FIFO range.
    const int lo = sched_get_priority_min(SCHED_FIFO);
    const int hi = sched_get_priority_max(SCHED_FIFO);
    // Both calls return -1 on failure.
    if (lo < 0 || hi < lo) return false;
    // With a FIFO range of 1 to 99 at 48000 Hz, 128 frames last 2.7 ms and get 50, 512 frames last
    // 10.7 ms and get 33, and 1024 frames last 21.3 ms and get 25.
    const double period_ms = 1000.0 * buffer_frames / sample_rate;
    int prio = period_ms <= 3.0 ? lo + (hi - lo) / 2 : (period_ms <= 12.0 ? lo + (hi - lo) / 3 : lo + (hi - lo) / 4);
    sched_param p{};
    p.sched_priority = prio;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) == 0;
}

// Atomic because callback threads load it while a control thread may be replacing it.
std::atomic<PromotionService> g_service{&sched_fifo_service};
thread_local bool t_promoted = false;
}  // namespace

// Null puts the built-in service back, so g_service never holds null and is called without a
// check. Threads already promoted keep their priority.
void set_promotion_service(PromotionService service) { g_service.store(service ? service : &sched_fifo_service); }

bool current_thread_promoted() { return t_promoted; }

// Meant to be called repeatedly from a callback: after a success it returns at once, while a
// refusal leaves the flag unset and the next call tries again.
void promote_current_thread(std::uint32_t buffer_frames, std::uint32_t sample_rate) {
    if (t_promoted) return;
    // The floor of 8000 keeps a rate of 0 from becoming a divisor in the service.
    if (g_service.load()(buffer_frames, std::max<std::uint32_t>(sample_rate, 8000))) t_promoted = true;
}

// A later error overwrites an earlier one. The release store pairs with the acquire load in
// stream_error_text.
void record_stream_error(StreamStatus& status, const StreamError& error) {
    status.fault.store(error.kind == StreamError::Kind::DeviceNotAvailable ? 1 : 2, std::memory_order_release);
}

std::optional<std::string> stream_error_text(const StreamStatus& status) {
    switch (status.fault.load(std::memory_order_acquire)) {
        // Both codes mean there is no text to show; a code without a case of its own gets the
        // generic text.
        case 0:
        case 4: return std::nullopt;
        case 1: return "audio output device is no longer available";
        case 2: return "audio output backend reported a stream error";
        case 3: return "audio output device is consuming samples without a playback clock";
        default: return "audio output stream reported an unknown error";
    }
}

std::optional<std::string> stream_error_detail(StreamStatus& status) {
    // The detail is copied while the lock is held, so the caller's text does not change with later
    // writes.
    std::lock_guard lock(status.mutex);
    return status.detail;
}

std::vector<InputCapability> input_capabilities(const std::vector<ConfigRange>& ranges) {
    std::vector<InputCapability> out;
    out.reserve(4);
    for (const auto& r : ranges) {
        InputSampleFormat f;
        switch (r.format) {
            case SampleFormat::F32: f = InputSampleFormat::F32; break;
            case SampleFormat::I16: f = InputSampleFormat::I16; break;
            case SampleFormat::I32: f = InputSampleFormat::I32; break;
            case SampleFormat::U16: f = InputSampleFormat::U16; break;
            // This continues the for loop, not the switch: the range is dropped, and f is set
            // whenever push_back is reached.
            default: continue;
        }
        out.push_back({r.min_rate, r.max_rate, r.channels, f});
    }
    return out;
}

std::optional<InputChoice> choose_input_config(const std::vector<InputCapability>& caps, std::uint32_t rate) {
    const InputCapability* best = nullptr;
    // The smallest key wins: first the format, by enumerator order, then more channels, then the
    // higher minimum rate. Between mono and stereo f32 the second parts are -1 and -2, so stereo
    // is taken. The casts to signed types come before the minus, as negating an unsigned value
    // would wrap.
    auto key = [](const InputCapability& c) {
        return std::make_tuple(static_cast<int>(c.format), -static_cast<int>(c.channels),
                               -static_cast<std::int64_t>(c.min_rate));
    };
    for (const auto& c : caps) {
        if (c.channels < 1 || c.channels > 2 || c.min_rate > rate || rate > c.max_rate) continue;
        // Strictly less, so the earlier of two equal capabilities stays.
        if (!best || key(c) < key(*best)) best = &c;
    }
    if (!best) return std::nullopt;
    return InputChoice{best->channels, best->format};
}

// Has to name the same formats that input_capabilities lets through.
std::string readable_formats_text() { return "f32, i16, i32, u16"; }

// The reverse of the mapping in input_capabilities; F32 is handled by the default.
SampleFormat library_format(InputSampleFormat f) {
    switch (f) {
        case InputSampleFormat::I16: return SampleFormat::I16;
        case InputSampleFormat::I32: return SampleFormat::I32;
        case InputSampleFormat::U16: return SampleFormat::U16;
        default: return SampleFormat::F32;
    }
}

std::string no_readable_input_text(const std::string& device_name, std::uint32_t rate) {
    return device_name + " does not offer a " + std::to_string(rate) +
           " Hz mono or stereo input this product can read (" + readable_formats_text() + ")";
}

// An empty result means the rate is accepted, with both ends of a range included. When the configs
// cannot be read, the query's own error is the refusal.
std::optional<std::string> Device::rate_refusal(bool input, std::uint32_t rate) const {
    const auto configs = input ? supported_input_configs() : supported_output_configs();
    if (!configs) return configs.error();
    for (const ConfigRange& r : configs.value())
        if (r.min_rate <= rate && rate <= r.max_rate) return std::nullopt;
    return "the device does not offer " + std::to_string(rate) + " Hz";
}

}  // namespace device_core
