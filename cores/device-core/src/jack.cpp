// The JACK backend, on libjack directly.
//
// One JACK client ("kestova") per server connection carries every stream of the process: each
// stream registers its own ports on it and joins the client's process callback through a slot.
// A device is a JACK client that owns physical ports ("system"), listed from the server's ports.
//
// Losing the server: libjack calls the client's shutdown handler, which marks the connection
// gone and reports each attached stream as a device that is no longer available (the engine's
// "device gone" path). A gone connection is never used again: the next device listing opens a
// new client, so a server that was started again is found. Closing the old client after its
// server died returns at once; nothing else is asked of it.
//
// Following the server: its period (jack_bufsize, another client's request) and rate can change
// while a stream plays, and other clients wire and unwire the program's ports. Each change is
// handed to the attached streams on libjack's notification thread: the period and rate go into
// the stream's StreamState, an input stream notes which of its ports have a source, and every
// stream notes its ports' connections, so that they can be restored after the server was
// stopped and started again.
//
// libjack cannot open a client while one whose server died is still open in the process: the
// failed or new open tears down state the old client still uses, and closing the old one then
// crashes. So no client is opened while a gone one lives (the engine lets go of its streams when
// their device is gone, and the host drops its own reference first), and opening and closing
// are serialised across the process.
//
// Threads and ownership:
//   - Opening, listing, building, playing and closing run on control threads, serialised per
//     connection by its mutex.
//   - The process callback runs on JACK's real-time thread. It reads the slots, calls each
//     attached stream's data callback and copies between the port buffers and the stream's
//     interleaved buffer, which was sized when the stream was built: it never locks, allocates
//     or frees.
//   - libjack's notification thread hands the server's changes to the attached streams through
//     the same slots; a stream's look at the graph may allocate (the port names), never on the
//     process thread, which reads only the atomics it leaves.
//   - A stream leaves its slot before it goes away: the slot is emptied, then its owner waits
//     until no process, notification or shutdown callback that might have read the slot before
//     is still running (the `in_callback_` count; the callbacks hold it only briefly).
//   - Streams and devices keep their connection alive (shared_ptr); the last one closes it.
#include <jack/jack.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device_core/device.hpp"
#include "jack_messages.hpp"

namespace device_core {

namespace {

constexpr const char* kClientName = "kestova";
constexpr const char* kGoneText = "the JACK server went away";
// Frames per channel the interleaved buffer of a stream holds at least: a server whose period
// grows past what the stream was built with plays silence rather than reallocate.
constexpr jack_nframes_t kMinBufferFrames = 4096;

class JackStream;

std::mutex& open_close_mutex() {
    static std::mutex m;
    return m;
}
// Clients whose server went away and that are not closed yet.
std::atomic<int> g_gone_open{0};

// The connections each of the program's ports has, or had when its stream or its server went
// away, by the server's name and the port's short name ("in_1"), with the device port the stream
// was meant for. A stream that registers a port of that name again for the same device port (a
// restart: new buffer or rate, Restart audio, a server started again) gets those connections back
// instead of the automatic wiring, so a source the user patched into the program stays patched
// and a system port they unplugged stays unplugged; a peer that is not there (yet) is left out.
// A port that is new, or now meant for another device, is wired to the device. Kept for the
// life of the process.
struct RememberedPort {
    std::string device_port;
    std::vector<std::string> connections;
};

class Routing {
public:
    static Routing& of_process() {
        static Routing routing;
        return routing;
    }

