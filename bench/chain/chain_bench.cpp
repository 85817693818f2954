// Prepared chains at 48000 Hz over a guitar riff, at blocks of 32, 64, 256 and 1024 frames: each
// module alone (catalogue defaults), the amp alone in each model (gain 10), the default rig, and
// every module switched on (catalogue order and defaults).
//
// Times are the benchmark thread's CPU time (CLOCK_THREAD_CPUTIME_ID), so other processes on the
// machine do not count against the chain. "realtime_factor" is audio time over processing time
// (above 1 is faster than real time). The reference beside it, in the same loop, is a plain copy
// of the same blocks ("ratio_vs_copy": chain time over copy time). Below 4096 frames an iteration
// runs several blocks, so read the counters rather than the time per iteration.
//
// The chain runs with flush-to-zero and denormals-are-zero set, as on the engine's threads.
// BM_DecayingTail plays the riff into delay and reverb, then 60 s of silence: "tail_vs_playing"
// is the cost per block of the tail's last second over the cost per block while playing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "backend/chain/float_mode.hpp"
#include "backend/chain/prepared.hpp"
#include "backend/render/riff.hpp"
#include "domain/catalogue.hpp"
#include "domain/rack_state.hpp"

namespace {

using kestova::backend::PreparedChain;
using kestova::domain::ModuleKind;
using kestova::domain::RackState;

constexpr std::uint32_t kRate = 48000;

double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

const std::vector<float>& riff() {
    static const std::vector<float> r =
        kestova::backend::riff::render_riff(kestova::backend::riff::DemoRiff::RockRiff, kRate);
    return r;
}

void run(benchmark::State& state, const RackState& rack) {
    const std::size_t block = static_cast<std::size_t>(state.range(0));
    const kestova::backend::ScopedRealtimeFloatMode float_mode;
    const std::vector<float>& input = riff();
    PreparedChain chain(kRate, rack);
    std::vector<float> l(block), r(block), sink_l(block), sink_r(block);
    std::size_t at = 0;
    std::size_t frames = 0;
    double chain_seconds = 0.0, copy_seconds = 0.0;
    // Reading the thread's CPU clock is a system call that costs about a microsecond here, so
    // each reading spans at least 4096 frames of small blocks.
    const std::size_t batch = std::max<std::size_t>(1, 4096 / block);
    for (auto _ : state) {
        if (at + batch * block > input.size()) at = 0;
        const double t0 = thread_seconds();
        for (std::size_t b = 0; b < batch; ++b) {
            std::copy_n(input.data() + at + b * block, block, l.data());
            std::copy_n(input.data() + at + b * block, block, r.data());
            chain.process(l, r);
            benchmark::DoNotOptimize(l.data());
        }
        const double t1 = thread_seconds();
        for (std::size_t b = 0; b < batch; ++b) {
            std::copy_n(input.data() + at + b * block, block, sink_l.data());
            std::copy_n(input.data() + at + b * block, block, sink_r.data());
            benchmark::DoNotOptimize(sink_l.data());
            benchmark::DoNotOptimize(sink_r.data());
            benchmark::ClobberMemory();
        }
        const double t2 = thread_seconds();
        chain_seconds += t1 - t0;
        copy_seconds += t2 - t1;
        at += batch * block;
        frames += batch * block;
    }
    const double audio_seconds = static_cast<double>(frames) / kRate;
    state.counters["realtime_factor"] = chain_seconds > 0 ? audio_seconds / chain_seconds : 0.0;
    state.counters["ratio_vs_copy"] = copy_seconds > 0 ? chain_seconds / copy_seconds : 0.0;
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
}

RackState only(ModuleKind kind) {
    RackState rack = RackState::make_default();
    for (auto& m : rack.modules) m.enabled = false;
    rack.module(kind).enabled = true;
    return rack;
}

void blocks(benchmark::internal::Benchmark* b) {
    for (int n : {32, 64, 256, 1024}) b->Arg(n);
}

void BM_Module(benchmark::State& state, ModuleKind kind) {
    state.SetLabel(std::string(kestova::domain::MODULE_CATALOGUE[kestova::domain::to_index(kind)].id));
    run(state, only(kind));
}

void BM_AmpModel(benchmark::State& state, int model) {
    RackState rack = only(ModuleKind::Amp);
    rack.set_control(ModuleKind::Amp, "gain", 10.0f);
    rack.set_control(ModuleKind::Amp, "model", static_cast<float>(model));
    const auto& d = kestova::domain::MODULE_CATALOGUE[kestova::domain::to_index(ModuleKind::Amp)];
    state.SetLabel(std::string(d.controls[*d.control_index("model")].choices[static_cast<std::size_t>(model)]));
    run(state, rack);
}

void BM_DefaultRigChain(benchmark::State& state) { run(state, RackState::make_default()); }
BENCHMARK(BM_DefaultRigChain)->Apply(blocks);

void BM_FullChain(benchmark::State& state) {
    RackState rack = RackState::make_default();
    for (auto& m : rack.modules) m.enabled = true;
    run(state, rack);
}
BENCHMARK(BM_FullChain)->Apply(blocks);

// One render per iteration: the riff, then 60 s of silence, timed block by block. Argument 0
// runs in the thread's default floating-point mode, 1 in the engine's (flush-to-zero and
// denormals-are-zero).
void BM_DecayingTail(benchmark::State& state) {
    constexpr std::size_t kBlock = 256;
    RackState rack = only(ModuleKind::Delay);
    rack.module(ModuleKind::Reverb).enabled = true;
    rack.set_control(ModuleKind::Delay, "feedback", 0.6f);
    rack.set_control(ModuleKind::Reverb, "size", 1.0f);
    std::optional<kestova::backend::ScopedRealtimeFloatMode> float_mode;
    if (state.range(0) != 0) float_mode.emplace();
    const std::vector<float>& input = riff();
    const std::size_t play_blocks = input.size() / kBlock;
    const std::size_t tail_blocks = 60 * kRate / kBlock;
    const std::size_t last_second = kRate / kBlock;
    std::vector<float> l(kBlock), r(kBlock);
    double playing_seconds = 0.0, tail_seconds = 0.0;
    std::size_t renders = 0;
    for (auto _ : state) {
        PreparedChain chain(kRate, rack);
        for (std::size_t b = 0; b < play_blocks; ++b) {
            std::copy_n(input.data() + b * kBlock, kBlock, l.data());
            std::copy_n(input.data() + b * kBlock, kBlock, r.data());
            const double t0 = thread_seconds();
            chain.process(l, r);
            playing_seconds += thread_seconds() - t0;
        }
        for (std::size_t b = 0; b < tail_blocks; ++b) {
            std::fill(l.begin(), l.end(), 0.0f);
            std::fill(r.begin(), r.end(), 0.0f);
            const double t0 = thread_seconds();
            chain.process(l, r);
            const double spent = thread_seconds() - t0;
            if (b + last_second >= tail_blocks) tail_seconds += spent;
        }
        benchmark::DoNotOptimize(l.data());
        ++renders;
    }
    state.SetLabel(state.range(0) != 0 ? "flush-to-zero" : "default float mode");
    const double n = static_cast<double>(std::max<std::size_t>(renders, 1));
    const double playing = playing_seconds / (n * static_cast<double>(play_blocks));
    const double tail = tail_seconds / (n * static_cast<double>(last_second));
    state.counters["playing_us_per_block"] = playing * 1e6;
    state.counters["tail_us_per_block"] = tail * 1e6;
    state.counters["tail_vs_playing"] = playing > 0 ? tail / playing : 0.0;
}
BENCHMARK(BM_DecayingTail)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

int register_modules() {
    for (ModuleKind kind : kestova::domain::ALL_MODULE_KINDS) {
        const std::string name =
            "BM_Module/" + std::string(kestova::domain::MODULE_CATALOGUE[kestova::domain::to_index(kind)].id);
        benchmark::RegisterBenchmark(name.c_str(), BM_Module, kind)->Apply(blocks);
    }
    for (int model = 0; model < 8; ++model) {
        const std::string name = "BM_AmpModel/" + std::to_string(model);
        benchmark::RegisterBenchmark(name.c_str(), BM_AmpModel, model)->Apply(blocks);
    }
    return 0;
}
const int registered = register_modules();

}  // namespace

BENCHMARK_MAIN();
