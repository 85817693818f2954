/*
 * Finds the highest instruction-set level the machine offers, once per process, and sends each
 * head or mac job to the kernel of the level passed in. The plain loops serve as the scalar
 * kernels. The dispatchers do not check the processor themselves, so a caller must pass a level no
 * higher than detect_level() returned.
 */
#include "convolution/kernels.hpp"

namespace fx_core::convolution {

Level detect_level() {
#if defined(__x86_64__) || defined(__i386__)
    // A function-local static runs the lambda once, even when several threads make the first call
    // together.
    static const Level level = [] {
        __builtin_cpu_init();
        if (!__builtin_cpu_supports("sse2")) return Level::Scalar;
        // libgcc reports AVX2 and AVX-512 only when the operating system saves the YMM and ZMM
        // state too.
        if (!__builtin_cpu_supports("avx2")) return Level::Sse2;
        return __builtin_cpu_supports("avx512f") ? Level::Avx512 : Level::Avx2;
    }();
    return level;
#else
    return Level::Scalar;
#endif
}

namespace scalar {
void head(const HeadJob& job) {
    for (std::size_t n = 0; n < job.count; ++n) job.out[n] = job.add[n] + head_dot(job.h, job.x + n, job.taps);
}
void mac(const MacJob& job) { mac_bins(job, 0, job.bins); }
}  // namespace scalar

void head(Level level, const HeadJob& job) {
    switch (level) {
        case Level::Avx512: return avx512::head(job);
        case Level::Avx2: return avx2::head(job);
        case Level::Sse2: return sse2::head(job);
        case Level::Scalar: return scalar::head(job);
    }
}

void mac(Level level, const MacJob& job) {
    switch (level) {
        case Level::Avx512: return avx512::mac(job);
        case Level::Avx2: return avx2::mac(job);
        case Level::Sse2: return sse2::mac(job);
        case Level::Scalar: return scalar::mac(job);
    }
}

}  // namespace fx_core::convolution