    void remember(const std::string& server, const std::string& port, RememberedPort r) {
        std::lock_guard lock(mutex_);
        ports_[{server, port}] = std::move(r);
    }
    // The connections to restore on `port`, or none when it is to be wired automatically.
    std::optional<std::vector<std::string>> recall(const std::string& server, const std::string& port,
                                                   const std::string& device_port) const {
        std::lock_guard lock(mutex_);
        const auto found = ports_.find({server, port});
        if (found == ports_.end() || found->second.device_port != device_port) return std::nullopt;
        return found->second.connections;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, RememberedPort> ports_;
};

// The server a client opened without a name talks to, as libjack chooses it.
std::string default_server_name() {
    const char* name = std::getenv("JACK_DEFAULT_SERVER");
    return name && *name ? name : "default";
}

class JackConnection {
public:
    // A client of the server JACK's defaults name; null when no server takes one.
    static std::shared_ptr<JackConnection> open() {
        jack_messages::install();
        jack_client_t* client = nullptr;
        {
            std::lock_guard lock(open_close_mutex());
            if (g_gone_open.load() != 0) return nullptr;
            jack_messages::Quiet quiet;  // no server running is an ordinary answer here
            jack_status_t status;
            client = jack_client_open(kClientName, JackNoStartServer, &status);
        }
        if (!client) return nullptr;
        auto c = std::shared_ptr<JackConnection>(new JackConnection(client));
        jack_set_process_callback(client, &JackConnection::process, c.get());
        jack_set_buffer_size_callback(client, &JackConnection::buffer_size, c.get());
        jack_set_sample_rate_callback(client, &JackConnection::sample_rate_changed, c.get());
        jack_set_port_connect_callback(client, &JackConnection::port_connect, c.get());
        jack_set_graph_order_callback(client, &JackConnection::graph_order, c.get());
        jack_on_info_shutdown(client, &JackConnection::shutdown, c.get());
        if (jack_activate(client) != 0) return nullptr;  // closes the client
        return c;
    }

    ~JackConnection() {
        // After the server died this returns without waiting (libjack knows its server is gone).
        std::lock_guard lock(open_close_mutex());
        jack_client_close(client_);
        if (gone()) g_gone_open.fetch_sub(1);
    }

    bool gone() const { return gone_.load(std::memory_order_acquire); }
    std::uint32_t sample_rate() const { return rate_.load(std::memory_order_acquire); }
    std::uint32_t buffer_frames() const { return frames_.load(std::memory_order_acquire); }
    std::mutex& mutex() { return mutex_; }
    jack_client_t* client() const { return client_; }
    const std::string& server() const { return server_; }

    // Full names of the physical ports of the server, by the client that owns them: the
    // capture side (`JackPortIsOutput`) or the playback side. Under the mutex.
    std::map<std::string, std::vector<std::string>> physical_ports(unsigned long flags) const {
        std::map<std::string, std::vector<std::string>> by_owner;
        if (gone()) return by_owner;
        const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | flags);
        for (int i = 0; ports && ports[i]; ++i) {
            const std::string name = ports[i];
            const auto colon = name.find(':');
            if (colon == std::string::npos || colon == 0) continue;
            by_owner[name.substr(0, colon)].push_back(name);
        }
        if (ports) jack_free(ports);
        return by_owner;
    }

    // Registers `count` ports named "<base>_<n>", with the first free numbers. Under the mutex.
    std::vector<jack_port_t*> register_ports(bool input, unsigned count) {
        std::vector<jack_port_t*> ports;
        const char* base = input ? "in" : "out";
        for (unsigned n = 1; ports.size() < count && n <= 256; ++n) {
            const std::string short_name = std::string(base) + "_" + std::to_string(n);
            if (jack_port_by_name(client_, (std::string(jack_get_client_name(client_)) + ":" + short_name).c_str()))
                continue;
            jack_port_t* p = jack_port_register(client_, short_name.c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                                input ? JackPortIsInput : JackPortIsOutput, 0);
            if (!p) break;
            ports.push_back(p);
        }
        if (ports.size() < count) {
            unregister_ports(ports);
            ports.clear();
        }
        return ports;
    }

    // Under the mutex. A gone server's ports went with it.
    void unregister_ports(const std::vector<jack_port_t*>& ports) {
        if (gone()) return;
        for (jack_port_t* p : ports) jack_port_unregister(client_, p);
    }

    // Puts a stream into a free slot; false when every slot is taken.
    bool attach(JackStream* s) {
        for (auto& slot : slots_) {
            JackStream* expected = nullptr;
            if (slot.compare_exchange_strong(expected, s)) return true;
        }
        return false;
    }

