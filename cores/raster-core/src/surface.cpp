#include "raster_core/surface.hpp"

#include <cstdio>
#include <cstdlib>

#include "raster_core/simd.hpp"

namespace raster_core {

void fail(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
    std::abort();
}

SimdLevel detect_simd_level() {
    static const SimdLevel level = [] {
        __builtin_cpu_init();
        if (!__builtin_cpu_supports("sse4.1")) return SimdLevel::Scalar;
        // libgcc reports AVX2 only when the operating system saves the YMM state too.
        return __builtin_cpu_supports("avx2") ? SimdLevel::Avx2 : SimdLevel::Sse41;
    }();
    return level;
}

}  // namespace raster_core
