// Growing the renderer's reused arrays: their storage passes from layer to layer and frame to
// frame, so one that must grow at least doubles, and takes room for half as many again as it
// was asked for: a mesh whose size wanders a little from frame to frame (a trace, a meter's
// text) then fits next frame too, and a steady frame soon finds every array it takes large
// enough.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace raster_core {

template <typename T>
void reserve_doubling(std::vector<T>& v, std::size_t n) {
    // Never fewer than a few: a small layer's lists (its tiles, its redrawn boxes) then hold a
    // neighbour's of a tile or two more.
    constexpr std::size_t kLeast = 16;
    if (v.capacity() < n) v.reserve(std::max({n + n / 2, 2 * v.capacity(), kLeast}));
}

template <typename T>
void assign_doubling(std::vector<T>& v, std::size_t n, const T& value) {
    reserve_doubling(v, n);
    v.assign(n, value);
}

}  // namespace raster_core
