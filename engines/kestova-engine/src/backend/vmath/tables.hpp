// Lookup tables of the array powers, shared by every kernel set.
#pragma once

namespace kestova::backend::vmath::detail {

// log2: [1, 2) cut into kLogSize slices by the mantissa's top bits; for each, side by side (one
// 16-byte load), a reciprocal 1/c of its middle c (28 bits after the point) and log2 of exactly
// that reciprocal's inverse: pair[2 i] = 1/c, pair[2 i + 1] = log2(c).
inline constexpr int kLogBits = 8;
inline constexpr int kLogSize = 1 << kLogBits;
struct LogTables {
    alignas(64) double pair[2 * kLogSize];
};
extern const LogTables kLog;

// exp2: 2^(j / kExpSize), each rounded once.
inline constexpr int kExpBits = 8;
inline constexpr int kExpSize = 1 << kExpBits;
struct ExpTable {
    alignas(64) double pow2[kExpSize];
};
extern const ExpTable kExp;

}  // namespace kestova::backend::vmath::detail
