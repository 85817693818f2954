#include "platform/audio/recorder.hpp"
#include "testkit/wait.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace kestova::platform::audio;
namespace fs = std::filesystem;

namespace {

std::uint64_t fixed_second() { return 1700000000; }

std::string run(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

std::vector<std::uint8_t> bytes_of(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

struct RecorderTest : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("kestova-rec-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Feeds interleaved samples the way the renderer does.
    static void feed(Recorder& r, const std::vector<float>& interleaved) {
        auto producer = r.ring_producer();
        std::size_t at = 0;
        while (at < interleaved.size()) {
            at += producer.push_slice(std::span<const float>(interleaved).subspan(at));
            if (at < interleaved.size()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    static fs::path saved_path(Recorder& r) {
        auto result = r.take_result();
        EXPECT_TRUE(result.has_value());
        if (!result) return {};
        if (auto* err = std::get_if<std::string>(&*result)) ADD_FAILURE() << *err;
        return std::get<fs::path>(*result);
    }
};

}  // namespace

TEST(TakeWav, HeaderLayout) {
    const auto h = take_wav::header(44100, 800);
    const std::vector<std::uint8_t> b(h.begin(), h.end());
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(u32_at(b, 4), 836u);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u32_at(b, 16), 16u);
    EXPECT_EQ(b[20] | b[21] << 8, 3);
    EXPECT_EQ(b[22] | b[23] << 8, 2);
    EXPECT_EQ(u32_at(b, 24), 44100u);
    EXPECT_EQ(u32_at(b, 28), 352800u);
    EXPECT_EQ(b[32] | b[33] << 8, 8);
    EXPECT_EQ(b[34] | b[35] << 8, 32);
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(u32_at(b, 40), 800u);

    EXPECT_EQ(take_wav::data_bytes_for(0), 0u);
    EXPECT_EQ(take_wav::data_bytes_for(1000), 4000u);
    EXPECT_EQ(take_wav::data_bytes_for(1073741807), 4294967228u);
    EXPECT_EQ(take_wav::data_bytes_for(1073741808), 4294967231u);
    EXPECT_EQ(take_wav::data_bytes_for(std::numeric_limits<std::uint64_t>::max()), 4294967231u);
}

TEST(TakeWav, FileNames) {
    EXPECT_EQ(take_file_name(1700000000), "kestova-take-1700000000.wav");
    EXPECT_EQ(take_file_name(0), "kestova-take-0.wav");
    EXPECT_EQ(take_file_name(12, 2), "kestova-take-12-2.wav");
    EXPECT_EQ(recordings_folder("/d"), fs::path("/d/recordings"));
}

TEST_F(RecorderTest, RecordedTakeReadsBackWithLibsndfileAndSoxi) {
    Recorder rec(44100);
    auto t = rec.toggle(44100, dir);
    ASSERT_EQ(t.kind, RecordingToggle::Kind::Started) << t.error;
    EXPECT_EQ(t.path.parent_path(), dir / "recordings");
    EXPECT_TRUE(rec.recording());

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> samples;
    const std::size_t frames = 30000;
    for (std::size_t i = 0; i < frames; ++i) {
        samples.push_back(0.5f * std::sin(0.01f * static_cast<float>(i)));
        samples.push_back(-0.25f);
    }
    samples[0] = nan;
    samples[1] = 2.0f;
    samples[2] = -3.0f;
    samples[3] = inf;
    samples[4] = -inf;
    feed(rec, samples);
    EXPECT_EQ(rec.toggle(44100, dir).kind, RecordingToggle::Kind::Stopped);
    EXPECT_FALSE(rec.recording());
    EXPECT_EQ(rec.frames_written(), frames);
    ASSERT_EQ(saved_path(rec), t.path);
    EXPECT_FALSE(rec.take_result().has_value());  // once

    SF_INFO info{};
    SNDFILE* f = sf_open(t.path.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.frames, static_cast<sf_count_t>(frames));
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    std::vector<float> back(frames * 2);
    ASSERT_EQ(sf_readf_float(f, back.data(), frames), static_cast<sf_count_t>(frames));
    sf_close(f);
    EXPECT_EQ(back[0], 0.0f);
    EXPECT_EQ(back[1], 1.0f);
    EXPECT_EQ(back[2], -1.0f);
    EXPECT_EQ(back[3], 0.0f);
    EXPECT_EQ(back[4], 0.0f);
    for (std::size_t i = 5; i < back.size(); ++i) ASSERT_EQ(back[i], samples[i]) << i;

    EXPECT_EQ(run("soxi -c '" + t.path.string() + "'"), "2");
    EXPECT_EQ(run("soxi -b '" + t.path.string() + "'"), "32");
    EXPECT_EQ(run("soxi -s '" + t.path.string() + "'"), std::to_string(frames));
    EXPECT_EQ(run("soxi -r '" + t.path.string() + "'"), "44100");
    EXPECT_EQ(run("soxi -e '" + t.path.string() + "'"), "Floating Point PCM");
}

// A take cut off while it runs (the process killed, the machine off) must still read as the
// audio written up to the last header update, not as an empty file.
TEST_F(RecorderTest, RunningTakeHeaderFollowsTheDataOnDisk) {
    Recorder rec(48000);
    auto t = rec.toggle(48000, dir);
    ASSERT_EQ(t.kind, RecordingToggle::Kind::Started) << t.error;
    const std::size_t frames = 24000;
    std::vector<float> samples(frames * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.25f * std::sin(0.003f * static_cast<float>(i));
    feed(rec, samples);

    // Still recording: wait (generously) until the header has caught up with everything fed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<std::uint8_t> b;
    while (std::chrono::steady_clock::now() < deadline) {
        b = bytes_of(t.path);
        if (b.size() >= 44 && u32_at(b, 40) == frames * 8) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(rec.recording());
    ASSERT_GE(b.size(), 44u);
    EXPECT_EQ(u32_at(b, 40), frames * 8);
    EXPECT_EQ(u32_at(b, 4), frames * 8 + 36);
    EXPECT_GE(b.size() - 44, u32_at(b, 40));  // the data the header counts is on disk

    // A copy taken now, as a crash would leave it, plays with the samples counted so far.
    const fs::path copy = dir / "cut.wav";
    fs::copy_file(t.path, copy);
    SF_INFO info{};
    SNDFILE* f = sf_open(copy.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.frames, static_cast<sf_count_t>(frames));
    std::vector<float> back(frames * 2);
    ASSERT_EQ(sf_readf_float(f, back.data(), frames), static_cast<sf_count_t>(frames));
    sf_close(f);
    EXPECT_EQ(back, samples);
    EXPECT_EQ(run("soxi -s '" + copy.string() + "'"), std::to_string(frames));
    rec.stop();
}

TEST_F(RecorderTest, StoppingAtOnceGivesAValidEmptyWav) {
    Recorder rec(48000);
    auto t = rec.toggle(3000, dir);  // a rate below 8000 is written as 8000
    ASSERT_EQ(t.kind, RecordingToggle::Kind::Started) << t.error;
    EXPECT_EQ(rec.toggle(3000, dir).kind, RecordingToggle::Kind::Stopped);
    saved_path(rec);
    const auto b = bytes_of(t.path);
    ASSERT_EQ(b.size(), 44u);
    EXPECT_EQ(u32_at(b, 4), 36u);
    EXPECT_EQ(u32_at(b, 24), 8000u);
    EXPECT_EQ(u32_at(b, 40), 0u);
    EXPECT_EQ(run("soxi -s '" + t.path.string() + "'"), "0");
    SF_INFO info{};
    SNDFILE* f = sf_open(t.path.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.frames, 0);
    sf_close(f);
}

TEST_F(RecorderTest, TwoTakesInOneSecondBothSurvive) {
    Recorder rec(48000);
    rec.set_seconds_source(&fixed_second);
    std::vector<fs::path> paths;
    for (float value : {0.1f, 0.2f, 0.3f}) {
        auto t = rec.toggle(48000, dir);
        ASSERT_EQ(t.kind, RecordingToggle::Kind::Started) << t.error;
        feed(rec, std::vector<float>(2000, value));
        rec.toggle(48000, dir);
        paths.push_back(t.path);
    }
    EXPECT_EQ(paths[0].filename(), "kestova-take-1700000000.wav");
    EXPECT_EQ(paths[1].filename(), "kestova-take-1700000000-2.wav");
    EXPECT_EQ(paths[2].filename(), "kestova-take-1700000000-3.wav");
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SF_INFO info{};
        SNDFILE* f = sf_open(paths[i].c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(info.frames, 1000);
        float first[2];
        sf_readf_float(f, first, 1);
        sf_close(f);
        EXPECT_FLOAT_EQ(first[0], 0.1f * static_cast<float>(i + 1));
    }
}

TEST_F(RecorderTest, NewTakeNeverStartsWithOldSamples) {
    Recorder rec(48000);
    feed(rec, std::vector<float>(500, 0.9f));  // left in the ring from before the take
    auto t = rec.toggle(48000, dir);
    ASSERT_EQ(t.kind, RecordingToggle::Kind::Started);
    feed(rec, std::vector<float>(10, 0.1f));
    rec.toggle(48000, dir);
    EXPECT_EQ(rec.frames_written(), 5u);
}

TEST_F(RecorderTest, DroppingTheRecorderFinalisesTheTake) {
    fs::path path;
    {
        Recorder first(48000);
        auto t = first.toggle(48000, dir);
        ASSERT_EQ(t.kind, RecordingToggle::Kind::Started);
        path = t.path;
        feed(first, std::vector<float>(4096, 0.5f));
        Recorder rec = std::move(first);  // moves with its engine handle; the take goes on
        EXPECT_TRUE(rec.recording());
    }
    EXPECT_EQ(run("soxi -s '" + path.string() + "'"), "2048");
}

TEST_F(RecorderTest, UnusableDataDirectoryFailsWithTheFolderText) {
    std::ofstream(dir / "recordings") << "not a folder";
    Recorder rec(48000);
    auto t = rec.toggle(48000, dir);
    EXPECT_EQ(t.kind, RecordingToggle::Kind::Failed);
    EXPECT_EQ(t.error.rfind("Could not create recordings folder: ", 0), 0u) << t.error;
    EXPECT_FALSE(rec.recording());
}

TEST_F(RecorderTest, WriterThreadIsNamed) {
    Recorder rec(48000);
    ASSERT_EQ(rec.toggle(48000, dir).kind, RecordingToggle::Kind::Started);
    bool found = false;
    std::string seen;
    ::testkit::wait_until([&] {
        for (const auto& task : fs::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            std::getline(comm, name);
            seen += name + " ";
            found |= name == "kestova-recorde";  // the system keeps 15 bytes of "kestova-recorder"
        }
        return found;
    });
    EXPECT_TRUE(found) << seen;
    rec.stop();
}

TEST_F(RecorderTest, EngineToggleWritesIntoTheDataDirectory) {
    ::setenv("KESTOVA_DATA_HOME", dir.c_str(), 1);
    Recorder rec(48000);
    auto t = toggle_recording(rec, 48000);
    ASSERT_EQ(t.kind, RecordingToggle::Kind::Started) << t.error;
    EXPECT_EQ(t.path.parent_path(), dir / "Vorlek Software" / "Kestova" / "recordings");
    EXPECT_EQ(toggle_recording(rec, 48000).kind, RecordingToggle::Kind::Stopped);
    EXPECT_TRUE(fs::exists(t.path));
    ::unsetenv("KESTOVA_DATA_HOME");
}
