// Cost of the tone modules at 48000 Hz in 256-frame blocks of a guitar riff. "realtime_factor" is
// audio time per second of processing (above 1 is faster than real time); the reference beside
// it is one plain biquad section over the same blocks ("ratio_vs_biquad": module time over
// biquad time). The amp runs at gain 10 for each model, so the heaviest model is visible.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "backend/modules/processor.hpp"
#include "backend/render/riff.hpp"
#include "domain/catalogue.hpp"
#include "fx_core/biquad.hpp"

namespace {

using namespace kestova;

constexpr float kRate = 48000.0f;
constexpr std::size_t kBlock = 256;

void run(benchmark::State& state, std::uint8_t kind, const backend::ModuleSettings& values) {
    const std::vector<float> riff = backend::riff::render_riff(backend::riff::DemoRiff::RockRiff, 48000);
    auto module = backend::modules::create_module(kind, kRate, backend::modules::kMaxBlock);
    const auto& descriptor = domain::MODULE_CATALOGUE[kind];
    module->update(values, descriptor);
    module->reset();
    const fx_core::BiquadCoefficients reference = fx_core::biquad::high_pass(80.0f, 0.707f, kRate);
    fx_core::BiquadState reference_state;
    std::vector<float> block(kBlock), sink(kBlock);
    std::size_t at = 0, frames = 0;
    double module_seconds = 0.0, reference_seconds = 0.0;
    for (auto _ : state) {
        if (at + kBlock > riff.size()) at = 0;
        std::copy_n(riff.data() + at, kBlock, block.data());
        std::copy_n(riff.data() + at, kBlock, sink.data());
        const auto t0 = std::chrono::steady_clock::now();
        module->process_mono(block);
        benchmark::DoNotOptimize(block.data());
        const auto t1 = std::chrono::steady_clock::now();
        for (float& v : sink) v = fx_core::biquad::process(reference, reference_state, v);
        benchmark::DoNotOptimize(sink.data());
        const auto t2 = std::chrono::steady_clock::now();
        module_seconds += std::chrono::duration<double>(t1 - t0).count();
        reference_seconds += std::chrono::duration<double>(t2 - t1).count();
        at += kBlock;
        frames += kBlock;
    }
    const double audio_seconds = static_cast<double>(frames) / kRate;
    state.counters["realtime_factor"] = module_seconds > 0 ? audio_seconds / module_seconds : 0.0;
    state.counters["ratio_vs_biquad"] = reference_seconds > 0 ? module_seconds / reference_seconds : 0.0;
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
}

backend::ModuleSettings defaults(std::uint8_t kind) {
    backend::ModuleSettings s;
    const auto& controls = domain::MODULE_CATALOGUE[kind].controls;
    for (std::size_t i = 0; i < controls.size(); ++i) s.values[i] = controls[i].default_value;
    return s;
}

// Boost 3, drive 4, capture 6, EQ 7, exciter 9 at their catalogue defaults.
void BM_ToneModule(benchmark::State& state) {
    const auto kind = static_cast<std::uint8_t>(state.range(0));
    state.SetLabel(std::string(domain::MODULE_CATALOGUE[kind].id));
    run(state, kind, defaults(kind));
}
BENCHMARK(BM_ToneModule)->Arg(3)->Arg(4)->Arg(6)->Arg(7)->Arg(9);

void BM_AmpModel(benchmark::State& state) {
    constexpr std::uint8_t kAmp = 5;
    backend::ModuleSettings s = defaults(kAmp);
    const auto& d = domain::MODULE_CATALOGUE[kAmp];
    s.values[*d.control_index("gain")] = 10.0f;
    s.values[*d.control_index("model")] = static_cast<float>(state.range(0));
    state.SetLabel(std::string(d.controls[*d.control_index("model")].choices[state.range(0)]));
    run(state, kAmp, s);
}
BENCHMARK(BM_AmpModel)->DenseRange(0, 7);

}  // namespace

BENCHMARK_MAIN();
