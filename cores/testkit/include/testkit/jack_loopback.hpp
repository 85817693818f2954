// A JACK client that times a signal's round trip the way a player's loopback cable would: it
// sends a short burst on its output "out" and notes, in frames, when the burst comes back on
// each of its two inputs: "direct" (wired straight to "out", the reference) and "rig" (wired
// through the program under test). Between bursts, or instead of them, it can play a steady sine.
//
// Everything is counted in the server's frames, so the results do not depend on how fast the
// server's clock runs. The process callback touches only fixed members; the test thread waits
// on the atomics with a deadline.
//
// Header only: the tests and benchmarks that use it link JACK themselves.
#pragma once

#include <jack/jack.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testkit {

class JackLoopback {
public:
    // One burst's return on both inputs, in frames after it was sent; -1 when it did not return
    // before the next burst. `xrun` when the server reported an xrun while the burst was on its
    // way: a client that missed a cycle also missed that cycle's input, so the burst may be lost
    // or late for reasons that are not the path's.
    struct Trip {
        std::int64_t direct = -1;
        std::int64_t rig = -1;
        bool xrun = false;
    };

    static constexpr std::size_t kMaxTrips = 64;
    static constexpr std::uint32_t kBurstFrames = 64;
    // Frames from one burst to the next by default: room for a return as late as a full
    // 8192-sample ring.
    static constexpr std::uint32_t kTripFrames = 16384;
    static constexpr float kThreshold = 0.05f;

    JackLoopback() = default;
    ~JackLoopback() { close(); }
    JackLoopback(const JackLoopback&) = delete;
    JackLoopback& operator=(const JackLoopback&) = delete;

