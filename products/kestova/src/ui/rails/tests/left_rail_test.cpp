// The left rail through headless frames and the product's frame cycle: what it lists for a view,
// what its chips, rows, buttons and cells push, and that no activation key leaks into the
// window's bypass shortcut.
#include "ui/rails/left_rail.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "domain/factory_rigs.hpp"
#include "ecomp/i18n.hpp"
#include "ui/testkit/frame_cycle.hpp"
#include "ui/testkit/view_fixture.hpp"

namespace kestova::ui::rails {
namespace {

using app::core::Action;
using domain::ModuleKind;
using gui_core::AccessRole;

// The rig the fixture's view reports as loaded before a test changes it. It belongs to the factory
// bank, so its row is the selected one when a rail starts.
constexpr std::string_view kDefaultRig = "Zaravad Uvivoz Avedo";

// Any state other than True counts as off, so a button that carries no toggle state is never
// reported as selected.
bool is_on(const gui_core::AccessNode& n) { return n.toggled == gui_core::Toggled::True; }

// The rail alone in a window-sized pane, the window's Space shortcut after it.
struct Rail {
    // The callback asks this for a new view each time it draws. A test therefore edits the fixture
    // and runs frames before it reads the records.
    testkit::ViewFixture fx;
    ecomp::testkit::Harness h;
    // Built from a reference to h, so it has to stay declared after h: members are constructed in
    // declaration order.
    testkit::FrameCycle cycle{h};

