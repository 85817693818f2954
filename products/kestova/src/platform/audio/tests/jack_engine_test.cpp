// The engine against a real audio server: a dummy JACK server started by the fixture under its
// own name, the engine on it through the JACK backend, and a JACK client of the test that listens to the
// engine's output ports and feeds its input ports.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "backend/render/riff.hpp"
#include "device_core/choice.hpp"
#include "platform/audio/audio_devices.hpp"
#include "platform/audio/audio_section.hpp"
#include "testkit/alloc_counter.hpp"
#include "testkit/jack_probe.hpp"
#include "testkit/jack_server.hpp"
#include "testkit/required.hpp"

namespace kestova::platform::audio {
namespace {

using namespace std::chrono_literals;

using testkit::all_finite;
using testkit::rms;

class JackServer : public ::testing::Test {
protected:
    void SetUp() override {
        choose_server_name();
        start_server();
    }

    // Every JACK client of the process talks to this test's own server.
    void choose_server_name() {
        name_ = server_.name();
        setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    }

    // Starts the dummy server and the probe client, and makes the system host the default one.
    void start_server() {
        if (const std::string why = server_.start(48000, 256); !why.empty()) KESTOVA_COMPONENT_MISSING("jack", why);
        if (!probe_.open(name_, "probe", 5s))
            KESTOVA_COMPONENT_MISSING("jack", "the dummy JACK server " + name_ + " took no client within 5 s");
        ASSERT_EQ(probe_.activate(), 0);
        device_core::set_default_host(device_core::make_system_host());
    }

    void TearDown() override {
        device_core::set_default_host(nullptr);
        probe_.close();
        stop_server();
    }

    // Ends the server's whole process group.
    void stop_server() { server_.stop(); }

