// The status bar's panel and body.
#include "ecomp/status_bar.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "ecomp/a11y.hpp"
#include "ecomp/paint.hpp"
#include "ecomp/style.hpp"
#include "ecomp/tooltip.hpp"
#include "gui_core/containers.hpp"

namespace ecomp::status_bar {

namespace {

// Draws a one-line bar with a toned message on the left and a summary or joined items on the
// right. The panel function opens a bottom panel of fixed height and hands its body to the drawing
// function, which gives the right text up to half the room and the message the remainder. Colours
// come from a table that pairs each tone with a theme colour and a mixing amount for dark and for
// light. Accessibility nodes and the tooltip are added after painting.
struct ToneRow {
    Color32 Theme::*toward;
    float dark;
    float light;
};
// The tone byte is the index, so the order of the rows matters: tone 3 selects the warning colour
// with 0.38 in a dark theme and 0.68 in a light one.
constexpr std::array<ToneRow, 5> kTones{{
    {&Theme::muted, 0.35f, 0.35f},
    {&Theme::accent_strong, 0.35f, 0.65f},
    {&Theme::success, 0.32f, 0.62f},
    {&Theme::warning, 0.38f, 0.68f},
    {&Theme::danger, 0.36f, 0.72f},
}};

const gui_core::FontId kRightFont{11.0f, gui_core::FontFamily::proportional()};
const gui_core::FontId kMessageFont{11.5f, gui_core::FontFamily::proportional()};
constexpr float kMessageInset = 14.0f;

}  // namespace

Color32 message_color(const Theme& theme, std::uint8_t tone) {
    // The tone arrives as a plain byte; anything past the table is neutral.
    const ToneRow& row = kTones[tone < kTones.size() ? tone : 0];
    return paint::mix(theme.text, theme.*row.toward, theme.dark ? row.dark : row.light);
}

// The view returned points into the bar's summary or into joined, so both must outlive it and
// joined must not change meanwhile. A summary that is present but empty still wins over the items.
std::string_view right_text(const StatusBar& bar, std::string& joined) {
    if (bar.summary) return *bar.summary;
    joined.clear();
    for (std::size_t i = 0; i < bar.items.size(); ++i) {
        if (i) joined += " \u00B7 ";
        joined += bar.items[i];
    }
    return joined;
}

gui_core::Response show_items(const StatusBar& bar, gui_core::Ui& area, const Theme& theme) {
    const float available = area.available_width();
    const float height = std::min(kHeight, std::max(area.available_height(), 0.0f));
    auto [rect, r] = area.allocate_exact_size({available, height}, gui_core::Sense::hover());
    // The bar is drawn every frame: the joined items reuse one buffer rather than a new string each time.
    thread_local std::string joined;
    const std::string_view right = right_text(bar, joined);
    std::optional<gui_core::Rect> right_rect;
    if (area.is_rect_visible(rect)) {
        gui_core::Painter& p = area.painter();
        const float cy = gui_core::center(rect).y;
        // Both texts keep the same inset from the bar's ends, clear of the window's edges.
        const float room = std::max(available - 2.0f * kMessageInset, 0.0f);
        const float text_w = right.empty() ? 0.0f : paint::text_width(p, right, kRightFont);
        // In a bar 400 wide the room is 372. A right text of 250 is cut to 186, and after the gap
        // of 8 the message gets 178. A short right text takes its own width and leaves the rest to
        // the message.
        const float w = std::min(std::max(text_w, 0.0f), room * 0.5f);
        const float gap = w > 0.0f ? std::min(room - w, 8.0f) : 0.0f;
        if (w > 0.0f) {
            const paint::TextLayout shown = paint::fit_text(p, right, kRightFont, w);
            // Positioned by the width of the fitted text, which can be less than w, so its right
            // edge stays on the inset.
            const gui_core::Pos2 at{rect.max.x - kMessageInset - shown->width(), cy - shown->size().y * 0.5f};
            paint::draw_text_layout(p, at, shown, theme.muted);
            // Set only when the right text was painted, so a hidden or empty one gets no node of
            // its own.
            right_rect = gui_core::Rect{at, at + shown->size()};
        }
        const Color32 ink = message_color(theme, bar.tone);
        const float left = rect.min.x + kMessageInset;
        const float message_w = rect.max.x - kMessageInset - w - gap - left;
        if (!bar.message.empty() && message_w > 0.0f) {
            // The dot sits in the middle of the left inset and takes no width from the message.
            p.circle_filled({rect.min.x + kMessageInset * 0.5f, cy}, 1.5f, ink);
            const paint::TextLayout shown = paint::fit_text(p, bar.message, kMessageFont, message_w);
            paint::draw_text_layout(p, {left, cy - shown->size().y * 0.5f}, shown, ink);
        }
    }
    // Uses the full message, not the shortened one, and runs even when the bar is not visible.
    status_bar::accessibility_node(r, bar.message);
    // The summary on the right is read as a label of its own.
    if (right_rect)
        status_bar::accessibility_node(area.interact(*right_rect, bar.id.with("summary"), gui_core::Sense::hover()),
                                       right);
    if (bar.tooltip) tooltip::show_on_hover(r, std::string(bar.message) + "\n" + std::string(*bar.tooltip));
    return r;
}

gui_core::Response show(const StatusBar& bar, gui_core::Ui& area) {
    gui_core::Frame frame = gui_core::Frame::side_top_panel(*area.style());
    // The body needs the panel's whole height and width, since show_items applies its own inset.
    frame.inner_margin = {};
    return gui_core::TopBottomPanel::bottom(bar.id)
        .exact_height(kHeight)
        .resizable(false)
        .frame(frame)
        .show_inside(area, [&](gui_core::Ui& body) { show_items(bar, body, theme::current(body)); })
        .response;
}

}  // namespace ecomp::status_bar
