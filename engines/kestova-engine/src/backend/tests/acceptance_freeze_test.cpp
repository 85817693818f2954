// The acceptance render's sound, frozen: any change to a module, the chain, the riff or the
// default rig that alters a single output bit shows up here and must be a deliberate update of
// the two golden files (scripts/update-goldens rewrites them from this run's render).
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
#include "kestova/version.hpp"
#include "testkit/golden.hpp"

namespace kestova::backend::acceptance {
namespace acceptance_freeze_test {

namespace fs = std::filesystem;

// The size and FNV-1a hash (64-bit, over every byte) of "preview.f32le", and the report with
// its version member as a placeholder, so that a new version needs no new golden.
const fs::path kPreviewGolden = fs::path(KESTOVA_TEST_DATA_DIR) / "acceptance_preview.txt";
const fs::path kReportGolden = fs::path(KESTOVA_TEST_DATA_DIR) / "acceptance_report.json";
constexpr std::string_view kVersionPlaceholder = "@VERSION@";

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

std::string preview_summary(const std::string& preview) {
    char text[64];
    std::snprintf(text, sizeof text, "bytes %zu\nfnv1a 0x%016llx\n", preview.size(),
                  static_cast<unsigned long long>(fnv1a(preview)));
    return text;
}

// The report as the golden holds it: this build's version replaced by the placeholder.
std::string versionless(std::string report) {
    const std::string member = "\"version\": \"" + std::string(kProjectVersion) + "\"";
    if (const auto at = report.find(member); at != std::string::npos)
        report.replace(at, member.size(), "\"version\": \"" + std::string(kVersionPlaceholder) + "\"");
    return report;
}

TEST(AcceptanceFreeze, PreviewAndReportMatchTheFrozenRender) {
    const fs::path dir = fs::temp_directory_path() / ("kestova-freeze-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const SmokeResult result = run_smoke(dir);
    ASSERT_TRUE(result.ok()) << result.error().text;

    const std::string preview = read_all(dir / "preview.f32le");
    const std::string report = read_all(dir / "report.json");
    fs::remove_all(dir);
    EXPECT_EQ(result.value().text + "\n", report);
    EXPECT_NE(report.find("\"version\": \"" + std::string(kProjectVersion) + "\""), std::string::npos) << report;

    if (testkit::golden_update_mode()) {
        testkit::write_golden(kPreviewGolden, preview_summary(preview));
        testkit::write_golden(kReportGolden, versionless(report));
        return;
    }
    const std::string want_preview = read_all(kPreviewGolden);
    const std::string want_report = read_all(kReportGolden);
    ASSERT_FALSE(want_preview.empty()) << "missing " << kPreviewGolden;
    ASSERT_FALSE(want_report.empty()) << "missing " << kReportGolden;
    EXPECT_EQ(preview_summary(preview), want_preview) << "preview.f32le differs from " << kPreviewGolden;
    EXPECT_EQ(versionless(report), want_report) << "report.json differs from " << kReportGolden;
}

}  // namespace acceptance_freeze_test
}  // namespace kestova::backend::acceptance
