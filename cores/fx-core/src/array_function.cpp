/*
 * Elementwise library sine and cosine over n floats; each element is read before its slot is
 * written.
 */
#include "fx_core/array_function.hpp"

#include <cmath>

namespace fx_core {

void library_sin(const float* x, float* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = std::sin(x[i]);
}

void library_cos(const float* x, float* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = std::cos(x[i]);
}

}  // namespace fx_core