    // Wires the engine's ports (the client "kestova") to the probe.
    void connect_engine() {
        const char** outs = jack_get_ports(probe_.client, "^kestova:", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        ASSERT_NE(outs, nullptr);
        int n = 0;
        for (; outs[n] && n < 2; ++n) jack_connect(probe_.client, outs[n], jack_port_name(probe_.in[n]));
        jack_free(outs);
        EXPECT_EQ(n, 2);
        const char** ins = jack_get_ports(probe_.client, "^kestova:", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
        ASSERT_NE(ins, nullptr);
        for (int i = 0; ins[i]; ++i) jack_connect(probe_.client, jack_port_name(probe_.out), ins[i]);
        jack_free(ins);
    }

    testkit::JackServer server_;
    std::string name_;
    testkit::JackProbe probe_{220.0, 48000};
};

std::atomic<int> g_marked{0};
bool mark_callback_thread(std::uint32_t, std::uint32_t) {
    testkit::mark_this_thread();
    g_marked.fetch_add(1);
    return false;
}

// The server comes up after the program started: it is found when the devices are listed again.
class JackServerStartedLater : public JackServer {
protected:
    void SetUp() override { choose_server_name(); }
};

std::vector<std::string> output_names(device_core::Host& host) {
    auto listed = audio_devices::list_devices(host);
    if (!listed.ok()) return {};
    return listed.value().outputs;
}

TEST_F(JackServerStartedLater, AServerStartedLaterIsListed) {
    auto host = device_core::make_system_host();
    const auto before = output_names(*host);
    EXPECT_EQ(std::count(before.begin(), before.end(), "system"), 0);
    start_server();
    if (IsSkipped() || HasFatalFailure()) return;
    std::this_thread::sleep_for(600ms);  // past the time a listing counts as fresh
    const auto after = output_names(*host);
    EXPECT_EQ(std::count(after.begin(), after.end(), "system"), 1) << after.size() << " outputs";

    // The engine opens the newly listed device.
    AudioSection section;
    shared::StatusNotice notice;
    storage::AudioSettings settings;
    settings.output = "system";
    section.start_audio(settings, domain::RackState{}, nullptr, notice);
    EXPECT_TRUE(section.fields().engine) << notice.text().value_or("");
}

// The settings' scan asks the device about each offered rate: a JACK server runs at one rate, and
// every other one is refused.
TEST_F(JackServer, TheScanTellsWhichRatesTheServerRefuses) {
    auto host = device_core::make_system_host();
    auto listed = audio_devices::list_devices(*host, true);
    ASSERT_TRUE(listed.ok()) << listed.error().to_string();
    const auto& lists = listed.value();
    for (const auto* table : {&lists.input_refusals, &lists.output_refusals}) {
        const auto found = table->find("system");
        ASSERT_NE(found, table->end());
        std::vector<std::uint32_t> refused;
        for (const auto& r : found->second) {
            refused.push_back(r.rate);
            EXPECT_EQ(r.reason, "Invalid sample rate") << r.rate;
        }
        EXPECT_EQ(refused, (std::vector<std::uint32_t>{44100, 88200, 96000, 192000}));
    }
    // The start-up listing asks nothing.
    auto plain = audio_devices::list_devices(*host);
    ASSERT_TRUE(plain.ok());
    EXPECT_TRUE(plain.value().output_refusals.empty());
}

TEST_F(JackServer, RiffInputRestartAndServerLoss) {
    AudioSection section;
    shared::StatusNotice notice;
    domain::RackState rack;
    auto& controls = section.fields().controls;
    storage::AudioSettings settings;
    settings.input = "system";
    settings.output = "system";
    // The first callback of each stream runs the promotion service: mark that thread for the
    // allocation count.
    device_core::set_promotion_service(&mark_callback_thread);
    section.start_audio(settings, rack, nullptr, notice);
    ASSERT_TRUE(section.fields().engine) << notice.text().value_or("");
    EXPECT_FALSE(notice.present()) << *notice.text();
    const auto& summary = *section.fields().summary;
    EXPECT_EQ(summary.device_name, "system");
    EXPECT_EQ(summary.actual_sample_rate, 48000u);
    EXPECT_FALSE(section.fields().engine->input_missing());
    connect_engine();
    std::this_thread::sleep_for(200ms);
    // The output worker renders the riffs once the stream plays; the start did not wait for them.
    for (const auto until = std::chrono::steady_clock::now() + 60s;
         !section.fields().engine->demo_riffs_ready() && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(section.fields().engine->demo_riffs_ready());

    // The Clean Arp riff, without allocation on the callback thread.
    const std::size_t riff = backend::riff::riff_length(backend::riff::DemoRiff::CleanArp, 48000);
    std::vector<float> played;
    {
        testkit::MarkedThreadsAllocCounter counter;
        controls.riff_choice->store(0);
        controls.riff_playing->store(true);
        played = probe_.record(riff);
        controls.riff_playing->store(false);
        EXPECT_TRUE(counter.stats().clean()) << counter.stats().allocations << " allocations";
    }
    device_core::set_promotion_service(nullptr);
    EXPECT_GE(g_marked.load(), 1);  // the output (and input) callback threads were counted
    ASSERT_EQ(played.size(), riff);
    EXPECT_TRUE(all_finite(played));
    EXPECT_GT(rms(played), 1e-3);

    // Let the riff fade, then a sine into the input comes out processed.
    std::this_thread::sleep_for(300ms);
    const double quiet = rms(probe_.record(9600));
    probe_.sine = true;
    std::this_thread::sleep_for(200ms);
    const auto with_sine = probe_.record(24000);
    probe_.sine = false;
    EXPECT_TRUE(all_finite(with_sine));
    EXPECT_GT(rms(with_sine), 1e-3);
    EXPECT_GT(rms(with_sine), 10 * quiet);

    // New settings: the old engine stops, a new one plays.
    settings.buffer_frames = 512;
    ASSERT_TRUE(section.apply_audio_settings(settings, rack, nullptr, notice));
    std::optional<AudioSettingsOutcome> outcome;
    const auto apply_until = std::chrono::steady_clock::now() + 10s;
    while (!outcome && std::chrono::steady_clock::now() < apply_until) {
        outcome = section.poll_audio_settings(rack, notice);
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->applied_cleanly) << notice.text().value_or("");
    ASSERT_TRUE(section.fields().engine);
    EXPECT_EQ(section.fields().engine->generation(), 2u);
    EXPECT_EQ(section.fields().summary->requested_buffer_frames, 512u);
    connect_engine();
    controls.riff_playing->store(true);
    std::this_thread::sleep_for(200ms);
    EXPECT_GT(rms(probe_.record(24000)), 1e-3);

    // The server goes away: the stream reports the lost device.
    probe_.close();
    stop_server();
    const auto until = std::chrono::steady_clock::now() + 3s;
    while (!section.stream_fault_text() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(section.stream_fault_text(), "audio output device is no longer available");
    section.close_engine();
}

}  // namespace
}  // namespace kestova::platform::audio
