/*
 * Writes small WAV files, decodes them with codec::decode_wav and compares the channels or the
 * error text exactly. The WavFiles fixture owns the temporary directory and the writers: most
 * files go through libsndfile, while write_raw_pcm lays down the header by hand. The two helpers
 * decoded and failure then turn a path into samples or into an error string. Together the tests
 * pin down how integer and float samples are scaled, which input is refused, and what survives of
 * a file that was cut short.
 */
#include "backend/cabinet/codec.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace codec = kestova::backend::cabinet::codec;
using kestova::backend::CabinetIrError;

class WavFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name make the directory unique, so tests may reuse file names such
        // as huge.wav and still run side by side.
        dir_ = fs::temp_directory_path() / ("kestova-cabinet-codec-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Writes frames through libsndfile; `raw` holds what the writer is handed (left-justified ints
    // for sf_write_int, plain values for the float writers).
    fs::path write_ints(const std::string& name, int format, int channels, const std::vector<int>& raw,
                        int rate = 48000) {
        // The count handed to sf_write_int is in samples over all channels, not frames, so raw
        // holds interleaved values and its size should be a multiple of the channel count.
        return write(name, format, channels, rate,
                     [&](SNDFILE* f) { sf_write_int(f, raw.data(), sf_count_t(raw.size())); });
    }
    fs::path write_floats(const std::string& name, int format, int channels, const std::vector<float>& raw) {
        return write(name, format, channels, 48000,
                     [&](SNDFILE* f) { sf_write_float(f, raw.data(), sf_count_t(raw.size())); });
    }
    fs::path write_doubles(const std::string& name, const std::vector<double>& raw) {
        return write(name, SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1, 48000,
                     [&](SNDFILE* f) { sf_write_double(f, raw.data(), sf_count_t(raw.size())); });
    }

    // A hand-made canonical PCM header (for fields libsndfile would not write).
    fs::path write_raw_pcm(const std::string& name, std::uint32_t rate, std::uint16_t channels, std::uint16_t bits,
                           std::uint32_t data_bytes) {
        const fs::path path = dir_ / name;
        std::ofstream out(path, std::ios::binary);
        // Writes the low byte first whatever the host's byte order, as RIFF fields are
        // little-endian. For example 16 becomes 10 00 00 00 in hex.
        auto u32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) out.put(char((v >> (8 * i)) & 0xff));
        };
        auto u16 = [&](std::uint16_t v) {
            out.put(char(v & 0xff));
            out.put(char(v >> 8));
        };
        // Bytes in one frame: two channels of 16 bits give 4.
        const std::uint16_t align = std::uint16_t(channels * bits / 8);
        out.write("RIFF", 4);
        // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and
        // 8 for the data chunk's header make 36, plus the data.
        u32(36 + data_bytes);
        out.write("WAVE", 4);
        out.write("fmt ", 4);
        // Length of the plain PCM format body that follows; the 1 after it is the format tag for
        // integer PCM.
        u32(16);
        u16(1);
        u16(channels);
        u32(rate);
        u32(rate * align);
        u16(align);
        u16(bits);
        out.write("data", 4);
        u32(data_bytes);
        // One click, then a hole of zeros: large files cost no disk, and the response is not
        // all silence (which the decoder refuses).
        if (data_bytes >= 2) u16(0x4000);
        // The stream must be flushed and closed before the resize, or bytes still in its buffer
        // would reach the file only afterwards.
        out.close();
        // 44 is the whole header, 8 bytes more than the 36 above. The resize stretches the file to
        // the length the header claims, and the added part reads as zeros.
        fs::resize_file(path, 44 + std::uintmax_t(data_bytes));
        return path;
    }

    // Shared by the libsndfile writers: body gets the open handle and writes the samples.
    template <class F>
    fs::path write(const std::string& name, int format, int channels, int rate, F&& body) {
        const fs::path path = dir_ / name;
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = format;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        // A non-fatal check, because the ASSERT macros return without a value and so cannot be
        // used in a function that returns a path.
        EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
        body(f);
        // Closing also completes the header with the final sizes, so the file must not be decoded
        // before this.
        sf_close(f);
        return path;
    }

    fs::path dir_;
};

