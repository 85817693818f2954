/*
 * Exercises WAV recording from the sample ring to the finished file. The pure helpers for the
 * header and file names are checked directly; the other tests toggle a Recorder on, push
 * interleaved stereo floats into its ring and toggle it off or let it go. A writer thread moves
 * the samples to disk meanwhile, so checks made during a take poll until the file or flag has
 * caught up. The results are then read back as raw bytes, through libsndfile and through the soxi
 * command. Samples for a take must be pushed after the toggle that starts it, because starting
 * discards what the ring already holds.
 */
#include "platform/audio/recorder.hpp"
#include "testkit/tmpfs.hpp"
#include "testkit/wait.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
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

// A clock that stands still: takes started through it want the same file name, which forces the
// numbered suffix.
std::uint64_t fixed_second() { return 1700000000; }

// Collects what the command prints to stdout; stderr arrives only if the command line redirects
// it. Trailing newlines and spaces are trimmed so that soxi's "2\n" compares equal to "2". If the
// pipe cannot be opened the result is an empty string.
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

// A file that cannot be opened gives an empty vector, so callers check the size before they index
// into the bytes.
std::vector<std::uint8_t> bytes_of(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// Reads four bytes as little-endian, the WAV byte order: 52 03 00 00 gives 0x352, which is 850.
// The caller must make sure that at + 3 is inside the vector. The last byte is widened to unsigned
// first, because 0x80 or more shifted by 24 would land in the sign bit of int.
std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

struct RecorderTest : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        // Process id plus test name keeps test processes that run side by side out of each other's
        // folders. Process ids get reused, so whatever an earlier run left under the same name is
        // removed before the folder is created.
        dir = fs::temp_directory_path() / ("kestova-rec-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    // Runs after the locals of the test body are destroyed, so a Recorder declared there is gone
    // before its folder is deleted.
    void TearDown() override { fs::remove_all(dir); }

    // Feeds interleaved samples the way the renderer does.
    static void feed(Recorder& r, const std::vector<float>& interleaved) {
        // push_slice returns how many samples it accepted, which can be fewer than offered when
        // the ring is full. The loop then offers the rest from that offset after a 1 ms pause,
        // which gives the writer thread time to drain. Input larger than the ring therefore needs
        // a running take to get through.
        auto producer = r.ring_producer();
        std::size_t at = 0;
        while (at < interleaved.size()) {
            at += producer.push_slice(std::span<const float>(interleaved).subspan(at));
            if (at < interleaved.size()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    static fs::path saved_path(Recorder& r) {
        // Taking the result also clears it, so this helper can be used once per take. The checks
        // are EXPECTs because a fatal ASSERT cannot be used in a function that returns a value.
        auto result = r.take_result();
        EXPECT_TRUE(result.has_value());
        if (!result) return {};
        if (!result->ok()) {
            if (auto* err = std::get_if<std::string>(&result->error())) ADD_FAILURE() << *err;
        }
        return result->value();
    }
};

}  // namespace

TEST(TakeWav, HeaderLayout) {
    // 800 data bytes are 100 stereo frames, since a frame is two 4-byte floats; the sizes and
    // counts below follow from that.
    const auto h = take_wav::header(44100, 800);
    const std::vector<std::uint8_t> b(h.begin(), h.end());
    ASSERT_EQ(b.size(), 58u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    // The RIFF size leaves out its own first eight bytes: 58 - 8 + 800 = 850.
    EXPECT_EQ(u32_at(b, 4), 850u);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    // The format chunk has 18 bytes instead of the 16 of plain PCM, because a non-PCM format also
    // carries a two-byte extension size. That also moves the chunks after it to offsets 38 and 50.
    EXPECT_EQ(u32_at(b, 16), 18u);
    // Format code 3 is IEEE float.
    EXPECT_EQ(b[20] | b[21] << 8, 3);
    EXPECT_EQ(b[22] | b[23] << 8, 2);
    EXPECT_EQ(u32_at(b, 24), 44100u);
    // Bytes per second: 44100 frames of 8 bytes.
    EXPECT_EQ(u32_at(b, 28), 352800u);
    EXPECT_EQ(b[32] | b[33] << 8, 8);
    EXPECT_EQ(b[34] | b[35] << 8, 32);
    EXPECT_EQ(b[36] | b[37] << 8, 0);  // extension size
    EXPECT_EQ(std::string(b.begin() + 38, b.begin() + 42), "fact");
    EXPECT_EQ(u32_at(b, 42), 4u);
    EXPECT_EQ(u32_at(b, 46), 100u);  // frames per channel
    EXPECT_EQ(std::string(b.begin() + 50, b.begin() + 54), "data");
    EXPECT_EQ(u32_at(b, 54), 800u);

    // Whole frames only, and never more than keeps the RIFF size within 32 bits.
    EXPECT_EQ(take_wav::data_bytes_for(0), 0u);
    // The argument counts single samples, not frames. 1000 samples are 500 frames and 4000 bytes;
    // the odd sample of 1001 has no partner and is dropped.
    EXPECT_EQ(take_wav::data_bytes_for(1000), 4000u);
    EXPECT_EQ(take_wav::data_bytes_for(1001), 4000u);
    EXPECT_EQ(take_wav::data_bytes_for(1073741808), 4294967232u);
    // This is the cap: 536870905 frames of 8 bytes. With the 50 header bytes the RIFF size is
    // 4294967290, or 0xFFFFFFFA; one more frame would make it 4294967298, past the 32-bit limit of
    // 4294967295.
    EXPECT_EQ(take_wav::data_bytes_for(1073741810), 4294967240u);
    EXPECT_EQ(take_wav::data_bytes_for(std::numeric_limits<std::uint64_t>::max()), 4294967240u);
    const auto largest = take_wav::header(48000, take_wav::kMaxDataBytes);
    EXPECT_EQ(u32_at(std::vector<std::uint8_t>(largest.begin(), largest.end()), 4), 0xFFFFFFFAu);
}

TEST(TakeWav, FileNames) {
    EXPECT_EQ(take_file_name(1700000000), "kestova-take-1700000000.wav");
    EXPECT_EQ(take_file_name(0), "kestova-take-0.wav");
    // The second argument adds a suffix for a name that is already taken; without it the name
    // carries none.
    EXPECT_EQ(take_file_name(12, 2), "kestova-take-12-2.wav");
    EXPECT_EQ(recordings_folder("/d"), fs::path("/d/recordings"));
}

TEST_F(RecorderTest, RecordedTakeReadsBackWithLibsndfileAndSoxi) {
    Recorder rec(44100);
    auto t = rec.toggle(44100, dir);
    ASSERT_TRUE(t.ok()) << t.error();
    ASSERT_EQ(t->kind, RecordingStep::Kind::Started);
    EXPECT_EQ(t->path.parent_path(), dir / "recordings");
    EXPECT_TRUE(rec.recording());

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> samples;
    const std::size_t frames = 30000;
    for (std::size_t i = 0; i < frames; ++i) {
        // The left channel is a moving sine and the right a constant, so swapped channels or a
        // shift by one sample would show in the comparison.
        samples.push_back(0.5f * std::sin(0.01f * static_cast<float>(i)));
        samples.push_back(-0.25f);
    }
    // Five samples the file must not keep as they are: NaN and both infinities have to become 0,
    // while 2.0 and -3.0 are limited to 1 and -1. An infinity is thus silenced, not limited to
    // full scale.
    samples[0] = nan;
    samples[1] = 2.0f;
    samples[2] = -3.0f;
    samples[3] = inf;
    samples[4] = -inf;
    feed(rec, samples);
    EXPECT_EQ(rec.toggle(44100, dir).value().kind, RecordingStep::Kind::Stopped);
    EXPECT_FALSE(rec.recording());
    // Read without waiting: when the stopping toggle returns, all that was fed has already gone
    // through the writer.
    EXPECT_EQ(rec.frames_written(), frames);
    ASSERT_EQ(saved_path(rec), t->path);
    EXPECT_FALSE(rec.take_result().has_value());  // once

    SF_INFO info{};
    SNDFILE* f = sf_open(t->path.c_str(), SFM_READ, &info);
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
    // Exact equality is right here, because 32-bit floats in range are stored without conversion.
    for (std::size_t i = 5; i < back.size(); ++i) ASSERT_EQ(back[i], samples[i]) << i;

    // soxi is a second, independent reader. The options ask for one field each: channels, bits,
    // samples per channel, rate and encoding.
    EXPECT_EQ(run("soxi -c '" + t->path.string() + "'"), "2");
    EXPECT_EQ(run("soxi -b '" + t->path.string() + "'"), "32");
    EXPECT_EQ(run("soxi -s '" + t->path.string() + "'"), std::to_string(frames));
    EXPECT_EQ(run("soxi -r '" + t->path.string() + "'"), "44100");
    EXPECT_EQ(run("soxi -e '" + t->path.string() + "'"), "Floating Point PCM");
    // The order of the redirections matters: stderr is first pointed at the pipe, then stdout is
    // discarded. The other way round both would be discarded.
    EXPECT_EQ(run("soxi '" + t->path.string() + "' 2>&1 >/dev/null"), "");  // no warnings
}

// A disk that fills during a take: the take ends at once and REC is released; the file keeps the
// whole frames that reached the disk (a partial frame is cut off) and its header counts exactly
// them, so sox and libsndfile read it without complaint.
TEST_F(RecorderTest, AFullDiskEndsTheTakeWithTheWholeFramesOnIt) {
    // If the file got all 262144 bytes, 262086 would be left after the header: 32760 whole frames
    // and 6 bytes over. A write that runs into the limit can therefore end inside a frame.
    testkit::Tmpfs disk(dir / "small-disk", 256 * 1024);
    ASSERT_TRUE(disk.ok()) << disk.error();
    Recorder rec(48000);
    auto t = rec.toggle(48000, disk.path());
    ASSERT_TRUE(t.ok()) << t.error();
    ASSERT_EQ(t->kind, RecordingStep::Kind::Started);

    // 800 kB of audio, three times what the disk holds; the ring takes it all at once.
    const std::size_t frames = 100000;
    std::vector<float> samples(frames * 2);
    // Multiples of 1/8192 below 0.5 are exact in float and stay inside the sample range, so the
    // file can be compared bit for bit later.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i % 4096) / 8192.0f;
    ASSERT_EQ(rec.ring_producer().push_slice(samples), samples.size());

    // No toggle is sent: the writer has to end the take by itself, and the result is expected as
    // soon as the flag drops.
    ASSERT_TRUE(::testkit::wait_until([&] { return !rec.recording(); })) << "REC stayed lit on a full disk";
    auto result = rec.take_result();
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->ok());
    // The error holds either a plain message or a CutShortTake. The second means that a playable
    // file remains, and carries its path, the reason and the number of frames kept.
    const auto* cut = std::get_if<CutShortTake>(&result->error());
    ASSERT_NE(cut, nullptr) << (std::holds_alternative<std::string>(result->error())
                                    ? std::get<std::string>(result->error())
                                    : "");
    EXPECT_EQ(cut->path, t->path);
    EXPECT_EQ(cut->reason, "WAV write error: No space left on device");

    const auto b = bytes_of(t->path);
    ASSERT_GT(b.size(), 58u);
    EXPECT_EQ((b.size() - 58) % 8, 0u) << "a partial frame was left at the end";
    const std::uint64_t kept = (b.size() - 58) / 8;
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, frames);
    EXPECT_EQ(cut->frames, kept);
    EXPECT_EQ(rec.frames_written(), kept);
    // Data size, frame count and RIFF size must all have been rewritten for the shortened file; a
    // header still counting the lost frames would not match the length on disk.
    EXPECT_EQ(u32_at(b, 54), kept * 8);
    EXPECT_EQ(u32_at(b, 46), kept);
    EXPECT_EQ(u32_at(b, 4), kept * 8 + 50);

    SF_INFO info{};
    SNDFILE* f = sf_open(t->path.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.frames, static_cast<sf_count_t>(kept));
    std::vector<float> back(kept * 2);
    ASSERT_EQ(sf_readf_float(f, back.data(), static_cast<sf_count_t>(kept)), static_cast<sf_count_t>(kept));
    sf_close(f);
    // Compares only as many samples as were read back, so the kept audio must be the beginning of
    // what was pushed, without gaps.
    EXPECT_TRUE(std::equal(back.begin(), back.end(), samples.begin()));
    EXPECT_EQ(run("soxi -s '" + t->path.string() + "'"), std::to_string(kept));
    EXPECT_EQ(run("soxi '" + t->path.string() + "' 2>&1 >/dev/null"), "");

    char seconds[32];
    // Mirrors the one-decimal duration in the message; 32760 frames at 48000 would read 0.7.
    std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(kept) / 48000.0);
    // The flag selects the language of the sentence, while the reason from the writer stays as it
    // is in both.
    EXPECT_EQ(cut_short_text(*cut, false), "WAV take cut short: WAV write error: No space left on device. " +
                                               std::string(seconds) + " s kept in " + t->path.string());
    EXPECT_EQ(cut_short_text(*cut, true), "WAV 录音已提前结束：WAV write error: No space left on device。已保留 " +
                                              std::string(seconds) + " 秒，位于 " + t->path.string());

    // REC is free again: the next toggle starts a take instead of stopping one.
    EXPECT_EQ(rec.toggle(48000, dir).value().kind, RecordingStep::Kind::Started);
    rec.stop();
}

// A take cut off while it runs (the process killed, the machine off) must still read as the
// audio written up to the last header update, not as an empty file.
TEST_F(RecorderTest, RunningTakeHeaderFollowsTheDataOnDisk) {
    Recorder rec(48000);
    auto t = rec.toggle(48000, dir);
    ASSERT_TRUE(t.ok()) << t.error();
    ASSERT_EQ(t->kind, RecordingStep::Kind::Started);
    const std::size_t frames = 24000;
    std::vector<float> samples(frames * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.25f * std::sin(0.003f * static_cast<float>(i));
    feed(rec, samples);

    // Still recording: wait (generously) until the header has caught up with everything fed.
    std::vector<std::uint8_t> b;
    ::testkit::wait_until(
        [&] {
            b = bytes_of(t->path);
            // 24000 frames make 192000 data bytes. The size is tested first because the file may
            // still be shorter than a header when a poll reads it.
            return b.size() >= 58 && u32_at(b, 54) == frames * 8;
        },
        ::testkit::kGenerousWait, std::chrono::milliseconds(20));
    // The take must still be running here, otherwise the header could have been completed by the
    // stop and the test would prove nothing.
    ASSERT_TRUE(rec.recording());
    ASSERT_GE(b.size(), 58u);
    EXPECT_EQ(u32_at(b, 54), frames * 8);
    EXPECT_EQ(u32_at(b, 46), frames);
    EXPECT_EQ(u32_at(b, 4), frames * 8 + 50);
    // At least, not exactly: data may run ahead of the header, but the header must not count bytes
    // that are not in the file.
    EXPECT_GE(b.size() - 58, u32_at(b, 54));  // the data the header counts is on disk

    // A copy taken now, as a crash would leave it, plays with the samples counted so far.
    const fs::path copy = dir / "cut.wav";
    fs::copy_file(t->path, copy);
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
    ASSERT_TRUE(t.ok()) << t.error();
    ASSERT_EQ(t->kind, RecordingStep::Kind::Started);
    EXPECT_EQ(rec.toggle(3000, dir).value().kind, RecordingStep::Kind::Stopped);
    // Called for its checks only: even an empty take must deliver a result without an error.
    saved_path(rec);
    const auto b = bytes_of(t->path);
    ASSERT_EQ(b.size(), 58u);
    // With no data the RIFF size is just the 50 header bytes that follow it.
    EXPECT_EQ(u32_at(b, 4), 50u);
    EXPECT_EQ(u32_at(b, 24), 8000u);
    EXPECT_EQ(u32_at(b, 46), 0u);
    EXPECT_EQ(u32_at(b, 54), 0u);
    EXPECT_EQ(run("soxi -s '" + t->path.string() + "'"), "0");
    SF_INFO info{};
    SNDFILE* f = sf_open(t->path.c_str(), SFM_READ, &info);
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
        ASSERT_TRUE(t.ok()) << t.error();
        ASSERT_EQ(t->kind, RecordingStep::Kind::Started);
        feed(rec, std::vector<float>(2000, value));
        // The result of this take is deliberately left untaken; the next toggle must start a new
        // take all the same.
        rec.toggle(48000, dir);
        paths.push_back(t->path);
    }
    // The first take gets the plain name and the numbering starts at 2. A name in use must be
    // skipped, not overwritten.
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
        // Each file must hold its own value, which shows that no later take wrote over an earlier
        // one. The comparison allows for rounding, as 0.1f times 3 need not equal 0.3f exactly.
        EXPECT_FLOAT_EQ(first[0], 0.1f * static_cast<float>(i + 1));
    }
}

