// The PortAudio backend. PortAudio has no error callback and no range query, so a small monitor
// thread per playing stream turns an unexpected stop (an unplugged device, a vanished server) into
// a device-not-available error, and the supported ranges are probed at the common rates.
//
// JACK is served by our own backend (jack.cpp), never by PortAudio's JACK host: that host keeps its
// client of a server that died, waits minutes when its lost stream is stopped, and aborts the
// program when the library is terminated. PortAudio is given a client name JACK refuses, so its
// JACK host finds no server and stays out of the device list.
#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <pa_jack.h>
#include <portaudio.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "device_core/device.hpp"
#include "jack_messages.hpp"

namespace device_core {

namespace {

// PortAudio's open, close and query calls are not thread-safe against each other.
std::recursive_mutex& pa_mutex() {
    static std::recursive_mutex m;
    return m;
}

// Set once a stream lost its device. PortAudio may then wait in vain for the dead stream's thread
// when it is closed, so such streams are abandoned instead, and PortAudio is not terminated for
// the rest of the process.
std::atomic<bool> g_stream_lost{false};

// Streams opened and not yet closed. PortAudio reads its device list only when it initialises,
// so the list is read again (terminate, initialise) only while no stream is open.
std::atomic<int> g_open_streams{0};

constexpr std::uint32_t kProbeRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};

std::optional<PaSampleFormat> pa_format(SampleFormat f) {
    switch (f) {
        case SampleFormat::F32: return paFloat32;
        case SampleFormat::I16: return paInt16;
        case SampleFormat::I32: return paInt32;
        case SampleFormat::I8: return paInt8;
        case SampleFormat::U8: return paUInt8;
        default: return std::nullopt;
    }
}

struct StreamState {
    DataCallback data;
    ErrorCallback error;
    bool input = false;
    unsigned channels = 2;
    std::atomic<std::uint32_t> frames{0};
};

int pa_callback(const void* in, void* out, unsigned long frames, const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags,
                void* user) {
    auto* s = static_cast<StreamState*>(user);
    const std::size_t count = static_cast<std::size_t>(frames) * s->channels;
    s->frames.store(static_cast<std::uint32_t>(frames), std::memory_order_relaxed);
    if (s->input) {
        if (in) s->data(const_cast<void*>(in), count);
    } else if (out) {
        s->data(out, count);
    }
    return paContinue;
}

class PaStreamHandle final : public Stream {
public:
    PaStreamHandle(PaStream* stream, std::unique_ptr<StreamState> state) : stream_(stream), state_(std::move(state)) {
        g_open_streams.fetch_add(1);
    }
    ~PaStreamHandle() override {
        close();
        g_open_streams.fetch_sub(1);
    }
    std::optional<std::uint32_t> buffer_frames() const override {
        const auto f = state_->frames.load(std::memory_order_relaxed);
        if (f == 0) return std::nullopt;
        return f;
    }
    Status play() override {
        PaError e;
        {
            std::lock_guard lock(pa_mutex());
            e = Pa_StartStream(stream_);
        }
        if (e != paNoError) return Status::failure(Pa_GetErrorText(e));
        started_ = true;
        monitor_ = std::thread([this] {
            while (!stop_.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (stop_.load()) return;
                if (Pa_IsStreamActive(stream_) != 1) {
                    lost_.store(true);
                    g_stream_lost.store(true);
                    if (state_->error)
                        state_->error(StreamError{StreamError::Kind::DeviceNotAvailable, "the stream stopped"});
                    return;
                }
            }
        });
        return Status::success();
    }

private:
    void close() {
        stop_.store(true);
        if (monitor_.joinable()) monitor_.join();
        // A started stream that is no longer active has lost its server or device.
        if (lost_.load() || (started_ && Pa_IsStreamActive(stream_) != 1)) {
            g_stream_lost.store(true);
            return;
        }
        // A device can vanish between the check above and the abort, and PortAudio may then
        // wait for a callback that never comes. Close on a helper thread and
        // abandon the stream (as a lost one) when that does not finish in time, so that
        // stopping the engine can never hang its caller.
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        PaStream* stream = stream_;
        std::thread closer([stream, done] {
            // The abort touches only this stream; it runs outside the library lock so that a
            // stuck abort never blocks other streams or the library's shutdown.
            Pa_AbortStream(stream);
            std::lock_guard lock(pa_mutex());
            Pa_CloseStream(stream);
            done->set_value();
        });
        if (finished.wait_for(std::chrono::milliseconds(2000)) == std::future_status::ready) {
            closer.join();
            return;
        }
        closer.detach();
        g_stream_lost.store(true);
        (void)state_.release();  // the stuck stream may still refer to its state
    }

