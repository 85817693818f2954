// The JACK backend against a real dummy JACK server of the test's own, and a JACK client of the
// test (the probe) that feeds the backend's input ports and records its output ports.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <thread>
#include <tuple>
#include <vector>

#include "device_core/choice.hpp"
#include "device_core/device.hpp"
#include "testkit/alloc_counter.hpp"
#include "testkit/jack_probe.hpp"
#include "testkit/jack_server.hpp"
#include "testkit/required.hpp"
#include "testkit/wait.hpp"

namespace device_core {
namespace {

using namespace std::chrono_literals;

constexpr unsigned kRate = 48000;

// What the backend's callbacks saw: the loudest input sample, and the loss of the server.
struct Seen {
    std::atomic<float> loudest_input{0.0f};
    std::atomic<int> output_callbacks{0};
    std::atomic<int> lost{0};
};

class JackBackend : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("JACK_DEFAULT_SERVER", server_.name().c_str(), 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        start_server();
    }

    void TearDown() override {
        probe_.close();
        server_.stop();
    }

    void start_server() {
        if (const std::string why = server_.start(kRate, 256); !why.empty()) KESTOVA_COMPONENT_MISSING("jack", why);
        if (!probe_.open(server_.name(), "probe", 10s))
            KESTOVA_COMPONENT_MISSING("jack",
                                      "the dummy JACK server " + server_.name() + " took no client within 10 s");
        ASSERT_EQ(probe_.activate(), 0);
    }

    // A stereo output stream of a constant 0.25 and a stereo input stream on the "system" device,
    // both playing; the output's callback thread is marked for the allocation count.
    struct Streams {
        std::unique_ptr<Stream> out, in;
    };
    Streams play_on_system(Host& host, Seen& seen, std::shared_ptr<StreamState> out_state = nullptr,
                           std::shared_ptr<StreamState> in_state = nullptr) {
        Streams s;
        auto found = find_output_device(host, std::string("system"));
        EXPECT_TRUE(found.ok()) << found.error().to_string();
        if (!found.ok()) return s;
        DevicePtr device = found.value();
        const StreamConfig config{2, kRate, std::nullopt, std::move(out_state)};
        const StreamConfig in_config{2, kRate, std::nullopt, std::move(in_state)};
        auto lost = [&seen](const StreamError& e) {
            if (e.kind == StreamError::Kind::DeviceNotAvailable) seen.lost.fetch_add(1);
        };
        auto out = device->build_output_stream(
            config, SampleFormat::F32,
            [&seen](void* p, std::size_t n) {
                if (seen.output_callbacks.fetch_add(1) == 0) testkit::mark_this_thread();
                std::fill_n(static_cast<float*>(p), n, 0.25f);
            },
            lost);
        EXPECT_TRUE(out) << out.error();
        auto in = device->build_input_stream(
            in_config, SampleFormat::F32,
            [&seen](void* p, std::size_t n) {
                float m = seen.loudest_input.load();
                for (std::size_t i = 0; i < n; ++i) m = std::max(m, std::abs(static_cast<const float*>(p)[i]));
                seen.loudest_input.store(m);
            },
            lost);
        EXPECT_TRUE(in) << in.error();
        if (!out || !in) return s;
        s.out = std::move(out.value());
        s.in = std::move(in.value());
        EXPECT_TRUE(s.out->play().ok());
        EXPECT_TRUE(s.in->play().ok());
        EXPECT_EQ(s.out->buffer_frames(), 256u);
        return s;
    }