    // Takes a stream out of its slot and waits until no callback that may have seen it runs.
    void detach(JackStream* s) {
        for (auto& slot : slots_) {
            JackStream* expected = s;
            slot.compare_exchange_strong(expected, nullptr);
        }
        while (in_callback_.load() != 0) std::this_thread::yield();
    }

private:
    explicit JackConnection(jack_client_t* client)
        : client_(client),
          server_(default_server_name()),
          rate_(jack_get_sample_rate(client)),
          frames_(jack_get_buffer_size(client)) {}

    static int process(jack_nframes_t frames, void* arg);
    // The notification thread's callbacks: the server's period or rate changed, or its graph.
    static int buffer_size(jack_nframes_t frames, void* arg);
    static int sample_rate_changed(jack_nframes_t rate, void* arg);
    static void port_connect(jack_port_id_t, jack_port_id_t, int, void* arg);
    static int graph_order(void* arg);
    static void shutdown(jack_status_t, const char*, void* arg);
    // Calls `f` with each attached stream, holding off their detaching meanwhile.
    template <class F>
    void each_stream(F&& f);

    jack_client_t* const client_;
    const std::string server_;
    std::atomic<std::uint32_t> rate_;
    std::atomic<std::uint32_t> frames_;
    std::mutex mutex_;
    std::atomic<bool> gone_{false};
    std::atomic<int> in_callback_{0};
    // Input and output of the running engine, and of one that replaces it.
    std::array<std::atomic<JackStream*>, 8> slots_{};
};

class JackStream final : public Stream {
public:
    JackStream(std::shared_ptr<JackConnection> connection, bool input, std::vector<jack_port_t*> ports,
               std::vector<std::string> peers, std::shared_ptr<StreamState> state, DataCallback data,
               ErrorCallback error)
        : connection_(std::move(connection)),
          input_(input),
          ports_(std::move(ports)),
          peers_(std::move(peers)),
          state_(std::move(state)),
          data_(std::move(data)),
          error_(std::move(error)),
          interleaved_(std::max(connection_->buffer_frames(), kMinBufferFrames) * ports_.size(), 0.0f),
          lost_error_{StreamError::Kind::DeviceNotAvailable, kGoneText} {}

    ~JackStream() override {
        if (attached_) connection_->detach(this);
        std::lock_guard lock(connection_->mutex());
        // The last word on the ports' connections before they go; later changes are no longer
        // handed to a detached stream.
        if (attached_) follow_graph();
        connection_->unregister_ports(ports_);
    }

    Status play() override {
        std::lock_guard lock(connection_->mutex());
        if (connection_->gone()) return Status::failure(kGoneText);
        if (attached_) return Status::success();
        // What to restore is read before the stream is attached: from then on the stream notes
        // its ports' connections as they change, starting with the new ports' none.
        std::vector<std::optional<std::vector<std::string>>> kept;
        for (std::size_t i = 0; i < ports_.size(); ++i)
            kept.push_back(
                Routing::of_process().recall(connection_->server(), jack_port_short_name(ports_[i]), device_port(i)));
        if (state_) {
            state_->buffer_frames.store(connection_->buffer_frames(), std::memory_order_release);
            state_->sample_rate.store(connection_->sample_rate(), std::memory_order_release);
        }
        if (!connection_->attach(this)) return Status::failure("too many JACK streams are open");
        attached_ = true;
        // Each channel gets back the connections its port had before a restart. A new port is
        // wired to the device's port of the same number, except that an input takes only the
        // device's first port: a guitar on input 1 alone is not halved by a second capture
        // port's silence.
        for (std::size_t i = 0; i < ports_.size(); ++i) {
            if (kept[i]) {
                // A peer that is not there now is simply not connected.
                for (const std::string& peer : *kept[i]) (void)connect(ports_[i], peer);
                continue;
            }
            const std::string wired = input_ && i > 0 ? std::string() : device_port(i);
            if (wired.empty()) continue;
            const int e = connect(ports_[i], wired);
            if (e != 0 && e != EEXIST) return Status::failure(std::string("could not connect to ") + wired);
        }
        follow_graph();
        return Status::success();
    }