// A failed decode marks the test as failed but still returns, with no channels. Callers therefore
// assert the channel count before they index, or use at().
std::vector<std::vector<float>> decoded(const fs::path& path) {
    auto r = codec::decode_wav(path);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().fmt());
    return r.ok() ? r.value().channels() : std::vector<std::vector<float>>{};
}

// The marker for a successful decode matches no expected error, so a file that is wrongly accepted
// shows up as a readable text mismatch.
std::string failure(const fs::path& path) {
    auto r = codec::decode_wav(path);
    return r.ok() ? std::string("<decoded>") : r.error().fmt();
}

// Depths up to 24 bits divide by the largest positive value, so 127 gives exactly 1 for 8 bits.
// The most negative value would land just beyond -1 (-128 / 127 is about -1.008) and is expected
// at -1. For 32 bits the divisor 2147483647 rounds to 2147483648 as a float, which is why the last
// row is written with that number.
TEST_F(WavFiles, IntegerDepthsScaleToUnitRange) {
    const struct {
        const char* name;
        int format;
        int shift;  // writer's left-justification of the file value
        std::vector<std::int64_t> file_values;
        std::vector<float> expected;
    } cases[] = {
        {"u8.wav", SF_FORMAT_PCM_U8, 24, {0, 127, -128, 64}, {0.0f, 1.0f, -1.0f, 64.0f / 127.0f}},
        {"s16.wav", SF_FORMAT_PCM_16, 16, {0, 32767, -32768, 16384}, {0.0f, 1.0f, -1.0f, 16384.0f / 32767.0f}},
        {"s24.wav", SF_FORMAT_PCM_24, 8, {8388607, -8388608, 4194304}, {1.0f, -1.0f, 4194304.0f / 8388607.0f}},
        {"s32.wav",
         SF_FORMAT_PCM_32,
         0,
         {2147483647, -2147483648LL, 1 << 30, -3},
         {1.0f, -1.0f, 0.5f, -3.0f / 2147483648.0f}},
    };
    for (const auto& c : cases) {
        std::vector<int> raw;
        // Shifting as unsigned keeps the bit pattern of negative values: -128 becomes 0xFFFFFF80,
        // and shifted by 24 it is 0x80000000, the lowest int.
        for (auto v : c.file_values) raw.push_back(int(std::uint32_t(v) << c.shift));
        const auto channels = decoded(write_ints(c.name, SF_FORMAT_WAV | c.format, 1, raw));
        ASSERT_EQ(channels.size(), 1u) << c.name;
        EXPECT_EQ(channels[0], c.expected) << c.name;
    }
}

// Samples that are not finite become 0. A file beyond full scale is scaled as a whole, keeping
// its shape, to a largest sample of 1; one within it keeps its values.
TEST_F(WavFiles, FloatSamplesAreCleanedAndBroughtWithinFullScale) {
    // In beyond.wav the largest finite magnitude is 2, so all values are halved and 1.7 becomes
    // 0.85; the infinities do not count towards that maximum. huge.wav lies close to the float
    // limit, where a careless intermediate result would overflow. tiny.wav shows that quiet files
    // are not raised to full scale.
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        std::vector<float> written;
        std::vector<float> decoded;
    } cases[] = {
        {"within.wav", {0.25f, 1.0f, std::nanf(""), inf, -inf, -0.5f}, {0.25f, 1.0f, 0.0f, 0.0f, 0.0f, -0.5f}},
        {"beyond.wav",
         {0.25f, 1.7f, std::nanf(""), inf, -inf, -2.0f, -0.5f},
         {0.125f, 0.85f, 0.0f, 0.0f, 0.0f, -1.0f, -0.25f}},
        {"huge.wav", {3e38f, -1.5e38f, 0.0f}, {1.0f, -0.5f, 0.0f}},
        {"tiny.wav", {1e-30f, -5e-31f}, {1e-30f, -5e-31f}},
    };
    for (const auto& c : cases) {
        const auto channels = decoded(write_floats(c.name, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, c.written));
        ASSERT_EQ(channels.size(), 1u) << c.name;
        // Compared bit for bit in effect, without a tolerance, so a change in how the scaling
        // rounds can fail here.
        EXPECT_EQ(channels[0], c.decoded) << c.name;
    }
}