    PaStream* stream_;
    std::unique_ptr<StreamState> state_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> lost_{false};
    bool started_ = false;
    std::thread monitor_;
};

// ALSA prints a line on standard error for every PCM of its configuration that PortAudio's probe
// cannot open (cards that are not there, "Unknown PCM cards.pcm.rear": about sixty at each start
// on a machine without those cards), and for its own recoveries while a stream runs. The failures
// that matter reach us as PortAudio's error values, which the device layer reports in its own
// words, so ALSA's messages are dropped. Its handler is one for the whole process: set once, when
// PortAudio is first initialised, and kept (only the standalone program opens devices).
extern "C" void drop_alsa_message(const char*, int, const char*, int, const char*, ...) {}

void silence_alsa() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&drop_alsa_message); });
}

// A client name as long as PortAudio accepts, longer than JACK takes: PortAudio's JACK host then
// opens no client. PortAudio keeps the pointer, so the text lives as long as the process.
const char* refused_jack_client_name() {
    static const std::string name(static_cast<std::size_t>(jack_client_name_size()), 'k');
    return name.c_str();
}

class PaSystem {
public:
    PaSystem() {
        std::lock_guard lock(pa_mutex());
        jack_messages::install();
        silence_alsa();
        PaJack_SetClientName(refused_jack_client_name());
        error_ = initialize();
    }
    ~PaSystem() {
        std::lock_guard lock(pa_mutex());
        if (error_ == paNoError && !g_stream_lost.load()) Pa_Terminate();
    }
    PaError error() const { return error_; }
    // Changes each time the library was initialised again; device indices of another epoch name
    // other devices. Read under the library lock.
    std::uint64_t epoch() const { return epoch_; }

    // Initialises the library again so that it reads the devices afresh. Only while no stream
    // is open and none was lost; false when nothing was done. Called under the library lock.
    bool reinitialize() {
        if (error_ != paNoError || g_stream_lost.load() || g_open_streams.load() != 0) return false;
        Pa_Terminate();
        error_ = initialize();
        ++epoch_;
        return true;
    }

private:
    // The JACK host's refused client is expected: its complaint is not printed.
    static PaError initialize() {
        jack_messages::Quiet quiet;
        return Pa_Initialize();
    }

    PaError error_;
    std::uint64_t epoch_ = 0;
};

class PaDevice final : public Device {
public:
    PaDevice(std::shared_ptr<PaSystem> sys, PaDeviceIndex index) : sys_(std::move(sys)), index_(index) {
        std::lock_guard lock(pa_mutex());
        epoch_ = sys_->epoch();
        const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
        if (info) {
            name_ = info->name ? info->name : "";
            max_in_ = info->maxInputChannels;
            max_out_ = info->maxOutputChannels;
            default_rate_ = info->defaultSampleRate;
            in_latency_ = info->defaultLowInputLatency;
            out_latency_ = info->defaultLowOutputLatency;
        }
    }

