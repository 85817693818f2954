// CPU time per second of audio: our convolver (direct head plus uniformly partitioned FFT tail)
// against zita-convolver with its vector mode, both at zero latency, on the same response and
// the same input at 48 kHz. Responses of 1k, 8k, 48k and 192k taps; host blocks of 32..1024.
//
// zita runs in two set-ups, both with its smallest partition equal to the block (zita's own
// floor is 64 frames). Ours uses that same partition size: its latency is zero at any partition,
// but its direct head costs one partition of taps per sample, so ours is at its dearest in the
// rows with large blocks (the cabinet module itself keeps 128 at every block size).
//  - uniform: one partition level, all work in the calling thread;
//  - non-uniform: its usual levels growing up to 8192; the larger levels run in zita's own
//    threads, which process CPU time includes (these rows vary much more from run to run).
// The set-up feeds both an impulse and checks that it comes out in the same block (zero
// latency). zita cannot answer within a block shorter than its 64-frame floor (its first level
// then runs in a thread of its own, a block late), so in the 32-frame rows zita processes the
// same audio in blocks of 64, its smallest zero-latency set-up, and zita_block says so.
// Counters: ours_ms and zita_ms of CPU per second of audio, ratio = ours / zita, and max_diff,
// the largest difference between the two outputs (a row whose outputs disagree is an error: in
// this environment zita's non-uniform set-up gives wrong output at 8192 taps in blocks of 128
// and 256, and its time there would not be the time of the same work).
#include <benchmark/benchmark.h>
#include <sched.h>
#include <time.h>
#include <zita-convolver.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fx_core/convolver.hpp"

namespace {

constexpr std::size_t kRate = 48000;

double process_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// A decaying noise response with a unit first tap, like a cabinet or a room.
std::vector<float> decaying_ir(std::size_t taps) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> ir(taps);
    const float decay = float(taps) / 5.0f;
    for (std::size_t i = 0; i < taps; ++i) ir[i] = u(rng) * std::exp(-float(i) / decay) * 0.05f;
    ir[0] = 1.0f;
    return ir;
}

std::vector<float> noise(std::size_t frames) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<float> x(frames);
    for (auto& v : x) v = u(rng);
    return x;
}

// Threads of this process right now.
std::size_t thread_count() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

