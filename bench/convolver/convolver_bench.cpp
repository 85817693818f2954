// CPU time per second of audio: our convolver (zero latency: direct head plus uniformly
// partitioned FFT tail) against zita-convolver on the same 8192-tap response, at 48 kHz in blocks
// of 64, 128 and 256 frames. zita runs in two set-ups: one uniform partition level of the block
// size (all work in the calling thread, latency one block), and its usual non-uniform levels up
// to 8192 (the larger levels run in its own threads, which process CPU time includes).
// Counters: ours_ms and zita_ms of CPU per second of audio, ratio = ours / zita.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <time.h>
#include <zita-convolver.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "fx_core/convolver.hpp"

namespace {

constexpr std::size_t kTaps = 8192;
constexpr std::size_t kRate = 48000;

double process_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

std::vector<float> cabinet_like_ir() {
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> ir(kTaps);
    for (std::size_t i = 0; i < kTaps; ++i) ir[i] = u(rng) * std::exp(-float(i) / 1500.0f) * 0.05f;
    ir[0] = 1.0f;
    return ir;
}

std::vector<float> guitar_second() {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<float> x(kRate);
    for (auto& v : x) v = u(rng);
    return x;
}

class Zita {
public:
    Zita(std::vector<float>& ir, std::uint32_t block, bool uniform) : block_(block) {
        const std::uint32_t minpart = std::max(block, std::uint32_t(Convproc::MINPART));
        const std::uint32_t maxpart = uniform ? minpart : std::uint32_t(Convproc::MAXPART);
        if (conv_.configure(1, 1, kTaps, block, minpart, maxpart, 1.0f) != 0 ||
            conv_.impdata_create(0, 0, 1, ir.data(), 0, int32_t(ir.size())) != 0 ||
            conv_.start_process(0, SCHED_OTHER) != 0) {
            throw std::runtime_error("zita-convolver set-up failed");
        }
    }
    ~Zita() {
        conv_.stop_process();
        while (!conv_.check_stop()) sched_yield();
        conv_.cleanup();
    }
    void process(float* x) {
        std::memcpy(conv_.inpdata(0), x, block_ * sizeof(float));
        // Synchronous: the caller waits for zita's level threads each cycle, as an offline run must
        // (asynchronously they fall behind faster-than-real-time processing and zita gives up).
        conv_.process(true);
        std::memcpy(x, conv_.outdata(0), block_ * sizeof(float));
    }

private:
    Convproc conv_;
    std::uint32_t block_;
};

void run(benchmark::State& state, bool uniform) {
    const auto block = std::uint32_t(state.range(0));
    std::vector<float> ir = cabinet_like_ir();
    const std::vector<float> input = guitar_second();
    std::vector<float> buffer(input.size());
    fx_core::Convolver ours(ir, 128);
    Zita zita(ir, block, uniform);
    const std::size_t blocks = input.size() / block;

    double ours_s = 0.0, zita_s = 0.0;
    std::int64_t seconds = 0;
    for (auto _ : state) {
        buffer = input;
        double t0 = process_cpu_seconds();
        for (std::size_t b = 0; b < blocks; ++b) ours.process(std::span<float>(buffer.data() + b * block, block));
        double t1 = process_cpu_seconds();
        ours_s += t1 - t0;
        benchmark::DoNotOptimize(buffer.data());

        buffer = input;
        t0 = process_cpu_seconds();
        for (std::size_t b = 0; b < blocks; ++b) zita.process(buffer.data() + b * block);
        t1 = process_cpu_seconds();
        zita_s += t1 - t0;
        benchmark::DoNotOptimize(buffer.data());
        ++seconds;
    }
    state.counters["ours_ms"] = 1e3 * ours_s / double(seconds);
    state.counters["zita_ms"] = 1e3 * zita_s / double(seconds);
    state.counters["ratio"] = ours_s / zita_s;
}

void BM_ConvolverVsZitaUniform(benchmark::State& state) { run(state, true); }
void BM_ConvolverVsZitaNonUniform(benchmark::State& state) { run(state, false); }

BENCHMARK(BM_ConvolverVsZitaUniform)->Arg(64)->Arg(128)->Arg(256)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvolverVsZitaNonUniform)->Arg(64)->Arg(128)->Arg(256)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
