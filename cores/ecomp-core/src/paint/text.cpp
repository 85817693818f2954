// Single-line text: layout, measuring, fitting with an ellipsis, painting; activation keys.
#include <string>

#include "ecomp/paint.hpp"

namespace ecomp::paint {

// Lays out text on one line through the painter, measures it, and shortens it to a width by
// cutting the tail and adding an ellipsis. Measuring and fitting share this one no-wrap layout, so
// their widths are comparable. White is a neutral colour here, because drawing passes the real one
// as an override. A separate helper removes the key presses that have just activated a focused
// widget from the input.
TextLayout layout_text(const gui_core::Painter& painter, std::string_view text, const gui_core::FontId& font) {
    return painter.layout_no_wrap(text, font, gui_core::kWhite);
}

float text_width(const gui_core::Painter& painter, std::string_view text, const gui_core::FontId& font) {
    return layout_text(painter, text, font)->width();
}

TextLayout fit_text(const gui_core::Painter& painter, std::string_view text, const gui_core::FontId& font,
                    float max_width) {
    TextLayout full = layout_text(painter, text, font);
    if (full->width() <= max_width + 0.5f) return full;
    static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
    TextLayout best = layout_text(painter, kEllipsis, font);
    // The ellipsis is the smallest result, so a width below it is exceeded rather than answered
    // with empty text.
    if (max_width < best->width()) return best;
    std::size_t lo = 0, hi = gui_core::utf8_char_count(text);
    // Binary search over characters, not bytes, so a UTF-8 sequence is never split. The first lo
    // characters plus the ellipsis are known to fit. Rounding mid up guarantees progress: with lo
    // 3 and hi 4 it tries 4, where rounding down would try 3 forever.
    while (lo < hi) {
        const std::size_t mid = (lo + hi + 1) / 2;
        std::string head(text.substr(0, gui_core::utf8_byte_of_char(text, mid)));
        head += kEllipsis;
        TextLayout candidate = layout_text(painter, head, font);
        if (candidate->width() <= max_width + 0.5f) {
            best = std::move(candidate);
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return best;
}

void draw_text_layout(gui_core::Painter& painter, gui_core::Pos2 pos, const TextLayout& layout, Color32 color) {
    painter.galley_with_override_text_color(pos, layout, color);
}

void consume_activation_keys(gui_core::Ui& area, const gui_core::Response& response) {
    // Without both focus and a click the events stay for other readers. Presses with modifiers and
    // key releases are kept as well.
    if (!response.has_focus() || !response.clicked()) return;
    area.input_mut([](gui_core::InputState& input) {
        std::erase_if(input.events, [](const gui_core::Event& e) {
            const auto* k = std::get_if<gui_core::event::KeyEvent>(&e);
            return k && k->pressed && (k->key == gui_core::Key::Space || k->key == gui_core::Key::Enter) &&
                   k->modifiers.is_none();
        });
    });
}

}  // namespace ecomp::paint