TEST_F(RecorderTest, NewTakeNeverStartsWithOldSamples) {
    Recorder rec(48000);
    feed(rec, std::vector<float>(500, 0.9f));  // left in the ring from before the take
    auto t = rec.toggle(48000, dir);
    ASSERT_TRUE(t.ok()) << t.error();
    ASSERT_EQ(t->kind, RecordingStep::Kind::Started);
    feed(rec, std::vector<float>(10, 0.1f));
    rec.toggle(48000, dir);
    // Ten samples are 5 frames. Had the 500 stale samples been kept, the count would be 255.
    EXPECT_EQ(rec.frames_written(), 5u);
}

TEST_F(RecorderTest, DroppingTheRecorderFinalisesTheTake) {
    fs::path path;
    {
        Recorder first(48000);
        auto t = first.toggle(48000, dir);
        ASSERT_TRUE(t.ok()) << t.error();
        ASSERT_EQ(t->kind, RecordingStep::Kind::Started);
        path = t->path;
        feed(first, std::vector<float>(4096, 0.5f));
        // The writer thread is running during the move, so it must not depend on the address of
        // the first object. At the end of the block rec is destroyed before first, and the
        // moved-from object must not disturb the take.
        Recorder rec = std::move(first);  // moves with its engine handle; the take goes on
        EXPECT_TRUE(rec.recording());
    }
    // 4096 samples are 2048 frames. soxi runs right after the block, so the destructor has to wait
    // until everything is written and the header is final.
    EXPECT_EQ(run("soxi -s '" + path.string() + "'"), "2048");
}