class Zita {
public:
    Zita(const std::vector<float>& ir, std::uint32_t block, std::uint32_t part, bool uniform)
        : conv_(new Convproc), block_(block), threads_before_(thread_count()) {
        const std::uint32_t maxpart = uniform ? part : std::uint32_t(Convproc::MAXPART);
        // Vector mode, and carry on rather than stop should a level thread ever be late.
        conv_->set_options(Convproc::OPT_VECTOR_MODE | Convproc::OPT_LATE_CONTIN);
        std::vector<float> copy = ir;  // zita takes a non-const pointer
        if (conv_->configure(1, 1, std::uint32_t(ir.size()), block, part, maxpart, 1.0f) != 0 ||
            conv_->impdata_create(0, 0, 1, copy.data(), 0, int32_t(copy.size())) != 0 ||
            conv_->start_process(0, SCHED_OTHER) != 0) {
            delete conv_;
            throw std::runtime_error("zita-convolver set-up failed");
        }
    }
    // Stop, then wait (bounded) until zita's level threads have really gone. (The instance must
    // have run longer than its largest level, see the latency check.) check_stop turns
    // true as soon as each level thread marks itself idle, but the thread still posts a
    // semaphore of the level before it returns: freeing the levels at that point crashes now and
    // then, and zita's own cleanup would wait without a bound. So the wait goes on until the
    // process is back to the threads it had before zita started; if that does not happen the
    // instance is abandoned (leaked) rather than freed under a live thread or waited for forever.
    ~Zita() {
        conv_->stop_process();
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!conv_->check_stop() || thread_count() > threads_before_) {
            if (std::chrono::steady_clock::now() > give_up) {
                std::fprintf(stderr, "zita-convolver did not stop; instance abandoned\n");
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        conv_->cleanup();
        delete conv_;
    }
    Zita(const Zita&) = delete;
    Zita& operator=(const Zita&) = delete;

    void process(float* x) {
        std::memcpy(conv_->inpdata(0), x, block_ * sizeof(float));
        // Synchronous: the caller waits for zita's level threads each cycle, as an offline run must
        // (asynchronously they fall behind faster-than-real-time processing and zita gives up).
        conv_->process(true);
        std::memcpy(x, conv_->outdata(0), block_ * sizeof(float));
    }

private:
    Convproc* conv_;
    std::uint32_t block_;
    std::size_t threads_before_;
};

// Index of the first output sample whose magnitude passes half, for a unit impulse at sample 0.
template <class Process>
std::size_t impulse_delay(std::size_t block, std::size_t frames, Process&& process) {
    std::vector<float> x(frames, 0.0f);
    x[0] = 1.0f;
    for (std::size_t b = 0; b + block <= frames; b += block) process(x.data() + b);
    for (std::size_t i = 0; i < frames; ++i) {
        if (std::abs(x[i]) > 0.5f) return i;
    }
    return frames;
}

void run(benchmark::State& state, bool uniform) {
    const auto taps = std::size_t(state.range(0));
    const auto block = std::uint32_t(state.range(1));
    const std::uint32_t part = std::max(block, std::uint32_t(Convproc::MINPART));
    const std::uint32_t zita_block = part;
    const std::vector<float> ir = decaying_ir(taps);
    // Half a second per round (more than zita's largest level) keeps the longest responses quick;
    // both see the same frames.
    const std::vector<float> input = noise(kRate / 2 / part * part);
    std::vector<float> buffer(input.size());
    const std::size_t blocks = input.size() / block;
    const std::size_t zita_blocks = input.size() / zita_block;

    {
        // The latency check runs on instances of its own so that the timed ones start clean.
        fx_core::Convolver ours(ir, part);
        Zita zita(ir, zita_block, part, uniform);
        // Long enough for every zita level to run a few periods: stopped before its largest level
        // has run once, zita leaves that level's thread waiting and never stops.
        const std::size_t frames = 4 * std::size_t(Convproc::MAXPART);
        const std::size_t ours_delay =
            impulse_delay(block, frames, [&](float* p) { ours.process(std::span<float>(p, block)); });
        const std::size_t zita_delay = impulse_delay(zita_block, frames, [&](float* p) { zita.process(p); });
        if (ours_delay != 0 || zita_delay != 0) {
            state.SkipWithError(("not zero latency: ours " + std::to_string(ours_delay) + ", zita " +
                                 std::to_string(zita_delay) + " frames")
                                    .c_str());
            return;
        }
    }

    fx_core::Convolver ours(ir, part);
    Zita zita(ir, zita_block, part, uniform);
    double ours_s = 0.0, zita_s = 0.0;
    double audio_s = 0.0;
    std::vector<float> ours_out(input.size());
    float max_diff = 0.0f;
    for (auto _ : state) {
        ours_out = input;
        double t0 = process_cpu_seconds();
        for (std::size_t b = 0; b < blocks; ++b) ours.process(std::span<float>(ours_out.data() + b * block, block));
        double t1 = process_cpu_seconds();
        ours_s += t1 - t0;
        benchmark::DoNotOptimize(ours_out.data());

        buffer = input;
        t0 = process_cpu_seconds();
        for (std::size_t b = 0; b < zita_blocks; ++b) zita.process(buffer.data() + b * zita_block);
        t1 = process_cpu_seconds();
        zita_s += t1 - t0;
        benchmark::DoNotOptimize(buffer.data());
        audio_s += double(input.size()) / double(kRate);
        // Both have seen the same input from the start, so they must agree to float rounding:
        // this shows that zita did all its work (a late or stopped zita is fast but wrong).
        for (std::size_t k = 0; k < buffer.size(); ++k)
            max_diff = std::max(max_diff, std::abs(buffer[k] - ours_out[k]));
    }
    state.counters["max_diff"] = double(max_diff);
    if (max_diff > 1e-3f) state.SkipWithError(("outputs differ by " + std::to_string(max_diff)).c_str());
    state.counters["partition"] = double(part);
    state.counters["zita_block"] = double(zita_block);
    state.counters["ours_ms"] = 1e3 * ours_s / audio_s;
    state.counters["zita_ms"] = 1e3 * zita_s / audio_s;
    state.counters["ratio"] = ours_s / zita_s;
}

void BM_ConvolverVsZitaUniform(benchmark::State& state) { run(state, true); }
void BM_ConvolverVsZitaNonUniform(benchmark::State& state) { run(state, false); }

void cases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"taps", "block"});
    for (std::int64_t taps : {1024, 8192, 48000, 192000}) {
        for (std::int64_t block = 32; block <= 1024; block *= 2) b->Args({taps, block});
    }
    b->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ConvolverVsZitaUniform)->Apply(cases);
BENCHMARK(BM_ConvolverVsZitaNonUniform)->Apply(cases);

}  // namespace

BENCHMARK_MAIN();
