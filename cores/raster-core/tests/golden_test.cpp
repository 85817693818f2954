// Small scenes rendered to PNG and compared byte for byte with the checked-in images.
// After a deliberate change of output, scripts/update-goldens rewrites the images.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "raster_core/renderer.hpp"
#include "scenes.hpp"
#include "testkit/golden.hpp"

namespace {

using namespace raster_core;
using namespace raster_test;

// The scenes fill this by position, so the order of the members matters: a new one belongs at the
// end with a default, as ppp has.
struct Golden {
    const char* name;
    std::uint64_t w, h;
    std::vector<ClippedPrimitive> primitives;
    // Must hold every texture the scene uses, because each scene is drawn by a renderer that has
    // received none before.
    gui_core::TexturesDelta textures;
    float ppp = 1.0f;
};

std::vector<Golden> goldens() {
    std::vector<Golden> g;
    {
        Golden s{"shapes", 48, 40, {}, white_font()};
        s.primitives.push_back(prim(rect_mesh(0, 0, 48, 40, {255, 255, 255, 255})));
        s.primitives.push_back(
            prim(triangle_mesh({4, 4}, {30, 8}, {10, 34}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255})));
        // Edges off the pixel grid, and below them a clip ending at 44.3 by 37.6, bring rounding
        // into the image; whole coordinates would not show it.
        s.primitives.push_back(prim(rect_mesh(20.5f, 10.25f, 44.75f, 30.5f, premul(0, 0, 0, 120))));
        s.primitives.push_back(prim(triangle_mesh({26, 36}, {46, 20}, {46, 38}, premul(255, 128, 0, 200),
                                                  premul(255, 128, 0, 200), premul(255, 128, 0, 200)),
                                    Rect{{0, 0}, {44.3f, 37.6f}}));
        g.push_back(std::move(s));
    }
    {
        Golden s{"text", 260, 170, text_scene(260, 170, 3, 64), atlas_delta(64, 4)};
        g.push_back(std::move(s));
    }
    {
        Golden s{"sampling", 64, 48, {}, white_font()};
        const std::uint8_t modes[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 2}};
        // One texture per pair of options, under the user ids 1 to 4. The columns are 14 wide and
        // start at 2, 17.5, 33 and 48.5, so the last ends at 62.5, inside the width of 64.
        for (std::uint64_t i = 0; i < 4; ++i) {
            const gui_core::TextureId id{gui_core::TextureId::Kind::User, i + 1};
            s.textures.set.push_back(gradient_texture(id, 4, 3, options(modes[i][0], modes[i][1])).set[0]);
            const float x = 2.0f + 15.5f * static_cast<float>(i);
            // U runs from -0.5 to 1.5 and V from -0.25 to 1.25, so the image also records lookups
            // outside the texture.
            s.primitives.push_back(
                prim(rect_mesh(x, 2, x + 14, 44, {255, 255, 255, 255}, -0.5f, -0.25f, 1.5f, 1.25f, id)));
        }
        s.ppp = 1.0f;
        g.push_back(std::move(s));
    }
    {
        Golden s{"hidpi", 40, 40, {}, white_font(), 1.75f};
        s.primitives.push_back(prim(rect_mesh(2, 2, 20, 20, premul(40, 160, 90, 255)), Rect{{0, 0}, {15.3f, 21}}));
        auto t = triangle_mesh({3, 18}, {21, 4}, {20, 20}, premul(255, 255, 255, 255), premul(255, 255, 255, 0),
                               premul(255, 0, 255, 128));
        s.primitives.push_back(prim(t));
        g.push_back(std::move(s));
    }
    return g;
}

TEST(Golden, ScenesMatchCheckedInImages) {
    const bool update = testkit::golden_update_mode();
    for (const Golden& g : goldens()) {
        // False selects RGBA rather than BGRA output, the channel order in which stb writes and
        // loads PNG data.
        Renderer r(false);
        const auto px = render_frame(r, g.w, g.h, g.primitives, g.textures, g.ppp);
        const std::string path = std::string(KESTOVA_TEST_DATA_DIR) + "/golden_" + g.name + ".png";
        if (update) {
            ASSERT_NE(stbi_write_png(path.c_str(), static_cast<int>(g.w), static_cast<int>(g.h), 4, px.data(),
                                     static_cast<int>(g.w * 4)),
                      0);
            testkit::golden_written(path);
            continue;
        }
        int w = 0, h = 0, n = 0;
        // The final 4 forces four channels whatever the file stores; n only reports the file's own
        // count. A file that can't be opened or decoded gives null.
        unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
        ASSERT_NE(data, nullptr) << "missing " << path;
        // Sized from the file, not the scene, so the copy stays within the loaded data even when
        // the dimensions differ; they are checked afterwards.
        std::vector<std::uint32_t> want(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        std::memcpy(want.data(), data, want.size() * 4);
        // Freed before the size checks, since a failing ASSERT returns from the test at once.
        stbi_image_free(data);
        ASSERT_EQ(static_cast<std::uint64_t>(w), g.w);
        ASSERT_EQ(static_cast<std::uint64_t>(h), g.h);
        // Decoded pixels are compared, so a PNG compressed differently still matches. ADD_FAILURE
        // lets the remaining scenes run.
        if (want != px) {
            const std::string actual = std::string(KESTOVA_BUILD_DIR) + "/golden_" + g.name + ".actual.png";
            stbi_write_png(actual.c_str(), w, h, 4, px.data(), w * 4);
            ADD_FAILURE() << g.name << " differs from " << path << "; this run's image: " << actual;
        }
    }
}

}  // namespace
