// Our prepared FFT against FFTW's ordinary interleaved single-precision complex plan, the one a
// user of FFTW would write, planned by estimate and by measurement. FFTW's saved plan data is
// forgotten before every case so that one case's measurement does not plan the next.
//
// Every call transforms fresh input: a copy of one of several random signals goes into the
// work buffer first, for both sides alike (the copy is inside both timings). The two sides run
// interleaved, batch by batch, in the same loop, and are timed by this thread's CPU clock, so
// that other work on the machine moves both alike. Counters: ours_ns and fftw_ns per call
// (copy included), ratio = ours / FFTW.
//
// The real-input rows hold our real transform (n real samples to bins 0..n/2, split arrays)
// against FFTW's r2c plan of the same size (interleaved bins out), the input copied in for both.
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "fft_core/fft.hpp"

namespace {

constexpr std::size_t kInputs = 8;  // distinct signals cycled through
constexpr std::size_t kBatch = 16;  // calls per timed batch

double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// kInputs random complex signals of n points, interleaved (re, im, re, im, ...).
std::vector<float> random_inputs(std::size_t n) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(kInputs * 2 * n);
    for (auto& x : v) x = d(rng);
    return v;
}

class FftwComplex {
public:
    FftwComplex(std::size_t n, unsigned flags) : n_(n) {
        fftwf_forget_wisdom();
        buf_ = fftwf_alloc_complex(n);
        plan_ = fftwf_plan_dft_1d(int(n), buf_, buf_, FFTW_FORWARD, flags);
        if (plan_ == nullptr) throw std::runtime_error("FFTW could not plan");
    }
    ~FftwComplex() {
        fftwf_destroy_plan(plan_);
        fftwf_free(buf_);
    }
    FftwComplex(const FftwComplex&) = delete;
    FftwComplex& operator=(const FftwComplex&) = delete;

    void run(const float* interleaved) {
        std::memcpy(buf_, interleaved, n_ * sizeof(fftwf_complex));
        fftwf_execute(plan_);
        benchmark::DoNotOptimize(buf_[0][0]);
    }

private:
    std::size_t n_;
    fftwf_complex* buf_;
    fftwf_plan plan_;
};

// Ours on split arrays: the fresh input arrives already split, as the engine keeps it.
struct Ours {
    explicit Ours(std::size_t n) : fft(n), re(n), im(n) {}
    void run(const float* split_re, const float* split_im) {
        std::memcpy(re.data(), split_re, re.size() * sizeof(float));
        std::memcpy(im.data(), split_im, im.size() * sizeof(float));
        fft.process(re, im, false);
        benchmark::DoNotOptimize(re[0]);
    }
    fft_core::PreparedFft fft;
    std::vector<float> re, im;
};

void run_complex(benchmark::State& state, unsigned flags) {
    const auto n = std::size_t(state.range(0));
    const std::vector<float> inter = random_inputs(n);
    std::vector<float> split(inter.size());
    for (std::size_t s = 0; s < kInputs; ++s) {
        for (std::size_t i = 0; i < n; ++i) {
            split[s * 2 * n + i] = inter[s * 2 * n + 2 * i];
            split[s * 2 * n + n + i] = inter[s * 2 * n + 2 * i + 1];
        }
    }
    Ours ours(n);
    FftwComplex fftw(n, flags);

    double ours_s = 0.0, fftw_s = 0.0;
    std::size_t calls = 0, next = 0;
    for (auto _ : state) {
        double t0 = thread_cpu_seconds();
        for (std::size_t b = 0; b < kBatch; ++b) {
            const std::size_t s = (next + b) % kInputs;
            ours.run(split.data() + s * 2 * n, split.data() + s * 2 * n + n);
        }
        double t1 = thread_cpu_seconds();
        ours_s += t1 - t0;
        t0 = thread_cpu_seconds();
        for (std::size_t b = 0; b < kBatch; ++b) fftw.run(inter.data() + ((next + b) % kInputs) * 2 * n);
        t1 = thread_cpu_seconds();
        fftw_s += t1 - t0;
        next = (next + kBatch) % kInputs;
        calls += kBatch;
    }
    state.counters["ours_ns"] = 1e9 * ours_s / double(calls);
    state.counters["fftw_ns"] = 1e9 * fftw_s / double(calls);
    state.counters["ratio"] = ours_s / fftw_s;
}

