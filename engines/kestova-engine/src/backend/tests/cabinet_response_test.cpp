/*
 * Checks the way from raw channels to a levelled impulse response, and the built-in responses.
 * create validates and cleans the channels, average_channels folds them into one, and
 * normalize_level scales a response in place by its magnitudes. Those magnitudes are first held
 * against a directly summed transform, because band_median and peak rely on them in the later
 * tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "backend/cabinet/cab_ir.hpp"
#include "backend/cabinet/normalize.hpp"
#include "backend/cabinet/response.hpp"

namespace {

namespace response = kestova::backend::cabinet::response;
namespace normalize = kestova::backend::cabinet::normalize;
namespace cab_ir = kestova::backend::cab_ir;
using kestova::backend::CabinetIrError;

std::string create_error(std::uint32_t rate, std::vector<std::vector<float>> channels) {
    auto r = response::ImpulseResponse::create(rate, std::move(channels), "x.wav");
    return r.ok() ? "<valid>" : r.error().fmt();
}

TEST(ImpulseResponse, RejectsWhatCannotBePlayed) {
    EXPECT_EQ(create_error(0, {{0.5f}}), "unsupported sample rate: 0");
    EXPECT_EQ(create_error(48000, {}), "invalid input: cabinet impulse response must contain at least one channel");
    EXPECT_EQ(create_error(48000, {{}, {}}), "invalid input: cabinet impulse response must contain at least one frame");
    EXPECT_EQ(create_error(48000, {{0.1f, 0.2f}, {0.1f}}),
              "invalid input: cabinet impulse response channels must have the same frame count");
}

TEST(ImpulseResponse, CleansSamplesAndFoldsChannels) {
    auto r = response::ImpulseResponse::create(44100, {{0.5f, NAN, 3.0f}, {0.25f, -0.5f, -INFINITY}}, "ir.wav");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value().channels()[0], (std::vector<float>{0.5f, 0.0f, 1.0f}));
    EXPECT_EQ(r.value().channels()[1], (std::vector<float>{0.25f, -0.5f, 0.0f}));
    // Folding works on the cleaned samples: in the third frame 3.0 was limited to 1.0 and minus
    // infinity became 0, which average to 0.5.
    EXPECT_EQ(response::average_channels(r.value()), (std::vector<float>{0.375f, -0.25f, 0.5f}));
}

TEST(CabinetIrError, DisplayTexts) {
    EXPECT_EQ(CabinetIrError::unsupported_sample_rate(96000).fmt(), "unsupported sample rate: 96000");
    EXPECT_EQ(CabinetIrError::invalid_input("a").fmt(), "invalid input: a");
    EXPECT_EQ(CabinetIrError::decode_failed("b").fmt(), "decode failed: b");
    EXPECT_EQ(CabinetIrError::unsupported_channel_layout("c").fmt(), "unsupported channel layout: c");
    EXPECT_EQ(CabinetIrError::unsupported_format("d").fmt(), "unsupported format: d");
}

TEST(MagnitudeResponse, MatchesTheDirectTransform) {
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> h(3000);
    for (auto& v : h) v = u(rng) * std::exp(-float(&v - h.data()) / 500.0f);
    const auto mags = normalize::magnitude_response(h);
    // The points are those of a 512-point transform, although the response has 3000 samples. At
    // sample 512 the decay still stands at about 0.36, so a measurement that dropped the later
    // samples would miss the tolerance.
    for (std::size_t k : {0u, 1u, 37u, 128u, 255u, 256u}) {
        std::complex<double> sum = 0.0;
        const double w = double(k) * M_PI / 256.0;
        for (std::size_t n = 0; n < h.size(); ++n) sum += double(h[n]) * std::polar(1.0, -w * double(n));
        EXPECT_NEAR(mags[k], std::abs(sum), 1e-9 * (1.0 + std::abs(sum))) << k;
    }
}

double band_median(const std::vector<float>& h, std::size_t lo, std::size_t hi) {
    const auto mags = normalize::magnitude_response(h);
    // Both ends are included, so hi may be at most 256. Points 2 to 43 make 42 values, and index
    // 21 is the upper of the two middle ones. At 48 kHz they span 187.5 Hz to about 4031 Hz.
    std::vector<double> band(mags.begin() + long(lo), mags.begin() + long(hi) + 1);
    std::sort(band.begin(), band.end());
    return band[band.size() / 2];
}

double peak(const std::vector<float>& h) {
    const auto mags = normalize::magnitude_response(h);
    return *std::max_element(mags.begin(), mags.end());
}

TEST(NormalizeLevel, BringsTheBandMedianToOne) {
    std::vector<float> one{0.5f};
    normalize::normalize_level(one, 48000);
    EXPECT_EQ(one, std::vector<float>{1.0f});

    // A gentle tilt: its peak stays below 3.5 times its median, so the median becomes 1. At
    // 48 kHz the band is points 2..43.
    std::vector<float> tilt{0.3f, 0.1f, -0.05f};
    normalize::normalize_level(tilt, 48000);
    EXPECT_NEAR(band_median(tilt, 2, 43), 1.0, 1e-6);
    // At 8 kHz the band is points 10..256.
    std::vector<float> low{0.3f, 0.1f, -0.05f};
    normalize::normalize_level(low, 4000);  // rates below 8000 count as 8000
    EXPECT_NEAR(band_median(low, 10, 256), 1.0, 1e-6);
}

TEST(NormalizeLevel, CapsThePeakAtThreePointFive) {
    // Nearly a differentiator: tiny in the band, large towards Nyquist.
    std::vector<float> h{0.5f, -0.45f};
    normalize::normalize_level(h, 48000);
    EXPECT_NEAR(peak(h), 3.5, 1e-5);
    EXPECT_LT(band_median(h, 2, 43), 1.0);
}

TEST(NormalizeLevel, SilenceCannotBeLevelled) {
    std::vector<float> zeros(100, 0.0f);
    EXPECT_FALSE(normalize::normalize_level(zeros, 48000));
    EXPECT_TRUE(std::all_of(zeros.begin(), zeros.end(), [](float v) { return v == 0.0f; }));
    std::vector<float> unplayable{std::nanf(""), INFINITY, 0.0f};
    // Non-finite samples give nothing to level by, so with just a zero beside them the result is
    // the same as for silence.
    EXPECT_FALSE(normalize::normalize_level(unplayable, 48000));
    std::vector<float> none;
    EXPECT_FALSE(normalize::normalize_level(none, 48000));
}

// The level follows from the response's shape alone: the same response far below full scale, at
// the edge of float's range or beyond full scale is levelled to the same samples.
TEST(NormalizeLevel, AnyScaleOfAResponseLevelsAlike) {
    std::vector<float> shape(3000);
    for (std::size_t i = 0; i < shape.size(); ++i) {
        shape[i] = 0.7f * std::exp(-float(i) / 250.0f) * std::sin(0.09f * float(i) + 0.3f);
    }
    std::vector<float> reference = shape;
    ASSERT_TRUE(normalize::normalize_level(reference, 48000));
    for (double scale : {1e-9, 1e-30, 1e-36, 4e38}) {
        std::vector<float> h(shape.size());
        // 4e38 is above float's largest value, about 3.4e38, so the product is formed in double.
        // The shape stays below 0.7, which keeps the result under 2.8e38 and the conversion in
        // range.
        for (std::size_t i = 0; i < h.size(); ++i) h[i] = static_cast<float>(shape[i] * scale);
        ASSERT_TRUE(normalize::normalize_level(h, 48000)) << scale;
        for (std::size_t i = 0; i < h.size(); i += 7) {
            // At 1e-36 the tail falls below the smallest normal float and loses digits, so the
            // tolerance is mainly a share of the first sample, not of the one compared.
            ASSERT_NEAR(h[i], reference[i], 1e-5f * std::abs(reference[0]) + 1e-6f * std::abs(reference[i]))
                << scale << " at " << i;
        }
    }
    // Samples that cancel at every measured point (1 and -1, 512 apart) cannot be measured; the
    // response is brought to a largest sample of 1 rather than left at 1e-20.
    std::vector<float> cancelling(513, 0.0f);
    cancelling[0] = 1e-20f;
    cancelling[512] = -1e-20f;
    ASSERT_TRUE(normalize::normalize_level(cancelling, 48000));
    EXPECT_FLOAT_EQ(cancelling[0], 1.0f);
    EXPECT_FLOAT_EQ(cancelling[512], -1.0f);
}

TEST(BuiltinIr, LengthFollowsTheRate) {
    const struct {
        std::uint32_t rate;
        std::size_t length;
    } cases[] = {{48000, 2016}, {44100, 1852}, {96000, 4032}, {192000, 4096}, {22050, 926}, {8000, 512}, {0, 512}};
    // The lengths are 42 ms of samples, held between 512 and 4096: 48000 gives 2016, 192000 would
    // give 8064 and is cut to 4096, and 8000 would give 336 and is raised to 512. A rate of 0 ends
    // at the lower limit too.
    for (const auto& c : cases) {
        EXPECT_EQ(cab_ir::ir_length(c.rate), c.length) << c.rate;
        for (std::size_t m = 0; m < cab_ir::kModelCount; ++m) {
            const auto ir = cab_ir::synthesize_ir(m, c.rate);
            EXPECT_EQ(ir.size(), c.length) << c.rate;
            EXPECT_TRUE(
                std::all_of(ir.begin(), ir.end(), [](float v) { return std::isfinite(v) && std::abs(v) < 4.0f; }))
                << "model " << m << " at " << c.rate;
        }
    }
}

TEST(BuiltinIr, SynthesisIsDeterministicAndDistinctPerModel) {
    std::vector<std::vector<float>> all;
    for (std::size_t m = 0; m < cab_ir::kModelCount; ++m) {
        const auto a = cab_ir::synthesize_ir(m, 48000);
        EXPECT_EQ(a, cab_ir::synthesize_ir(m, 48000)) << m;
        EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](float v) { return std::isfinite(v); }));
        // Each model is compared with those before it, which covers every pair. It joins the list
        // afterwards, so it does not meet itself.
        for (const auto& other : all) EXPECT_NE(a, other) << m;
        // Levelled like every response: band median 1 or peak capped at 3.5.
        const double median = band_median(a, 2, 43), top = peak(a);
        EXPECT_TRUE(std::abs(median - 1.0) < 1e-5 || std::abs(top - 3.5) < 1e-5) << m << " " << median << " " << top;
        // The fade leaves the very end silent.
        EXPECT_LT(std::abs(a.back()), 1e-3f);
        all.push_back(a);
    }
}

}  // namespace
