// What the standalone engine adds to a signal's way from its input to its output, in frames, on
// a dummy JACK server of its own at 48 kHz: a JACK client sends bursts into kestova:in_1 and
// times their return from kestova:out_1 against a direct loop of its own (the engine bypassed,
// so only the audio path is timed, not the chain). "added" is the median over the bursts,
// "added_min" and "added_max" their spread, "direct" the direct loop's own round trip.
//
// Run: build/bench/loopback/bench_loopback (needs jackd from the package jackd2).
#include <benchmark/benchmark.h>
#include <jack/jack.h>

#include <algorithm>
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
            if (started.index() != 0) {
                state.SkipWithError(std::get<1>(started).to_string().c_str());
                return;
            }
            wire_rig(loop);
            loop.run_for(48000 / 10, 10s);
            const auto trips = loop.bursts(8);
            std::vector<double> added;
            double direct = 0;
            for (const auto& t : trips) {
                if (t.direct < 0 || t.rig < 0) continue;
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
            state.counters["period"] = period;
        }
        device_core::set_default_host(nullptr);
        loop.close();
        server.stop();
    }
}
BENCHMARK(BM_AddedLatency)->Arg(64)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