class FftwReal {
public:
    FftwReal(std::size_t n, unsigned flags) : n_(n) {
        fftwf_forget_wisdom();
        in_ = fftwf_alloc_real(n);
        out_ = fftwf_alloc_complex(n / 2 + 1);
        plan_ = fftwf_plan_dft_r2c_1d(int(n), in_, out_, flags);
        if (plan_ == nullptr) throw std::runtime_error("FFTW could not plan");
    }
    ~FftwReal() {
        fftwf_destroy_plan(plan_);
        fftwf_free(out_);
        fftwf_free(in_);
    }
    FftwReal(const FftwReal&) = delete;
    FftwReal& operator=(const FftwReal&) = delete;

    void run(const float* samples) {
        std::memcpy(in_, samples, n_ * sizeof(float));
        fftwf_execute(plan_);
        benchmark::DoNotOptimize(out_[0][0]);
    }

private:
    std::size_t n_;
    float* in_;
    fftwf_complex* out_;
    fftwf_plan plan_;
};

struct OursReal {
    explicit OursReal(std::size_t n) : fft(n), x(n), re(n / 2 + 1), im(n / 2 + 1) {}
    void run(const float* samples) {
        std::memcpy(x.data(), samples, x.size() * sizeof(float));
        fft.forward(x, re, im);
        benchmark::DoNotOptimize(re[0]);
    }
    fft_core::PreparedRealFft fft;
    std::vector<float> x, re, im;
};

void run_real(benchmark::State& state, unsigned flags) {
    const auto n = std::size_t(state.range(0));
    // The first n values of each of the random signals.
    const std::vector<float> inputs = random_inputs(n);
    OursReal ours(n);
    FftwReal fftw(n, flags);

    double ours_s = 0.0, fftw_s = 0.0;
    std::size_t calls = 0, next = 0;
    for (auto _ : state) {
        double t0 = thread_cpu_seconds();
        for (std::size_t b = 0; b < kBatch; ++b) ours.run(inputs.data() + ((next + b) % kInputs) * 2 * n);
        double t1 = thread_cpu_seconds();
        ours_s += t1 - t0;
        t0 = thread_cpu_seconds();
        for (std::size_t b = 0; b < kBatch; ++b) fftw.run(inputs.data() + ((next + b) % kInputs) * 2 * n);
        t1 = thread_cpu_seconds();
        fftw_s += t1 - t0;
        next = (next + kBatch) % kInputs;
        calls += kBatch;
    }
    state.counters["ours_ns"] = 1e9 * ours_s / double(calls);
    state.counters["fftw_ns"] = 1e9 * fftw_s / double(calls);
    state.counters["ratio"] = ours_s / fftw_s;
}

void BM_FftVsFftwMeasure(benchmark::State& state) { run_complex(state, FFTW_MEASURE); }
void BM_FftVsFftwEstimate(benchmark::State& state) { run_complex(state, FFTW_ESTIMATE); }
void BM_RealFftVsFftwR2cMeasure(benchmark::State& state) { run_real(state, FFTW_MEASURE); }
void BM_RealFftVsFftwR2cEstimate(benchmark::State& state) { run_real(state, FFTW_ESTIMATE); }

BENCHMARK(BM_FftVsFftwMeasure)->RangeMultiplier(2)->Range(256, 16384);
BENCHMARK(BM_FftVsFftwEstimate)->RangeMultiplier(2)->Range(256, 16384);
BENCHMARK(BM_RealFftVsFftwR2cMeasure)->RangeMultiplier(2)->Range(256, 16384);
BENCHMARK(BM_RealFftVsFftwR2cEstimate)->RangeMultiplier(2)->Range(256, 16384);

}  // namespace

BENCHMARK_MAIN();
