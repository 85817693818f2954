// Compares a rendered gallery page with its golden PNG, channel by channel within 2 levels.
#pragma once

#include <gtest/gtest.h>
// The image reader's declarations only; one test file holds its implementation.
#ifndef STBI_INCLUDE_STB_IMAGE_H
#include <stb_image.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gallery/program.hpp"
#include "testkit/golden.hpp"

namespace kestova::gallery::test {

// Compared only here; scripts/update-goldens writes them again.
inline void expect_matches_golden(const kestova::gallery::Rendered& image, const std::string& name) {
    const std::string golden = std::string(KESTOVA_TEST_DATA_DIR) + "/" + name + ".png";
    if (testkit::golden_update_mode()) {
        ASSERT_TRUE(kestova::gallery::write_png(golden, image));
        testkit::golden_written(golden);
        return;
    }
    int gw = 0, gh = 0, gn = 0;
    std::uint8_t* g = stbi_load(golden.c_str(), &gw, &gh, &gn, 4);
    ASSERT_NE(g, nullptr) << golden;
    ASSERT_EQ(gw, static_cast<int>(image.width));
    ASSERT_EQ(gh, static_cast<int>(image.height));
    std::size_t differing = 0;
    int worst = 0;
    for (std::size_t i = 0; i < image.rgba.size(); ++i) {
        const int d = std::abs(static_cast<int>(image.rgba[i]) - g[i]);
        worst = std::max(worst, d);
        if (d > 2) ++differing;
    }
    stbi_image_free(g);
    if (differing > 0) {
        const std::string actual = std::string(KESTOVA_BUILD_DIR) + "/" + name + ".actual.png";
        kestova::gallery::write_png(actual, image);
        ADD_FAILURE() << name << ": " << differing << " channel values differ (worst " << worst
                      << "); actual: " << actual;
    }
}

}  // namespace kestova::gallery::test
