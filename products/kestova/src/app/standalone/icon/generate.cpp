// Draws the window icon: the title bar's logo on the dark surface tile, through the CPU renderer,
// written as PNG. Usage: kestova-icon <output.png> [side in pixels, 16 to 512; 256 by default]
// The window carries the 256-pixel one; the desktop's icon theme gets one drawn at each of its
// sizes, so small icons are rendered at their size rather than scaled down.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ecomp_testkit/harness.hpp"
#include "ui/shell/title_bar.hpp"

namespace {

// The side argument: a whole number of pixels from 16 to 512.
bool parse_side(const char* text, int& pixels) {
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, pixels);
    return ec == std::errc() && ptr == end && pixels >= 16 && pixels <= 512;
}

}  // namespace

int main(int argc, char** argv) {
    int pixels = 256;
    if ((argc != 2 && argc != 3) || (argc == 3 && !parse_side(argv[2], pixels))) {
        std::fprintf(stderr, "usage: kestova-icon <output.png> [side in pixels, 16 to 512]\n");
        return 2;
    }
    const float side = static_cast<float>(pixels);
    // The tile's corners keep the 256-pixel icon's proportion (69 pixels there).
    const auto radius = static_cast<std::uint8_t>((pixels * 69 + 128) / 256);
    ecomp::testkit::Harness h({.dark = true}, {side, side});
    h.set_ui([side, radius](gui_core::Ui& ui) {
        const gui_core::Rect square{{0, 0}, {side, side}};
        // The logo's own tile is faint; an opaque tile under it keeps the icon legible on any desktop.
        const gui_core::Color32 surface{0x12, 0x14, 0x1c, 0xff};
        ui.painter().rect_filled(square, gui_core::CornerRadius::same(radius), surface);
        kestova::ui::shell::paint_logo(ui.painter(), square, surface);
    });
    h.frame();
    ecomp::testkit::Image image = h.render();
    // The renderer's pixels are premultiplied; a PNG stores straight alpha.
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        const unsigned a = image.rgba[i + 3];
        if (a == 0 || a == 255) continue;
        for (int c = 0; c < 3; ++c)
            image.rgba[i + c] = static_cast<std::uint8_t>(std::min(255u, (image.rgba[i + c] * 255u + a / 2) / a));
    }
    if (!ecomp::testkit::write_png(argv[1], image)) {
        std::fprintf(stderr, "kestova-icon: could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
