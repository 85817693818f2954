/*
 * Runs run_smoke against real temporary directories and checks the files it leaves, the text it
 * returns and the errors it reports. The AcceptanceRun fixture gives a test its own directory, and
 * read_all brings output files back as raw bytes, to be set against the returned report or a
 * second run. The first test also has sox and libsndfile read the preview, so it needs the sox
 * program on the path. The last three tests need no directory and call the report, check and write
 * helpers directly.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "backend/render/acceptance.hpp"
#include "kestova/version.hpp"

namespace kestova::backend::acceptance {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string rather than an error, so callers compare with content or a size that is known not to be
// empty.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AcceptanceRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name together keep tests that run at the same time out of
        // each other's directories.
        dir_ = fs::temp_directory_path() / ("kestova-acceptance-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that died before TearDown may have left files under a reused process id, and the
        // entry counts below need an empty start.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(AcceptanceRun, WritesPreviewAndReportThatAgreeAndRepeatByteForByte) {
    const fs::path a = dir_ / "a", b = dir_ / "b";
    fs::create_directories(a);
    fs::create_directories(b);
    // Stale files are replaced.
    std::ofstream(a / "report.json") << "stale stale stale stale stale stale stale stale stale stale";
    std::ofstream(a / "preview.f32le") << "stale";

    const SmokeResult ra = run_smoke(a);
    // The second run gets its own directory, passed as a string. Equal report texts therefore also
    // show that the output path does not leak into the report.
    const SmokeResult rb = run_smoke(b.string());
    ASSERT_TRUE(ra.ok()) << ra.error().text;
    ASSERT_TRUE(rb.ok());
    const std::string report = ra.value().text;
    EXPECT_EQ(report, rb.value().text);

    const std::string pcm = read_all(a / "preview.f32le");
    // 261818 frames of two channels at 4 bytes a sample: 261818 * 2 * 4 = 2094544.
    EXPECT_EQ(pcm.size(), 2094544u);
    // A plain comparison inside EXPECT_TRUE keeps a mismatch from printing two megabytes of PCM,
    // as EXPECT_EQ would.
    EXPECT_TRUE(pcm == read_all(b / "preview.f32le"));
    // The file ends in a newline that the returned text does not have.
    EXPECT_EQ(read_all(a / "report.json"), report + "\n");

    // ordered_json keeps the members in the order they are written. The default json type sorts
    // its keys, so it would pass the check below for any order.
    const auto json = nlohmann::ordered_json::parse(report);
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"audible", "frames", "peak", "product", "sampleRate", "schema", "version"}));
    EXPECT_EQ(json["audible"], true);
    EXPECT_EQ(json["frames"], 261818);
    EXPECT_EQ(json["product"], "kestova");
    EXPECT_EQ(json["sampleRate"], 48000);
    EXPECT_EQ(json["schema"], "kestova.acceptance-smoke.v1");
    EXPECT_EQ(json["version"], kProjectVersion);

    // The reported peak is the PCM's largest magnitude, written so that it reads back exactly.
    float peak = 0.0f;
    for (std::size_t i = 0; i < pcm.size(); i += 4) {
        float v;
        // Copying the four bytes avoids reading a float through a char pointer. The bytes are
        // taken in host order, so the check expects a little-endian host, like the file.
        std::memcpy(&v, pcm.data() + i, 4);
        ASSERT_TRUE(std::isfinite(v));
        peak = std::max(peak, std::fabs(v));
    }
    // Widening a float to double is exact, so equality holds only if the report carries enough
    // digits to give back that very value.
    EXPECT_EQ(json["peak"].get<double>(), static_cast<double>(peak));
    EXPECT_GT(peak, 0.0001f);
    EXPECT_LE(peak, 0.95f);  // the default rig ends in the master limiter

    // sox reads the raw file as 48 kHz stereo float and writes a WAV of the same length.
    const fs::path wav = dir_ / "x.wav";
    // The raw file has no header, so rate, sample format and channel count must be given here. The
    // single quotes keep a temporary path with spaces in one piece.
    const std::string cmd = "sox -t f32 -r 48000 -c 2 '" + (a / "preview.f32le").string() + "' '" + wav.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    SF_INFO info{};
    SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(info.frames, 261818);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 48000);
    sf_close(f);
}

TEST_F(AcceptanceRun, MissingDirectoryOrAFileFailsAndWritesNothing) {
    const fs::path missing = dir_ / "nope";
    const SmokeResult r = run_smoke(missing);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text, "output directory does not exist: " + missing.string());
    EXPECT_FALSE(fs::exists(missing));

    const fs::path file = dir_ / "plain-file";
    std::ofstream(file) << "x";
    const SmokeResult rf = run_smoke(file);
    ASSERT_FALSE(rf.ok());
    EXPECT_EQ(rf.error().text, "output directory is not a directory: " + file.string());
    // The one entry is plain-file itself: neither failed run left anything beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// What stands at an output's name is replaced: a planted link is not followed (its target keeps
// its bytes) and a FIFO is not opened (no reader waits on it forever).
TEST_F(AcceptanceRun, PlantedLinksAndFifosAtTheOutputsAreReplaced) {
    const fs::path victim = dir_ / "victim.txt";
    std::ofstream(victim) << "keep me";
    // Each pass puts the link at one output name and the FIFO at the other, so the two passes
    // cover both kinds at both names.
    for (const char* name : {"report.json", "preview.f32le"}) {
        SCOPED_TRACE(name);
        const fs::path out = dir_ / "out";
        fs::remove_all(out);
        fs::create_directories(out);
        fs::create_symlink(victim, out / name);
        const char* other = std::string_view(name) == "report.json" ? "preview.f32le" : "report.json";
        ASSERT_EQ(::mkfifo((out / other).c_str(), 0600), 0);

        const SmokeResult r = run_smoke(out);
        ASSERT_TRUE(r.ok()) << r.error().text;
        EXPECT_EQ(read_all(victim), "keep me");
        // symlink_status looks at the entry itself. Plain status would follow a link left in place
        // to victim.txt and report a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / "report.json")));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / "preview.f32le")));
        EXPECT_EQ(read_all(out / "report.json"), r.value().text + "\n");
        EXPECT_EQ(fs::file_size(out / "preview.f32le"), 2094544u);
        EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2);  // no temporary left
    }
}

TEST_F(AcceptanceRun, ReportWriteFailureKeepsThePreview) {
    fs::create_directory(dir_ / "report.json");  // a directory where the report should go
    const SmokeResult r = run_smoke(dir_);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text, "failed to write acceptance report: Is a directory");
    // A failing report does not take back the preview, which is there at its full length.
    EXPECT_EQ(fs::file_size(dir_ / "preview.f32le"), 2094544u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);  // no temporary left
}

TEST(AcceptanceReport, ExactLayout) {
    // 0.35f is not exactly 0.35. Widened to double it prints as 0.3499999940395355, the shortest
    // text that reads back to the same double.
    EXPECT_EQ(report_text(261818, 0.35f),
              "{\n"
              "  \"audible\": true,\n"
              "  \"frames\": 261818,\n"
              "  \"peak\": 0.3499999940395355,\n"
              "  \"product\": \"kestova\",\n"
              "  \"sampleRate\": 48000,\n"
              "  \"schema\": \"kestova.acceptance-smoke.v1\",\n"
              "  \"version\": \"" +
                  std::string(kProjectVersion) +
                  "\"\n"
                  "}");
}

TEST(AcceptanceCheck, SilentInfiniteAndNonFiniteRenders) {
    const std::vector<float> fine{0.1f, -0.2f};
    // An empty string means the render passed. The lower bound is exclusive: a peak of exactly
    // 0.0001 is still refused, and an infinite peak gets the same message as a silent one.
    EXPECT_EQ(check_render(0.0f, fine), "rendered guitar chain produced non-audible peak: 0");
    EXPECT_EQ(check_render(0.0001f, fine), "rendered guitar chain produced non-audible peak: 0.0001");
    EXPECT_EQ(check_render(std::numeric_limits<float>::infinity(), fine),
              "rendered guitar chain produced non-audible peak: inf");
    const std::vector<float> bad{0.1f, std::numeric_limits<float>::quiet_NaN()};
    // The peak is acceptable here, so it is the scan of the samples that finds the NaN.
    EXPECT_EQ(check_render(0.5f, bad), "rendered guitar chain produced non-finite PCM sample");
    EXPECT_EQ(check_render(0.5f, fine), "");
    // The peak is taken over both buffers by magnitude, and the NaN does not spoil it: 0.1, 0.1
    // and -0.2 give 0.2.
    EXPECT_EQ(render_peak(bad, fine), 0.2f);
}

TEST(AcceptanceWrite, ErrorText) {
    EXPECT_EQ(report_write_error(std::error_code(EACCES, std::generic_category())),
              "failed to write acceptance report: Permission denied");
    // Only the presence of an error is checked, not which one.
    EXPECT_FALSE(write_file("/nonexistent-dir/x", {}) == std::error_code{});
}

}  // namespace
}  // namespace kestova::backend::acceptance
