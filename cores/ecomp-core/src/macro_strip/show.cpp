// The macro strip's frame and body around its header and dial row.
#include <algorithm>

#include "ecomp/dial_strip.hpp"
#include "ecomp/linear_light.hpp"
#include "ecomp/macro_strip.hpp"
#include "ecomp/oled_screen.hpp"
#include "ecomp/paint.hpp"
#include "ecomp/rules.hpp"
#include "gui_core/containers.hpp"

namespace ecomp {

using gui_core::Align;
using gui_core::Layout;
using gui_core::Ui;

// Draws the frame, then the header, the screen and the dials inside it, and gathers the clicked
// chip and the changed dial into one result. The screen is styled on a local copy, so the caller's
// settings stay as they were.
MacroStripOutput MacroStrip::show(Ui& area, const Theme& theme, std::span<const MacroStripItem> items,
                                  const OledScreen& screen, gui_core::FunctionRef<void(OledCanvas&)> draw) const {
    MacroStripOutput out;
    // The tint recolours the screen alone. The frame and the rule keep using accent_.
    const Color32 accent = tint_.value_or(accent_);
    const gui_core::Frame frame =
        gui_core::Frame::none()
            .with_fill(paint::mix(theme.raised, accent_, theme.dark ? 0.055f : 0.035f))
            .with_stroke(gui_core::stroke(1.0f, paint::scale_linear(accent_, theme.dark ? 0.42f : 0.36f)))
            .with_corner_radius(gui_core::CornerRadius::same(10))
            .with_inner_margin(gui_core::Margin{12, 12, 9, 9});
    OledScreen styled = screen.brightness(intensity_);
    styled.accent = accent;
    styled.lit = lit_;
    styled.glare = lit_;
    // Shared by the narrow and wide layouts, of which one runs per call. Without a change,
    // out.item and out.value keep their initial state.
    auto dials = [&](Ui& ui) {
        if (auto change = DialStrip(*this, items).show(ui, theme)) {
            out.item = change->index;
            out.value = change->value;
        }
    };
    const auto shown = frame.show(area, [&](Ui& inner) {
        const float available = inner.available_width();
        // Claims the full width, so the frame does not shrink to its contents.
        inner.set_min_width(available);
        out.chip = macro_strip::header(*this, inner, theme);
        inner.add_space(7.0f);
        // The screen and the dials sit side by side only if 250 remains beside the cell. A cell
        // 120 wide therefore stacks them below an inner width of 370.
        if (available < cell_size_.x + 250.0f) {
            OledScreen narrow = styled;
            // When stacked, the screen drops its fixed width and its height is limited to 60, so a
            // cell height of 110 is cut to 60.
            narrow.width.reset();
            narrow.height = std::clamp(cell_size_.y, 24.0f, 60.0f);
            narrow.show(inner, draw);
            inner.add_space(6.0f);
            dials(inner);
            return;
        }
        inner.horizontal_layout(Layout::left_to_right(Align::Min), [&](Ui& row) {
            row.spacing_mut().item_spacing.x = 12.0f;
            OledScreen wide = styled;
            wide.width = std::max(cell_size_.x, 48.0f);
            wide.height = std::max(cell_size_.y, 24.0f);
            wide.show(row, draw);
            row.vertical([&](Ui& col) { dials(col); });
        });
    });
    out.response = shown.response;
    // The rule needs the frame's final rectangle, which is known once its contents have been laid
    // out.
    if (lit_ && area.is_rect_visible(out.response.rect))
        card::fading_rule(area.painter(), out.response.rect, accent_, 0.72f);
    return out;
}

}  // namespace ecomp
