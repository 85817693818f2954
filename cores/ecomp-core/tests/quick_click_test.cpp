// A click whose press and release arrive in one frame (a touchpad tap, a fast click, a tool's
// synthetic click) does what a slower click does, on every kind of control.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "ecomp/button.hpp"
#include "ecomp/search_field.hpp"
#include "ecomp/segmented_control.hpp"
#include "ecomp/select.hpp"
#include "ecomp_testkit/harness.hpp"

namespace ecomp {
namespace {

using gui_core::AccessRole;
using gui_core::Id;
using testkit::Harness;

// The labels double as the names under which the tests look up the select and its options.
const std::array<SelectOption, 3> kRates{
    {{std::nullopt, "44.1 kHz"}, {std::nullopt, "48 kHz"}, {std::nullopt, "96 kHz"}}};
constexpr std::array<Segment, 3> kTabs{{{"Rigs"}, {"Modules"}, {"Looper"}}};

// Holds the state the controls write to. The callback captures this, so a Panel must stay where it
// was built and not be copied or moved.
struct Panel {
    Harness h;
    int clicks = 0;
    std::string query;
    std::size_t rate = 0, tab = 0;
    Id field = Id::make("qc-search");

    Panel() {
        h.set_ui([this](gui_core::Ui& ui) {
            if (Button("Save rig").show(ui).clicked()) ++clicks;
            SearchField(field, query).hint("Search rigs").show(ui);
            Select(Id::make("qc-rate")).show(ui, rate, kRates);
            SegmentedControl(Id::make("qc-tabs")).show(ui, tab, kTabs);
        });
        // Records exist after a frame has run, so one is run here to let find() work at once.
        h.frame();
    }
};

TEST(QuickClick, PressAndReleaseInOneFrameAreAClickOnEveryControl) {
    struct Case {
        const char* name;
        const char* record;  // the control's record, by name
        std::function<void(Panel&)> check;
    };
    const Case cases[] = {
        {"a button clicks", "Save rig", [](Panel& p) { EXPECT_EQ(p.clicks, 1); }},
        {"the search field takes focus and the letters typed next", "Search rigs",
         [](Panel& p) {
             // The focus belongs to the inner input, whose id is derived from the field's id and
             // is not the same.
             EXPECT_EQ(p.h.ctx().focused(), search_field::input_id(p.field));
             p.h.text("ab");
             EXPECT_EQ(p.query, "ab");
         }},
        {"a select opens its list", "44.1 kHz",
         [](Panel& p) {
             p.h.frames(2);
             EXPECT_TRUE(p.h.ctx().any_popup_open());
             EXPECT_TRUE(p.h.find("96 kHz")) << "the open select shows no list";
         }},
        {"a segment selects", "Looper", [](Panel& p) { EXPECT_EQ(p.tab, 2u); }},
    };
    // A new Panel per case keeps one control's focus or open popup from affecting the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel p;
        const auto r = p.h.find(c.record);
        ASSERT_TRUE(r) << c.record;
        p.h.tap_at(gui_core::center(r->bounds));
        // One frame more lets the controls act on the tap before the result is read.
        p.h.frame();
        c.check(p);
    }
}

TEST(QuickClick, ATapOnAnOptionOfTheOpenListPicksIt) {
    Panel p;
    ASSERT_TRUE(p.h.tap(AccessRole::ComboBox, "44.1 kHz"));
    // The list gets two frames to appear before its options are looked up.
    p.h.frames(2);
    const auto option = p.h.find("96 kHz");
    ASSERT_TRUE(option);
    p.h.tap_at(gui_core::center(option->bounds));
    p.h.frame();
    // The pick is stored as an index, so "96 kHz" is 2, and the popup closes with it.
    EXPECT_EQ(p.rate, 2u);
    EXPECT_FALSE(p.h.ctx().any_popup_open());
}

}  // namespace
}  // namespace ecomp
