// The portable level: one butterfly at a time.
#include "prepared/passes.hpp"

namespace fft_core::prepared {
namespace {

// The operation set handed to run_stages as its template argument; T is a plain float, so each
// call handles one value.
struct Scalar {
    using T = float;
    static constexpr std::size_t kWidth = 1;
    static constexpr bool kRadix8 = false;
    static T load(const float* p) { return *p; }
    static void store(float* p, T v) { *p = v; }
    static T add(T a, T b) { return a + b; }
    static T sub(T a, T b) { return a - b; }
    static T mul(T a, T b) { return a * b; }
};

}  // namespace

void permute(const Plan& plan, float* re, float* im) {
    const std::uint32_t* p = plan.swaps;
    // swaps stores index pairs back to back, hence the step of two.
    for (std::size_t k = 0; k < plan.swap_count; ++k, p += 2) {
        const std::uint32_t i = p[0], j = p[1];
        const float r = re[i], m = im[i];
        re[i] = re[j];
        im[i] = im[j];
        re[j] = r;
        im[j] = m;
    }
}

namespace scalar {
void run(const Plan& plan, float* re, float* im) {
    // The stages combine points in permuted order, so this comes first.
    permute(plan, re, im);
    // No stage is done yet, so the span starts at 1.
    run_stages<Scalar>(plan, re, im, 1);
}
}  // namespace scalar

}  // namespace fft_core::prepared
