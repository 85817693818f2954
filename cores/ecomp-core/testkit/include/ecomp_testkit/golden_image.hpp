// The one comparison of a rendered image with its golden PNG, for every test that keeps one.
//
// A golden passes when both images have the same size and no channel of any pixel is further
// than kGoldenTolerance levels from the golden's. A failing image is kept beside the build and
// named in the failure. With KESTOVA_GOLDEN_UPDATE_MODE=write
// (scripts/update-goldens) the image is written over the golden instead and the test fails, as
// every golden test does in that mode.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ecomp_testkit/harness.hpp"
#include "testkit/golden.hpp"

namespace ecomp::testkit {

// Levels a channel may differ by: what rounding in the rasteriser's blending leaves between builds.
inline constexpr int kGoldenTolerance = 2;

namespace golden_detail {

// Reads the golden and compares; true when the image matches it, a failure named `name` otherwise.
inline bool matches(const Image& image, const std::filesystem::path& golden, const std::string& name) {
    const auto expected = read_png(golden.string());
    if (!expected) {
        ADD_FAILURE() << golden.string() << " missing (scripts/update-goldens writes it)";
        return false;
    }
    const ImageDiff diff = compare_images(image, *expected, kGoldenTolerance);
    if (!diff.same_size) {
        ADD_FAILURE() << name << ": " << image.width << "x" << image.height << ", golden " << expected->width << "x"
                      << expected->height;
        return false;
    }
    if (diff.differing > 0) {
        ADD_FAILURE() << name << ": " << diff.differing << " pixels differ (worst " << diff.max_delta << ")";
        return false;
    }
    return true;
}

}  // namespace golden_detail

// Compares `image` with `golden_dir`/`name`.png; a mismatch writes `actual_dir`/`name`.actual.png.
inline void expect_matches_golden(const Image& image, const std::filesystem::path& golden_dir, const std::string& name,
                                  const std::filesystem::path& actual_dir) {
    const std::filesystem::path golden = golden_dir / (name + ".png");
    if (::testkit::golden_update_mode()) {
        std::filesystem::create_directories(golden_dir);
        ASSERT_TRUE(write_png(golden.string(), image)) << golden.string();
        return ::testkit::golden_written(golden);
    }
    if (golden_detail::matches(image, golden, name)) return;
    const std::filesystem::path actual = actual_dir / (name + ".actual.png");
    write_png(actual.string(), image);
    ADD_FAILURE() << name << ": actual " << actual.string();
}

// The same for a PNG file a program wrote, which is removed afterwards: in update mode the file
// itself becomes the golden; a mismatch moves it to `actual_dir`/`name`.actual.png.
inline void expect_file_matches_golden(const std::filesystem::path& written, const std::filesystem::path& golden_dir,
                                       const std::string& name, const std::filesystem::path& actual_dir) {
    const std::filesystem::path golden = golden_dir / (name + ".png");
    if (::testkit::golden_update_mode()) {
        std::filesystem::create_directories(golden_dir);
        std::filesystem::copy_file(written, golden, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove(written);
        return ::testkit::golden_written(golden);
    }
    const auto image = read_png(written.string());
    ASSERT_TRUE(image) << name << ": no image at " << written.string();
    const bool same = golden_detail::matches(*image, golden, name);
    if (!same) {
        const std::filesystem::path actual = actual_dir / (name + ".actual.png");
        std::filesystem::copy_file(written, actual, std::filesystem::copy_options::overwrite_existing);
        ADD_FAILURE() << name << ": actual " << actual.string();
    }
    std::filesystem::remove(written);
}

}  // namespace ecomp::testkit
