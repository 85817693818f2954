// What the standalone engine adds to a signal's way from its input to its output, in frames, on
// a dummy JACK server of its own at 48 kHz: a JACK client sends bursts into kestova:in_1 and
// times their return from kestova:out_1 against a direct loop of its own (the engine bypassed,
// so only the audio path is timed, not the chain). "added" is the median over the bursts,
// "added_min" and "added_max" their spread, "direct" the direct loop's own round trip;
// "xrun_trips" counts the bursts left out because the server reported an xrun meanwhile.
//
// Xruns of the full rig: the engine with all 16 modules on and a demo riff playing, on a dummy
// JACK server at 64 and at 128 frames, for KESTOVA_XRUN_SECONDS seconds (60 unless set): the
// server's xruns as a client of the bench sees them. With KESTOVA_JACK_SERVER set it joins that
// server instead of starting its own, so that other programs and a load can run beside it.
//
// Run: build/bench/loopback/bench_loopback (needs jackd from the package jackd2); the xrun runs
// alone: build/bench/loopback/bench_loopback --benchmark_filter=Xruns
#include <benchmark/benchmark.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "device_core/choice.hpp"
#include "platform/audio/engine_handle.hpp"
#include "testkit/jack_loopback.hpp"
#include "testkit/jack_server.hpp"

namespace {

using namespace std::chrono_literals;
namespace audio = kestova::platform::audio;

void wire_rig(testkit::JackLoopback& loop) {
    jack_connect(loop.client(), loop.out_name().c_str(), "kestova:in_1");
    jack_connect(loop.client(), "kestova:out_1", loop.rig_name().c_str());
}

void BM_AddedLatency(benchmark::State& state) {
    const unsigned period = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        testkit::JackServer server;
        setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        if (const std::string why = server.start(48000, period); !why.empty()) {
            state.SkipWithError(why.c_str());
            return;
        }
        testkit::JackLoopback loop;
        if (!loop.open(server.name(), 5s)) {
            state.SkipWithError("the loopback client could not open");
            return;
        }
        device_core::set_default_host(device_core::make_system_host());
        {
            auto controls = audio::EngineControls::create();
            controls.bypass->store(true);
            kestova::storage::AudioSettings settings;
            settings.input = "system";
            settings.output = "system";
            settings.buffer_frames = period;
            auto started =
                audio::EngineHandle::start(settings, kestova::domain::RackState{}, nullptr, 1, nullptr, controls);
            if (!started.ok()) {
                state.SkipWithError(started.error().to_string().c_str());
                return;
            }
            wire_rig(loop);
            loop.run_for(48000 / 10, 10s);
            const auto trips = loop.bursts(8);
            std::vector<double> added;
            double direct = 0;
            double xrun_trips = 0;
            for (const auto& t : trips) {
                // A cycle the server missed may have lost or delayed the burst on either way.
                if (t.xrun) ++xrun_trips;
                if (t.xrun || t.direct < 0 || t.rig < 0) continue;
                added.push_back(static_cast<double>(t.rig - t.direct));
                direct = static_cast<double>(t.direct);
            }
            if (added.empty()) {
                state.SkipWithError("no burst came back through the engine");
                return;
            }
            std::sort(added.begin(), added.end());
            state.counters["added"] = added[added.size() / 2];
            state.counters["added_min"] = added.front();
            state.counters["added_max"] = added.back();
            state.counters["direct"] = direct;
            state.counters["xrun_trips"] = xrun_trips;
            state.counters["period"] = period;
        }
        device_core::set_default_host(nullptr);
        loop.close();
        server.stop();
    }
}
BENCHMARK(BM_AddedLatency)->Arg(64)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond);

std::atomic<int> g_xruns{0};
int count_xrun(void*) {
    g_xruns.fetch_add(1);
    return 0;
}

void BM_XrunsFullRig(benchmark::State& state) {
    const unsigned period = static_cast<unsigned>(state.range(0));
    const char* seconds_text = std::getenv("KESTOVA_XRUN_SECONDS");
    const int seconds = seconds_text ? std::max(1, std::atoi(seconds_text)) : 60;
    const char* joined = std::getenv("KESTOVA_JACK_SERVER");
    for (auto _ : state) {
        testkit::JackServer server;
        const std::string name = joined ? std::string(joined) : server.name();
        setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        if (!joined) {
            if (const std::string why = server.start(48000, period); !why.empty()) {
                state.SkipWithError(why.c_str());
                return;
            }
        }
        jack_status_t status;
        jack_client_t* counter = jack_client_open(
            "xrun-counter", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status, name.c_str());
        if (!counter) {
            state.SkipWithError("the xrun counter could not open");
            return;
        }
        if (joined) jack_set_buffer_size(counter, period);
        jack_set_xrun_callback(counter, &count_xrun, nullptr);
        jack_activate(counter);
        device_core::set_default_host(device_core::make_system_host());
        {
            auto controls = audio::EngineControls::create();
            controls.riff_choice->store(1);
            controls.riff_playing->store(true);
            kestova::domain::RackState rack = kestova::domain::RackState::make_default();
            for (auto& m : rack.modules) m.enabled = true;
            kestova::storage::AudioSettings settings;
            settings.input = "system";
            settings.output = "system";
            settings.buffer_frames = period;
            auto started = audio::EngineHandle::start(settings, rack, nullptr, 1, nullptr, controls);
            if (!started.ok()) {
                state.SkipWithError(started.error().to_string().c_str());
                jack_client_close(counter);
                return;
            }
            std::this_thread::sleep_for(1s);
            g_xruns.store(0);
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            state.counters["xruns"] = g_xruns.load();
            state.counters["seconds"] = seconds;
            state.counters["period"] = period;
        }
        device_core::set_default_host(nullptr);
        jack_client_close(counter);
        server.stop();
    }
}
BENCHMARK(BM_XrunsFullRig)->Arg(64)->Arg(128)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
