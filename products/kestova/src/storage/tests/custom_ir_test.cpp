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

#include "backend/modules/cabinet_module.hpp"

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

// The level of a 110 Hz sine (0.5 peak) through the cabinet playing the response, in dBFS: the
// RMS of the second half of one second at 48 kHz.
double played_db(const std::shared_ptr<const kestova::backend::CabinetIr>& ir) {
    using kestova::backend::modules::CabinetModule;
    constexpr std::uint8_t kCab = 8;
    CabinetModule cab(48000.0f, 256);
    kestova::backend::ModuleSettings settings;
    // low cut, high cut, resonance, air, mix, level, model "Custom WAV"
    settings.values = {76.0f, 8400.0f, 1.2f, 1.4f, 1.0f, 0.0f, 7.0f, 0.0f, 0.0f, 0.0f};
    settings.enabled = true;
    cab.update(settings, kestova::backend::descriptor_of(kCab));
    cab.reset();
    (void)cab.set_custom_ir(ir);
    double sum = 0.0;
    std::size_t counted = 0;
    std::vector<float> block(256);
    for (std::size_t at = 0; at < 48000; at += block.size()) {
        for (std::size_t i = 0; i < block.size(); ++i) {
            block[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 110.0 * static_cast<double>(at + i) / 48000.0));
        }
        cab.process_mono(block);
        if (at < 24000) continue;
        for (float v : block) {
            sum += static_cast<double>(v) * v;
            ++counted;
        }
    }
    return 10.0 * std::log10(sum / static_cast<double>(counted));
}

// Files far from full scale, beyond it, or with unplayable samples among real ones, written by
// the WAV library: each loads levelled as the same response at full scale does, and plays as
// loud. A response with nothing to level is refused with a text that says so.
TEST_F(CustomIrFiles, EveryPlayableResponseIsLevelledAndSilenceIsRefused) {
    const std::vector<float> shape = decaying(2000);  // peak 0.8
    const auto scaled = [&](double peak) {
        std::vector<float> v(shape.size());
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(shape[i] * (peak / 0.8));
        return v;
    };
    const auto stereo = [](const std::vector<float>& left, const std::vector<float>& right) {
        std::vector<float> v;
        for (std::size_t i = 0; i < left.size(); ++i) {
            v.push_back(left[i]);
            v.push_back(right[i]);
        }
        return v;
    };
    const auto negated = [](std::vector<float> v) {
        for (float& x : v) x = -x;
        return v;
    };
    std::vector<float> holed = shape;
    holed[700] = std::nanf("");
    holed[900] = INFINITY;
    holed[1100] = -INFINITY;

    const std::string nothing_finite = "invalid input: cabinet impulse response WAV holds no finite non-zero sample";
    const struct {
        const char* name;
        int channels;
        std::vector<float> interleaved;
        double tolerance_db;  // of the level against the full-scale response
        const char* refusal;  // nullptr: loads
    } cases[] = {
        {"peak 1e-9", 1, scaled(1e-9), 0.01, nullptr},
        {"peak 1e-30", 1, scaled(1e-30), 0.01, nullptr},
        {"denormal, peak 1e-40", 1, scaled(1e-40), 0.5, nullptr},
        {"peak 3e38", 1, scaled(3e38), 0.01, nullptr},
        {"stereo, both channels at 3e38", 2, stereo(scaled(3e38), scaled(3e38)), 0.01, nullptr},
        {"a NaN and infinities inside", 1, holed, 0.5, nullptr},
        {"all zeros", 1, std::vector<float>(2000, 0.0f), 0.0, nothing_finite.c_str()},
        {"NaN and infinities only",
         1,
         {std::nanf(""), INFINITY, -INFINITY, std::nanf("")},
         0.0,
         nothing_finite.c_str()},
        {"stereo channels that cancel", 2, stereo(shape, negated(shape)), 0.0, custom_ir::kSilentText},
    };
    const double full_scale = played_db(load(write_wav("full.wav", 48000, 1, shape), 48000).ir);
    EXPECT_GT(full_scale, -40.0);
    for (const auto& c : cases) {
        const auto path = write_wav("ir.wav", 48000, c.channels, c.interleaved);
        const auto loaded = custom_ir::load_wav(path, 48000);
        if (c.refusal) {
            ASSERT_FALSE(loaded.ok()) << c.name;
            EXPECT_EQ(loaded.error(), c.refusal) << c.name;
            continue;
        }
        ASSERT_TRUE(loaded.ok()) << c.name << ": " << loaded.error();
        const double level = played_db(loaded.value().ir);
        EXPECT_NEAR(level, full_scale, c.tolerance_db) << c.name;
    }
}

