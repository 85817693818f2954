// The array powers, the soft knee and the hyperbolic tangents over 1024 floats of the amp's range,
// the sines, cosines, exponentials and tangents over the modulation effects' ranges and 10^x and
// log10 over a compressor's, beside the C library's scalar powf, tanhf, sinf, cosf, expf, tanf and
// log10f doing the same over the same values in the same loop. "ratio_vs_libm" is the array
// kernel's time over the scalar loop's (below 1 is faster). Each kernel set is measured alone where
// the processor runs it. The scalar hyperbolic tangent is measured one value at a time the same
// way, and in a serial loop where each value feeds the next.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <vector>

#include "backend/vmath/scalar_tanh.hpp"
#include "backend/vmath/trig.hpp"
#include "backend/vmath/vmath.hpp"

namespace {

namespace vmath = kestova::backend::vmath;

constexpr std::size_t kCount = 1024;

// Positive values from silence to a loud stage input, as the curve sees them.
std::vector<float> inputs() {
    std::vector<float> v(kCount);
    for (std::size_t i = 0; i < kCount; ++i) v[i] = 1e-4f + 6.0f * static_cast<float>((i * 389) % kCount) / kCount;
    return v;
}

template <class Ours, class Scalar>
void run(benchmark::State& state, Ours ours, Scalar scalar, const std::vector<float>& in = inputs()) {
    std::vector<float> out(kCount), ref(kCount);
    double ours_s = 0.0, ref_s = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ours(in.data(), out.data(), kCount);
        benchmark::DoNotOptimize(out.data());
        const auto t1 = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < kCount; ++i) ref[i] = scalar(in[i]);
        benchmark::DoNotOptimize(ref.data());
        const auto t2 = std::chrono::steady_clock::now();
        ours_s += std::chrono::duration<double>(t1 - t0).count();
        ref_s += std::chrono::duration<double>(t2 - t1).count();
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_value"] = 1e9 * ours_s / (static_cast<double>(state.iterations()) * kCount);
    state.counters["ratio_vs_libm"] = ours_s / ref_s;
}

using PowKernel = void (*)(const float*, float, float*, std::size_t);
using TanhKernel = void (*)(const float*, float*, std::size_t);

void BM_Pow(benchmark::State& state, PowKernel kernel, bool available) {
    if (!available) {
        state.SkipWithError("kernel set not supported here");
        return;
    }
    run(
        state, [kernel](const float* x, float* o, std::size_t n) { kernel(x, 1.45f, o, n); },
        [](float v) { return std::pow(v, 1.45f); });
}

using KneeKernel = void (*)(const float*, float, float, float*, std::size_t);

// The triode's soft knee (1 + x^1.45)^0.6896551: two powers per value.
void BM_Knee(benchmark::State& state, KneeKernel kernel, bool available) {
    if (!available) {
        state.SkipWithError("kernel set not supported here");
        return;
    }
    run(
        state, [kernel](const float* x, float* o, std::size_t n) { kernel(x, 1.45f, 0.6896551f, o, n); },
        [](float v) { return std::pow(1.0f + std::pow(v, 1.45f), 0.6896551f); });
}

void BM_Tanh(benchmark::State& state, TanhKernel kernel, bool available) {
    if (!available) {
        state.SkipWithError("kernel set not supported here");
        return;
    }
    run(state, kernel, [](float v) { return std::tanh(v); });
}

// The scalar tangent one value at a time over independent values: throughput.
void BM_ScalarTanh(benchmark::State& state) {
    run(
        state,
        [](const float* x, float* o, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) o[i] = vmath::scalar_tanh(x[i]);
        },
        [](float v) { return std::tanh(v); });
}

// Each value fed back into the next, as in the pedal capture's first circuit, so only the latency
// of one call counts. Both loops do the same arithmetic around the call.
void BM_ScalarTanhSerial(benchmark::State& state) {
    const std::vector<float> in = inputs();
    double ours_s = 0.0, ref_s = 0.0;
    float ours_state = 0.0f, ref_state = 0.0f;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < kCount; ++i) ours_state = vmath::scalar_tanh(0.14f * ours_state + 0.3f * in[i]);
        benchmark::DoNotOptimize(ours_state);
        const auto t1 = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < kCount; ++i) ref_state = std::tanh(0.14f * ref_state + 0.3f * in[i]);
        benchmark::DoNotOptimize(ref_state);
        const auto t2 = std::chrono::steady_clock::now();
        ours_s += std::chrono::duration<double>(t1 - t0).count();
        ref_s += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ns_per_value"] = 1e9 * ours_s / (static_cast<double>(state.iterations()) * kCount);
    state.counters["ratio_vs_libm"] = ours_s / ref_s;
}

BENCHMARK_CAPTURE(BM_Pow, sse2, &vmath::detail::pow_sse2, true);
BENCHMARK_CAPTURE(BM_Pow, avx2, &vmath::detail::pow_avx2, vmath::uses_avx2());
BENCHMARK_CAPTURE(BM_Pow, avx512, &vmath::detail::pow_avx512, vmath::uses_avx512());
BENCHMARK_CAPTURE(BM_Knee, sse2, &vmath::detail::pow_knee_sse2, true);
BENCHMARK_CAPTURE(BM_Knee, avx2, &vmath::detail::pow_knee_avx2, vmath::uses_avx2());
BENCHMARK_CAPTURE(BM_Tanh, sse2, &vmath::detail::tanh_sse2, true);
BENCHMARK_CAPTURE(BM_Tanh, avx2, &vmath::detail::tanh_avx2, vmath::uses_avx2());
BENCHMARK_CAPTURE(BM_Tanh, avx512, &vmath::detail::tanh_avx512, vmath::uses_avx512());
BENCHMARK(BM_ScalarTanh);
BENCHMARK(BM_ScalarTanhSerial);

