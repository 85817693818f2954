// The dropdown and its search field: matching and stepping tables, clamping, the popup's
// keyboard (arrows, Escape in three steps, composition), row clicks, a disabled region, the
// list's scroll height, and the keys a control acted on never reaching the window's shortcuts.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "ecomp/search_field.hpp"
#include "ecomp/select.hpp"
#include "ecomp_testkit/harness.hpp"

namespace ecomp {
namespace {

using gui_core::AccessRole;
using gui_core::Id;
using gui_core::Key;
using testkit::Harness;

// Runs the dropdown's pure helpers on plain tables and the whole widget through a headless
// harness. Most of the cases share these four options, where the third one, index 2, is disabled
// so that stepping has something to jump over. Widget cases install a UI callback, feed it clicks
// or keys, then read back what the callback wrote into the caller's selection, query and change
// count. The popup has to be opened before keys are sent, and counters are reset before the step
// being measured.
const std::array<SelectOption, 4> kRiffs{{
    {"Warm Em9 clean arpeggio", "Clean Arp"},
    {"Classic rock power chords", "Rock Riff"},
    {"Tight Drop-C palm-mute chugs", "Metal Chug", icons::kNoIcon, false},
    {"Expressive D-minor lead solo", "Lead Solo"},
}};

TEST(SelectMatching, KeyTrimsAndLowersAndSearchesSecondaryText) {
    EXPECT_EQ(select::match_key("  RoCK \t"), "rock");
    EXPECT_EQ(select::match_key("   "), "");
    // Lowering has to reach beyond ASCII: accented Latin and Cyrillic letters are folded too.
    EXPECT_EQ(select::match_key("ÉCHO Звук"), "écho звук");
    struct Case {
        const char* query;
        std::vector<std::size_t> indices;
    };
    // An empty or blank query keeps all four rows, the disabled one included, because filtering
    // ignores the enabled flag. "chords" occurs only in the secondary text of row 1, while "lo" is
    // found inside "Solo" in row 3.
    const Case kCases[] = {
        {"", {0, 1, 2, 3}}, {"   ", {0, 1, 2, 3}}, {" RIFF ", {1}}, {"chords", {1}}, {"lo", {3}}, {"zzz", {}},
    };
    for (const Case& c : kCases) {
        std::vector<std::size_t> got;
        for (const auto& m : select::filter_options(kRiffs, select::match_key(c.query))) got.push_back(m.index);
        EXPECT_EQ(got, c.indices) << c.query;
    }
}

TEST(SelectStepping, WrapsSkipsDisabledAndStartsAtTheEnds) {
    const auto all = select::filter_options(kRiffs, "");
    struct Case {
        std::optional<std::size_t> sel;
        int step;
        std::optional<std::size_t> next;
    };
    // Each row is selection, direction, expected target. From 1 going down, 2 is disabled, so the
    // answer is 3; from 3 it wraps to 0. A selection that is disabled (2) or not in the list (9)
    // counts as none: stepping down starts at the first enabled row, stepping up at the last.
    const Case kCases[] = {
        {0, 1, 1}, {1, 1, 3}, {3, 1, 0}, {0, -1, 3}, {std::nullopt, 1, 0}, {std::nullopt, -1, 3}, {2, 1, 0}, {9, -1, 3},
    };
    for (const Case& c : kCases) EXPECT_EQ(select::step_target(all, c.sel, c.step), c.next);
    // Only the disabled row 2 matches "chug", so there is nowhere to step and the result is empty
    // rather than an unusable index.
    const auto only_disabled = select::filter_options(kRiffs, "chug");
    EXPECT_EQ(select::step_target(only_disabled, std::nullopt, 1), std::nullopt);
}

// A dropdown with its state held by the test. The UI callback captures this object's address, so a
// Picker must stay where it was built. Tests may alter the public fields between frames, and the
// next frame picks them up.
struct Picker {
    Harness h;
    std::size_t selected = 0;
    std::string query;
    int changes = 0;
    bool searchable = true;
    std::span<const SelectOption> options = kRiffs;
    Picker() {
        h.set_ui([this](gui_core::Ui& ui) {
            Select s(Id::make("ks-demo-riff"));
            s.width(160).popup_width(240);
            if (searchable) s.search(query, "Search riffs");
            if (s.show(ui, selected, options).changed()) ++changes;
        });
        h.frame();
    }
    void open_popup() {
        std::optional<gui_core::AccessNode> button;
        // The button is looked up by role rather than by name, since its name follows the selected
        // option.
        for (const auto& r : h.records())
            if (r.role == AccessRole::ComboBox) button = r;
        // A failed assertion here leaves only this helper, not the test that called it.
        ASSERT_TRUE(button);
        h.click_at(gui_core::center(button->bounds));
        h.frame();
    }
};

TEST(Select, IndexPastTheListIsClampedAndReported) {
    Harness h;
    // 7 is past the end of three options, so the first frame must write back 2, the last index,
    // and report a change. The caller's variable is then valid, which is why the second frame
    // reports none.
    std::size_t selected = 7;
    std::vector<bool> changed;
    const std::array<SelectOption, 3> three{{{{}, "A"}, {{}, "B"}, {{}, "C"}}};
    h.set_ui([&](gui_core::Ui& ui) { changed.push_back(Select(Id::make("s")).show(ui, selected, three).changed()); });
    h.frame();
    EXPECT_EQ(selected, 2u);
    // Comparing the whole vector also proves that one frame ran the callback exactly once.
    EXPECT_EQ(changed, (std::vector<bool>{true}));
    EXPECT_TRUE(h.find(AccessRole::ComboBox, "C"));
    h.frame();
    EXPECT_FALSE(changed.back());
}

TEST(Select, ArrowsStepWhileOpenAndAreInertWhenNothingIsEnabled) {
    Picker p;
    p.open_popup();
    p.h.key(Key::ArrowDown);
    EXPECT_EQ(p.selected, 1u);
    p.h.key(Key::ArrowDown);
    EXPECT_EQ(p.selected, 3u) << "the disabled riff is skipped";
    p.h.key(Key::ArrowDown);
    EXPECT_EQ(p.selected, 0u);
    EXPECT_EQ(p.changes, 3);
    // Typing goes to the search field and narrows the list to the disabled row; the selection, now
    // filtered out, must stay at 0.
    p.h.text("chug");
    p.h.frame();
    p.changes = 0;
    p.h.key(Key::ArrowDown);
    EXPECT_EQ(p.selected, 0u);
    EXPECT_EQ(p.changes, 0);
}

// With every match disabled the arrows stay in the input for whatever is drawn later.
TEST(Select, ArrowsOverOnlyDisabledMatchesAreLeftInTheInput) {
    Harness h;
    std::size_t selected = 0;
    std::string query;
    // Starts at -1 so that a callback which never ran cannot pass for one that left no arrows.
    int arrows_left = -1;
    h.set_ui([&](gui_core::Ui& ui) {
        Select(Id::make("ks-demo-riff")).search(query, "Search riffs").show(ui, selected, kRiffs);
        // Counted after the dropdown was shown in the same frame, so this sees only the presses it
        // did not take.
        arrows_left = ui.input().num_presses(Key::ArrowDown) + ui.input().num_presses(Key::ArrowUp);
    });
    h.frame();
    ASSERT_TRUE(h.click(AccessRole::ComboBox, "Clean Arp"));
    h.text("chug");
    h.frame();
    h.keys({Key::ArrowDown, Key::ArrowUp});
    EXPECT_EQ(arrows_left, 2);
    EXPECT_EQ(selected, 0u);
    // Emptying the caller's string brings all rows back while the popup is still open, so the next
    // arrow steps from 0 to 1.
    query.clear();
    h.frame();
    h.key(Key::ArrowDown);
    EXPECT_EQ(arrows_left, 0) << "an enabled match takes the arrow";
    EXPECT_EQ(selected, 1u);
}

TEST(Select, ADisabledRegionClosesThePopup) {
    Harness h;
    std::size_t selected = 0;
    bool enabled = true;
    int changes = 0;
    h.set_ui([&](gui_core::Ui& ui) {
        ui.add_enabled_ui(enabled, [&](gui_core::Ui& area) {
            if (Select(Id::make("ks-demo-riff")).show(area, selected, kRiffs).changed()) ++changes;
        });
    });
    h.frame();
    ASSERT_TRUE(h.click(AccessRole::ComboBox, "Clean Arp"));
    ASSERT_TRUE(h.ctx().any_popup_open());
    enabled = false;
    h.frame();
    EXPECT_FALSE(h.ctx().any_popup_open());
    // Sent while the region is disabled; it must neither move the selection nor be kept for when
    // the region comes back.
    h.key(Key::ArrowDown);
    enabled = true;
    h.frames(2);
    EXPECT_FALSE(h.ctx().any_popup_open()) << "it stays closed once the region is enabled again";
    EXPECT_EQ(selected, 0u);
    EXPECT_EQ(changes, 0);
}

TEST(Select, SearchEscapeClearsThenUnfocusesThenCloses) {
    Picker p;
    p.open_popup();
    p.h.text("rock");
    p.h.frame();
    ASSERT_EQ(p.query, "rock");
    // With text present, Escape only empties the query; popup and focus both survive, which the
    // undo below relies on.
    p.h.key(Key::Escape);
    EXPECT_EQ(p.query, "");
    EXPECT_TRUE(p.h.ctx().any_popup_open());
    EXPECT_TRUE(p.h.ctx().focused().has_value());
    // Ctrl+Z brings the cleared text back.
    p.h.key(Key::Z, gui_core::Modifiers::ctrl_mod());
    EXPECT_EQ(p.query, "rock");
    p.h.key(Key::Escape);
    EXPECT_EQ(p.query, "");
    p.h.key(Key::Escape);
    EXPECT_TRUE(p.h.ctx().any_popup_open()) << "the second Escape only gives up focus";
    p.h.key(Key::Escape);
    EXPECT_FALSE(p.h.ctx().any_popup_open());
    // Reopening empties the query.
    p.query = "metal";
    p.open_popup();
    EXPECT_EQ(p.query, "");
}

TEST(Select, EscapeIsInertWhileComposingOrWhenFocusMayMove) {
    Picker p;
    p.open_popup();
    p.h.text("ro");
    p.h.frame();
    // Composing now.
    p.h.ime(gui_core::ImeEventKind::Enabled);
    p.h.ime(gui_core::ImeEventKind::Preedit, "ck");
    p.h.key(Key::Escape);
    EXPECT_TRUE(p.h.ctx().any_popup_open());
    EXPECT_FALSE(p.query.empty());
    // Composing in the last frame.
    p.h.key(Key::Escape);
    EXPECT_FALSE(p.query.empty());
    p.h.ime(gui_core::ImeEventKind::Commit, "ck");
    p.h.ime(gui_core::ImeEventKind::Disabled);
    // Two quiet frames let the composition fall out of the previous frame's state. Otherwise the
    // last check could pass because of composing and not because of Tab.
    p.h.frame();
    p.h.frame();
    const std::string before = p.query;
    // Tab in the same frame: the field does not handle Escape.
    p.h.keys({Key::Tab, Key::Escape});
    EXPECT_EQ(p.query, before);
}

TEST(Select, ClickingTheChosenRowClosesWithoutChange) {
    Picker p;
    p.searchable = false;
    p.open_popup();
    p.changes = 0;
    const auto recs = p.h.records();
    std::optional<gui_core::AccessNode> row;
    // Once chosen, the button carries the same name as the row, so the role test keeps the row
    // from being confused with it.
    for (const auto& r : recs)
        if (r.name == "Rock Riff" && r.role != AccessRole::ComboBox) row = r;
    ASSERT_TRUE(row);
    p.h.click_at(gui_core::center(row->bounds));
    EXPECT_EQ(p.selected, 1u);
    EXPECT_EQ(p.changes, 1);
    EXPECT_FALSE(p.h.ctx().any_popup_open());
    p.open_popup();
    for (const auto& r : p.h.records())
        if (r.name == "Rock Riff" && r.role != AccessRole::ComboBox) row = r;
    // Reset so the count covers only the second click, which picks the row already selected and
    // must close the popup without reporting a change.
    p.changes = 0;
    p.h.click_at(gui_core::center(row->bounds));
    EXPECT_EQ(p.changes, 0);
    EXPECT_FALSE(p.h.ctx().any_popup_open());
}

TEST(Select, NineRowsScrollInside256Points) {
    std::array<SelectOption, 9> nine{};
    const char* names[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
    for (std::size_t i = 0; i < nine.size(); ++i) nine[i].label = names[i];
    Harness h;
    std::size_t sel = 0;
    float list_height = 0, spacing = 0;
    h.set_ui([&](gui_core::Ui& ui) {
        ui.vertical([&](gui_core::Ui& col) {
            std::optional<std::size_t> s = sel;
            const auto matches = select::filter_options(nine, "");
            const float y0 = col.cursor().min.y;
            select::options_scroll(col, Id::make("s"), Id::make("p"), matches, s, Theme::default_theme());
            // The cursor has also moved past the spacing that follows the list, so that gap is
            // recorded and subtracted before comparing with 256.
            list_height = col.cursor().min.y - y0;
            spacing = col.spacing().item_spacing.y;
        });
    });
    h.frames(3);
    EXPECT_FLOAT_EQ(list_height - spacing, 256.0f);
    // Nine rows of 28 with eight gaps of 2 need 268 points, 12 more than the limit, so this list
    // really has to scroll.
    EXPECT_FLOAT_EQ(9 * 28.0f + 8 * 2.0f, 268.0f);
    const auto last = h.find("9");
    ASSERT_TRUE(last);
    EXPECT_GT(last->bounds.max.y, 256.0f) << "the ninth row lies below the visible part";
}

TEST(Select, SpaceOnTheButtonAndOnARowActsOnceAndIsUsedUp) {
    Picker p;
    p.searchable = false;
    const auto button = p.h.find(AccessRole::ComboBox, "Clean Arp");
    ASSERT_TRUE(button);
    p.h.focus_id(button->id);
    p.h.frame();
    p.h.key(Key::Space);
    EXPECT_TRUE(p.h.ctx().any_popup_open());
    // Nothing may remain after the UI has run, or one Space would both open the popup and trigger
    // a window shortcut.
    EXPECT_FALSE(p.h.late().any()) << p.h.late().text();
    p.h.key(Key::Space);
    EXPECT_FALSE(p.h.ctx().any_popup_open()) << "closing on Space";
    EXPECT_FALSE(p.h.late().any()) << p.h.late().text();
    p.h.key(Key::Space);
    std::optional<gui_core::AccessNode> row;
    // No role check is needed here: the button is still named "Clean Arp", so only the row
    // matches.
    for (const auto& r : p.h.records())
        if (r.name == "Lead Solo") row = r;
    ASSERT_TRUE(row);
    p.h.focus_id(row->id);
    p.h.frame();
    p.changes = 0;
    p.h.key(Key::Space);
    EXPECT_EQ(p.selected, 3u);
    EXPECT_EQ(p.changes, 1);
    EXPECT_FALSE(p.h.late().any()) << p.h.late().text();
}

TEST(SearchFieldLayout, WidthsAndTextArea) {
    struct Case {
        float available;
        std::optional<float> desired;
        float width;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Without a wish the width is capped at 280 and never falls below 24. A wish of 30 is raised
    // to 72, yet available space still wins, giving 48 in the third case. An infinite wish in
    // infinite space settles at 240.
    const Case kCases[] = {{600, std::nullopt, 280}, {100, std::nullopt, 100}, {48, 30.0f, 48},
                           {20, std::nullopt, 24},   {inf, 30.0f, 72},         {inf, inf, 240}};
    for (const Case& c : kCases) EXPECT_FLOAT_EQ(search_field::field_width(c.available, c.desired), c.width);
    const gui_core::Rect wide{{0, 0}, {280, 24}};
    EXPECT_FLOAT_EQ(search_field::text_rect(wide, 28).min.x, 28.0f);
    EXPECT_FLOAT_EQ(search_field::text_rect(wide, 28).max.x, 252.0f);
    const gui_core::Rect narrow{{0, 0}, {60, 24}};
    EXPECT_FLOAT_EQ(search_field::text_rect(narrow, 8).min.x, 4.0f) << "no magnifier below 64";
    // At 30 points wide, the 28 reserved on the right would leave almost nothing, so the text
    // keeps its minimum of 24: from 4 to 28.
    const gui_core::Rect tiny{{0, 0}, {30, 24}};
    EXPECT_FLOAT_EQ(search_field::text_rect(tiny, 28).max.x, 28.0f);
    EXPECT_GE(gui_core::width(search_field::text_rect(tiny, 28)), 24.0f);
}

}  // namespace
}  // namespace ecomp