    std::optional<std::uint32_t> buffer_frames() const override { return connection_->buffer_frames(); }

    // On the notification thread (and once as the stream starts): the server's period or rate.
    void follow_format(std::uint32_t frames, std::uint32_t rate) {
        if (!state_) return;
        state_->buffer_frames.store(frames, std::memory_order_release);
        state_->sample_rate.store(rate, std::memory_order_release);
    }

    // On the notification thread (and once as the stream starts), while the server runs: which
    // ports of an input have a source now, and every port's connections, noted for a restart.
    void follow_graph() {
        std::lock_guard lock(graph_mutex_);
        if (connection_->gone()) return;
        std::uint32_t connected = 0;
        for (std::size_t i = 0; i < ports_.size(); ++i) {
            RememberedPort r{device_port(i), {}};
            if (const char** peers = jack_port_get_connections(ports_[i])) {
                for (int k = 0; peers[k]; ++k) r.connections.emplace_back(peers[k]);
                jack_free(peers);
            }
            if (!r.connections.empty() && i < 32) connected |= std::uint32_t{1} << i;
            Routing::of_process().remember(connection_->server(), jack_port_short_name(ports_[i]), std::move(r));
        }
        if (input_ && state_) state_->connected.store(connected, std::memory_order_release);
    }

    // On JACK's process thread.
    void run(jack_nframes_t frames) {
        const std::size_t channels = ports_.size();
        const std::size_t count = static_cast<std::size_t>(frames) * channels;
        if (count > interleaved_.size()) {
            if (!input_)
                for (jack_port_t* p : ports_)
                    std::fill_n(static_cast<float*>(jack_port_get_buffer(p, frames)), frames, 0.0f);
            return;
        }
        float* buf = interleaved_.data();
        if (input_) {
            for (std::size_t c = 0; c < channels; ++c) {
                const auto* in = static_cast<const float*>(jack_port_get_buffer(ports_[c], frames));
                for (jack_nframes_t f = 0; f < frames; ++f) buf[f * channels + c] = in[f];
            }
            data_(buf, count);
        } else {
            data_(buf, count);
            for (std::size_t c = 0; c < channels; ++c) {
                auto* out = static_cast<float*>(jack_port_get_buffer(ports_[c], frames));
                for (jack_nframes_t f = 0; f < frames; ++f) out[f] = buf[f * channels + c];
            }
        }
    }

    // Under the connection's mutex.
    int connect(jack_port_t* own, const std::string& peer) const {
        const char* own_name = jack_port_name(own);
        return input_ ? jack_connect(connection_->client(), peer.c_str(), own_name)
                      : jack_connect(connection_->client(), own_name, peer.c_str());
    }

    // The device's port that channel `i` is meant for; empty past the device's ports.
    std::string device_port(std::size_t i) const { return i < peers_.size() ? peers_[i] : std::string(); }