TEST_F(WavFiles, DoubleFloatIsRefused) {
    // Both values are well within range, so the refusal rests on the sample width alone.
    EXPECT_EQ(failure(write_doubles("f64.wav", {0.5, 0.25})),
              "unsupported format: unsupported float WAV bit depth for cabinet IR: 64");
}

TEST_F(WavFiles, ChannelsAreDeinterleaved) {
    // The extensible header names its sample format in another place than the plain one, yet both
    // must decode alike.
    for (int container : {SF_FORMAT_WAV, SF_FORMAT_WAVEX}) {
        // The four values are two interleaved frames. After the shift down to 16 bits they are
        // 16384 and -16384, then 0 and 8192, so the first channel gets 16384 and 0.
        const auto path = write_ints(container == SF_FORMAT_WAV ? "stereo.wav" : "extensible.wav",
                                     container | SF_FORMAT_PCM_16, 2, {1 << 30, -(1 << 30), 0, 1 << 29});
        auto r = codec::decode_wav(path);
        ASSERT_TRUE(r.ok()) << r.error().fmt();
        EXPECT_EQ(r.value().sample_rate(), 48000u);
        EXPECT_EQ(r.value().source(), path);
        ASSERT_EQ(r.value().channels().size(), 2u);
        EXPECT_EQ(r.value().channels()[0], (std::vector<float>{16384.0f / 32767.0f, 0.0f}));
        EXPECT_EQ(r.value().channels()[1], (std::vector<float>{-16384.0f / 32767.0f, 8192.0f / 32767.0f}));
    }
}