    // Installs the drawing callback and the window shortcuts, then runs frames so that the records
    // are filled before a test looks anything up. The callback captures this, so a Rail must stay
    // where it was constructed; a copy would still draw from the old object.
    explicit Rail(gui_core::Vec2 pane = {236, 760}, ecomp::testkit::ThemeSetup theme = {}) : h(theme, pane) {
        cycle.set_show([this](gui_core::Ui& ui, app::core::UiFlags& flags) {
            flags.text_field_focused = false;  // as the window shell does before its rails
            // Each frame gets its own queue and hands over what was pushed. That keeps the cycle's
            // history split by frame, which the Space test relies on.
            app::core::ActionQueue q;
            show_left_rail(ui, fx.view(), flags, q);
            return q.take();
        });
        cycle.set_window_shortcuts(true);
        h.frames(2);
    }
    // A reference into the cycle's own flags: a test reads here what the rail wrote, and a value
    // written here is what the next frames draw from.
    app::core::UiFlags& flags() { return cycle.committed(); }
    // Switches the tab through its flag, where 1 is the module list and 0 the rig list.
    // LeftRail.TheTabSwitchShowsTheModuleList covers the same switch by mouse.
    void modules_tab() {
        flags().rail_tab = 1;
        h.frames(2);
    }
    // Writes the text past the field, without focus or typing, so the field does not claim the
    // keyboard. Flags set before this call are drawn by the same two frames.
    void search(std::string text) {
        flags().rig_search = std::move(text);
        h.frames(2);
    }
    bool shows(std::string_view text) const { return h.find(text).has_value(); }
    // Every action of every frame so far, one per line.
    std::string all_actions() const {
        // Starts at the constructor's frames, so an empty result also proves that merely drawing
        // the rail pushes nothing. Comparing the whole string checks the number and order of
        // actions as well as their content.
        std::string out;
        for (const auto& frame : cycle.history()) out += testkit::actions_text(frame);
        return out;
    }
    // Returns all matches in record order, for names that more than one button carries; find
    // yields a single node.
    std::vector<gui_core::AccessNode> buttons_named(std::string_view name) const {
        std::vector<gui_core::AccessNode> out;
        for (const auto& r : h.records())
            if (r.role == AccessRole::Button && r.name && *r.name == name) out.push_back(r);
        return out;
    }
    // Names come in record order, so tests that compare the whole list expect a chip before a rig
    // row.
    std::vector<std::string> selected_buttons() const {
        std::vector<std::string> out;
        for (const auto& r : h.records())
            if (r.role == AccessRole::Button && is_on(r) && r.name) out.push_back(*r.name);
        return out;
    }
};

TEST(RigBrowser, TheDefaultRigListsEveryFactoryRigAndNoUserRigYet) {
    Rail r;
    EXPECT_TRUE(r.h.find(AccessRole::TextInput, "Find a guitar rig"));
    EXPECT_TRUE(r.shows("YOURS"));
    EXPECT_TRUE(r.shows("none yet"));
    // The number in the heading is the count of rows that pass the filters; with no search and the
    // All category that is the fixture's full factory list.
    EXPECT_TRUE(r.shows("FACTORY (36)"));
    const auto loaded = r.h.find(AccessRole::Button, kDefaultRig);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(is_on(*loaded));
    // Exactly one row is the loaded rig; the All chip is the only chip selected.
    EXPECT_EQ(r.selected_buttons(), (std::vector<std::string>{"All", std::string(kDefaultRig)}));
    EXPECT_TRUE(r.all_actions().empty()) << r.all_actions();
}

TEST(RigBrowser, SearchAndCategoryDecideWhatShows) {
    // The expected category comes from the domain function instead of being written here, so the
    // last case below stays right whichever category that name maps to.
    const auto plexi = domain::rig_category_of_rig_name("Classic Plexi Crunch");
    const bool plexi_is_metal = plexi == domain::RigCategory::Metal;
    struct Case {
        std::string search;
        std::uint8_t category;
        bool plexi_listed;
        bool none_yet;
        std::string factory_header;  // empty: no factory section
    };
    // The search is trimmed and ignores case: "  plexi " and "PLEXI" both leave one factory row.
    // Any real search also removes "none yet", since that text is about having no user rigs and
    // not about having no match.
    const std::vector<Case> cases{
        {"   ", app::core::kAllRigCategories, true, true, "FACTORY (36)"},  // only spaces counts as empty
        {"PLEXI", app::core::kAllRigCategories, true, false, "FACTORY (1)"},
        {"  plexi ", app::core::kAllRigCategories, true, false, "FACTORY (1)"},
        {"PLEXI", static_cast<std::uint8_t>(domain::RigCategory::Metal), plexi_is_metal, false,
         plexi_is_metal ? "FACTORY (1)" : ""},
    };
    for (const Case& c : cases) {
        Rail r;
        // Must precede search(), which runs the frames that draw the list with both filters.
        r.flags().rig_category = c.category;
        r.search(c.search);
        EXPECT_EQ(r.h.find(AccessRole::Button, "Classic Plexi Crunch").has_value(), c.plexi_listed) << c.search;
        EXPECT_EQ(r.shows("none yet"), c.none_yet) << c.search;
        // The fixture has no user rig here, so the YOURS heading can appear only together with
        // "none yet".
        EXPECT_EQ(r.shows("YOURS"), c.none_yet) << c.search;
        // Just the last case can have an empty header, and it searches for "PLEXI", which is why
        // the message can be a fixed text.
        if (!c.factory_header.empty()) EXPECT_TRUE(r.shows(c.factory_header)) << c.search;
        else EXPECT_TRUE(r.shows("No rig matches “PLEXI”")) << c.search;
    }
}

TEST(RigBrowser, TypingIntoTheSearchFieldFiltersTheList) {
    Rail r;
    // Typed text goes to the focused widget, so without focus the rest of the test would have
    // nothing to check.
    ASSERT_TRUE(r.h.focus(AccessRole::TextInput, "Find a guitar rig"));
    r.h.text("plexi");
    // Another frame, so that the list is drawn from the text the field has just stored.
    r.h.frame();
    EXPECT_EQ(r.flags().rig_search, "plexi");
    EXPECT_TRUE(r.shows("FACTORY (1)"));
    EXPECT_TRUE(r.h.find(AccessRole::Button, "Classic Plexi Crunch"));
}

TEST(RigBrowser, TheSearchFieldTakesAtMost256Characters) {
    Rail r;
    ASSERT_TRUE(r.h.focus(AccessRole::TextInput, "Find a guitar rig"));
    std::string pasted;
    // One-byte and two-byte UTF-8 characters alternate, which separates a limit in characters from
    // one in bytes: 256 of these characters take 128 + 256 = 384 bytes. A cut at 256 bytes would
    // keep fewer characters and fail the comparison.
    for (int i = 0; i < 100000; ++i) pasted += i % 2 ? "é" : "a";
    r.h.text(pasted);
    r.h.frame();
    std::string kept;
    for (std::size_t i = 0; i < app::core::kMaxRigSearchChars; ++i) kept += i % 2 ? "é" : "a";
    EXPECT_EQ(r.flags().rig_search, kept);
    r.h.text("z");  // full: nothing more goes in
    r.h.frame();
    EXPECT_EQ(r.flags().rig_search, kept);
}

TEST(RigBrowser, UserRigsAndNoMatchMessages) {
    Rail r;
    r.fx.rig_list.push_back({"Sunday Jam", domain::RigBank::User});
    r.fx.rig_list.push_back({"Basement Fuzz", domain::RigBank::User});
    // The rows were added after the constructor had drawn, so the records still describe the empty
    // user bank until these frames run.
    r.h.frames(2);
    EXPECT_TRUE(r.shows("YOURS (2)"));
    EXPECT_FALSE(r.shows("none yet"));
    // User rigs have a delete button; factory rigs do not.
    EXPECT_TRUE(r.h.find(AccessRole::Button, "Delete Sunday Jam"));
    EXPECT_FALSE(r.h.find(AccessRole::Button, "Delete " + std::string(kDefaultRig)));

    // A search that only factory rigs match leaves the user section out entirely.
    r.search("plexi");
    EXPECT_FALSE(r.shows("YOURS"));
    EXPECT_FALSE(r.shows("YOURS (0)"));
    EXPECT_FALSE(r.shows("none yet"));
    EXPECT_TRUE(r.shows("FACTORY (1)"));

    // The category chips never hide user rigs.
    r.flags().rig_category = 2;
    r.search("sunday");
    EXPECT_TRUE(r.shows("YOURS (1)"));
    // One matching user rig is enough to suppress the message, whatever the factory list holds
    // under this category.
    EXPECT_FALSE(r.shows("No rig matches “sunday”"));

    r.search(" nothing like it ");
    // The message quotes the trimmed search: the outer spaces are gone, those between the words
    // stay.
    EXPECT_TRUE(r.shows("No rig matches “nothing like it”"));
    EXPECT_FALSE(r.shows("YOURS"));
}

TEST(RigBrowser, CategoryChipsSelectAndReturnToAll) {
    Rail r;
    ASSERT_TRUE(r.h.click(AccessRole::Button, "Rock"));
    EXPECT_EQ(r.flags().rig_category, 1);
    r.h.frame();  // the chips drew before the click changed the filter
    const auto rock = r.h.find(AccessRole::Button, "Rock");
    ASSERT_TRUE(rock);
    EXPECT_TRUE(is_on(*rock));
    // The factory list follows the filter.
    const auto rock_rigs = std::count_if(r.fx.rig_list.begin(), r.fx.rig_list.end(), [](const app::core::RigEntry& e) {
        return domain::rig_category_of_rig_name(e.name) == domain::RigCategory::Rock;
    });
    EXPECT_TRUE(r.shows("FACTORY (" + std::to_string(rock_rigs) + ")"));

    // A second click on the selected chip clears the filter. The two clicks after it reach the
    // same state the other way, from Metal through the All chip.
    ASSERT_TRUE(r.h.click(AccessRole::Button, "Rock"));
    EXPECT_EQ(r.flags().rig_category, app::core::kAllRigCategories);
    ASSERT_TRUE(r.h.click(AccessRole::Button, "Metal"));
    ASSERT_TRUE(r.h.click(AccessRole::Button, "All"));
    EXPECT_EQ(r.flags().rig_category, app::core::kAllRigCategories);
    // Chips change only the filter.
    EXPECT_TRUE(r.all_actions().empty()) << r.all_actions();
}

TEST(RigBrowser, RowsLoadRigsAndTheLoadedRowIsLeftAlone) {
    Rail r;
    ASSERT_TRUE(r.h.click(AccessRole::Button, kDefaultRig));
    // Clicking the row of the rig that is already loaded must not load it again.
    EXPECT_TRUE(r.all_actions().empty()) << r.all_actions();

    // Relies on the fixture's second entry being a factory rig other than the loaded one;
    // otherwise the click would push nothing or name the other bank.
    const std::string other = r.fx.rig_list[1].name;
    ASSERT_TRUE(r.h.click(AccessRole::Button, other));
    EXPECT_EQ(r.all_actions(), "LoadRig \"" + other + "\" factory\n");
}

TEST(RigBrowser, TheLoadedUserRigStillHasItsDeleteButton) {
    Rail r;
    r.fx.rig_list.push_back({"Sunday Jam", domain::RigBank::User});
    // Name and source together decide which row is the loaded one, so both have to change to move
    // the highlight to the user rig.
    r.fx.rig_name = "Sunday Jam";
    r.fx.rig_source = app::core::RigSource::User;
    r.h.frames(2);
    ASSERT_TRUE(r.h.click(AccessRole::Button, "Sunday Jam"));
    EXPECT_TRUE(r.all_actions().empty()) << r.all_actions();
    ASSERT_TRUE(r.h.click(AccessRole::Button, "Delete Sunday Jam"));
    // The text covers all frames so far, so it also shows that the earlier click on the row pushed
    // nothing late.
    EXPECT_EQ(r.all_actions(), "RequestDeleteRig \"Sunday Jam\"\n");
}

TEST(RigBrowser, ARigOfTheSameNameInBothBanksIsToldApartByTheBank) {
    Rail r;
    r.fx.rig_list.push_back({std::string(kDefaultRig), domain::RigBank::User});
    r.h.frames(2);
    const auto rows = r.buttons_named(kDefaultRig);
    ASSERT_EQ(rows.size(), 2u);
    // Two rows with the same label still need separate ids, or they would share focus and clicks.
    EXPECT_NE(rows[0].id, rows[1].id);
    const auto selected = std::count_if(rows.begin(), rows.end(), is_on);
    EXPECT_EQ(selected, 1);
    // The user rig comes first; the factory one is the loaded one.
    EXPECT_FALSE(is_on(rows[0]));
    // Clicks by position, because the name alone cannot say which of the two rows is meant.
    r.h.click_at(gui_core::center(rows[0].bounds));
    EXPECT_EQ(r.all_actions(), "LoadRig \"" + std::string(kDefaultRig) + "\" user\n");

    // An unsaved rig of that name belongs to neither bank: nothing is highlighted.
    r.fx.rig_source = app::core::RigSource::Unsaved;
    r.h.frames(2);
    EXPECT_EQ(r.selected_buttons(), (std::vector<std::string>{"All"}));
}

TEST(RigBrowser, BankButtonsPushTheirCommands) {
    struct Case {
        std::string_view label;
        std::string action;
    };
    for (const Case& c : {Case{"Save", "OpenSaveRigDialog\n"},
                          Case{"Import a .kspreset.json file into your shared bank", "ImportRig\n"},
                          Case{"Export current rig to a .kspreset.json file", "ExportRig\n"}}) {
        // A new rail for each button keeps the action text down to that button's own push.
        Rail r;
        ASSERT_TRUE(r.h.click(AccessRole::Button, c.label)) << c.label;
        EXPECT_EQ(r.all_actions(), c.action);
    }
}

TEST(RigBrowser, TheFocusedSearchFieldKeepsTheWindowShortcutsOff) {
    Rail r;
    // Shows first that the shortcut works in this setup; without that, the empty result further
    // down would prove nothing.
    r.h.key(gui_core::Key::Space);  // nothing focused: the window's shortcut bypasses
    EXPECT_EQ(testkit::actions_text(r.cycle.applied()), "ToggleBypass\n");

    ASSERT_TRUE(r.h.focus(AccessRole::TextInput, "Find a guitar rig"));
    r.h.key(gui_core::Key::Space);
    EXPECT_TRUE(r.cycle.applied().empty()) << testkit::actions_text(r.cycle.applied());
    EXPECT_TRUE(r.flags().text_field_focused);
}

TEST(RigBrowser, ChineseTexts) {
    Rail r;
    // The language is set on the harness's context after the rail has drawn in English, so the
    // frames that follow must pick up the change.
    ecomp::i18n::set_language(r.h.ctx(), ecomp::Language::ChineseSimplified);
    r.h.frames(2);
    EXPECT_TRUE(r.h.find(AccessRole::TextInput, "搜索吉他音色"));
    EXPECT_TRUE(r.shows("我的音色"));
    EXPECT_TRUE(r.shows("暂无保存"));
    EXPECT_TRUE(r.shows("原厂音色 (36)"));
    EXPECT_TRUE(r.h.find(AccessRole::Button, "摇滚"));
    EXPECT_TRUE(r.shows("模块"));
    r.search("zzz");
    EXPECT_TRUE(r.shows("未找到匹配“zzz”的音色"));
}

TEST(LeftRail, TheTabSwitchShowsTheModuleList) {
    Rail r;
    const auto modules = r.h.find("Modules");
    ASSERT_TRUE(modules);
    // The tab labels are looked up by text without a role, so the click goes to the middle of the
    // label's bounds.
    r.h.click_at(gui_core::center(modules->bounds));
    EXPECT_EQ(r.flags().rail_tab, 1);
    EXPECT_TRUE(r.h.find(AccessRole::Button, "Tube Amp Head"));
    EXPECT_FALSE(r.h.find(AccessRole::TextInput, "Find a guitar rig"));
    const auto rigs = r.h.find("Rigs");
    ASSERT_TRUE(rigs);
    r.h.click_at(gui_core::center(rigs->bounds));
    EXPECT_EQ(r.flags().rail_tab, 0);
    EXPECT_TRUE(r.h.find(AccessRole::TextInput, "Find a guitar rig"));
    EXPECT_TRUE(r.all_actions().empty()) << r.all_actions();
}

std::string cell_name(ModuleKind k) { return std::string(domain::descriptor(k).display_name); }
std::string id_of(ModuleKind k) { return std::string(domain::module_kind_id(k)); }

TEST(ModuleList, NoSelectionShowsTheAmpSelected) {
    Rail r;
    r.modules_tab();
    // The chips are not drawn on this tab, so the selected buttons are the module cells alone.
    // With nothing selected the amp stands in; an explicit selection replaces it.
    EXPECT_EQ(r.selected_buttons(), (std::vector<std::string>{cell_name(ModuleKind::Amp)}));
    r.flags().selected_module = static_cast<std::uint8_t>(ModuleKind::Delay);
    r.h.frames(2);
    EXPECT_EQ(r.selected_buttons(), (std::vector<std::string>{cell_name(ModuleKind::Delay)}));
}

TEST(ModuleList, AClickSelectsAChainModuleAndRevealsItsCard) {
    Rail r;
    r.modules_tab();
    ASSERT_TRUE(r.h.click(AccessRole::Button, cell_name(ModuleKind::Delay)));
    EXPECT_EQ(r.all_actions(), "SelectModule " + id_of(ModuleKind::Delay) + "\n");
    // The flag is the request to reveal a card. It is set here for a module that was already in
    // the chain, despite the field's name.
    EXPECT_EQ(r.flags().added_module, static_cast<std::uint8_t>(ModuleKind::Delay));
}

TEST(ModuleList, AModuleOutsideTheChainIsInsertedAndNothingElse) {
    Rail r;
    // Has to happen before modules_tab() draws, so that the cell is already in its absent state
    // when clicked.
    r.fx.rack.remove_module(ModuleKind::Pitch);
    r.modules_tab();
    ASSERT_TRUE(r.h.click(AccessRole::Button, cell_name(ModuleKind::Pitch)));
    EXPECT_EQ(r.all_actions(), "AddModule " + id_of(ModuleKind::Pitch) + "\n");
    // A module that is not in the chain yet has no card to reveal, so the click leaves the request
    // unset.
    EXPECT_EQ(r.flags().added_module, app::core::kNoModule);
}

TEST(ModuleList, ADoubleClickSwitchesTheModule) {
    for (bool enabled : {true, false}) {
        Rail r;
        r.fx.rack.module(ModuleKind::Drive).enabled = enabled;
        r.modules_tab();
        ASSERT_TRUE(r.h.double_click(AccessRole::Button, cell_name(ModuleKind::Drive)));
        const std::string select = "SelectModule " + id_of(ModuleKind::Drive) + "\n";
        // Both presses of the double click select, and the second also switches. For an enabled
        // drive that gives SelectModule, SelectModule, SetModuleEnabled false; the new value is
        // the opposite of the one drawn.
        EXPECT_EQ(r.all_actions(), select + select + "SetModuleEnabled " + id_of(ModuleKind::Drive) + " " +
                                       (enabled ? "false" : "true") + "\n");
    }
}

// Two columns in catalogue order, rows of 60-point cells 6 points apart, all below the tab
// switch; a pane narrower than two minimum cells still gives each cell 74 points.
TEST(ModuleList, TheGridFlowsInCatalogueOrder) {
    for (float pane : {236.0f, 120.0f}) {
        Rail r({pane, 1400});
        r.modules_tab();
        const auto tabs = r.h.find("Modules");
        ASSERT_TRUE(tabs);
        std::vector<gui_core::Rect> cells;
        for (ModuleKind k : domain::ALL_MODULE_KINDS) {
            const auto cell = r.h.find(AccessRole::Button, cell_name(k));
            ASSERT_TRUE(cell) << cell_name(k);
            cells.push_back(cell->bounds);
        }
        const float w = gui_core::width(cells[0]);
        // 154 is two minimum cells and their gap, 74 + 6 + 74. Of the two panes tried, 120 falls
        // below it and 236 does not.
        if (pane < 154.0f) {
            EXPECT_FLOAT_EQ(w, 74.0f);
        }
        EXPECT_GE(cells[0].min.y, tabs->bounds.max.y) << pane;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const gui_core::Rect& c = cells[i];
            EXPECT_FLOAT_EQ(gui_core::width(c), w) << i;
            EXPECT_FLOAT_EQ(gui_core::height(c), 60.0f) << i;
            // Integer division gives the row: cells 4 and 5 both land in row 2, 132 points below
            // the first. The remainder on the next line gives the column.
            EXPECT_FLOAT_EQ(c.min.y, cells[0].min.y + 66.0f * static_cast<float>(i / 2)) << pane << " " << i;
            EXPECT_FLOAT_EQ(c.min.x, cells[i % 2].min.x) << i;
        }
        EXPECT_FLOAT_EQ(cells[1].min.x, cells[0].max.x + 6.0f);
    }
}

// The pixels of a cell's thumbnail, inside its panel frame.
std::vector<std::uint8_t> thumbnail(Rail& r, ModuleKind kind) {
    r.modules_tab();
    const auto cell = r.h.find(AccessRole::Button, cell_name(kind));
    EXPECT_TRUE(cell);
    // EXPECT_TRUE records a failure but does not leave the function, so this return keeps the
    // empty optional from being dereferenced below.
    if (!cell) return {};
    const ecomp::testkit::Image img = r.h.render();
    const gui_core::Rect b = cell->bounds;
    std::vector<std::uint8_t> out;
    // The insets cut away the frame and leave the middle of the cell. Points are used directly as
    // pixel indices, and each pixel contributes its four channel bytes, row by row, so two crops
    // compare byte for byte.
    for (int y = static_cast<int>(b.min.y) + 28; y < static_cast<int>(b.max.y) - 10; ++y)
        for (int x = static_cast<int>(b.min.x) + 14; x < static_cast<int>(b.max.x) - 14; ++x)
            for (int c = 0; c < 4; ++c) out.push_back(img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4 + c]);
    return out;
}

