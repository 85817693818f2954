// The powers' lookup tables, worked out by the compiler in long double from their definitions
// (no library call), so every build holds the same values.
#include "backend/vmath/tables.hpp"

namespace kestova::backend::vmath::detail {
namespace {

constexpr long double kLn2 = 0.693147180559945309417232121458176568L;

// ln(v) for v in [1/2, 1]: 2 atanh(t), t = (v - 1) / (v + 1) within [-1/3, 0], whose series in t^2
// shrinks by a ninth a term; forty terms are far past long double's precision.
constexpr long double ln(long double v) {
    const long double t = (v - 1.0L) / (v + 1.0L);
    const long double z = t * t;
    long double term = t, sum = 0.0L;
    for (int k = 0; k < 40; ++k) {
        sum += term / static_cast<long double>(2 * k + 1);
        term *= z;
    }
    return 2.0L * sum;
}

// e^z for z in [0, ln 2) by its Taylor series; the thirtieth term is below 2^-100.
constexpr long double exp(long double z) {
    long double term = 1.0L, sum = 1.0L;
    for (int k = 1; k < 30; ++k) {
        term *= z / static_cast<long double>(k);
        sum += term;
    }
    return sum;
}

constexpr LogTables make_log_tables() {
    LogTables t{};
    for (int i = 0; i < kLogSize; ++i) {
        // The middle of the i-th slice of [1, 2); its reciprocal kept to 28 bits after the point,
        // so that a float's 24-bit mantissa times it is exact in double.
        const double c = 1.0 + (i + 0.5) / kLogSize;
        const auto scaled = static_cast<long long>(268435456.0 / c + 0.5);
        const double inv = static_cast<double>(scaled) / 268435456.0;
        t.pair[2 * i] = inv;
        t.pair[2 * i + 1] = static_cast<double>(-ln(inv) / kLn2);
    }
    return t;
}

constexpr ExpTable make_exp_table() {
    ExpTable t{};
    for (int j = 0; j < kExpSize; ++j) t.pow2[j] = static_cast<double>(exp(kLn2 * j / kExpSize));
    return t;
}

}  // namespace

constinit const LogTables kLog = make_log_tables();
constinit const ExpTable kExp = make_exp_table();

}  // namespace kestova::backend::vmath::detail