    Result<std::string> name() const override {
        if (!name_) return Result<std::string>::failure("device information unavailable");
        return *name_;
    }
    Result<std::vector<ConfigRange>> supported_input_configs() const override { return probe(true); }
    Result<std::vector<ConfigRange>> supported_output_configs() const override { return probe(false); }
    // PortAudio's own format check, with the stream's format and channels, and its reason.
    std::optional<std::string> rate_refusal(bool input, std::uint32_t rate) const override {
        std::lock_guard lock(pa_mutex());
        if (!name_) return std::string("device information unavailable");
        if (stale()) return std::string(kStaleText);
        const int max = input ? max_in_ : max_out_;
        if (max < 1) return std::string(input ? "the device has no input" : "the device has no output");
        const auto p = params(input, std::min(max, 2), paFloat32);
        const PaError e = Pa_IsFormatSupported(input ? &p : nullptr, input ? nullptr : &p, rate);
        // A device another program holds cannot be asked; that is no answer about the rate.
        if (e == paFormatIsSupported || e == paDeviceUnavailable) return std::nullopt;
        return std::string(Pa_GetErrorText(e));
    }
    Result<OutputConfig> default_output_config() const override {
        if (!name_ || max_out_ < 1) return Result<OutputConfig>::failure("the device has no output");
        return OutputConfig{static_cast<std::uint16_t>(std::min(max_out_, 2)),
                            static_cast<std::uint32_t>(default_rate_ + 0.5), std::nullopt, SampleFormat::F32};
    }
    Result<std::unique_ptr<Stream>> build_output_stream(const StreamConfig& c, SampleFormat f, DataCallback d,
                                                        ErrorCallback e) override {
        return open(false, c, f, std::move(d), std::move(e));
    }
    Result<std::unique_ptr<Stream>> build_input_stream(const StreamConfig& c, SampleFormat f, DataCallback d,
                                                       ErrorCallback e) override {
        return open(true, c, f, std::move(d), std::move(e));
    }

private:
    PaStreamParameters params(bool input, int channels, PaSampleFormat fmt) const {
        PaStreamParameters p{};
        p.device = index_;
        p.channelCount = channels;
        p.sampleFormat = fmt;
        p.suggestedLatency = input ? in_latency_ : out_latency_;
        return p;
    }

    Result<std::vector<ConfigRange>> probe(bool input) const {
        std::lock_guard lock(pa_mutex());
        if (!name_) return Result<std::vector<ConfigRange>>::failure("device information unavailable");
        if (stale()) return Result<std::vector<ConfigRange>>::failure(kStaleText);
        auto& cache = input ? in_ranges_ : out_ranges_;
        if (cache) return *cache;
        std::vector<ConfigRange> out;
        const int max = input ? max_in_ : max_out_;
        if (max > 0) {
            const int ch = std::min(max, 2);
            const auto p = params(input, ch, paFloat32);
            for (auto r : kProbeRates) {
                if (Pa_IsFormatSupported(input ? &p : nullptr, input ? nullptr : &p, r) == paFormatIsSupported)
                    out.push_back(ConfigRange{static_cast<std::uint16_t>(ch), r, r, std::nullopt, SampleFormat::F32});
            }
        }
        cache = out;
        return out;
    }

    Result<std::unique_ptr<Stream>> open(bool input, const StreamConfig& c, SampleFormat f, DataCallback d,
                                         ErrorCallback e) {
        using R = Result<std::unique_ptr<Stream>>;
        const auto fmt = pa_format(f);
        if (!fmt)
            return R::failure("sample format " + std::string(f == SampleFormat::F64 ? "f64" : "of this width") +
                              " is not offered by PortAudio");
        auto state = std::make_unique<StreamState>();
        state->data = std::move(d);
        state->error = std::move(e);
        state->input = input;
        state->channels = std::max<unsigned>(c.channels, 1);
        const auto p = params(input, static_cast<int>(state->channels), *fmt);
        PaStream* stream = nullptr;
        PaError err;
        {
            std::lock_guard lock(pa_mutex());
            if (stale()) return R::failure(kStaleText);
            err = Pa_OpenStream(&stream, input ? &p : nullptr, input ? nullptr : &p, c.sample_rate,
                                c.fixed_frames ? *c.fixed_frames : paFramesPerBufferUnspecified, paNoFlag, &pa_callback,
                                state.get());
        }
        if (err != paNoError) return R::failure(Pa_GetErrorText(err));
        std::unique_ptr<Stream> s = std::make_unique<PaStreamHandle>(stream, std::move(state));
        return s;
    }

    static constexpr const char* kStaleText = "the audio device list changed; choose the device again";
    // Under the library lock.
    bool stale() const { return epoch_ != sys_->epoch(); }

    std::shared_ptr<PaSystem> sys_;
    PaDeviceIndex index_;
    std::uint64_t epoch_ = 0;
    std::optional<std::string> name_;
    int max_in_ = 0;
    int max_out_ = 0;
    double default_rate_ = 48000;
    double in_latency_ = 0.01;
    double out_latency_ = 0.01;
    mutable std::optional<std::vector<ConfigRange>> in_ranges_;
    mutable std::optional<std::vector<ConfigRange>> out_ranges_;
};

