// Every module switched on, in catalogue order, at its catalogue defaults, at 48000 Hz in
// 256-frame blocks. "realtime_factor" is audio time per second of processing (above 1 is faster
// than real time). The reference beside it is a plain copy of the same blocks
// ("ratio_vs_copy": chain time over copy time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "backend/chain/prepared.hpp"
#include "backend/render/riff.hpp"
#include "domain/rack_state.hpp"

namespace {

using kestova::backend::PreparedChain;

kestova::domain::RackState full_rack() {
    kestova::domain::RackState rack = kestova::domain::RackState::make_default();
    for (auto& m : rack.modules) m.enabled = true;
    return rack;
}

void BM_FullChain(benchmark::State& state) {
    const std::size_t block = 256;
    const std::vector<float> riff =
        kestova::backend::riff::render_riff(kestova::backend::riff::DemoRiff::RockRiff, 48000);
    PreparedChain chain(48000, full_rack());
    std::vector<float> l(block), r(block), sink_l(block), sink_r(block);
    std::size_t at = 0, frames = 0;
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
        benchmark::DoNotOptimize(l.data());
        chain_seconds += std::chrono::duration<double>(t1 - t0).count();
        copy_seconds += std::chrono::duration<double>(t2 - t1).count();
        at += block;
        frames += block;
    }
    const double audio_seconds = static_cast<double>(frames) / 48000.0;
    state.counters["realtime_factor"] = chain_seconds > 0 ? audio_seconds / chain_seconds : 0.0;
    state.counters["ratio_vs_copy"] = copy_seconds > 0 ? chain_seconds / copy_seconds : 0.0;
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
}

BENCHMARK(BM_FullChain);

}  // namespace

BENCHMARK_MAIN();
