// Kernel level of the CPU renderer: which instruction set its pixel kernels use.
#pragma once

#include <cstdint>

namespace raster_core {

enum class SimdLevel : std::uint8_t { Scalar = 0, Sse41 = 1, Avx2 = 2 };

// What this processor (and operating system) supports, read once per process.
SimdLevel detect_simd_level();

}  // namespace raster_core
