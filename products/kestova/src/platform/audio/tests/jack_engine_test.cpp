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
#include "testkit/wait.hpp"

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
        if (const std::string why = server_.start(48000, period_); !why.empty()) KESTOVA_COMPONENT_MISSING("jack", why);
        if (!probe_.open(name_, "probe", testkit::kGenerousWait))
            KESTOVA_COMPONENT_MISSING("jack", "the dummy JACK server " + name_ + " took no client");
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

    // Starts `section` on the server's "system" device for input and output, with the rest of
    // `settings` as they are.
    void start_on_system(AudioSection& section, storage::AudioSettings& settings, shared::StatusNotice& notice) {
        settings.input = "system";
        settings.output = "system";
        section.start_audio(settings, domain::RackState{}, nullptr, notice);
        ASSERT_TRUE(section.fields().engine) << notice.text().value_or("");
    }

    // Applies `settings` as Restart audio does and waits for the engine it gives; its outcome
    // goes to `outcome` when asked for.
    void restart(AudioSection& section, const storage::AudioSettings& settings, shared::StatusNotice& notice,
                 std::optional<AudioSettingsOutcome>* outcome = nullptr) {
        ASSERT_TRUE(section.apply_audio_settings(settings, domain::RackState{}, nullptr, notice));
        std::optional<AudioSettingsOutcome> got;
        ASSERT_TRUE(testkit::wait_until([&] {
            got = section.poll_audio_settings(domain::RackState{}, notice);
            return got.has_value();
        }));
        if (outcome) *outcome = got;
        ASSERT_TRUE(section.fields().engine) << notice.text().value_or("");
    }

    // Waits until the engine's output worker has rendered the demo riffs: a start does not wait
    // for them, the worker renders them once the stream plays.
    static ::testing::AssertionResult riffs_ready(AudioSection& section) {
        if (testkit::wait_until([&] { return section.fields().engine->demo_riffs_ready(); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the demo riffs were never rendered";
    }

    // Wires the engine's ports to the probe and waits until the server's graph has them.
    void connect_engine_and_wait() {
        connect_engine();
        if (HasFatalFailure()) return;
        const std::string sine = jack_port_name(probe_.out);
        EXPECT_TRUE(wired(jack_port_name(probe_.in[0]), {"kestova:out_1"}));
        EXPECT_TRUE(wired(jack_port_name(probe_.in[1]), {"kestova:out_2"}));
        EXPECT_TRUE(testkit::wait_until([&] {
            const auto to = connections(sine);
            return std::count(to.begin(), to.end(), "kestova:in_1") == 1 &&
                   std::count(to.begin(), to.end(), "kestova:in_2") == 1;
        })) << "the probe's sine never reached the engine's inputs";
    }

    // The ports `port` is connected to, sorted. Another client sees a changed graph from the
    // server's next cycle on: callers wait for what they expect.
    std::vector<std::string> connections(const std::string& port) {
        std::vector<std::string> out;
        if (jack_port_t* p = jack_port_by_name(probe_.client, port.c_str()))
            if (const char** names = jack_port_get_all_connections(probe_.client, p)) {
                for (int i = 0; names[i]; ++i) out.emplace_back(names[i]);
                jack_free(names);
            }
        std::sort(out.begin(), out.end());
        return out;
    }
    ::testing::AssertionResult wired(const std::string& port, const std::vector<std::string>& peers) {
        if (testkit::wait_until([&] { return connections(port) == peers; }, 20s)) return ::testing::AssertionSuccess();
        std::string seen;
        for (const std::string& p : connections(port)) seen += " " + p;
        return ::testing::AssertionFailure() << port << " is wired to" << (seen.empty() ? " nothing" : seen);
    }

    // The probe's recording of the engine's first output, once the sine into the first input
    // has had time to come through.
    double level_of_out_1() {
        probe_.record(4800);
        return rms(probe_.record(24000));
    }

    testkit::JackServer server_;
    unsigned period_ = 256;  // the server's frames per period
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
    // A listing counts as fresh for a while: the server is found by a listing after that.
    std::vector<std::string> after;
    testkit::wait_until([&] {
        after = output_names(*host);
        return std::count(after.begin(), after.end(), "system") > 0;
    });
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
    auto& controls = section.fields().controls;
    storage::AudioSettings settings;
    // The first callback of each stream runs the promotion service: mark that thread for the
    // allocation count.
    device_core::set_promotion_service(&mark_callback_thread);
    ASSERT_NO_FATAL_FAILURE(start_on_system(section, settings, notice));
    EXPECT_FALSE(notice.present()) << *notice.text();
    const auto& summary = *section.fields().summary;
    EXPECT_EQ(summary.device_name, "system");
    EXPECT_EQ(summary.actual_sample_rate, 48000u);
    EXPECT_FALSE(section.fields().engine->input_missing());
    ASSERT_NO_FATAL_FAILURE(connect_engine_and_wait());
    ASSERT_TRUE(riffs_ready(section));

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

    // Once the riff has faded (the output no longer falls), a sine into the input comes out
    // processed.
    double quiet = rms(probe_.record(9600));
    ASSERT_TRUE(testkit::wait_until([&] {
        const double before = quiet;
        quiet = rms(probe_.record(9600));
        return quiet >= before * 0.9;
    })) << "the riff's tail never settled, at "
        << quiet;
    probe_.sine = true;
    std::vector<float> with_sine;
    EXPECT_TRUE(testkit::wait_until([&] {
        with_sine = probe_.record(24000);
        return rms(with_sine) > 1e-3 && rms(with_sine) > 10 * quiet;
    })) << "the sine came out at "
        << rms(with_sine) << " over a quiet " << quiet;
    probe_.sine = false;
    EXPECT_TRUE(all_finite(with_sine));
    EXPECT_GT(rms(with_sine), 1e-3);
    EXPECT_GT(rms(with_sine), 10 * quiet);

    // New settings: the old engine stops, a new one plays.
    settings.buffer_frames = 512;
    std::optional<AudioSettingsOutcome> outcome;
    ASSERT_NO_FATAL_FAILURE(restart(section, settings, notice, &outcome));
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->applied_cleanly) << notice.text().value_or("");
    EXPECT_EQ(section.fields().engine->generation(), 2u);
    EXPECT_EQ(section.fields().summary->requested_buffer_frames, 512u);
    // The new engine renders its own riffs once its stream plays.
    ASSERT_NO_FATAL_FAILURE(connect_engine_and_wait());
    ASSERT_TRUE(riffs_ready(section));
    controls.riff_playing->store(true);
    EXPECT_GT(rms(probe_.record(24000)), 1e-3);

    // The server goes away: the stream reports the lost device.
    probe_.close();
    stop_server();
    testkit::wait_until([&] { return section.stream_fault_text().has_value(); });
    EXPECT_EQ(section.stream_fault_text(), "audio output device is no longer available");
    section.close_engine();
}

// A guitar on the first input alone, bypassed, comes out at the level it went in: a first start
// wires system:capture_1 to in_1 only, and the unwired in_2 is not folded in. With a source on
// in_2 as well, both count.
TEST_F(JackServer, ASignalOnTheFirstInputAloneComesOutAtItsLevel) {
    AudioSection section;
    shared::StatusNotice notice;
    section.fields().controls.bypass->store(true);
    storage::AudioSettings settings;
    ASSERT_NO_FATAL_FAILURE(start_on_system(section, settings, notice));
    EXPECT_TRUE(wired("kestova:in_1", {"system:capture_1"}));
    EXPECT_EQ(connections("kestova:in_2"), std::vector<std::string>{});

    const std::string sine = jack_port_name(probe_.out);
    ASSERT_EQ(jack_disconnect(probe_.client, "system:capture_1", "kestova:in_1"), 0);
    ASSERT_EQ(jack_connect(probe_.client, sine.c_str(), "kestova:in_1"), 0);
    ASSERT_EQ(jack_connect(probe_.client, "kestova:out_1", jack_port_name(probe_.in[0])), 0);
    probe_.sine = true;
    const double in_level = 0.3 / std::sqrt(2.0);
    double level = 0;
    EXPECT_TRUE(testkit::wait_until([&] { return std::abs((level = level_of_out_1()) / in_level - 1) < 0.02; }))
        << "out_1 at " << level << " for a sine of " << in_level << " into in_1";

    // A second source on in_2, silent: the fold of both halves the first.
    testkit::JackProbe other{220.0, 48000};
    ASSERT_TRUE(other.open(name_, "other", testkit::kGenerousWait));
    ASSERT_EQ(other.activate(), 0);
    ASSERT_EQ(jack_connect(other.client, jack_port_name(other.out), "kestova:in_2"), 0);
    EXPECT_TRUE(testkit::wait_until([&] { return std::abs((level = level_of_out_1()) / in_level - 0.5) < 0.01; }))
        << "out_1 at " << level << " with in_2 wired to silence";
    probe_.sine = false;
    section.close_engine();
}

// The player's patch with two other clients outlives the server: stopped and started again, the
// server gets the program's ports back as they were wired once Restart audio opens them, not
// wired to the system ports.
TEST_F(JackServer, APatchOfTwoClientsComesBackAfterTheServerRestarts) {
    AudioSection section;
    shared::StatusNotice notice;
    section.fields().controls.bypass->store(true);
    storage::AudioSettings settings;
    ASSERT_NO_FATAL_FAILURE(start_on_system(section, settings, notice));
    ASSERT_TRUE(wired("kestova:out_1", {"system:playback_1"}));

    auto other = std::make_unique<testkit::JackProbe>(220.0, 48000);
    ASSERT_TRUE(other->open(name_, "other", testkit::kGenerousWait));
    ASSERT_EQ(other->activate(), 0);
    const std::string probe_sine = jack_port_name(probe_.out), other_sine = jack_port_name(other->out);
    const std::string probe_in = jack_port_name(probe_.in[0]), other_in = jack_port_name(other->in[1]);
    ASSERT_EQ(jack_disconnect(probe_.client, "kestova:out_1", "system:playback_1"), 0);
    ASSERT_EQ(jack_disconnect(probe_.client, "kestova:out_2", "system:playback_2"), 0);
    ASSERT_EQ(jack_connect(probe_.client, "kestova:out_1", probe_in.c_str()), 0);
    ASSERT_EQ(jack_connect(other->client, "kestova:out_2", other_in.c_str()), 0);
    ASSERT_EQ(jack_disconnect(probe_.client, "system:capture_1", "kestova:in_1"), 0);
    ASSERT_EQ(jack_connect(probe_.client, probe_sine.c_str(), "kestova:in_1"), 0);
    // The engine has seen the patch once the sine into in_1 comes out whole; the last change, a
    // silent source on in_2, once it comes out halved.
    probe_.sine = true;
    ASSERT_TRUE(testkit::wait_until([&] { return level_of_out_1() > 0.2; }));
    ASSERT_EQ(jack_connect(other->client, other_sine.c_str(), "kestova:in_2"), 0);
    ASSERT_TRUE(testkit::wait_until([&] { return std::abs(level_of_out_1() - 0.15 / std::sqrt(2.0)) < 0.01; }));
    probe_.sine = false;

    // The server goes away with every client still on it.
    stop_server();
    ASSERT_TRUE(testkit::wait_until([&] { return section.stream_fault_text().has_value(); }));
    // libjack opens no client in a process that still holds one of a dead server: this process's
    // own clients go first, the engine's with its streams and the next device listing (in the
    // program, Restart audio drops the old engine before it lists the devices).
    probe_.close();
    other.reset();
    section.close_engine();
    (void)device_core::default_host()->devices();

    start_server();
    if (HasFatalFailure()) return;
    other = std::make_unique<testkit::JackProbe>(220.0, 48000);
    ASSERT_TRUE(other->open(name_, "other", testkit::kGenerousWait));
    ASSERT_EQ(other->activate(), 0);
    // Restart audio is clicked once the restarted server's device is listed again: on a busy
    // machine the first listings after the start may not find it yet.
    ASSERT_TRUE(testkit::wait_until([&] {
        auto listed = device_core::default_host()->devices();
        if (!listed) return false;
        for (const auto& device : listed.value())
            if (auto name = device->name(); name && name.value() == "system") return true;
        return false;
    })) << "the restarted server's device was never listed";
    restart(section, settings, notice);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(wired("kestova:in_1", {probe_sine}));
    EXPECT_TRUE(wired("kestova:in_2", {other_sine}));
    EXPECT_TRUE(wired("kestova:out_1", {probe_in}));
    EXPECT_TRUE(wired("kestova:out_2", {other_in}));
    section.close_engine();
}

// The server's period changes under the running engine: what the engine reports follows. The
// server sets the period, so a start on a server whose period is not the setting's says nothing.
TEST_F(JackServer, TheReportedStreamFollowsTheServersPeriod) {
    AudioSection section;
    shared::StatusNotice notice;
    storage::AudioSettings settings;
    settings.buffer_frames = 512;
    ASSERT_NO_FATAL_FAILURE(start_on_system(section, settings, notice));
    EXPECT_EQ(notice.text(), std::nullopt);
    EXPECT_EQ(section.running_summary()->actual_buffer_frames, 256u);

    ASSERT_EQ(jack_set_buffer_size(probe_.client, 128), 0);
    EXPECT_TRUE(testkit::wait_until([&] { return section.running_summary()->actual_buffer_frames == 128u; }))
        << section.running_summary()->actual_buffer_frames;
    EXPECT_EQ(section.running_summary()->actual_sample_rate, 48000u);
    EXPECT_EQ(section.running_summary()->requested_buffer_frames, 512u);
    EXPECT_NEAR(latency_ms(*section.running_summary()), 2.6667f, 1e-3f);
    section.close_engine();
}

// A server of 128 frames while the settings hold the default 256: nobody chose 256, so starting
// and restarting say nothing of the period. A size the user chooses and the server does not take
// is told once, as information; restarting with it again says only that the settings applied.
class SmallPeriodJackServer : public JackServer {
protected:
    void SetUp() override {
        period_ = 128;
        JackServer::SetUp();
    }
};

TEST_F(SmallPeriodJackServer, ThePeriodIsToldOnlyInAnswerToASizeTheUserChose) {
    AudioSection section;
    shared::StatusNotice notice;
    storage::AudioSettings settings;
    ASSERT_NO_FATAL_FAILURE(start_on_system(section, settings, notice));
    EXPECT_EQ(notice.text(), std::nullopt);
    EXPECT_EQ(section.running_summary()->actual_buffer_frames, 128u);

    restart(section, settings, notice);  // Restart audio: the same request
    if (HasFatalFailure()) return;
    EXPECT_EQ(notice.text(), "Audio settings applied");

    settings.buffer_frames = 512;  // chosen in Settings
    restart(section, settings, notice);
    if (HasFatalFailure()) return;
    EXPECT_EQ(notice.text(), "system gave 128 frames instead of 512 frames");
    EXPECT_EQ(notice.kind(), shared::StatusNotice::Info);

    restart(section, settings, notice);
    if (HasFatalFailure()) return;
    EXPECT_EQ(notice.text(), "Audio settings applied");
    EXPECT_EQ(section.running_summary()->actual_buffer_frames, 128u);
    EXPECT_EQ(section.running_summary()->requested_buffer_frames, 512u);
    section.close_engine();
}

}  // namespace
}  // namespace kestova::platform::audio
