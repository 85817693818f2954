// Four-times oversampling for the waveshaping modules: two cascaded 2x stages, each a polyphase
// IIR half-band filter made of two all-pass paths of four first-order sections. All filter
// arithmetic is double precision so the long all-pass chains add no audible noise floor.
#pragma once

#include <emmintrin.h>

#include <array>
#include <cstddef>

namespace fx_core {

namespace halfband {

inline constexpr std::array<double, 4> kPathA = {0.036681502163648017, 0.13654762463195794, 0.27463175937945444,
                                                 0.4231386174365671};
inline constexpr std::array<double, 4> kPathB = {0.08016969395432692, 0.20557947119557954, 0.34712611420941275,
                                                 0.4910710557947693};

// Both all-pass paths of one half-band filter, side by side in one SSE2 register: path A in the
// low lane, path B in the high one. Each path is four first-order sections
// y = c * (x - y_prev) + x_prev running at the lower rate of its stage; each lane does exactly
// the operations of one path on its own, so pairing them changes no bit. A section's previous
// input is the previous output of the section before it, so only the first section keeps its
// own: five registers of state instead of eight, which lets the callers' loops keep them all in
// registers.
struct PathPair {
    __m128d x_prev = {};
    __m128d y_prev[4] = {};
    __m128d run(__m128d x) {
        __m128d in_prev = x_prev;
        x_prev = x;
        for (std::size_t i = 0; i < 4; ++i) {
            const __m128d c = _mm_set_pd(kPathB[i], kPathA[i]);
            const __m128d y = _mm_add_pd(_mm_mul_pd(c, _mm_sub_pd(x, y_prev[i])), in_prev);
            in_prev = y_prev[i];
            y_prev[i] = y;
            x = y;
        }
        return x;
    }
};

// 2x up: one sample in, two out (path A's result first).
struct Interpolator {
    PathPair paths;
    void run(double u, double& first, double& second) {
        const __m128d y = paths.run(_mm_set1_pd(u));
        first = _mm_cvtsd_f64(y);
        second = _mm_cvtsd_f64(_mm_unpackhi_pd(y, y));
    }
};

// 2x down: two samples in, one out. Path B's result waits one pair, which aligns the odd phase.
struct Decimator {
    PathPair paths;
    double b_prev = 0.0;
    double run(double p, double q) {
        const __m128d y = paths.run(_mm_set_pd(q, p));
        const double out = (_mm_cvtsd_f64(y) + b_prev) * 0.5;
        b_prev = _mm_cvtsd_f64(_mm_unpackhi_pd(y, y));
        return out;
    }
};

}  // namespace halfband

class Oversampler4x {
public:
    void reset() { *this = Oversampler4x{}; }

    // One base-rate sample in, four samples at four times the rate out, in time order.
    std::array<float, 4> upsample(float x) {
        double m0, m1, o0, o1, o2, o3;
        up1_.run(static_cast<double>(x), m0, m1);
        up2_.run(m0, o0, o1);
        up2_.run(m1, o2, o3);
        return {static_cast<float>(o0), static_cast<float>(o1), static_cast<float>(o2), static_cast<float>(o3)};
    }

    // Four samples at the high rate in, one base-rate sample out.
    float downsample(const std::array<float, 4>& s) {
        const double m0 = down2_.run(s[0], s[1]);
        const double m1 = down2_.run(s[2], s[3]);
        return static_cast<float>(down1_.run(m0, m1));
    }

private:
    halfband::Interpolator up1_, up2_;
    halfband::Decimator down2_, down1_;
};

}  // namespace fx_core
