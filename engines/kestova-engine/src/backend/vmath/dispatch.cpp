#include "backend/vmath/trig.hpp"
#include "backend/vmath/vmath.hpp"

namespace kestova::backend::vmath {
namespace {

// libgcc reports AVX2 and AVX-512 only when the operating system saves the YMM and ZMM state too.
bool detect_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
bool detect_avx512() {
    __builtin_cpu_init();
    return detect_avx2() && __builtin_cpu_supports("avx512f");
}

struct Kernels {
    void (*pow)(const float*, float, float*, std::size_t);
    void (*pow_knee)(const float*, float, float, float*, std::size_t);
    void (*tanh)(const float*, float*, std::size_t);
    bool avx2, avx512;
};

// The AVX-512 powers are no faster than the AVX2 ones on the processors measured (their masks and
// 512-bit division cost what the width gains), so only the tangents take the wider kernels.
// Chosen during static initialisation, before any audio thread can call in.
const Kernels kKernels =
    detect_avx512() ? Kernels{&detail::pow_avx2, &detail::pow_knee_avx2, &detail::tanh_avx512, true, true}
    : detect_avx2() ? Kernels{&detail::pow_avx2, &detail::pow_knee_avx2, &detail::tanh_avx2, true, false}
                    : Kernels{&detail::pow_sse2, &detail::pow_knee_sse2, &detail::tanh_sse2, false, false};

// The sines, tangents and exponentials take the widest kernels the processor runs; the logarithm,
// whose table loads cost more as one AVX-512 gather than as four scalar loads, keeps to AVX2, as
// pow does.
struct TrigKernels {
    void (*sin)(const float*, float*, std::size_t);
    void (*tan)(const float*, float*, std::size_t);
    void (*exp)(const float*, float*, std::size_t);
    void (*cos)(const float*, float*, std::size_t);
    void (*exp10)(const float*, float*, std::size_t);
    void (*log10)(const float*, float*, std::size_t);
};
const TrigKernels kTrig = detect_avx512() ? TrigKernels{&detail::sin_avx512, &detail::tan_avx512,   &detail::exp_avx512,
                                                        &detail::cos_avx512, &detail::exp10_avx512, &detail::log10_avx2}
                          : detect_avx2() ? TrigKernels{&detail::sin_avx2, &detail::tan_avx2,   &detail::exp_avx2,
                                                        &detail::cos_avx2, &detail::exp10_avx2, &detail::log10_avx2}
                                          : TrigKernels{&detail::sin_sse2, &detail::tan_sse2,   &detail::exp_sse2,
                                                        &detail::cos_sse2, &detail::exp10_sse2, &detail::log10_sse2};

}  // namespace

void pow(const float* x, float y, float* out, std::size_t n) { kKernels.pow(x, y, out, n); }
void pow_knee(const float* x, float a, float b, float* out, std::size_t n) { kKernels.pow_knee(x, a, b, out, n); }
void tanh(const float* x, float* out, std::size_t n) { kKernels.tanh(x, out, n); }
void sin(const float* x, float* out, std::size_t n) { kTrig.sin(x, out, n); }
void tan(const float* x, float* out, std::size_t n) { kTrig.tan(x, out, n); }
void exp(const float* x, float* out, std::size_t n) { kTrig.exp(x, out, n); }
void cos(const float* x, float* out, std::size_t n) { kTrig.cos(x, out, n); }
void exp10(const float* x, float* out, std::size_t n) { kTrig.exp10(x, out, n); }
void log10(const float* x, float* out, std::size_t n) { kTrig.log10(x, out, n); }
bool uses_avx2() { return kKernels.avx2; }
bool uses_avx512() { return kKernels.avx512; }

}  // namespace kestova::backend::vmath
