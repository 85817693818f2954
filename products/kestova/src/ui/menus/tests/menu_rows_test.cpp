// The menus' rows as data: what each menu lists for a frame's record, and what activating a row
// does.
#include <gtest/gtest.h>

#include "ecomp/i18n.hpp"
#include "ui/dialogs/shells.hpp"
#include "ui/menus/menu_bar.hpp"
#include "ui/testkit/frame_cycle.hpp"

namespace kestova::ui::menus {
namespace {

using testkit::actions_text;

// The views below borrow this list through a span, so it has to outlive them.
const std::vector<app::core::RigEntry> kRigs{{"Glass Tone", domain::RigBank::Factory},
                                             {"My Lead", domain::RigBank::User}};

// Labels, "-" for a separator, "(off)" after a disabled row.
std::string outline(const std::vector<MenuRow>& rows) {
    std::string out;
    for (const MenuRow& r : rows) {
        out += r.separator ? std::string("-") : r.label;
        // Separators never get the suffix, whatever their enabled flag says.
        if (!r.separator && !r.enabled) out += " (off)";
        out += "\n";
    }
    return out;
}

// The queue is local, so the text covers this one row. The flags belong to the caller, so a tab
// written by one call is still there for the next.
std::string activated(const MenuRow& row, app::core::UiFlags& flags) {
    app::core::ActionQueue q;
    activate(row, flags, q);
    return actions_text(q.take());
}

TEST(MenuRows, RigMenuForUserAndFactoryRigs) {
    MenuBarView v{.rigs = kRigs};
    // Factory and user rigs follow each other without a separator, and the rig group has one on
    // either side.
    EXPECT_EQ(outline(menu_rows(Menu::Rig, v, false)),
              "Save rig…\nImport preset…\nExport preset…\nDelete this rig (off)\n-\nLoad Cabinet IR (.wav)…\n"
              "Open preset folder\n-\nGlass Tone\nMy Lead\n-\nQuit\n");
    app::core::UiFlags flags;
    const auto factory = menu_rows(Menu::Rig, v, false);
    EXPECT_EQ(activated(factory[3], flags), "");  // disabled: pushes nothing

    v.user_rig_name = "My Lead";
    // Rows are a snapshot of the view, so they are built again after the name is set. Indices
    // count separators too: 3 is Delete, 4 and 7 are separators, 8 is Glass Tone and 9 is My Lead.
    const auto user = menu_rows(Menu::Rig, v, false);
    EXPECT_TRUE(user[3].enabled);
    EXPECT_TRUE(user[3].danger);
    EXPECT_EQ(activated(user[3], flags), "RequestDeleteRig \"My Lead\"\n");
    EXPECT_EQ(activated(user[9], flags), "LoadRig \"My Lead\" user\n");
    EXPECT_EQ(activated(user.back(), flags), "RequestQuit\n");
    EXPECT_TRUE(user.back().danger);
    EXPECT_EQ(user.back().icon, ecomp::icons::log_out);
}

TEST(MenuRows, RigMenuWithoutRigsOrHostedNeverDoublesSeparators) {
    struct Case {
        bool hosted;
        bool rigs;
        const char* tail;  // the rows after "Open preset folder"
    };
    // A hosted menu has no Quit, so the separator before it must go as well. Hosted and without
    // rigs, nothing follows the folder row and the tail is empty.
    const Case cases[] = {{false, false, "-\nQuit\n"},
                          {true, false, ""},
                          {true, true, "-\nGlass Tone\nMy Lead\n"},
                          {false, true, "-\nGlass Tone\nMy Lead\n-\nQuit\n"}};
    for (const Case& c : cases) {
        MenuBarView v{.host = (c.hosted ? app::core::kEditorUiPolicy : app::core::kStandaloneUiPolicy)};
        if (c.rigs) v.rigs = kRigs;
        const auto rows = menu_rows(Menu::Rig, v, false);
        const std::string text = outline(rows);
        const std::string head = "Open preset folder\n";
        // Cuts the text just after the folder row, so only the part that varies between the cases
        // is compared.
        EXPECT_EQ(text.substr(text.find(head) + head.size()), c.tail) << c.hosted << c.rigs;
        // Starts at 1 because each row is compared with the one before it.
        for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_FALSE(rows[i].separator && rows[i - 1].separator) << i;
        EXPECT_FALSE(rows.back().separator);
    }
}

TEST(MenuRows, EditMenusFullAndHosted) {
    // Undo and redo get opposite values, so a menu that mixed up the two flags would fail the
    // outline.
    MenuBarView v{.can_undo = false, .can_redo = true, .bypass = true};
    const auto full = menu_rows(Menu::Edit, v, false);
    EXPECT_EQ(outline(full),
              "Undo (off)\nRedo\n-\nToggle A/B Compare\nCopy Active to Other Slot\nReset Guitar Rig\n-\nBypass\n");
    ASSERT_TRUE(full[0].shortcut);
    // Both sides go through the same formatter, so the check holds however a platform writes its
    // command key.
    EXPECT_EQ(gui_core::format_shortcut(*full[1].shortcut),
              gui_core::format_shortcut(
                  {gui_core::Modifiers::command_mod().plus(gui_core::Modifiers::shift_mod()), gui_core::Key::Z}));
    EXPECT_TRUE(full.back().checked);
    app::core::UiFlags flags;
    EXPECT_EQ(activated(full[0], flags), "");
    EXPECT_EQ(activated(full.back(), flags), "ToggleBypass\n");

    v.host = app::core::kEditorUiPolicy;
    // Takes the menu from the bar's second slot rather than naming EditShort, so the choice made
    // for the host is tested along with the rows.
    const auto hosted = menu_rows(bar_menus(app::core::kEditorUiPolicy)[1], v, false);
    EXPECT_EQ(outline(hosted), "Toggle A/B Compare\nCopy Active to Other Slot\nReset Guitar Rig\n-\nBypass\n");
    for (const MenuRow& r : hosted) EXPECT_FALSE(r.shortcut) << r.label;
}

TEST(MenuRows, ViewTabsWriteTheRailAndSettingsToggles) {
    // Settings is already open, so its row has to push the opposite value, false.
    MenuBarView v{.settings_open = true, .left_rail_tab = 0};
    const auto rows = menu_rows(Menu::View, v, false);
    EXPECT_EQ(outline(rows), "Rigs\nModules\nSettings…\n");
    EXPECT_TRUE(rows[0].checked);
    app::core::UiFlags flags;
    EXPECT_EQ(activated(rows[0], flags), "");  // the tab already shown
    EXPECT_EQ(flags.rail_tab, 0);
    // A tab row pushes nothing even when it changes the tab; the change shows only in the flags.
    EXPECT_EQ(activated(rows[1], flags), "");
    EXPECT_EQ(flags.rail_tab, 1);
    EXPECT_EQ(activated(rows[2], flags), "SetAudioSettingsOpen false\n");

    // About stays available in a hosted window, and it is the menu's only row.
    const auto help = menu_rows(Menu::Help, MenuBarView{.host = app::core::kEditorUiPolicy}, true);
    ASSERT_EQ(help.size(), 1u);
    EXPECT_EQ(help[0].label, "关于 Kestova");
    EXPECT_EQ(activated(help[0], flags), "SetAboutOpen true\n");
}

TEST(MenuRows, TitlesInEveryLanguageAndTraditionalChinese) {
    ecomp::testkit::Harness h;
    // The menus take a single Chinese flag, so Traditional Chinese must set it too and gets the
    // same titles as Simplified.
    ecomp::i18n::set_language(h.ctx(), ecomp::Language::ChineseTraditional);
    h.frame();
    const auto titles = menu_titles(ecomp::i18n::chinese_active(h.ctx()));
    EXPECT_EQ(std::vector<std::string_view>(titles.begin(), titles.end()),
              (std::vector<std::string_view>{"音色", "编辑", "视图", "帮助"}));
    // The short Edit menu differs in its rows, not in its title.
    EXPECT_EQ(menu_title(Menu::EditShort, false), "Edit");
    EXPECT_EQ(outline(menu_rows(Menu::View, {}, true)), "音色\n模块\n设置…\n");
}

}  // namespace
}  // namespace kestova::ui::menus
