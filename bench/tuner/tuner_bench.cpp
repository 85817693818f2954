// The tuner beside aubio's "yinfft" pitch detector on the same samples, at 48000 Hz: open strings
// as plain sines, as sines in white noise (signal-to-noise 10 dB) and as plucked tones (decaying,
// with harmonics). Ours is the prepared tuner::Detector on an 8192-sample window, of which it
// reads the newest 4096 by design; aubio gets those same 4096 samples, in a detector made for
// 4096-sample buffers.
// Counters: time per call of each ("kestova_us", "aubio_us", "ratio" = ours over aubio's) and the
// error of each reading in cents ("kestova_cents", "aubio_cents"; 1200 marks no reading).
#include <aubio/aubio.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "pitch_core/tuner.hpp"

namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kWindow = 8192;
constexpr std::size_t kRead = 4096;
constexpr double kStrings[6] = {82.4069, 110.0, 146.8324, 195.9977, 246.9417, 329.6276};

enum class Tone { Sine = 0, NoisySine = 1, Plucked = 2 };
constexpr const char* kToneNames[3] = {"sine", "noisy sine", "plucked"};

std::vector<float> make_tone(Tone tone, double hz) {
    std::vector<float> out(kWindow);
    std::mt19937 rng(static_cast<unsigned>(hz * 100));
    // White noise 10 dB below a 0.2 sine (rms 0.141): rms 0.0447.
    std::normal_distribution<double> noise(0.0, 0.0447);
    for (std::size_t i = 0; i < kWindow; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double s = 0.0;
        switch (tone) {
            case Tone::Sine: s = 0.2 * std::sin(2.0 * M_PI * hz * t); break;
            case Tone::NoisySine: s = 0.2 * std::sin(2.0 * M_PI * hz * t) + noise(rng); break;
            case Tone::Plucked:
                for (int h = 1; h <= 5; ++h) s += std::sin(2.0 * M_PI * hz * h * t) / (h * h);
                s *= 0.4 * std::exp(-1.5 * t);
                break;
        }
        out[i] = static_cast<float>(s);
    }
    return out;
}

double cents_error(double measured, double truth) {
    if (!(measured > 0.0)) return 1200.0;
    return std::abs(1200.0 * std::log2(measured / truth));
}

class Aubio {
public:
    Aubio() : pitch_(new_aubio_pitch("yinfft", kRead, kRead, kRate)), in_(new_fvec(kRead)), out_(new_fvec(1)) {
        aubio_pitch_set_unit(pitch_, "Hz");
    }
    ~Aubio() {
        del_aubio_pitch(pitch_);
        del_fvec(in_);
        del_fvec(out_);
    }
    Aubio(const Aubio&) = delete;
    Aubio& operator=(const Aubio&) = delete;
    // The newest kRead samples of the window.
    double detect(const std::vector<float>& window) {
        const float* newest = window.data() + (window.size() - kRead);
        for (std::size_t i = 0; i < kRead; ++i) in_->data[i] = newest[i];
        aubio_pitch_do(pitch_, in_, out_);
        return out_->data[0];
    }

private:
    aubio_pitch_t* pitch_;
    fvec_t* in_;
    fvec_t* out_;
};

void BM_Tuner(benchmark::State& state) {
    const auto tone = static_cast<Tone>(state.range(0));
    const double truth = kStrings[state.range(1)];
    const std::vector<float> window = make_tone(tone, truth);
    pitch_core::tuner::Detector ours;
    Aubio aubio;
    double ours_s = 0.0, theirs_s = 0.0, ours_hz = 0.0, theirs_hz = 0.0;
    std::int64_t calls = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto reading = ours.detect_note(window, kRate);
        const auto t1 = std::chrono::steady_clock::now();
        const double aubio_hz = aubio.detect(window);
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
    state.SetLabel(std::string(kToneNames[state.range(0)]) + " " +
                   pitch_core::tuner_fft::note_from_frequency(truth).label);
}

BENCHMARK(BM_Tuner)->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3, 4, 5}})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