TEST(ModuleList, AThumbnailIsLitOnlyForAModuleInTheChainAndOn) {
    // The delay keeps its enabled flag in all three; only the chain and the flag differ.
    Rail on;
    on.fx.rack.module(ModuleKind::Delay).enabled = true;
    Rail off;
    off.fx.rack.module(ModuleKind::Delay).enabled = false;
    Rail removed;
    removed.fx.rack.remove_module(ModuleKind::Delay);
    removed.fx.rack.module(ModuleKind::Delay).enabled = true;  // a flag nobody hears

    const auto lit = thumbnail(on, ModuleKind::Delay);
    const auto dark = thumbnail(off, ModuleKind::Delay);
    const auto absent = thumbnail(removed, ModuleKind::Delay);
    // An empty crop means the cell was not found; stopping here keeps the comparisons from running
    // on nothing.
    ASSERT_FALSE(lit.empty());
    EXPECT_NE(lit, dark);
    // A removed module must look exactly like one that is switched off, even with its enabled flag
    // set.
    EXPECT_EQ(absent, dark);
}

// Space on a focused control of the rail acts once, as that control, and never also bypasses.
TEST(LeftRail, SpaceOnAFocusedControlActsOnceWithoutBypassing) {
    struct Case {
        std::string_view what;
        bool modules;
        std::string label;
        std::string actions;
    };
    const std::string other = testkit::ViewFixture().rig_list[1].name;
    const std::vector<Case> cases{
        {"category chip", false, "Rock", ""},
        {"rig row", false, other, "LoadRig \"" + other + "\" factory\n"},
        {"delete button", false, "Delete Sunday Jam", "RequestDeleteRig \"Sunday Jam\"\n"},
        {"module cell", true, cell_name(ModuleKind::Delay), "SelectModule " + id_of(ModuleKind::Delay) + "\n"},
        {"absent module cell", true, cell_name(ModuleKind::Pitch), "AddModule " + id_of(ModuleKind::Pitch) + "\n"},
        {"save button", false, "Save", "OpenSaveRigDialog\n"},
    };
    for (const Case& c : cases) {
        Rail r;
        // Both changes are made for all cases, though just the delete button and the absent cell
        // need them, so one setup serves the whole table.
        r.fx.rig_list.push_back({"Sunday Jam", domain::RigBank::User});
        r.fx.rack.remove_module(ModuleKind::Pitch);
        if (c.modules) r.modules_tab();
        r.h.frames(2);
        ASSERT_TRUE(r.h.focus(AccessRole::Button, c.label)) << c.what;
        // Taken after the focus has been set, so that frames spent on reaching the control do not
        // count towards its actions.
        const std::size_t before = r.cycle.history().size();
        r.h.key(gui_core::Key::Space);
        // One more frame, to catch an action that a single key press might push a second time.
        r.h.frame();
        std::string after;
        for (std::size_t i = before; i < r.cycle.history().size(); ++i)
            after += testkit::actions_text(r.cycle.history()[i]);
        EXPECT_EQ(after, c.actions) << c.what;
        EXPECT_EQ(r.h.late().space, 0) << c.what;
        // A chip pushes no action, so the empty text above cannot show that the key worked. The
        // filter can: one activation sets 1, while a second would clear it back to all categories.
        if (c.what == "category chip") {
            EXPECT_EQ(r.flags().rig_category, 1);
        }
    }
}

}  // namespace
}  // namespace kestova::ui::rails