    // On the thread libjack reports the server's loss on; at most once.
    void lose() {
        if (lost_.exchange(true)) return;
        if (error_) error_(lost_error_);
    }

private:
    const std::shared_ptr<JackConnection> connection_;
    const bool input_;
    const std::vector<jack_port_t*> ports_;
    const std::vector<std::string> peers_;
    const std::shared_ptr<StreamState> state_;
    std::mutex graph_mutex_;  // one look at the graph at a time: the newest one is kept
    DataCallback data_;
    ErrorCallback error_;
    std::vector<float> interleaved_;
    const StreamError lost_error_;  // made here: reporting the loss allocates nothing
    std::atomic<bool> lost_{false};
    bool attached_ = false;
};

template <class F>
void JackConnection::each_stream(F&& f) {
    in_callback_.fetch_add(1);
    for (auto& slot : slots_)
        if (JackStream* s = slot.load()) f(*s);
    in_callback_.fetch_sub(1);
}

int JackConnection::buffer_size(jack_nframes_t frames, void* arg) {
    auto* c = static_cast<JackConnection*>(arg);
    c->frames_.store(frames, std::memory_order_release);
    c->each_stream([&](JackStream& s) { s.follow_format(frames, c->sample_rate()); });
    return 0;
}

int JackConnection::sample_rate_changed(jack_nframes_t rate, void* arg) {
    auto* c = static_cast<JackConnection*>(arg);
    c->rate_.store(rate, std::memory_order_release);
    c->each_stream([&](JackStream& s) { s.follow_format(c->buffer_frames(), rate); });
    return 0;
}

// A connection is reported before the server's graph takes it, the new graph's order once it
// has: both are looked at, so the last look sees the graph as it stands.
void JackConnection::port_connect(jack_port_id_t, jack_port_id_t, int, void* arg) {
    auto* c = static_cast<JackConnection*>(arg);
    if (!c->gone()) c->each_stream([](JackStream& s) { s.follow_graph(); });
}

int JackConnection::graph_order(void* arg) {
    auto* c = static_cast<JackConnection*>(arg);
    if (!c->gone()) c->each_stream([](JackStream& s) { s.follow_graph(); });
    return 0;
}

int JackConnection::process(jack_nframes_t frames, void* arg) {
    auto* c = static_cast<JackConnection*>(arg);
    c->in_callback_.fetch_add(1);
    for (auto& slot : c->slots_)
        if (JackStream* s = slot.load()) s->run(frames);
    c->in_callback_.fetch_sub(1);
    return 0;
}

void JackConnection::shutdown(jack_status_t, const char*, void* arg) {
    auto* c = static_cast<JackConnection*>(arg);
    if (!c->gone_.exchange(true, std::memory_order_acq_rel)) g_gone_open.fetch_add(1);
    c->in_callback_.fetch_add(1);
    for (auto& slot : c->slots_)
        if (JackStream* s = slot.load()) s->lose();
    c->in_callback_.fetch_sub(1);
}

class JackDevice final : public Device {
public:
    JackDevice(std::shared_ptr<JackConnection> connection, std::string name, std::vector<std::string> capture,
               std::vector<std::string> playback)
        : connection_(std::move(connection)),
          name_(std::move(name)),
          capture_(std::move(capture)),
          playback_(std::move(playback)) {}

    Result<std::string> name() const override { return name_; }
    Result<std::vector<ConfigRange>> supported_input_configs() const override { return ranges(capture_); }
    Result<std::vector<ConfigRange>> supported_output_configs() const override { return ranges(playback_); }
    Result<OutputConfig> default_output_config() const override {
        if (playback_.empty()) return Result<OutputConfig>::failure("the device has no output");
        return OutputConfig{channels(playback_), connection_->sample_rate(), period(), SampleFormat::F32};
    }
    // A JACK server runs at one rate; the text is the one the settings show for any refused rate.
    std::optional<std::string> rate_refusal(bool input, std::uint32_t rate) const override {
        if ((input ? capture_ : playback_).empty())
            return std::string(input ? "the device has no input" : "the device has no output");
        if (rate != connection_->sample_rate()) return std::string("Invalid sample rate");
        return std::nullopt;
    }
    Result<std::unique_ptr<Stream>> build_output_stream(const StreamConfig& c, SampleFormat f, DataCallback d,
                                                        ErrorCallback e) override {
        return build(false, c, f, std::move(d), std::move(e));
    }
    Result<std::unique_ptr<Stream>> build_input_stream(const StreamConfig& c, SampleFormat f, DataCallback d,
                                                       ErrorCallback e) override {
        return build(true, c, f, std::move(d), std::move(e));
    }

private:
    using StreamResult = Result<std::unique_ptr<Stream>>;

    static std::uint16_t channels(const std::vector<std::string>& ports) {
        return static_cast<std::uint16_t>(std::min<std::size_t>(ports.size(), 2));
    }
    // The server's period is the only buffer size a stream gets.
    std::optional<BufferRange> period() const {
        return BufferRange{connection_->buffer_frames(), connection_->buffer_frames()};
    }
    Result<std::vector<ConfigRange>> ranges(const std::vector<std::string>& ports) const {
        std::vector<ConfigRange> out;
        if (!ports.empty()) {
            const auto rate = connection_->sample_rate();
            out.push_back(ConfigRange{channels(ports), rate, rate, period(), SampleFormat::F32});
        }
        return out;
    }