TEST_F(WavFiles, EmptyDataChunkHasNoSamples) {
    // A file without samples has its own message, distinct from the one for samples that are all
    // unusable.
    EXPECT_EQ(failure(write_ints("empty.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, {})),
              "invalid input: cabinet impulse response WAV contains no samples");
}

// Cleaning would turn each of these into a silent response that mutes the output.
TEST_F(WavFiles, NoFiniteNonZeroSampleIsRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::string text = "invalid input: cabinet impulse response WAV holds no finite non-zero sample";
    EXPECT_EQ(failure(write_floats("all-nan.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, std::vector<float>(256, nan))),
              text);
    // Two channels, both without a usable sample.
    EXPECT_EQ(failure(write_floats("all-inf.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, {inf, -inf, inf, -inf})), text);
    // Negative zero counts as zero here, although its sign bit is set.
    EXPECT_EQ(failure(write_floats("nan-inf-zero.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, {nan, 0.0f, -inf, -0.0f})),
              text);
    EXPECT_EQ(failure(write_ints("all-zero.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, std::vector<int>(512, 0))), text);
    // One usable sample among them is enough.
    auto r = codec::decode_wav(write_floats("one.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, {nan, 0.0f, 1e-30f, inf}));
    // The value 1e-30 is far below anything audible but is finite and not zero, and that is all
    // the check asks for.
    ASSERT_TRUE(r.ok()) << r.error().fmt();
}

TEST_F(WavFiles, TruncatedFileKeepsTheWholeFramesBeforeTheCut) {
    std::vector<int> raw;
    // The shift puts the value in the upper 16 bits, where the 16-bit writer takes it from, so the
    // file holds i % 100.
    for (int i = 0; i < 2000; ++i) raw.push_back((i % 100) << 16);
    const auto path = write_ints("cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, raw);
    // 1001 bytes at 4 bytes a frame make 250 frames and 1 byte over. The header still claims all
    // 1000 frames, so the decoder has to go by what it can really read.
    fs::resize_file(path, 44 + 1001);  // 250 whole stereo frames and one stray byte
    const auto channels = decoded(path);
    ASSERT_EQ(channels.size(), 2u);
    ASSERT_EQ(channels[0].size(), 250u);
    // Frame 249 of the second channel is interleaved sample 249 * 2 + 1 = 499, written as 99.
    EXPECT_EQ(channels[1][249], float(499 % 100) / 32767.0f);
}

TEST_F(WavFiles, FilesThatCannotBeOpenedNameThePath) {
    const fs::path text = dir_ / "notes.wav";
    std::ofstream(text) << "these are not the samples you are looking for\n";
    // The part after the path is libsndfile's own wording, including its full stop.
    EXPECT_EQ(failure(text), "decode failed: failed to open cabinet impulse response WAV " + text.string() +
                                 ": Format not recognised.");
    const fs::path missing = dir_ / "missing.wav";
    EXPECT_EQ(failure(missing), "decode failed: failed to open cabinet impulse response WAV " + missing.string() +
                                    ": System error : No such file or directory.");
}

TEST_F(WavFiles, AFifoOrAFolderIsRefusedWithoutWaiting) {
    // Reading a FIFO with no writer would block the loader for good.
    const fs::path fifo = dir_ / "pipe.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path folder = dir_ / "folder.wav";
    fs::create_directories(folder);
    for (const fs::path& path : {fifo, folder}) {
        // This reason has no full stop, unlike libsndfile's messages in the test above.
        EXPECT_EQ(failure(path), "decode failed: failed to open cabinet impulse response WAV " + path.string() +
                                     ": not a regular file");
    }
}

TEST_F(WavFiles, OtherContainersAreNotWav) {
    // libsndfile can read AIFF, so opening the file successfully is not enough; the container must
    // be checked as well.
    const auto path = write_ints("other.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, {1 << 20});
    EXPECT_EQ(failure(path),
              "decode failed: failed to open cabinet impulse response WAV " + path.string() + ": not a RIFF/WAVE file");
}

TEST_F(WavFiles, OversizedFileIsRefusedBeforeReading) {
    // The limit counts samples over all channels, not frames: 4194304 + 2 samples are 2097153
    // stereo frames. At 2 bytes each the data chunk is 8388612 bytes long.
    const std::uint32_t samples = std::uint32_t(codec::kMaxSamples) + 2;  // one stereo frame too many
    const auto path = write_raw_pcm("huge.wav", 48000, 2, 16, samples * 2);
    EXPECT_EQ(failure(path), "invalid input: cabinet impulse response WAV is too large: " + std::to_string(samples) +
                                 " samples, at most 4194304 are accepted");
    // Right at the limit the file still decodes.
    const auto ok = write_raw_pcm("limit.wav", 48000, 1, 16, std::uint32_t(codec::kMaxSamples) * 2);
    // at(0) throws if the decode failed and returned no channels, where plain indexing would read
    // past the end.
    EXPECT_EQ(decoded(ok).at(0).size(), codec::kMaxSamples);
}

TEST_F(WavFiles, HeaderRateZeroIsRefusedByTheReader) {
    // libsndfile already refuses such a header when opening; the rate check of the response
    // itself (ImpulseResponse::create) is covered with the response.
    const auto path = write_raw_pcm("rate0.wav", 0, 1, 16, 8);
    // rfind with position 0 can match only at the start, so this is a prefix test. The library's
    // reason after the colon is left open and is printed when the prefix differs.
    EXPECT_EQ(
        failure(path).rfind("decode failed: failed to open cabinet impulse response WAV " + path.string() + ": ", 0),
        0u)
        << failure(path);
}

}  // namespace
