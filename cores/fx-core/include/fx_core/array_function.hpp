// A function of one float applied over an array: how the effects that plan their oscillators a
// pass at a time take their sines and cosines, so that the engine can hand in faster ones of its
// own. out[i] = f(x[i]) for i < n, in place allowed. It runs on the audio thread, so it must not
// block or allocate.
#pragma once

#include <cstddef>

namespace fx_core {

using ArrayFunction = void (*)(const float* x, float* out, std::size_t n);

// The defaults: the C library's std::sin and std::cos of each value.
void library_sin(const float* x, float* out, std::size_t n);
void library_cos(const float* x, float* out, std::size_t n);

}  // namespace fx_core
