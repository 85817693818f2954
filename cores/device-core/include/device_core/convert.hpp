// Sample conversions of the output callback: one stored form and one silence value per format.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "device_core/device.hpp"

namespace device_core {

// The sample for channel j of c: a mono device gets the average of both sides, channels beyond
// the second get silence; non-finite values become 0, the result is clamped to -1..1.
inline float output_sample_for_channel(float left, float right, std::size_t j, std::size_t c) {
    float v;
    // A count of 0 or 1 takes the mono path. Halving the sum keeps two full-scale sides in range:
    // 1.0 and 1.0 give 1.0, and 1.0 and 0.5 give 0.75.
    if (c < 2) v = (left + right) * 0.5f;
    else v = j == 0 ? left : (j == 1 ? right : 0.0f);
    // This must come before the clamp: NaN fails both comparisons below and would pass through,
    // and an infinity would become full scale instead of silence.
    if (!std::isfinite(v)) v = 0.0f;
    return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
}

namespace detail {
template <class I>
inline I saturate_float(float x) {
    // x is finite; 2^31 / 2^63 are exact in f32 and already out of range.
    constexpr float top = static_cast<float>(std::numeric_limits<I>::max());
    // For 32 bits, top rounds up to 2^31, one above the real maximum, so >= is needed: a value
    // equal to top would overflow the cast, which is undefined.
    if (x >= top) return std::numeric_limits<I>::max();
    // The minimum is a negative power of two and exact in float, so -1.0 scaled lands exactly on
    // it.
    if (x <= static_cast<float>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
    return static_cast<I>(x);
}
// NaN comes back unchanged, so callers that cast the result to an integer must pass a finite x.
inline float clampf(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }
}  // namespace detail

// Declared without a body, so a sample type with no specialisation below fails to compile.
template <class T>
struct SampleTraits;

template <>
struct SampleTraits<float> {
    static constexpr SampleFormat format = SampleFormat::F32;
    static float convert(float v) { return v; }
    static constexpr float silence = 0.0f;
};
template <>
struct SampleTraits<double> {
    static constexpr SampleFormat format = SampleFormat::F64;
    static double convert(float v) { return static_cast<double>(v); }
    static constexpr double silence = 0.0;
};
template <>
struct SampleTraits<std::int8_t> {
    static constexpr SampleFormat format = SampleFormat::I8;
    // Scaling by 128 makes -1.0 reach -128, while 1.0 gives 128 and is clamped to 127. The cast
    // drops the fraction toward zero.
    static std::int8_t convert(float v) {
        return static_cast<std::int8_t>(detail::clampf(v * 128.0f, -128.0f, 127.0f));
    }
    static constexpr std::int8_t silence = 0;
};
template <>
struct SampleTraits<std::int16_t> {
    static constexpr SampleFormat format = SampleFormat::I16;
    static std::int16_t convert(float v) {
        return static_cast<std::int16_t>(detail::clampf(v * 32768.0f, -32768.0f, 32767.0f));
    }
    static constexpr std::int16_t silence = 0;
};
template <>
struct SampleTraits<std::int32_t> {
    static constexpr SampleFormat format = SampleFormat::I32;
    // Uses saturate_float because 2147483647 has no exact float; clampf with that bound would let
    // 2^31 through to the cast.
    static std::int32_t convert(float v) { return detail::saturate_float<std::int32_t>(v * 2147483648.0f); }
    static constexpr std::int32_t silence = 0;
};
template <>
struct SampleTraits<std::int64_t> {
    static constexpr SampleFormat format = SampleFormat::I64;
    static std::int64_t convert(float v) { return detail::saturate_float<std::int64_t>(v * 9223372036854775808.0f); }
    static constexpr std::int64_t silence = 0;
};
template <>
struct SampleTraits<std::uint8_t> {
    static constexpr SampleFormat format = SampleFormat::U8;
    static std::uint8_t convert(float v) {
        // Moves the signed value up by half the range, modulo 256: -1.0 gives -128, stored as 128,
        // and 128 + 128 wraps to 0; 0.0 gives 128 and 1.0 gives 255.
        return static_cast<std::uint8_t>(static_cast<std::uint8_t>(SampleTraits<std::int8_t>::convert(v)) + 128u);
    }
    // Unsigned formats rest at mid-scale; a buffer filled with zeros would sit at the negative
    // extreme.
    static constexpr std::uint8_t silence = 128;
};
template <>
struct SampleTraits<std::uint16_t> {
    static constexpr SampleFormat format = SampleFormat::U16;
    static std::uint16_t convert(float v) {
        return static_cast<std::uint16_t>(static_cast<std::uint16_t>(SampleTraits<std::int16_t>::convert(v)) + 32768u);
    }
    static constexpr std::uint16_t silence = 32768;
};
template <>
struct SampleTraits<std::uint32_t> {
    static constexpr SampleFormat format = SampleFormat::U32;
    static std::uint32_t convert(float v) {
        // The sum is already 32-bit unsigned and wraps by itself, so -1.0 gives 0 without an outer
        // cast.
        return static_cast<std::uint32_t>(SampleTraits<std::int32_t>::convert(v)) + 2147483648u;
    }
    static constexpr std::uint32_t silence = 2147483648u;
};
template <>
struct SampleTraits<std::uint64_t> {
    static constexpr SampleFormat format = SampleFormat::U64;
    static std::uint64_t convert(float v) {
        return static_cast<std::uint64_t>(SampleTraits<std::int64_t>::convert(v)) + 9223372036854775808ull;
    }
    static constexpr std::uint64_t silence = 9223372036854775808ull;
};

// Calls f with a value-initialised pointer of the C++ sample type of a library format.
template <class F>
decltype(auto) visit_format(SampleFormat format, F&& f) {
    // The pointer is null and carries only the type, so f must not dereference it. All calls of f
    // must return the same type, or the deduced return type fails to compile.
    switch (format) {
        case SampleFormat::I8: return f(static_cast<std::int8_t*>(nullptr));
        case SampleFormat::I16: return f(static_cast<std::int16_t*>(nullptr));
        case SampleFormat::I32: return f(static_cast<std::int32_t*>(nullptr));
        case SampleFormat::I64: return f(static_cast<std::int64_t*>(nullptr));
        case SampleFormat::U8: return f(static_cast<std::uint8_t*>(nullptr));
        case SampleFormat::U16: return f(static_cast<std::uint16_t*>(nullptr));
        case SampleFormat::U32: return f(static_cast<std::uint32_t*>(nullptr));
        case SampleFormat::U64: return f(static_cast<std::uint64_t*>(nullptr));
        case SampleFormat::F64: return f(static_cast<double*>(nullptr));
        // F32 leaves the switch for the final return, which also serves any value outside the
        // enumeration.
        case SampleFormat::F32: break;
    }
    return f(static_cast<float*>(nullptr));
}

}  // namespace device_core
