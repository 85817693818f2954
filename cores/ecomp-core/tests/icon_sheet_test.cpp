// The contact sheet of all icons, rendered headlessly through the CPU renderer and compared
// byte for byte with the checked-in image. KESTOVA_UPDATE_GOLDEN=1 rewrites the image after
// a deliberate change of the drawings (look at it before committing it).
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "ecomp/icons.hpp"
#include "gui_core/headless.hpp"
#include "raster_core/renderer.hpp"

namespace {

using namespace gui_core;
namespace icons = ecomp::icons;

constexpr int kColumns = 10;
constexpr float kCellW = 96, kCellH = 66;
constexpr std::uint64_t kSheetW = static_cast<std::uint64_t>(kColumns * kCellW);
// The integer division rounds the rows up before the cell height turns the result into a float:
// 230 icons give 239 / 10 = 23 rows, and 23 * 66 = 1518 pixels.
constexpr std::uint64_t kSheetH = static_cast<std::uint64_t>((icons::kIconCount + kColumns - 1) / kColumns * kCellH);

// A file that can't be opened gives an empty vector and no exception, so callers test for that.
std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

FontDefinitions label_fonts() {
    FontDefinitions d = FontDefinitions::stock();
    const auto inter = read_file("/usr/share/fonts/opentype/inter/Inter-Regular.otf");
    // A fatal assertion can't be used in a function that returns a value, so the test goes on
    // after this failure.
    EXPECT_FALSE(inter.empty()) << "the Inter font is a test dependency";
    insert_font(d, {"inter", FontData::from_owned(inter), {{FontFamily::proportional(), FontPriority::Highest}}});
    return d;
}

// Every icon with its id: at 48 pixels, and at 20 and 12 beside it, dark on white.
void paint_sheet(Context& c) {
    Painter p = c.layer_painter(LayerId::background());
    // Painted first, as later shapes in the layer cover earlier ones.
    p.rect_filled(Rect{{0, 0}, {static_cast<float>(kSheetW), static_cast<float>(kSheetH)}}, {}, kWhite);
    const Color32 ink = rgb(30, 32, 38);
    const Color32 label = rgb(120, 124, 132);
    for (int id = 0; id < icons::kIconCount; ++id) {
        // Ids fill the rows from the left: id 37 is column 7, row 3, so its cell starts at (672,
        // 198).
        const float x = static_cast<float>(id % kColumns) * kCellW;
        const float y = static_cast<float>(id / kColumns) * kCellH;
        p.text({x + 4, y + 2}, Align2::LeftTop, std::to_string(id), FontId::proportional(10), label);
        const auto icon = static_cast<icons::IconId>(id);
        // The three squares stay inside the 96 x 66 cell and clear of each other; the two small
        // ones share the centre line x + 70.
        icons::paint_icon(icon, p, Rect{{x + 6, y + 14}, {x + 54, y + 62}}, ink);
        icons::paint_icon(icon, p, Rect{{x + 60, y + 16}, {x + 80, y + 36}}, ink);
        icons::paint_icon(icon, p, Rect{{x + 64, y + 44}, {x + 76, y + 56}}, ink);
    }
}

std::vector<std::uint32_t> render_sheet() {
    HeadlessContext h({static_cast<float>(kSheetW), static_cast<float>(kSheetH)});
    h.ctx().set_fonts(label_fonts());
    // The fonts take effect from the next frame; the atlas comes whole first, then in patches.
    TexturesDelta all = h.run_ctx([](Context&) {}).frame.textures_delta;
    const HeadlessFrame f = h.run_ctx(paint_sheet);
    // Appended after the whole atlas, so that the patches are applied on top of it. With the
    // second frame's delta alone the renderer would lack the first upload.
    for (const auto& s : f.frame.textures_delta.set) all.set.push_back(s);
    raster_core::Renderer r(false);
    std::vector<std::uint32_t> px(kSheetW * kSheetH, 0);
    // At scale 1 a point is a pixel, so the buffer matches the sheet's size.
    r.render(raster_core::SurfaceBuffer(px.data(), px.size(), kSheetW, kSheetH), f.frame.primitives, all, 1.0f);
    return px;
}

TEST(IconSheet, MatchesCheckedInImage) {
    const auto px = render_sheet();
    const std::string path = std::string(KESTOVA_TEST_DATA_DIR) + "/icon_sheet.png";
    // Any value counts, even an empty one. The run ends as skipped, so a rewrite is not mistaken
    // for a passed comparison.
    if (std::getenv("KESTOVA_UPDATE_GOLDEN") != nullptr) {
        ASSERT_NE(stbi_write_png(path.c_str(), static_cast<int>(kSheetW), static_cast<int>(kSheetH), 4, px.data(),
                                 static_cast<int>(kSheetW * 4)),
                  0);
        GTEST_SKIP() << "golden rewritten: " << path;
    }
    int w = 0, h = 0, n = 0;
    // The last argument asks for four channels whatever the file holds, which matches the four
    // bytes of each rendered pixel.
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(data, nullptr) << "missing golden " << path;
    // Both sizes must match before the comparison, which reads as many bytes from the loaded image
    // as the rendered one has.
    ASSERT_EQ(static_cast<std::uint64_t>(w), kSheetW);
    ASSERT_EQ(static_cast<std::uint64_t>(h), kSheetH);
    const bool same = std::memcmp(data, px.data(), px.size() * 4) == 0;
    stbi_image_free(data);
    EXPECT_TRUE(same) << "the icon sheet differs from " << path;
}

}  // namespace
