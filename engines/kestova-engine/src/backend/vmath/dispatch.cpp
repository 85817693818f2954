#include "backend/vmath/vmath.hpp"

namespace kestova::backend::vmath {
namespace {

bool detect_avx2() {
    __builtin_cpu_init();
    // libgcc reports AVX2 only when the operating system saves the YMM state too.
    return __builtin_cpu_supports("avx2");
}

struct Kernels {
    void (*pow)(const float*, float, float*, std::size_t);
    void (*tanh)(const float*, float*, std::size_t);
    bool avx2;
};

// Chosen during static initialisation, before any audio thread can call in.
const Kernels kKernels = detect_avx2() ? Kernels{&detail::pow_avx2, &detail::tanh_avx2, true}
                                       : Kernels{&detail::pow_sse2, &detail::tanh_sse2, false};

}  // namespace

void pow(const float* x, float y, float* out, std::size_t n) { kKernels.pow(x, y, out, n); }
void tanh(const float* x, float* out, std::size_t n) { kKernels.tanh(x, out, n); }
bool uses_avx2() { return kKernels.avx2; }

}  // namespace kestova::backend::vmath
