// Draws the window icon: the title bar's logo at 256 x 256 on the dark surface tile, through the
// CPU renderer, written as PNG. Usage: kestova-icon <output.png>
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "ecomp_testkit/harness.hpp"
#include "ui/shell/title_bar.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestova-icon <output.png>\n");
        return 2;
    }
    constexpr float kSide = 256.0f;
    ecomp::testkit::Harness h({.dark = true}, {kSide, kSide});
    h.set_ui([](gui_core::Ui& ui) {
        const gui_core::Rect square{{0, 0}, {kSide, kSide}};
        // The logo's own tile is faint; an opaque tile under it keeps the icon legible on any desktop.
        const gui_core::Color32 surface{0x12, 0x14, 0x1c, 0xff};
        ui.painter().rect_filled(square, gui_core::CornerRadius::same(69), surface);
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
