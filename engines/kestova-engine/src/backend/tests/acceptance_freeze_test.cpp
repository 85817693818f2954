// The acceptance render's sound, frozen: any change to a module, the chain, the riff or the
// default rig that alters a single output bit shows up here and must be a deliberate update of
// the two values below (a failing run prints the new ones).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <variant>

#include "backend/render/acceptance.hpp"

namespace kestova::backend::acceptance {
namespace {

namespace fs = std::filesystem;

// FNV-1a, 64-bit, over every byte of "preview.f32le".
constexpr std::uint64_t kPreviewHash = 0x1935fbd7b569683bull;
constexpr std::uintmax_t kPreviewBytes = 2094544;
constexpr const char* kReport =
    "{\n"
    "  \"audible\": true,\n"
    "  \"frames\": 261818,\n"
    "  \"peak\": 0.7006646394729614,\n"
    "  \"product\": \"kestova\",\n"
    "  \"sampleRate\": 48000,\n"
    "  \"schema\": \"kestova.acceptance-smoke.v1\",\n"
    "  \"version\": \"0.1.13\"\n"
    "}\n";

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint64_t fnv1a(const std::string& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

TEST(AcceptanceFreeze, PreviewAndReportMatchTheFrozenRender) {
    const fs::path dir = fs::temp_directory_path() / ("kestova-freeze-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const SmokeResult result = run_smoke(dir);
    ASSERT_TRUE(std::holds_alternative<SmokeReport>(result)) << std::get<SmokeError>(result).text;

    const std::string preview = read_all(dir / "preview.f32le");
    const std::string report = read_all(dir / "report.json");
    fs::remove_all(dir);

    char hash_text[32];
    std::snprintf(hash_text, sizeof hash_text, "0x%016llxull", static_cast<unsigned long long>(fnv1a(preview)));
    EXPECT_EQ(preview.size(), kPreviewBytes);
    EXPECT_EQ(fnv1a(preview), kPreviewHash) << "preview hash now " << hash_text;
    EXPECT_EQ(report, kReport) << "report now:\n" << report;
    EXPECT_EQ(std::get<SmokeReport>(result).text + "\n", report);
}

}  // namespace
}  // namespace kestova::backend::acceptance
