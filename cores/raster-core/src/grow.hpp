// Growing the renderer's reused arrays: their storage passes from layer to layer and frame to
// frame, so one that must grow at least doubles, and a steady frame soon finds every array it
// takes large enough.
#pragma once

#include <cstddef>
#include <vector>

namespace raster_core {

template <typename T>
void reserve_doubling(std::vector<T>& v, std::size_t n) {
    if (v.capacity() < n) v.reserve(n > 2 * v.capacity() ? n : 2 * v.capacity());
}

template <typename T>
void assign_doubling(std::vector<T>& v, std::size_t n, const T& value) {
    reserve_doubling(v, n);
    v.assign(n, value);
}

}  // namespace raster_core
