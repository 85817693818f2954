#include "storage/custom_ir.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace custom_ir = kestova::storage::custom_ir;

class CustomIrFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kestova-custom-ir-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path write_wav(const std::string& name, int rate, int channels, const std::vector<float>& interleaved) {
        const fs::path path = dir_ / name;
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
        sf_write_float(f, interleaved.data(), sf_count_t(interleaved.size()));
        sf_close(f);
        return path;
    }

    fs::path dir_;
};

std::vector<float> decaying(std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = 0.8f * std::exp(-float(i) / 300.0f) * std::cos(0.05f * float(i));
    return v;
}

custom_ir::LoadedIr load(const fs::path& path, std::uint32_t rate) {
    auto r = custom_ir::load_wav(path, rate);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return r.ok() ? r.value() : custom_ir::LoadedIr{};
}

TEST_F(CustomIrFiles, LengthFollowsRatesAndTheLimit) {
    const struct {
        int file_rate;
        std::size_t frames;
        std::uint32_t engine_rate;
        std::size_t length;
    } cases[] = {
        {44100, 4410, 48000, 4800},   // 4410 * 48000 / 44100
        {48000, 10000, 48000, 8192},  // same rate: cut to the first 8192
        {96000, 40000, 48000, 8192},  // would be 20000
        {6000, 700, 8000, 700},       // both rates count as 8000: not resampled
        {8000, 700, 0, 700},          // an engine rate of 0 counts as 8000 too
        {8000, 1, 48000, 6},          // one frame repeated round(ratio) times
        {48000, 1, 8000, 1},          // never fewer than one
    };
    for (const auto& c : cases) {
        const auto path = write_wav("ir.wav", c.file_rate, 1, decaying(c.frames));
        EXPECT_EQ(load(path, c.engine_rate).ir->samples.size(), c.length)
            << c.file_rate << " Hz x " << c.frames << " for " << c.engine_rate;
    }
}

TEST_F(CustomIrFiles, ResamplingInterpolatesLinearlyAndRepeatsTheEnd) {
    const std::vector<float> src = decaying(101);
    const auto ir = load(write_wav("half.wav", 24000, 1, src), 48000).ir;
    ASSERT_EQ(ir->samples.size(), 202u);
    // Levelling scales everything by one gain; compare shapes.
    const float gain = ir->samples[0] / src[0];
    for (std::size_t i = 0; i < 202; ++i) {
        const std::size_t k = std::min<std::size_t>(i / 2, 100);
        const float a = src[k], b = src[std::min<std::size_t>(k + 1, 100)];
        const float expected = (i / 2 >= 100) ? src[100] : (i % 2 == 0 ? a : (b - a) * 0.5f + a);
        ASSERT_NEAR(ir->samples[i], expected * gain, 1e-6f) << i;
    }
}

TEST_F(CustomIrFiles, SameRateKeepsTheSamplesUpToTheLevel) {
    const std::vector<float> src = decaying(9000);
    const auto ir = load(write_wav("long.wav", 48000, 1, src), 48000).ir;
    ASSERT_EQ(ir->samples.size(), 8192u);
    const float gain = ir->samples[0] / src[0];
    EXPECT_GT(gain, 0.0f);
    for (std::size_t i = 0; i < 8192; i += 97) ASSERT_NEAR(ir->samples[i], src[i] * gain, 1e-6f) << i;
}

TEST_F(CustomIrFiles, TheKeptSourcePreparesTheSameResponseForAnotherRate) {
    // Loaded for one rate, prepared again for another: identical to loading for that rate, so a
    // change of the engine's rate never plays a response resampled for the old one.
    const auto path = write_wav("room.wav", 44100, 1, decaying(3000));
    const auto at_44k = load(path, 44100);
    ASSERT_TRUE(at_44k.source);
    EXPECT_EQ(at_44k.ir->samples.size(), 3000u);
    for (std::uint32_t rate : {48000u, 96000u, 44100u}) {
        const auto again = custom_ir::prepare(*at_44k.source, rate);
        const auto fresh = load(path, rate).ir;
        EXPECT_EQ(again->samples, fresh->samples) << rate;
        EXPECT_EQ(again->name, "room");
    }
}

TEST_F(CustomIrFiles, NameIsTheFileStem) {
    const auto loaded = load(write_wav("Cab 4x12.mix.wav", 48000, 1, decaying(100)), 48000);
    EXPECT_EQ(loaded.name, "Cab 4x12.mix");
    EXPECT_EQ(loaded.ir->name, "Cab 4x12.mix");
    EXPECT_EQ(custom_ir::display_name("/x/\xff\xfe.wav"), "Custom IR");
    EXPECT_EQ(custom_ir::display_name("/x/Grüner Kasten.wav"), "Grüner Kasten");
    EXPECT_EQ(custom_ir::display_name("/x/"), "Custom IR");
}

TEST_F(CustomIrFiles, CancellingStereoLoadsSilent) {
    std::vector<float> interleaved;
    for (float v : decaying(500)) {
        interleaved.push_back(v);
        interleaved.push_back(-v);
    }
    const auto ir = load(write_wav("cancel.wav", 48000, 2, interleaved), 48000).ir;
    ASSERT_EQ(ir->samples.size(), 500u);
    EXPECT_TRUE(std::all_of(ir->samples.begin(), ir->samples.end(), [](float v) { return v == 0.0f; }));
}

TEST_F(CustomIrFiles, DecodeFailuresBecomeTheirDisplayText) {
    const fs::path missing = dir_ / "gone.wav";
    auto r = custom_ir::load_wav(missing, 48000);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "decode failed: failed to open cabinet impulse response WAV " + missing.string() +
                             ": System error : No such file or directory.");
}

}  // namespace
