// Prepared chains at 48000 Hz: the default rig at three block sizes, and every module switched on
// (catalogue order, catalogue defaults) in 256-frame blocks. "realtime_factor" is audio time per
// second of processing (above 1 is faster than real time); the reference beside it is a plain
// copy of the same blocks ("ratio_vs_copy": chain time over copy time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "backend/chain/prepared.hpp"
#include "backend/render/riff.hpp"
#include "domain/rack_state.hpp"

namespace {

using kestova::backend::PreparedChain;
using kestova::domain::RackState;

void run(benchmark::State& state, const RackState& rack, std::size_t block) {
    const std::vector<float> riff =
        kestova::backend::riff::render_riff(kestova::backend::riff::DemoRiff::RockRiff, 48000);
    PreparedChain chain(48000, rack);
    std::vector<float> l(block), r(block), sink_l(block), sink_r(block);
    std::size_t at = 0;
    std::size_t frames = 0;
    double chain_seconds = 0.0, copy_seconds = 0.0;
    for (auto _ : state) {
        if (at + block > riff.size()) at = 0;
        const auto t0 = std::chrono::steady_clock::now();
        std::copy_n(riff.data() + at, block, l.data());
        std::copy_n(riff.data() + at, block, r.data());
        chain.process(l, r);
        const auto t1 = std::chrono::steady_clock::now();
        std::copy_n(riff.data() + at, block, sink_l.data());
        std::copy_n(riff.data() + at, block, sink_r.data());
        benchmark::DoNotOptimize(sink_l.data());
        benchmark::DoNotOptimize(sink_r.data());
        const auto t2 = std::chrono::steady_clock::now();
        chain_seconds += std::chrono::duration<double>(t1 - t0).count();
        copy_seconds += std::chrono::duration<double>(t2 - t1).count();
        benchmark::DoNotOptimize(l.data());
        at += block;
        frames += block;
    }
    const double audio_seconds = static_cast<double>(frames) / 48000.0;
    state.counters["realtime_factor"] = chain_seconds > 0 ? audio_seconds / chain_seconds : 0.0;
    state.counters["ratio_vs_copy"] = copy_seconds > 0 ? chain_seconds / copy_seconds : 0.0;
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
}

void BM_DefaultRigChain(benchmark::State& state) {
    run(state, RackState::make_default(), static_cast<std::size_t>(state.range(0)));
}
BENCHMARK(BM_DefaultRigChain)->Arg(64)->Arg(256)->Arg(1024);

void BM_FullChain(benchmark::State& state) {
    RackState rack = RackState::make_default();
    for (auto& m : rack.modules) m.enabled = true;
    run(state, rack, 256);
}
BENCHMARK(BM_FullChain);

}  // namespace

BENCHMARK_MAIN();
