// The menus page: a Rig/Edit/View/Help bar with View disabled, menus with disabled, checked,
// danger and warning rows and a submenu, and the row kinds once more outside a menu. It reports
// every row clicked and every move of keyboard focus.
#include <optional>
#include <string>

#include "ecomp/menu.hpp"
#include "ecomp/style.hpp"
#include "gallery/controls.hpp"
#include "gallery/pages.hpp"

namespace kestova::gallery {

namespace {

using ecomp::MenuItem;
using gui_core::Id;
using gui_core::Key;
using gui_core::KeyboardShortcut;
using gui_core::Modifiers;
using gui_core::Ui;

// The widget that held focus when the page last looked.
struct MenusPageFocus {
    // Empty both at the start and when nothing has focus, so a page that opens without focus
    // reports nothing.
    std::optional<Id> focused;
};

// Shows one row and, on a click, adds the report and then closes the open menus. The early return
// limits both to the frame of the click. Plain menu rows and the samples outside a menu pass
// through here, so they report alike.
void menu_row(Ui& ui, const MenuItem& item) {
    if (!item.show(ui).clicked()) return;
    add_report(ui.ctx(), "row \"" + item.label() + "\" clicked");
    // As the window does: a row acted on closes its menu.
    ui.ctx().close_all_popups();
}

void rig_menu(Ui& m) {
    menu_row(m, MenuItem("Save rig\u2026").icon(ecomp::icons::save));
    menu_row(m, MenuItem("Import preset\u2026").icon(ecomp::icons::file_import));
    menu_row(m, MenuItem("Export preset\u2026").icon(ecomp::icons::file_export));
    menu_row(m, MenuItem("Delete this rig").enabled(false).danger(true));
    m.separator();
    // The parent row goes through submenu_row and not menu_row, so this code adds no report and
    // closes nothing when it is clicked; the rows inside do both.
    ecomp::behavior_menu::submenu_row(m, MenuItem("Recent rigs").icon(ecomp::icons::folder_open), [](Ui& s) {
        menu_row(s, MenuItem("Zaravad Uvivoz Avedo"));
        menu_row(s, MenuItem("Clean Arp"));
        menu_row(s, MenuItem("Lead Solo"));
    });
    menu_row(m, MenuItem("Reset every module").warning(true).icon(ecomp::icons::undo));
    m.separator();
    menu_row(m, MenuItem("Quit").icon(ecomp::icons::log_out).danger(true));
}

void edit_menu(Ui& m) {
    menu_row(m, MenuItem("Undo").icon(ecomp::icons::undo).enabled(false).shortcut({Modifiers::command_mod(), Key::Z}));
    // Starts from the command modifier and adds shift, so Redo carries command, shift and Z beside
    // Undo's command and Z.
    Modifiers redo = Modifiers::command_mod();
    redo.shift = true;
    menu_row(m, MenuItem("Redo").icon(ecomp::icons::redo).shortcut({redo, Key::Z}));
    m.separator();
    menu_row(m, MenuItem("Toggle A/B Compare").icon(ecomp::icons::refresh));
    menu_row(m, MenuItem("Copy Active to Other Slot").icon(ecomp::icons::clone));
    m.separator();
    menu_row(m, MenuItem("Bypass").icon(ecomp::icons::power).checked(true).shortcut({Modifiers::none(), Key::Space}));
}

// Compares the focused id with the one stored at the last look and reports only a change, so focus
// that stays put for many frames gives a single line.
void report_focus(Ui& ui) {
    gui_core::Context& ctx = ui.ctx();
    // A discarded pass is run again. Leaving before the stored id changes lets the pass that
    // counts report the move, once.
    if (ctx.will_discard()) return;
    const std::optional<Id> now = ctx.focused();
    // The stored id lives in the context's temporary data under a fixed key, because the page
    // function itself keeps nothing between frames.
    MenusPageFocus& seen = *ctx.data_mut([](gui_core::IdTypeMap& m) {
        return &m.get_temp_mut_or_default<MenusPageFocus>(Id::make("kestova-gallery-menus-focus"));
    });
    if (now == seen.focused) return;
    seen.focused = now;
    std::string name = "none";
    if (now) {
        // A focused widget without a record or a name is reported as a question mark. One named
        // Rig gives: focus "Rig", and losing focus gives: focus none.
        const auto record = ctx.accessibility_record(*now);
        name = record && record->name ? "\"" + *record->name + "\"" : "?";
    }
    add_report(ctx, "focus " + name);
}

}  // namespace

// Lays out the menu bar on the left and the sample rows on the right inside one theme scope, then
// looks at the focus.
void menus_page(Ui& root) {
    ecomp::theme::with_scoped_theme(root, ecomp::theme::current(root), [&](Ui& ui) {
        const ecomp::Theme t = ecomp::theme::current(ui);
        ui.painter().rect_filled(ui.max_rect(), {}, t.background);
        gui_core::UiBuilder b;
        // Moves only the top left corner in, by 12 and 10; the right and bottom edges stay those
        // of the page.
        b.max_rect = gui_core::Rect{{ui.max_rect().min.x + 12, ui.max_rect().min.y + 10}, ui.max_rect().max};
        ui.allocate_new_ui(b, [&](Ui& page) {
            page.label_with("menu bar: Rig, Edit, View (disabled), Help", gui_core::FontId::monospace(11), t.muted,
                            false);
            page.allocate_ui_with_layout({520, 30}, gui_core::Layout::top_down(gui_core::Align::Min), [&](Ui& slot) {
                ecomp::behavior_bar::show_bar(slot, Id::make("ks-menu-bar"), {}, [&](Ui& bar) {
                    ecomp::behavior_bar::menu_title(bar, Id::make("rig"), "Rig", rig_menu);
                    ecomp::behavior_bar::menu_title(bar, Id::make("edit"), "Edit", edit_menu);
                    // The disabled state comes from the enclosing Ui, so the View menu itself is
                    // written like the others.
                    bar.add_enabled_ui(false, [&](Ui& off) {
                        ecomp::behavior_bar::menu_title(off, Id::make("view"), "View", [](Ui& m) {
                            menu_row(m, MenuItem("Rigs").icon(ecomp::icons::bookmark).checked(true));
                        });
                    });
                    ecomp::behavior_bar::menu_title(bar, Id::make("help"), "Help", [](Ui& m) {
                        menu_row(m, MenuItem("About Kestova").icon(ecomp::icons::info));
                    });
                });
            });
            // The row kinds once more, to the right of where the menus open.
            const gui_core::Rect samples{{page.max_rect().min.x + 560, page.max_rect().min.y},
                                         {page.max_rect().min.x + 860, page.max_rect().min.y + 260}};
            // A child area with an absolute rectangle of 300 by 260, so the column's place does
            // not depend on where the menu bar left the layout.
            gui_core::UiBuilder sb;
            sb.with_max_rect(samples).with_layout(gui_core::Layout::top_down(gui_core::Align::Min));
            page.allocate_new_ui(sb, [&](Ui& col) {
                col.label_with("rows outside a menu", gui_core::FontId::monospace(11), t.muted, false);
                // Without a vertical gap the rows meet edge to edge.
                col.spacing_mut().item_spacing.y = 0;
                col.set_width(260);
                // A click on one of these rows also ends in close_all_popups, so it closes a menu
                // that is still open.
                menu_row(col, MenuItem("Plain row"));
                menu_row(col, MenuItem("Row with icon").icon(ecomp::icons::folder_open));
                menu_row(col, MenuItem("Row with hint").shortcut({Modifiers::command_mod(), Key::Comma}));
                menu_row(col, MenuItem("Checked row").icon(ecomp::icons::bookmark).checked(true));
                menu_row(col, MenuItem("Disabled row").icon(ecomp::icons::file_import).enabled(false));
                menu_row(col, MenuItem("Danger row").icon(ecomp::icons::log_out).danger(true));
                menu_row(col, MenuItem("Warning row").icon(ecomp::icons::undo).warning(true));
            });
        });
        // Comes after the bar and the rows have run, so focus they took in this pass is seen now
        // and not a frame later.
        report_focus(ui);
    });
}

}  // namespace kestova::gallery
