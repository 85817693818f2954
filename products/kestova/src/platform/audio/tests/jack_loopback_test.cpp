// The standalone played live on a real (dummy) JACK server, as a player's loopback cable sees it:
// a client of the test patches its output into kestova:in_1 and kestova:out_1 back into its
// input, sends bursts and times their return against a direct loop of its own. The engine is
// bypassed, so what is timed is the audio path, not the chain.
//
// The server freewheels while bursts are timed and through the minute of steady playing: it runs
// its graph back to back, every client in turn, without waiting for the dummy clock. The frames
// a signal takes through the graph are the same as in real time (the engine's input and output
// run in the same process call either way), but no xrun of a loaded machine can drop a burst,
// and the minute takes a few seconds.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "device_core/choice.hpp"
#include "platform/audio/audio_section.hpp"
#include "testkit/jack_loopback.hpp"
#include "testkit/jack_server.hpp"
#include "testkit/required.hpp"
#include "testkit/wait.hpp"

namespace kestova::platform::audio {
namespace {

using namespace std::chrono_literals;

constexpr unsigned kLoopRate = 48000;

class JackLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("JACK_DEFAULT_SERVER", server_.name().c_str(), 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        if (const std::string why = server_.start(kLoopRate, 64); !why.empty()) KESTOVA_COMPONENT_MISSING("jack", why);
        if (!loop_.open(server_.name(), 5s))
            KESTOVA_COMPONENT_MISSING("jack", "the dummy JACK server " + server_.name() + " took no client within 5 s");
        device_core::set_default_host(device_core::make_system_host());
    }

    void TearDown() override {
        section_.close_engine();
        device_core::set_default_host(nullptr);
        loop_.close();
        server_.stop();
    }

    // The ports a JACK port is connected to, by full name. The server shows a changed graph to
    // the other clients from its next cycle on: this waits for two cycles first.
    std::set<std::string> connections(const std::string& port) {
        if (!loop_.run_for(2 * jack_get_buffer_size(loop_.client()), 20s)) return {"(the server stalled)"};
        std::set<std::string> out;
        jack_port_t* p = jack_port_by_name(loop_.client(), port.c_str());
        if (!p) return out;
        if (const char** names = jack_port_get_all_connections(loop_.client(), p)) {
            for (int i = 0; names[i]; ++i) out.insert(names[i]);
            jack_free(names);
        }
        return out;
    }

    // Sends bursts through the rig and checks what it adds to the direct loop at `period`.
    void expect_trips(std::uint32_t period, const char* when) {
        ASSERT_EQ(jack_set_freewheel(loop_.client(), 1), 0);
        // A burst back later than 2048 frames is lost: far beyond the limit at either period.
        const auto trips = loop_.bursts(8, 2048);
        ASSERT_EQ(jack_set_freewheel(loop_.client(), 0), 0);
        ASSERT_EQ(trips.size(), 8u) << when;
        std::int64_t least = INT64_MAX, most = INT64_MIN;
        std::string seen;
        for (const auto& t : trips) seen += " " + std::to_string(t.rig - t.direct) + (t.xrun ? "(xrun)" : "");
        std::size_t clean = 0;
        for (const auto& t : trips) {
            // An xrun of the real-time stretch before may still be reported in the first trips.
            if (t.xrun) continue;
            ++clean;
            ASSERT_GE(t.direct, 0) << when;
            ASSERT_GE(t.rig, 0) << when << ": a burst did not come back through the engine;" << seen;
            least = std::min(least, t.rig - t.direct);
            most = std::max(most, t.rig - t.direct);
        }
        ASSERT_GE(clean, 4u) << when << ":" << seen;
        // At most one period plus the capture batch.
        EXPECT_LE(most, static_cast<std::int64_t>(period) + 128) << when << " at " << period << " frames;" << seen;
        EXPECT_LE(most - least, static_cast<std::int64_t>(period)) << when << ": bursts differ;" << seen;
    }