    // The probe hears the backend's two outputs and plays its sine into the backend's inputs.
    void wire_probe() {
        const char** outs = jack_get_ports(probe_.client, "^kestova:", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        ASSERT_NE(outs, nullptr);
        int n = 0;
        for (; outs[n] && n < 2; ++n) EXPECT_EQ(jack_connect(probe_.client, outs[n], jack_port_name(probe_.in[n])), 0);
        jack_free(outs);
        EXPECT_EQ(n, 2);
        const char** ins = jack_get_ports(probe_.client, "^kestova:", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
        ASSERT_NE(ins, nullptr);
        for (int i = 0; ins[i]; ++i) EXPECT_EQ(jack_connect(probe_.client, jack_port_name(probe_.out), ins[i]), 0);
        jack_free(ins);
    }

    // Signal both ways: the outputs' sum reaches the probe, the probe's sine reaches the input.
    void expect_signal(Seen& seen) {
        wire_probe();
        probe_.sine = true;
        const auto heard = probe_.record(kRate / 10);
        ASSERT_EQ(heard.size(), kRate / 10);
        EXPECT_NEAR(heard.back(), 0.5f, 1e-6f);  // 0.25 on each of the two channels
        EXPECT_TRUE(testkit::wait_until([&] { return seen.loudest_input.load() > 0.2f; }))
            << "the probe's sine never reached the input stream";
        probe_.sine = false;
    }

    testkit::JackServer server_;
    testkit::JackProbe probe_{440.0, kRate};
};

// The backend plays and listens without allocating on JACK's thread; the server dies and both
// streams are told; closing them then returns at once; the same server started again is found by
// the next listing and plays again.
TEST_F(JackBackend, PlaysLosesTheServerAndPlaysOnTheServerStartedAgain) {
    auto host = make_jack_host();
    Seen seen;
    auto streams = play_on_system(*host, seen);
    ASSERT_TRUE(streams.out && streams.in);
    {
        testkit::MarkedThreadsAllocCounter counter;
        expect_signal(seen);
        EXPECT_TRUE(counter.stats().clean()) << counter.stats().allocations << " allocations on JACK's thread";
    }
    testkit::mark_this_thread(false);

    probe_.close();
    server_.stop();
    EXPECT_TRUE(testkit::wait_until([&] { return seen.lost.load() == 2; })) << seen.lost.load() << " streams told";

    // Closing the streams and the client of the dead server, and listing with no server running.
    auto closed = std::make_shared<std::promise<std::size_t>>();
    auto listed = closed->get_future();
    std::thread closer([gone = std::move(streams), host, closed]() mutable {
        gone = {};
        auto devices = host->devices();
        closed->set_value(devices ? devices.value().size() : 99);
    });
    const bool returned = listed.wait_for(testkit::kGenerousWait) == std::future_status::ready;
    if (!returned) {
        closer.detach();
        FAIL() << "closing after the server died did not return";
    }
    closer.join();
    EXPECT_EQ(listed.get(), 0u) << "devices listed with no server running";

    start_server();
    if (HasFatalFailure()) return;
    Seen again;
    auto replayed = play_on_system(*host, again);
    ASSERT_TRUE(replayed.out && replayed.in);
    expect_signal(again);
    EXPECT_EQ(again.lost.load(), 0);
}

// The ports `port` is connected to, as `client` sees them.
std::vector<std::string> connections_of(jack_client_t* client, const std::string& port) {
    std::vector<std::string> out;
    if (jack_port_t* p = jack_port_by_name(client, port.c_str()))
        if (const char** names = jack_port_get_all_connections(client, p)) {
            for (int i = 0; names[i]; ++i) out.emplace_back(names[i]);
            jack_free(names);
        }
    return out;
}

// A new input takes the device's first port only; the input stream tells which of its ports have
// a source as others wire and unwire them, and both streams tell the server's period when it
// changes under them.
TEST_F(JackBackend, TheStreamsFollowTheirWiringAndTheServersPeriod) {
    auto host = make_jack_host();
    Seen seen;
    auto out_state = std::make_shared<StreamState>();
    auto in_state = std::make_shared<StreamState>();
    auto streams = play_on_system(*host, seen, out_state, in_state);
    ASSERT_TRUE(streams.out && streams.in);
    // The other clients see a changed graph from the server's next cycle on.
    const auto shows = [&](const std::string& port, const std::vector<std::string>& peers) {
        return testkit::wait_until([&] { return connections_of(probe_.client, port) == peers; });
    };
    EXPECT_TRUE(shows("kestova:in_1", {"system:capture_1"}));
    EXPECT_TRUE(shows("kestova:out_2", {"system:playback_2"}));
    EXPECT_EQ(connections_of(probe_.client, "kestova:in_2"), std::vector<std::string>{});
    EXPECT_EQ(out_state->buffer_frames.load(), 256u);
    EXPECT_EQ(out_state->sample_rate.load(), kRate);
    const auto wired = [&](std::uint32_t mask) {
        return testkit::wait_until([&] { return in_state->connected.load() == mask; });
    };
    EXPECT_TRUE(wired(0b01)) << in_state->connected.load();

    const std::string sine = jack_port_name(probe_.out);
    ASSERT_EQ(jack_connect(probe_.client, sine.c_str(), "kestova:in_2"), 0);
    EXPECT_TRUE(wired(0b11)) << in_state->connected.load();
    ASSERT_EQ(jack_disconnect(probe_.client, "system:capture_1", "kestova:in_1"), 0);
    EXPECT_TRUE(wired(0b10)) << in_state->connected.load();
    ASSERT_EQ(jack_disconnect(probe_.client, sine.c_str(), "kestova:in_2"), 0);
    EXPECT_TRUE(wired(0b00)) << in_state->connected.load();

    ASSERT_EQ(jack_set_buffer_size(probe_.client, 128), 0);
    for (const auto* state : {out_state.get(), in_state.get()})
        EXPECT_TRUE(testkit::wait_until([&] { return state->buffer_frames.load() == 128u; }))
            << state->buffer_frames.load();
    EXPECT_EQ(streams.out->buffer_frames(), 128u);
    EXPECT_EQ(out_state->sample_rate.load(), kRate);
}

// What the settings are told about a server's device: one rate, its period, its ports' channels.
TEST_F(JackBackend, TheSystemDeviceOffersTheServersRateAndPeriod) {
    auto host = make_jack_host();
    auto devices = host->devices();
    ASSERT_TRUE(devices);
    ASSERT_EQ(devices.value().size(), 1u);
    const Device& system = *devices.value()[0];
    EXPECT_EQ(system.name().value(), "system");
    const ConfigRange expected{2, kRate, kRate, BufferRange{256, 256}, SampleFormat::F32};
    for (const auto& ranges : {system.supported_input_configs(), system.supported_output_configs()}) {
        ASSERT_TRUE(ranges);
        ASSERT_EQ(ranges.value().size(), 1u);
        const ConfigRange& r = ranges.value()[0];
        EXPECT_EQ(std::tie(r.channels, r.min_rate, r.max_rate, r.buffer, r.format),
                  std::tie(expected.channels, expected.min_rate, expected.max_rate, expected.buffer, expected.format));
    }
    EXPECT_EQ(system.rate_refusal(false, kRate), std::nullopt);
    EXPECT_EQ(system.rate_refusal(true, 44100), "Invalid sample rate");
    EXPECT_EQ(fixed_buffer_frames(1024, choose_output_config(system, 44100u).value().buffer), 256u);
    EXPECT_EQ(host->default_output_device()->name().value(), "system");
}

}  // namespace
}  // namespace device_core
