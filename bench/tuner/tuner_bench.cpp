// tuner::detect_note on 8192 samples of each open string (a decaying plucked tone with
// harmonics, 48000 Hz) beside aubio's "yinfft" pitch detector fed the same block.
// Counters: time per call of each ("kestova_us", "aubio_us", "ratio" = ours over aubio's) and the
// error of each reading in cents ("kestova_cents", "aubio_cents"; 1200 marks no reading).
#include <aubio/aubio.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <vector>

#include "pitch_core/tuner.hpp"

namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kBlock = 8192;
constexpr double kStrings[6] = {82.4069, 110.0, 146.8324, 195.9977, 246.9417, 329.6276};

std::vector<float> plucked(double hz) {
    std::vector<float> out(kBlock);
    for (std::size_t i = 0; i < kBlock; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double env = 0.4 * std::exp(-1.5 * t);
        double s = 0.0;
        for (int h = 1; h <= 5; ++h) s += std::sin(2.0 * M_PI * hz * h * t) / (h * h);
        out[i] = static_cast<float>(env * s);
    }
    return out;
}

double cents_error(double measured, double truth) {
    if (!(measured > 0.0)) return 1200.0;
    return std::abs(1200.0 * std::log2(measured / truth));
}

class Aubio {
public:
    Aubio() : pitch_(new_aubio_pitch("yinfft", kBlock, kBlock, kRate)), in_(new_fvec(kBlock)), out_(new_fvec(1)) {
        aubio_pitch_set_unit(pitch_, "Hz");
    }
    ~Aubio() {
        del_aubio_pitch(pitch_);
        del_fvec(in_);
        del_fvec(out_);
    }
    Aubio(const Aubio&) = delete;
    Aubio& operator=(const Aubio&) = delete;
    double detect(const std::vector<float>& block) {
        for (std::size_t i = 0; i < kBlock; ++i) in_->data[i] = block[i];
        aubio_pitch_do(pitch_, in_, out_);
        return out_->data[0];
    }

private:
    aubio_pitch_t* pitch_;
    fvec_t* in_;
    fvec_t* out_;
};

void BM_TunerOpenString(benchmark::State& state) {
    const double truth = kStrings[state.range(0)];
    const std::vector<float> block = plucked(truth);
    Aubio aubio;
    double ours_s = 0.0, theirs_s = 0.0, ours_hz = 0.0, theirs_hz = 0.0;
    std::int64_t calls = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto reading = pitch_core::tuner::detect_note(block, kRate);
        const auto t1 = std::chrono::steady_clock::now();
        const double aubio_hz = aubio.detect(block);
        const auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(reading);
        benchmark::DoNotOptimize(aubio_hz);
        ours_s += std::chrono::duration<double>(t1 - t0).count();
        theirs_s += std::chrono::duration<double>(t2 - t1).count();
        ours_hz = reading ? reading->frequency : 0.0;
        theirs_hz = aubio_hz;
        ++calls;
    }
    const double n = static_cast<double>(calls > 0 ? calls : 1);
    state.counters["kestova_us"] = ours_s / n * 1e6;
    state.counters["aubio_us"] = theirs_s / n * 1e6;
    state.counters["ratio"] = theirs_s > 0 ? ours_s / theirs_s : 0.0;
    state.counters["kestova_cents"] = cents_error(ours_hz, truth);
    state.counters["aubio_cents"] = cents_error(theirs_hz, truth);
    state.SetLabel(pitch_core::tuner_fft::note_from_frequency(truth).label);
}

BENCHMARK(BM_TunerOpenString)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
