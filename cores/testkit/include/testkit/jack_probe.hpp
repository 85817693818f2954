// A JACK client of a test's own: two inputs whose mono sum it records on request, and one output
// that plays a sine while `sine` is set. The process callback touches only memory sized before
// recording starts; the test thread waits on the atomics.
//
// Header only: the tests that use it link JACK themselves, the testkit library does not.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "testkit/wait.hpp"

namespace testkit {

struct JackProbe {
    JackProbe(double sine_hz, unsigned rate) : sine_hz(sine_hz), rate(rate) {}
    ~JackProbe() { close(); }
    JackProbe(const JackProbe&) = delete;
    JackProbe& operator=(const JackProbe&) = delete;

    // Opens the client on `server`, trying again until `limit` passes (a server just started may
    // not take clients yet). False when no client could be opened.
    bool open(const std::string& server, const char* client_name, std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!client && std::chrono::steady_clock::now() < until) {
            jack_status_t status;
            client = jack_client_open(client_name, static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                      &status, server.c_str());
            if (!client) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return client != nullptr;
    }

    // Registers "in_1", "in_2" and "sine" and activates the client: jack_activate's result.
    int activate() {
        in[0] = jack_port_register(client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        in[1] = jack_port_register(client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        out = jack_port_register(client, "sine", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client, &JackProbe::process, this);
        return jack_activate(client);
    }

    void close() {
        if (client) jack_client_close(client);
        client = nullptr;
    }

    // The next `samples` samples of the inputs' sum (fewer if the server stalls for longer than
    // the generous limit).
    std::vector<float> record(std::size_t samples) {
        recorded.assign(samples, 0.0f);
        write = 0;
        recording = true;
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(samples * 1000 / rate) + kGenerousWait;
        while (write.load() < samples && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        recording = false;
        return {recorded.begin(), recorded.begin() + static_cast<std::ptrdiff_t>(write.load())};
    }

    const double sine_hz;
    const unsigned rate;
    jack_client_t* client = nullptr;
    jack_port_t* in[2] = {};
    jack_port_t* out = nullptr;
    std::atomic<bool> sine{false};

private:
    static int process(jack_nframes_t n, void* arg) {
        auto* p = static_cast<JackProbe*>(arg);
        auto* l = static_cast<const float*>(jack_port_get_buffer(p->in[0], n));
        auto* r = static_cast<const float*>(jack_port_get_buffer(p->in[1], n));
        auto* o = static_cast<float*>(jack_port_get_buffer(p->out, n));
        const bool s = p->sine.load();
        constexpr double kTwoPi = 2 * std::numbers::pi;
        for (jack_nframes_t i = 0; i < n; ++i) {
            o[i] = s ? static_cast<float>(0.3 * std::sin(p->phase)) : 0.0f;
            p->phase = std::fmod(p->phase + kTwoPi * p->sine_hz / p->rate, kTwoPi);
        }
        if (p->recording.load()) {
            std::size_t w = p->write.load();
            for (jack_nframes_t i = 0; i < n && w < p->recorded.size(); ++i) p->recorded[w++] = l[i] + r[i];
            p->write.store(w);
        }
        return 0;
    }

    std::vector<float> recorded;
    std::atomic<std::size_t> write{0};
    std::atomic<bool> recording{false};
    double phase = 0;
};

// Root mean square of `v` (0 for none).
inline double rms(const std::vector<float>& v) {
    double e = 0;
    for (float x : v) e += double(x) * x;
    return v.empty() ? 0 : std::sqrt(e / double(v.size()));
}

inline bool all_finite(const std::vector<float>& v) {
    for (float x : v)
        if (!std::isfinite(x)) return false;
    return true;
}

}  // namespace testkit
