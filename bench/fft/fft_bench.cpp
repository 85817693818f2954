// Our prepared FFT against FFTW (single precision, split arrays as the convolver uses them),
// with FFTW planned by estimate and by measurement. Each of our runs reports
// "ratio_vs_estimate" and "ratio_vs_measure": our time per transform divided by FFTW's.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <random>
#include <vector>

#include "fft_core/fft.hpp"

namespace {

struct Split {
    std::vector<float> re, im;
};

Split random_split(std::size_t n) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    Split s{std::vector<float>(n), std::vector<float>(n)};
    for (std::size_t i = 0; i < n; ++i) {
        s.re[i] = d(rng);
        s.im[i] = d(rng);
    }
    return s;
}

template <class F>
double seconds_per_call(F&& f) {
    // Enough repetitions for about 50 ms.
    std::size_t reps = 1;
    for (;;) {
        const auto t0 = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < reps; ++i) f();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (s > 0.05) return s / static_cast<double>(reps);
        reps *= 2;
    }
}

class FftwSplit {
public:
    FftwSplit(std::size_t n, unsigned flags) : n_(n) {
        re_ = fftwf_alloc_real(n);
        im_ = fftwf_alloc_real(n);
        fftw_iodim dim{static_cast<int>(n), 1, 1};
        plan_ = fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, re_, im_, re_, im_, flags);
        const Split s = random_split(n);
        std::copy(s.re.begin(), s.re.end(), re_);
        std::copy(s.im.begin(), s.im.end(), im_);
    }
    ~FftwSplit() {
        fftwf_destroy_plan(plan_);
        fftwf_free(re_);
        fftwf_free(im_);
    }
    void run() {
        fftwf_execute_split_dft(plan_, re_, im_, re_, im_);
        benchmark::DoNotOptimize(re_[0]);
    }

private:
    std::size_t n_;
    float* re_;
    float* im_;
    fftwf_plan plan_;
};

void BM_PreparedFft(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    fft_core::PreparedFft fft(n);
    Split s = random_split(n);
    for (auto _ : state) {
        fft.process(s.re, s.im, false);
        benchmark::DoNotOptimize(s.re.data());
    }
    const double ours = seconds_per_call([&] { fft.process(s.re, s.im, false); });
    FftwSplit estimate(n, FFTW_ESTIMATE);
    FftwSplit measure(n, FFTW_MEASURE);
    state.counters["ratio_vs_estimate"] = ours / seconds_per_call([&] { estimate.run(); });
    state.counters["ratio_vs_measure"] = ours / seconds_per_call([&] { measure.run(); });
}

void BM_FftwEstimate(benchmark::State& state) {
    FftwSplit f(static_cast<std::size_t>(state.range(0)), FFTW_ESTIMATE);
    for (auto _ : state) f.run();
}

void BM_FftwMeasure(benchmark::State& state) {
    FftwSplit f(static_cast<std::size_t>(state.range(0)), FFTW_MEASURE);
    for (auto _ : state) f.run();
}

BENCHMARK(BM_PreparedFft)->Arg(256)->Arg(1024)->Arg(4096)->Arg(16384);
BENCHMARK(BM_FftwEstimate)->Arg(256)->Arg(1024)->Arg(4096)->Arg(16384);
BENCHMARK(BM_FftwMeasure)->Arg(256)->Arg(1024)->Arg(4096)->Arg(16384);

}  // namespace

BENCHMARK_MAIN();