    StreamResult build(bool input, const StreamConfig& c, SampleFormat f, DataCallback d, ErrorCallback e) {
        if (f != SampleFormat::F32)
            return StreamResult::failure("sample format " + std::string(format_name(f)) + " is not offered by JACK");
        const auto& peers = input ? capture_ : playback_;
        if (peers.empty()) return StreamResult::failure(input ? "the device has no input" : "the device has no output");
        if (c.sample_rate != connection_->sample_rate()) return StreamResult::failure("Invalid sample rate");
        const unsigned count = std::max<unsigned>(c.channels, 1);
        if (count > peers.size()) return StreamResult::failure("Invalid number of channels");
        std::lock_guard lock(connection_->mutex());
        if (connection_->gone()) return StreamResult::failure(kGoneText);
        auto ports = connection_->register_ports(input, count);
        if (ports.empty()) return StreamResult::failure("could not register the JACK ports");
        std::vector<std::string> wired(peers.begin(), peers.begin() + count);
        std::unique_ptr<Stream> s = std::make_unique<JackStream>(connection_, input, std::move(ports), std::move(wired),
                                                                 c.state, std::move(d), std::move(e));
        return s;
    }

    const std::shared_ptr<JackConnection> connection_;
    const std::string name_;
    const std::vector<std::string> capture_;   // the device's ports a stream reads
    const std::vector<std::string> playback_;  // the device's ports a stream writes
};

class JackHost final : public Host {
public:
    // The devices of the server running now: a connection whose server went away is replaced,
    // and no server running lists nothing.
    Result<std::vector<DevicePtr>> devices() override {
        std::lock_guard lock(mutex_);
        refresh();
        return devices_;
    }
    DevicePtr default_input_device() override { return first(&JackHost::has_input); }
    DevicePtr default_output_device() override { return first(&JackHost::has_output); }

private:
    static bool has_input(const Device& d) {
        auto r = d.supported_input_configs();
        return r && !r.value().empty();
    }
    static bool has_output(const Device& d) {
        auto r = d.supported_output_configs();
        return r && !r.value().empty();
    }
    DevicePtr first(bool (*has)(const Device&)) {
        std::lock_guard lock(mutex_);
        if (!connection_ || connection_->gone()) refresh();
        for (const auto& d : devices_)
            if (has(*d)) return d;
        return nullptr;
    }

    // Under mutex_.
    void refresh() {
        if (connection_ && connection_->gone()) {
            devices_.clear();
            connection_.reset();  // closes it unless a stream or device still holds it
        }
        if (!connection_) connection_ = JackConnection::open();
        devices_.clear();
        if (!connection_) return;
        std::lock_guard lock(connection_->mutex());
        auto capture = connection_->physical_ports(JackPortIsOutput);
        auto playback = connection_->physical_ports(JackPortIsInput);
        std::map<std::string, bool> owners;
        for (const auto& [owner, _] : capture) owners[owner] = true;
        for (const auto& [owner, _] : playback) owners[owner] = true;
        for (const auto& [owner, _] : owners)
            devices_.push_back(std::make_shared<JackDevice>(connection_, owner, capture[owner], playback[owner]));
    }

    std::mutex mutex_;
    std::shared_ptr<JackConnection> connection_;
    std::vector<DevicePtr> devices_;
};

}  // namespace

std::shared_ptr<Host> make_jack_host() { return std::make_shared<JackHost>(); }

namespace jack_messages {

namespace {
thread_local bool t_quiet = false;

void print(const char* text) {
    if (!t_quiet) std::fprintf(stderr, "%s\n", text);
}
}  // namespace

void install() {
    static std::once_flag once;
    std::call_once(once, [] { jack_set_error_function(&print); });
}

Quiet::Quiet() : was_(t_quiet) { t_quiet = true; }
Quiet::~Quiet() { t_quiet = was_; }

}  // namespace jack_messages

}  // namespace device_core