class PaHost final : public Host {
public:
    PaHost() : sys_(shared_system()) {
        std::lock_guard lock(pa_mutex());
        enumerate();
    }
    // The devices as the system has them now: a device plugged in or a server started since the
    // last call is listed, as long as no stream is open (PortAudio cannot re-read its list
    // while streams run; the previous list is kept then).
    Result<std::vector<DevicePtr>> devices() override {
        std::lock_guard lock(pa_mutex());
        const bool recent = std::chrono::steady_clock::now() - enumerated_at_ < kFreshFor;
        if (!recent) sys_->reinitialize();
        if (enumerated_epoch_ != sys_->epoch()) enumerate();
        if (sys_->error() != paNoError) return Result<std::vector<DevicePtr>>::failure(Pa_GetErrorText(sys_->error()));
        return devices_;
    }
    DevicePtr default_input_device() override {
        std::lock_guard lock(pa_mutex());
        return at(default_in_);
    }
    DevicePtr default_output_device() override {
        std::lock_guard lock(pa_mutex());
        return at(default_out_);
    }

private:
    // Under the library lock.
    void enumerate() {
        enumerated_at_ = std::chrono::steady_clock::now();
        enumerated_epoch_ = sys_->epoch();
        devices_.clear();
        default_in_ = default_out_ = paNoDevice;
        if (sys_->error() != paNoError) return;
        const PaDeviceIndex n = Pa_GetDeviceCount();
        for (PaDeviceIndex i = 0; i < n; ++i) devices_.push_back(std::make_shared<PaDevice>(sys_, i));
        default_in_ = Pa_GetDefaultInputDevice();
        default_out_ = Pa_GetDefaultOutputDevice();
    }
    DevicePtr at(PaDeviceIndex i) const {
        if (i < 0 || static_cast<std::size_t>(i) >= devices_.size()) return nullptr;
        return devices_[static_cast<std::size_t>(i)];
    }
    // A list read this recently is not read again: one start asks for it several times.
    static constexpr std::chrono::milliseconds kFreshFor{500};

    // Every host shares the one library instance: PortAudio counts its initialisations, and
    // only the last termination lets the next initialisation read the devices again.
    static std::shared_ptr<PaSystem> shared_system() {
        static std::mutex m;
        static std::weak_ptr<PaSystem> current;
        std::lock_guard lock(m);
        auto sys = current.lock();
        if (!sys) {
            sys = std::make_shared<PaSystem>();
            current = sys;
        }
        return sys;
    }

    std::shared_ptr<PaSystem> sys_;
    std::chrono::steady_clock::time_point enumerated_at_{};
    std::uint64_t enumerated_epoch_ = 0;
    std::vector<DevicePtr> devices_;
    PaDeviceIndex default_in_ = paNoDevice;
    PaDeviceIndex default_out_ = paNoDevice;
};

// JACK's devices, then PortAudio's.
class SystemHost final : public Host {
public:
    SystemHost() : jack_(make_jack_host()), portaudio_(make_portaudio_host()) {}
    Result<std::vector<DevicePtr>> devices() override {
        auto jack = jack_->devices();
        auto pa = portaudio_->devices();
        std::vector<DevicePtr> all = jack ? std::move(jack.value()) : std::vector<DevicePtr>{};
        if (!pa) {
            if (all.empty()) return pa;
            return all;
        }
        all.insert(all.end(), pa.value().begin(), pa.value().end());
        return all;
    }
    DevicePtr default_input_device() override {
        if (auto d = portaudio_->default_input_device()) return d;
        return jack_->default_input_device();
    }
    DevicePtr default_output_device() override {
        if (auto d = portaudio_->default_output_device()) return d;
        return jack_->default_output_device();
    }

private:
    std::shared_ptr<Host> jack_;
    std::shared_ptr<Host> portaudio_;
};

std::mutex g_host_mutex;
std::shared_ptr<Host> g_override;
std::shared_ptr<Host> g_system;

}  // namespace

std::shared_ptr<Host> make_portaudio_host() { return std::make_shared<PaHost>(); }

std::shared_ptr<Host> make_system_host() { return std::make_shared<SystemHost>(); }

std::shared_ptr<Host> default_host() {
    std::lock_guard lock(g_host_mutex);
    if (g_override) return g_override;
    if (!g_system) g_system = make_system_host();
    return g_system;
}

void set_default_host(std::shared_ptr<Host> host) {
    std::lock_guard lock(g_host_mutex);
    g_override = std::move(host);
}

}  // namespace device_core