// kCount values spread over [lo, hi), in a scrambled order.
std::vector<float> spread(float lo, float hi) {
    std::vector<float> v(kCount);
    for (std::size_t i = 0; i < kCount; ++i) v[i] = lo + (hi - lo) * static_cast<float>((i * 389) % kCount) / kCount;
    return v;
}

using ArrayKernel = void (*)(const float*, float*, std::size_t);

// The sine over the chorus's LFO phases, the exponential over the phaser's sweep exponents and
// the tangent over its warped break frequencies (up to 0.42 pi), each beside the library's.
void BM_Sin(benchmark::State& state, ArrayKernel kernel, bool available) {
    if (!available) {
        state.SkipWithError("kernel set not supported here");
        return;
    }
    run(
        state, kernel, [](float v) { return std::sin(v); }, spread(0.0f, 12.5f));
}

void BM_Exp(benchmark::State& state, ArrayKernel kernel, bool available) {
    if (!available) {
        state.SkipWithError("kernel set not supported here");
        return;
    }
    run(
        state, kernel, [](float v) { return std::exp(v); }, spread(0.41f, 2.74f));
}

void BM_Tan(benchmark::State& state, ArrayKernel kernel, bool available) {
    if (!available) {
        state.SkipWithError("kernel set not supported here");
        return;
    }
    run(
        state, kernel, [](float v) { return std::tan(v); }, spread(0.003f, 1.3195f));
}

// The cosine over the pitch shifter's window arguments, 10^x over a compressor's gains in dB / 20
// beside powf(10, x), the call it replaces, and log10 over its detector's magnitudes.
void BM_Cos(benchmark::State& state, ArrayKernel kernel, bool available) {
    if (!available) {
        state.SkipWithError("kernel set not supported here");
        return;
    }
    run(
        state, kernel, [](float v) { return std::cos(v); }, spread(0.0f, 6.28f));
}

void BM_Exp10(benchmark::State& state, ArrayKernel kernel, bool available) {
    if (!available) {
        state.SkipWithError("kernel set not supported here");
        return;
    }
    run(
        state, kernel, [](float v) { return std::pow(10.0f, v); }, spread(-2.5f, 0.0f));
}

void BM_Log10(benchmark::State& state, ArrayKernel kernel, bool available) {
    if (!available) {
        state.SkipWithError("kernel set not supported here");
        return;
    }
    run(
        state, kernel, [](float v) { return std::log10(v); }, spread(1e-6f, 1.5f));
}

BENCHMARK_CAPTURE(BM_Sin, sse2, &vmath::detail::sin_sse2, true);
BENCHMARK_CAPTURE(BM_Sin, avx2, &vmath::detail::sin_avx2, vmath::uses_avx2());
BENCHMARK_CAPTURE(BM_Sin, avx512, &vmath::detail::sin_avx512, vmath::uses_avx512());
BENCHMARK_CAPTURE(BM_Exp, sse2, &vmath::detail::exp_sse2, true);
BENCHMARK_CAPTURE(BM_Exp, avx2, &vmath::detail::exp_avx2, vmath::uses_avx2());
BENCHMARK_CAPTURE(BM_Exp, avx512, &vmath::detail::exp_avx512, vmath::uses_avx512());
BENCHMARK_CAPTURE(BM_Tan, sse2, &vmath::detail::tan_sse2, true);
BENCHMARK_CAPTURE(BM_Tan, avx2, &vmath::detail::tan_avx2, vmath::uses_avx2());
BENCHMARK_CAPTURE(BM_Tan, avx512, &vmath::detail::tan_avx512, vmath::uses_avx512());
BENCHMARK_CAPTURE(BM_Cos, sse2, &vmath::detail::cos_sse2, true);
BENCHMARK_CAPTURE(BM_Cos, avx2, &vmath::detail::cos_avx2, vmath::uses_avx2());
BENCHMARK_CAPTURE(BM_Cos, avx512, &vmath::detail::cos_avx512, vmath::uses_avx512());
BENCHMARK_CAPTURE(BM_Exp10, sse2, &vmath::detail::exp10_sse2, true);
BENCHMARK_CAPTURE(BM_Exp10, avx2, &vmath::detail::exp10_avx2, vmath::uses_avx2());
BENCHMARK_CAPTURE(BM_Exp10, avx512, &vmath::detail::exp10_avx512, vmath::uses_avx512());
BENCHMARK_CAPTURE(BM_Log10, sse2, &vmath::detail::log10_sse2, true);
BENCHMARK_CAPTURE(BM_Log10, avx2, &vmath::detail::log10_avx2, vmath::uses_avx2());
BENCHMARK_CAPTURE(BM_Log10, avx512, &vmath::detail::log10_avx512, vmath::uses_avx512());

}  // namespace

BENCHMARK_MAIN();