    // Opens and activates the client "loop" on `server` (tries again until `limit`), wiring
    // out -> direct. False when no client could be opened.
    bool open(const std::string& server, std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!client_ && std::chrono::steady_clock::now() < until) {
            jack_status_t status;
            client_ = jack_client_open("loop", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                                       server.c_str());
            if (!client_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!client_) return false;
        out_ = jack_port_register(client_, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        direct_ = jack_port_register(client_, "direct", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        rig_ = jack_port_register(client_, "rig", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &JackLoopback::process, this);
        jack_set_xrun_callback(client_, &JackLoopback::xrun, this);
        if (!out_ || !direct_ || !rig_ || jack_activate(client_) != 0) return false;
        return jack_connect(client_, jack_port_name(out_), jack_port_name(direct_)) == 0;
    }

    void close() {
        if (client_) jack_client_close(client_);
        client_ = nullptr;
    }

    jack_client_t* client() const { return client_; }
    std::string out_name() const { return jack_port_name(out_); }
    std::string rig_name() const { return jack_port_name(rig_); }
    // Frames the client has processed so far.
    std::uint64_t frames() const { return frames_.load(std::memory_order_acquire); }
    std::uint32_t rate() const { return jack_get_sample_rate(client_); }

    // Sends `count` bursts (at most kMaxTrips) `trip_frames` apart and returns their trips; fewer
    // when the server stalls past `limit`. A burst back later than `trip_frames` counts as lost.
    std::vector<Trip> bursts(std::size_t count, std::uint32_t trip_frames = kTripFrames,
                             std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        count = std::min(count, kMaxTrips);
        trip_frames_.store(std::max(trip_frames, 2 * kBurstFrames), std::memory_order_relaxed);
        wanted_.store(count, std::memory_order_relaxed);
        done_.store(0, std::memory_order_relaxed);
        mode_.store(kBursts, std::memory_order_release);
        const auto until = std::chrono::steady_clock::now() + limit;
        while (done_.load(std::memory_order_acquire) < count && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        mode_.store(kSilent, std::memory_order_release);
        const std::size_t got = std::min(done_.load(std::memory_order_acquire), count);
        return {trips_.begin(), trips_.begin() + static_cast<std::ptrdiff_t>(got)};
    }

    // A steady sine on "out" until silence() or bursts(); `rig_low` counts the frames of it on
    // which "rig" read less than a tenth of the tone's amplitude once the tone came back.
    void tone() {
        rig_low_.store(0, std::memory_order_relaxed);
        tone_restart_.store(true, std::memory_order_relaxed);
        mode_.store(kTone, std::memory_order_release);
    }
    void silence() { mode_.store(kSilent, std::memory_order_release); }
    std::uint64_t rig_low() const { return rig_low_.load(std::memory_order_acquire); }

    // Waits until the client has processed `frames` more frames; false when `limit` passes first.
    bool run_for(std::uint64_t frames, std::chrono::milliseconds limit) {
        const std::uint64_t until_frame = this->frames() + frames;
        const auto until = std::chrono::steady_clock::now() + limit;
        while (this->frames() < until_frame) {
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    enum Mode : int { kSilent, kBursts, kTone };

    static int xrun(void* arg) {
        static_cast<JackLoopback*>(arg)->xruns_.fetch_add(1, std::memory_order_acq_rel);
        return 0;
    }

    static int process(jack_nframes_t n, void* arg) {
        auto* p = static_cast<JackLoopback*>(arg);
        p->run(n);
        return 0;
    }

    void run(jack_nframes_t n) {
        auto* out = static_cast<float*>(jack_port_get_buffer(out_, n));
        const auto* direct = static_cast<const float*>(jack_port_get_buffer(direct_, n));
        const auto* rig = static_cast<const float*>(jack_port_get_buffer(rig_, n));
        const int mode = mode_.load(std::memory_order_acquire);
        std::uint64_t t = frames_.load(std::memory_order_relaxed);
        constexpr double kTwoPi = 2 * std::numbers::pi;
        const double step = kTwoPi * 1000.0 / jack_get_sample_rate(client_);
        if (mode != kBursts) burst_at_.reset();
        if (tone_restart_.exchange(false, std::memory_order_acq_rel)) {
            tone_seen_ = false;
            quiet_run_ = 0;
        }
        for (jack_nframes_t i = 0; i < n; ++i, ++t) {
            float y = 0.0f;
            if (mode == kTone) {
                y = static_cast<float>(0.5 * std::cos(phase_));
                phase_ = std::fmod(phase_ + step, kTwoPi);
                // The sine's own zero crossings are not gaps: a gap is a run of quiet frames.
                if (std::fabs(rig[i]) >= 0.025f) {
                    tone_seen_ = true;
                    quiet_run_ = 0;
                } else if (tone_seen_ && ++quiet_run_ > 24) {
                    rig_low_.fetch_add(1, std::memory_order_relaxed);
                }
            } else if (mode == kBursts) {
                const std::size_t done = done_.load(std::memory_order_relaxed);
                if (!burst_at_ && done < wanted_.load(std::memory_order_relaxed)) {
                    burst_at_ = t;
                    trip_ = Trip{};
                    xruns_at_burst_ = xruns_.load(std::memory_order_acquire);
                    phase_ = 0;
                }
                if (burst_at_) {
                    const std::uint64_t since = t - *burst_at_;
                    if (since < kBurstFrames) {
                        y = static_cast<float>(0.5 * std::cos(phase_));
                        phase_ += step;
                    }
                    if (trip_.direct < 0 && std::fabs(direct[i]) > kThreshold)
                        trip_.direct = static_cast<std::int64_t>(since);
                    if (trip_.rig < 0 && std::fabs(rig[i]) > kThreshold) trip_.rig = static_cast<std::int64_t>(since);
                    if (since + 1 >= trip_frames_.load(std::memory_order_relaxed)) {
                        trip_.xrun = xruns_.load(std::memory_order_acquire) != xruns_at_burst_;
                        trips_[done] = trip_;
                        done_.store(done + 1, std::memory_order_release);
                        burst_at_.reset();
                    }
                }
            }
            out[i] = y;
        }
        frames_.store(t, std::memory_order_release);
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* out_ = nullptr;
    jack_port_t* direct_ = nullptr;
    jack_port_t* rig_ = nullptr;
    std::atomic<int> mode_{kSilent};
    std::atomic<std::uint64_t> frames_{0};
    std::atomic<std::size_t> wanted_{0};
    std::atomic<std::uint32_t> trip_frames_{kTripFrames};
    std::atomic<std::size_t> done_{0};
    std::atomic<std::uint64_t> rig_low_{0};
    std::atomic<bool> tone_restart_{false};
    std::atomic<std::uint64_t> xruns_{0};
    std::array<Trip, kMaxTrips> trips_{};
    // Callback-only state.
    std::optional<std::uint64_t> burst_at_;
    Trip trip_{};
    std::uint64_t xruns_at_burst_ = 0;
    double phase_ = 0;
    bool tone_seen_ = false;
    std::uint32_t quiet_run_ = 0;
};

}  // namespace testkit