TEST_F(RecorderTest, UnusableDataDirectoryFailsWithTheFolderText) {
    // A plain file takes the name the folder needs, so creating the folder fails whatever rights
    // the test runs with.
    std::ofstream(dir / "recordings") << "not a folder";
    Recorder rec(48000);
    auto t = rec.toggle(48000, dir);
    ASSERT_FALSE(t.ok());
    // rfind with position 0 tests for a prefix; the text after it is left open.
    EXPECT_EQ(t.error().rfind("Could not create recordings folder: ", 0), 0u) << t.error();
    EXPECT_FALSE(rec.recording());
}

TEST_F(RecorderTest, WriterThreadIsNamed) {
    Recorder rec(48000);
    ASSERT_EQ(rec.toggle(48000, dir).value().kind, RecordingStep::Kind::Started);
    bool found = false;
    std::string seen;
    ::testkit::wait_until([&] {
        // Linux lists one entry per thread here, with the thread's name in comm. The scan is
        // repeated because a new thread can show up before it has its name. A thread that exits
        // during the scan merely yields an empty name.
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
    // No folder is passed: this call finds the data directory itself, through the environment
    // variable set above. The variable belongs to the whole process, so it is removed again at the
    // end for the tests that follow.
    auto t = toggle_recording(rec, 48000);
    ASSERT_TRUE(t.ok()) << t.error();
    ASSERT_EQ(t->kind, RecordingStep::Kind::Started);
    EXPECT_EQ(t->path.parent_path(), dir / "Vorlek Software" / "Kestova" / "recordings");
    EXPECT_EQ(toggle_recording(rec, 48000).value().kind, RecordingStep::Kind::Stopped);
    EXPECT_TRUE(fs::exists(t->path));
    ::unsetenv("KESTOVA_DATA_HOME");
}