// Files a user may pick that the cabinet cannot play: each is refused with what is wrong with it,
// never with the reader's internals, and a rate the cabinet does not resample from with its value.
// Each is a file libsndfile wrote, then damaged the way files are.
TEST_F(CustomIrFiles, HostileFilesAreRefusedInTheProgramsWords) {
    const auto written = [&](const std::string& name, int rate) { return write_wav(name, rate, 1, decaying(64)); };
    // Overwrites bytes of the canonical 44-byte header libsndfile wrote (before its fact chunk).
    const auto damaged = [&](const std::string& name, std::size_t at, std::vector<unsigned char> bytes) {
        const fs::path path = written(name, 48000);
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(at));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    };
    const auto cut = [&](const std::string& name, std::uintmax_t size) {
        const fs::path path = written(name, 48000);
        fs::resize_file(path, size);
        return path;
    };
    const auto open_failed = [](const fs::path& path, const std::string& why) {
        return "decode failed: failed to open cabinet impulse response WAV " + path.string() + ": " + why;
    };
    const std::string damaged_header = "its WAV header is damaged or incomplete";
    struct Case {
        const char* what;
        fs::path path;
        std::string not_opened;  // why the file is not opened, after its path
        std::string refused;     // the whole text of another refusal; both empty: the file loads
    };
    const Case cases[] = {
        {"a sample rate of 0", damaged("rate0.wav", 24, {0, 0, 0, 0}), damaged_header, ""},
        {"a sample rate past 2^31", damaged("rate-huge.wav", 24, {0xff, 0xff, 0xff, 0xff}), damaged_header, ""},
        {"no channels", damaged("channels0.wav", 22, {0, 0}), damaged_header, ""},
        {"no bits per sample", damaged("bits0.wav", 34, {0, 0}), damaged_header, ""},
        {"an unknown format tag", damaged("tag.wav", 20, {0x99, 0}), damaged_header, ""},
        {"a 'fmt ' chunk longer than the file", damaged("fmt-size.wav", 16, {0xff, 0xff, 0xff, 0x7f}), damaged_header,
         ""},
        {"no 'fmt ' chunk", damaged("no-fmt.wav", 12, {'x', 'x', 'x', 'x'}), damaged_header, ""},
        {"the header cut short", cut("short.wav", 30), damaged_header, ""},
        {"only the RIFF tag", cut("riff.wav", 4), "Format not recognised.", ""},
        {"1 Hz", written("1hz.wav", 1), "", "unsupported sample rate: 1"},
        {"6000 Hz", written("6khz.wav", 6000), "", "unsupported sample rate: 6000"},
        {"just below 8000 Hz", written("7999.wav", 7999), "", "unsupported sample rate: 7999"},
        {"8000 Hz", written("8000.wav", 8000), "", ""},
        {"768000 Hz", written("768k.wav", 768000), "", ""},
        {"just above 768000 Hz", written("768001.wav", 768001), "", "unsupported sample rate: 768001"},
        {"4 MHz", written("4mhz.wav", 4000000), "", "unsupported sample rate: 4000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = custom_ir::load_wav(c.path, 48000);
        if (c.not_opened.empty() && c.refused.empty()) {
            EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
            continue;
        }
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.not_opened.empty() ? c.refused : open_failed(c.path, c.not_opened));
        EXPECT_EQ(r.error().find("Internal error"), std::string::npos);
        EXPECT_EQ(r.error().find("SF_INFO"), std::string::npos);
    }
}

TEST_F(CustomIrFiles, DecodeFailuresBecomeTheirDisplayText) {
    const fs::path missing = dir_ / "gone.wav";
    auto r = custom_ir::load_wav(missing, 48000);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "decode failed: failed to open cabinet impulse response WAV " + missing.string() +
                             ": System error : No such file or directory.");
}

}  // namespace
