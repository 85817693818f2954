// A borrowed pixel target: 32-bit premultiplied pixels, rows one after another.
#pragma once

#include <cstddef>
#include <cstdint>

namespace raster_core {

// Stops the program after printing the message: used for broken preconditions only.
[[noreturn]] void fail(const char* message);

struct SurfaceBuffer {
    std::uint32_t* pixels = nullptr;
    std::size_t length = 0;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t width_m1 = 0;
    std::uint64_t height_m1 = 0;

    SurfaceBuffer() = default;
    SurfaceBuffer(std::uint32_t* px, std::size_t len, std::uint64_t w, std::uint64_t h)
        : pixels(px), length(len), width(w), height(h) {
        if (w == 0) fail("assertion failed: width > 0");
        if (h == 0) fail("assertion failed: height > 0");
        width_m1 = w - 1;
        height_m1 = h - 1;
    }
};

}  // namespace raster_core
