// The icons page: every icon with its id and name at 48, 32, 20, 16 and 12 pixels, in the
// light palette, the dark palette, and a translucent colour (which drops the polylines' caps).
#include <string>

#include "ecomp/icons.hpp"
#include "ecomp/paint.hpp"
#include "ecomp/style.hpp"
#include "gui_core/containers.hpp"
#include "gallery/pages.hpp"

namespace kestova::gallery {

namespace {

namespace icons = ecomp::icons;
namespace paint = ecomp::paint;
using gui_core::Color32;
using gui_core::FontFamily;
using gui_core::FontId;
using gui_core::Painter;
using gui_core::Pos2;
using gui_core::Rect;

// Draws three panels one under another, each a grid of the icons painted at five sizes, and gives
// the size the whole sheet needs. The constants here fix the grid, and both the page size and the
// panel rectangles are computed from them, so the two stay in step. icons_page fills the
// background, then draws the sheet straight onto the page if that is tall enough, or inside a
// vertical scroll area if not. Either way icon_panel does the painting, with a theme chosen per
// panel.
constexpr int kColumns = 10;
constexpr float kCellW = 116, kCellH = 72, kMargin = 12, kHeader = 30;
// Rounds up so that a part-filled last row still gets its height: 21 icons would give (21 + 9) /
// 10 = 3 rows.
constexpr int kRows = (icons::kIconCount + kColumns - 1) / kColumns;
constexpr float kPanelH = kHeader + kRows * kCellH + 8;
// Where each size sits in a cell: 48 and 32 side by side, 20, 16 and 12 stacked beside them.
struct Slot {
    float x, y, side;
};
// The 48 and 32 squares share a centre line at y 42, and the three small ones share one at x 104.
// The lowest ends at 58 + 12 = 70, inside the 72 of kCellH.
constexpr Slot kSlots[5] = {{4, 18, 48}, {58, 26, 32}, {94, 14, 20}, {96, 38, 16}, {98, 58, 12}};

struct Panel {
    const char* title;
    bool dark;
    float alpha;  // of the icon colour
};
constexpr Panel kPanels[3] = {{"Light", false, 1.0f}, {"Dark", true, 1.0f}, {"Translucent \u00B7 55 %", false, 0.55f}};

void icon_panel(gui_core::Ui& root, Rect area, const Panel& panel, ecomp::ThemeChoice choice, bool describe) {
    const ecomp::Theme t =
        ecomp::Theme::from_choice(palette_choice(choice, panel.dark, ecomp::Accent::Blue), root.ctx());
    Painter& p = root.painter();
    p.rect(area, gui_core::CornerRadius::same(10), t.background, {1.0f, t.border});
    const FontId heading{14.0f, root.style()->font_of(gui_core::TextStyle::heading()).family};
    paint::draw_text_layout(p, {area.min.x + 12, area.min.y + 8}, paint::layout_text(p, panel.title, heading), t.text);
    // Only an alpha below 1 goes through gamma_multiply; the opaque panels use the text colour as
    // it is.
    const Color32 ink = panel.alpha < 1.0f ? gui_core::gamma_multiply(t.text, panel.alpha) : t.text;
    const FontId label{9.0f, FontFamily::proportional()};
    for (int id = 0; id < icons::kIconCount; ++id) {
        const auto icon = static_cast<icons::IconId>(id);
        const float x = area.min.x + 6 + static_cast<float>(id % kColumns) * kCellW;
        const float y = area.min.y + kHeader + static_cast<float>(id / kColumns) * kCellH;
        const std::string text = std::to_string(id) + " " + std::string(icons::icon_name(icon));
        paint::draw_text_layout(p, {x + 4, y + 2}, paint::fit_text(p, text, label, kCellW - 8), t.muted);
        for (const Slot& s : kSlots) {
            icons::paint_icon(icon, p, Rect{{x + s.x, y + s.y}, {x + s.x + s.side, y + s.y + s.side}}, ink);
        }
        if (describe) {
            const Rect cell{{x, y}, {x + kCellW, y + kCellH}};
            // The id depends on the icon number alone, so only one panel may describe its cells;
            // icons_page passes true for the first.
            root.ctx().accessibility_node(gui_core::Id::make("icon-cell").with(id), [&](gui_core::AccessNode& n) {
                n.role = gui_core::AccessRole::Label;
                n.name = std::string(icons::icon_name(icon));
                n.value = std::to_string(id);
                n.bounds = cell;
            });
        }
    }
}

}  // namespace

// The width is 24 + 10 * 116 + 12 = 1196. The last 12 covers the inset of 6 on either side of the
// grid inside a panel.
gui_core::Vec2 icons_page_size() { return {2 * kMargin + kColumns * kCellW + 12, kMargin + 3 * (kPanelH + kMargin)}; }

void icons_page(gui_core::Ui& root, ecomp::ThemeChoice choice) {
    const Rect page = root.max_rect();
    root.painter().rect_filled(page, {}, ecomp::theme::current(root).surface);
    const auto sheet = [choice](gui_core::Ui& ui, Pos2 origin, float width) {
        for (int i = 0; i < 3; ++i) {
            const float top = origin.y + kMargin + static_cast<float>(i) * (kPanelH + kMargin);
            const Rect area{{origin.x + kMargin, top}, {origin.x + width - kMargin, top + kPanelH}};
            icon_panel(ui, area, kPanels[i], choice, i == 0);
        }
    };
    const gui_core::Vec2 full = icons_page_size();
    if (gui_core::height(page) >= full.y) {
        sheet(root, page.min, gui_core::width(page));
        return;
    }
    // Shorter than the sheet (a window): the sheet scrolls.
    gui_core::ScrollArea::vertical().id_salt("icons-page").auto_shrink(false, false).show(root, [&](gui_core::Ui& ui) {
        const Rect r{ui.max_rect().min, ui.max_rect().min + gui_core::Vec2{gui_core::width(page), full.y}};
        // Claims the full sheet height in the scroll area, since painting alone takes up no space
        // there.
        ui.allocate_rect(r, gui_core::Sense::hover());
        sheet(ui, r.min, gui_core::width(page));
    });
}

}  // namespace kestova::gallery