    bool apply(const storage::AudioSettings& settings) {
        if (!section_.apply_audio_settings(settings, rack_, nullptr, notice_)) return false;
        std::optional<AudioSettingsOutcome> outcome;
        const bool answered = testkit::wait_until([&] {
            outcome = section_.poll_audio_settings(rack_, notice_);
            return outcome.has_value();
        });
        return answered && section_.fields().engine;
    }

    testkit::JackServer server_;
    testkit::JackLoopback loop_;
    AudioSection section_;
    shared::StatusNotice notice_;
    domain::RackState rack_;
};

TEST_F(JackLoopbackTest, InputReachesTheOutputWithinAPeriodAndKeepsItsPatch) {
    section_.fields().controls.bypass->store(true);
    storage::AudioSettings settings;
    settings.input = "system";
    settings.output = "system";
    settings.buffer_frames = 64;
    section_.start_audio(settings, rack_, nullptr, notice_);
    ASSERT_TRUE(section_.fields().engine) << notice_.text().value_or("");
    ASSERT_EQ(section_.fields().summary->actual_buffer_frames, 64u);

    // A new engine's ports are wired to the system ports. The player patches the loop in
    // instead of the first capture port.
    EXPECT_EQ(connections("kestova:in_1"), (std::set<std::string>{"system:capture_1"}));
    EXPECT_EQ(connections("kestova:out_1"), (std::set<std::string>{"system:playback_1"}));
    ASSERT_EQ(jack_disconnect(loop_.client(), "system:capture_1", "kestova:in_1"), 0);
    ASSERT_EQ(jack_connect(loop_.client(), loop_.out_name().c_str(), "kestova:in_1"), 0);
    ASSERT_EQ(jack_connect(loop_.client(), "kestova:out_1", loop_.rig_name().c_str()), 0);

    expect_trips(64, "at the start");
    if (HasFatalFailure()) return;

    // A minute of a steady tone through the input: no block is zero-filled, nothing is heard missing.
    const CaptureStats& stats = section_.fields().engine->capture_stats();
    const std::uint64_t zero_filled = stats.zero_filled_blocks.load();
    loop_.tone();
    ASSERT_EQ(jack_set_freewheel(loop_.client(), 1), 0);
    const auto freewheel_start = std::chrono::steady_clock::now();
    const bool ran = loop_.run_for(60ull * kLoopRate, 300s);
    ASSERT_EQ(jack_set_freewheel(loop_.client(), 0), 0);
    std::printf("a minute of audio freewheeled in %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - freewheel_start).count());
    ASSERT_TRUE(ran);
    loop_.silence();
    EXPECT_EQ(stats.zero_filled_blocks.load() - zero_filled, 0u);
    EXPECT_EQ(loop_.rig_low(), 0u);
    expect_trips(64, "after a minute");
    if (HasFatalFailure()) return;

    // The server's period changes under the running engine.
    ASSERT_EQ(jack_set_buffer_size(loop_.client(), 256), 0);
    ASSERT_TRUE(loop_.run_for(kLoopRate / 10, 20s));
    expect_trips(256, "after the server's period changed");
    if (HasFatalFailure()) return;

    // Buffer 512 in the settings restarts the engine: the patch stays as the player left it, and
    // the engine runs at the server's period.
    const auto in_1 = connections("kestova:in_1"), in_2 = connections("kestova:in_2"),
               out_1 = connections("kestova:out_1"), out_2 = connections("kestova:out_2");
    ASSERT_EQ(in_1, (std::set<std::string>{loop_.out_name()}));
    settings.buffer_frames = 512;
    ASSERT_TRUE(apply(settings)) << notice_.text().value_or("");
    EXPECT_EQ(section_.fields().summary->actual_buffer_frames, 256u);
    EXPECT_EQ(connections("kestova:in_1"), in_1);
    EXPECT_EQ(connections("kestova:in_2"), in_2);
    EXPECT_EQ(connections("kestova:out_1"), out_1);
    EXPECT_EQ(connections("kestova:out_2"), out_2);
    expect_trips(256, "after a restart");
}

}  // namespace
}  // namespace kestova::platform::audio
