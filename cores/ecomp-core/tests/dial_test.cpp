// The dial's drags, key steps, double click, edge ranges and its strip.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "ecomp/dial.hpp"
#include "ecomp/dial_strip.hpp"
#include "ecomp/style.hpp"
#include "ecomp_testkit/harness.hpp"

namespace ecomp {
namespace {

using gui_core::Key;
using gui_core::Modifiers;
using testkit::Harness;

// One dial labelled "Gain" on a headless harness, bound to value. The UI closure captures this, so
// a rig must stay where it was built: a copied or moved one would still drive the old object's
// fields. The closure reads the fields again on each pass, so a test may set def between inputs.
// changes counts the passes in which the dial reported a change.
struct DialRig {
    Harness h;
    float value;
    float min, max;
    std::optional<float> def;
    int changes = 0;
    DialRig(float v, float lo, float hi) : value(v), min(lo), max(hi) {
        h.set_ui([this](gui_core::Ui& ui) {
            Dial d(value, min, max);
            d.label("Gain").decimals(2);
            if (def) d.default_value(*def);
            if (d.show(ui).changed()) ++changes;
        });
        // Runs a frame at once, so the dial has a record to be found before a test sends input.
        h.frame();
    }
    // Dereferences the result of find() unchecked, so it may be called only while the dial is on
    // screen under this label.
    gui_core::Pos2 centre() { return gui_core::center(h.find(gui_core::AccessRole::Slider, "Gain")->bounds); }
};

TEST(Dial, DragsCoverTheRangeIn150PointsShiftATenthSidewaysCounts035) {
    struct Case {
        gui_core::Vec2 delta;
        bool shift;
        float expected;
    };
    // Screen y grows downwards, so a negative y is an upward drag and raises the value. Sideways
    // travel is weighted by 0.35: 100 points count as 35, and 35 / 150 is about 0.233 of the
    // range.
    const Case cases[] = {
        {{0, -150}, false, 1.0f},  // the whole range
        {{0, -75}, false, 0.5f},
        {{0, -150}, true, 0.1f},  // a tenth with Shift
        {{100, 0}, false, 0.35f * 100.0f / 150.0f},
        {{0, 60}, false, 0.0f},  // down from 0 stays at the minimum
    };
    for (const Case& c : cases) {
        // A new rig for each case starts at 0 again, so drags do not add up.
        DialRig r(0.0f, 0.0f, 1.0f);
        Modifiers held;
        held.shift = c.shift;
        r.h.drag_from(r.centre(), c.delta, held);
        EXPECT_NEAR(r.value, c.expected, 1e-4f) << c.delta.x << "," << c.delta.y << " shift " << c.shift;
    }
}

TEST(Dial, KeysStepFromFocusAndOnlyTheFirstKeyActs) {
    DialRig r(0.5f, 0.0f, 1.0f);
    r.h.focus_id(r.h.find(gui_core::AccessRole::Slider, "Gain")->id);
    // If both presses acted, the value would be back at 0.5; 0.51 shows that one step of a
    // hundredth of the range was taken.
    r.h.keys({Key::ArrowUp, Key::ArrowLeft});
    EXPECT_NEAR(r.value, 0.51f, 1e-6f);  // Up applied, Left left alone
    // Shift makes the step a fifth as large: 0.51 - 0.002 = 0.508.
    r.h.key(Key::ArrowDown, Modifiers::shift_mod());
    EXPECT_NEAR(r.value, 0.508f, 1e-6f);
    // A page step is five plain steps: 0.508 + 0.05 = 0.558.
    r.h.key(Key::PageUp);
    EXPECT_NEAR(r.value, 0.558f, 1e-6f);
    r.h.key(Key::Home, Modifiers::ctrl_mod());
    EXPECT_NEAR(r.value, 0.558f, 1e-6f);  // Ctrl+Home is someone else's
    // Shift does not keep the dial from taking Home. The ends are compared exactly, because they
    // are written as given and not reached by adding steps.
    r.h.key(Key::Home, Modifiers::shift_mod());
    EXPECT_EQ(r.value, 0.0f);
    r.h.key(Key::End);
    EXPECT_EQ(r.value, 1.0f);
    const int before = r.changes;
    r.h.key(Key::ArrowUp);  // already at the top: no change reported
    EXPECT_EQ(r.changes, before);
}

TEST(Dial, ArrowLeftStaysInTheInputForOthers) {
    Harness h;
    float v = 0.5f;
    int left_seen = 0;
    h.set_ui([&](gui_core::Ui& ui) {
        Dial(v, 0.0f, 1.0f).label("Gain").show(ui);
        // Counted after the dial was shown in the same pass, so this sees what the dial left in
        // the input. A dial that took the unused arrow as well would leave the sum at 0.
        left_seen += ui.ctx().input().num_presses(Key::ArrowLeft);
    });
    h.frame();
    h.focus_id(h.find("Gain")->id);
    h.keys({Key::ArrowUp, Key::ArrowLeft});
    EXPECT_EQ(left_seen, 1);
}

TEST(Dial, ZeroSpanAcceptsOnlyHomeAndEnd) {
    // With both ends at 2 there is no span to step or drag through. The NaN start makes a stray
    // write visible, since writing a number would end the isnan checks.
    DialRig r(std::numeric_limits<float>::quiet_NaN(), 2.0f, 2.0f);
    r.h.focus_id(r.h.find("Gain")->id);
    r.h.key(Key::ArrowUp);
    EXPECT_TRUE(std::isnan(r.value));
    r.h.drag_from(r.centre(), {0, -100});
    EXPECT_TRUE(std::isnan(r.value));
    r.h.key(Key::End);
    EXPECT_EQ(r.value, 2.0f);
}

TEST(Dial, InvalidRangeIsInert) {
    // Reversed ends, an infinite end, and two finite ends whose distance overflows: 3e38 - (-3e38)
    // = 6e38 is beyond the largest float, about 3.4e38.
    for (auto [lo, hi] : std::vector<std::pair<float, float>>{
             {1.0f, 0.0f}, {0.0f, std::numeric_limits<float>::infinity()}, {-3e38f, 3e38f}}) {
        DialRig r(0.25f, lo, hi);
        const auto node = r.h.find("Gain");
        ASSERT_TRUE(node);
        EXPECT_TRUE(node->disabled);
        r.h.drag_from(r.centre(), {0, -100});
        r.h.click_at(r.centre());
        r.h.key(Key::End);
        EXPECT_EQ(r.value, 0.25f);
        // Neither the drag nor the click may give an inert dial the focus.
        EXPECT_EQ(r.h.ctx().focused(), std::nullopt);
    }
}

TEST(Dial, MinusZeroOverPlusZeroAndNanAreWritten) {
    // A key step that lands on −0 replaces a stored +0; a stored NaN is replaced by any step.
    DialRig r(0.0f, -1.0f, 0.0f);
    r.def = -0.0f;
    r.h.double_click_at(r.centre());
    // -0 and +0 compare equal, so only the sign bit shows that the default was written. For the
    // same reason a plain equality test would miss this change.
    EXPECT_TRUE(std::signbit(r.value));
    EXPECT_EQ(r.changes, 1);

    DialRig n(std::numeric_limits<float>::quiet_NaN(), -1.0f, 1.0f);
    n.h.focus_id(n.h.find("Gain")->id);
    // Adding a step to NaN gives NaN again, so the step has to start from a finite number.
    n.h.key(Key::ArrowUp);
    EXPECT_NEAR(n.value, 0.02f, 1e-6f);  // from 0, one step of a span of 2
}

TEST(Dial, DoubleClickRestoresTheDefaultClamped) {
    DialRig r(0.3f, 0.0f, 1.0f);
    r.h.double_click_at(r.centre());
    EXPECT_EQ(r.value, 0.3f);  // no default: nothing
    // The closure picks the default up on the next pass. 7 lies outside 0 to 1, so the double
    // click writes the upper end.
    r.def = 7.0f;
    r.h.double_click_at(r.centre());
    EXPECT_EQ(r.value, 1.0f);
}

TEST(Dial, BipolarTextAndReadsValueWhenUnlabelled) {
    Harness h;
    float v = 3.0f;
    h.set_ui([&](gui_core::Ui& ui) { Dial(v, -12.0f, 12.0f).bipolar(true).decimals(1).suffix("dB").show(ui); });
    h.frame();
    // Without a label the value text becomes the record's name: the plus sign comes from bipolar,
    // the single decimal from decimals(1), and a space goes before the suffix.
    EXPECT_TRUE(h.find(gui_core::AccessRole::Slider, "+3.0 dB"));
}

// A describer replaces the kit's record and is handed what the dial shows: its caption, the value
// text, the value (a non-finite one as the dial shows it) and whether it takes input.
TEST(Dial, ADescriberWritesTheRecordFromWhatTheDialShows) {
    struct Seen {
        std::string label, text;
        double value = 0.0;
        bool enabled = false;
        int calls = 0;
    };
    // The describer lambda captures nothing, so it reports through a static. It is reset below
    // because a static keeps its content if the test runs again in the same process.
    static Seen seen;
    seen = {};
    Harness h;
    float v = std::numeric_limits<float>::infinity();
    bool enabled = true;
    h.set_ui([&](gui_core::Ui& ui) {
        if (!enabled) ui.disable();
        Dial(v, -12.0f, 12.0f)
            .label("Level")
            .decimals(1)
            .suffix("dB")
            .describer(
                [](const gui_core::Response& r, std::string_view label, std::string_view text, double value, bool on) {
                    // The right side is built in full before the assignment, so calls + 1 still
                    // reads the old count.
                    seen = {std::string(label), std::string(text), value, on, seen.calls + 1};
                    gui_core::Context ctx = r.ctx;
                    ctx.accessibility_node(r.id, [&](gui_core::AccessNode& n) {
                        n.role = gui_core::AccessRole::Slider;
                        n.name = "described " + std::string(label);
                    });
                })
            .show(ui);
    });
    h.frame();
    EXPECT_TRUE(h.find(gui_core::AccessRole::Slider, "described Level"));
    EXPECT_FALSE(h.find(gui_core::AccessRole::Slider, "Level"));
    EXPECT_GE(seen.calls, 1);
    EXPECT_EQ(seen.label, "Level");
    // Infinity is handed over as the upper end of the range, 12, as the dial shows it.
    EXPECT_EQ(seen.value, 12.0);
    EXPECT_TRUE(seen.enabled);
    EXPECT_FALSE(seen.text.empty());

    enabled = false;
    h.frame();
    EXPECT_FALSE(seen.enabled);
}

TEST(DialStrip, FollowsThePointerWhenTheCallerLagsAndDoubleClickGivesTheMark) {
    Harness h({}, {900, 300});
    const MacroStrip strip(gui_core::Id::make("macros"), gui_core::rgb(80, 160, 255));
    std::vector<std::optional<DialStripChange>> reports;
    float caller_value = 0.2f;  // never updated by this caller
    h.set_ui([&](gui_core::Ui& ui) {
        // Built anew with 0.2 on each pass, so the strip itself has to remember how far the drag
        // has come.
        const std::vector<MacroStripItem> items{MacroStripItem("Tone", caller_value)};
        reports.push_back(DialStrip(strip, items).show(ui, theme::current(ui)));
    });
    h.frame();
    const auto node = h.find("Tone");
    ASSERT_TRUE(node);
    reports.clear();
    h.drag_from(gui_core::center(node->bounds), {0, -60});
    std::optional<DialStripChange> last;
    for (auto& r : reports)
        if (r) last = r;
    ASSERT_TRUE(last);
    EXPECT_EQ(last->index, 0u);
    EXPECT_NEAR(last->value, 0.6f, 1e-3f);  // 20 % + 60/150 of the range, not stuck at 20 %
    reports.clear();
    h.double_click_at(gui_core::center(node->bounds));
    // Cleared so that a report left from the drag cannot satisfy the double-click checks.
    last.reset();
    for (auto& r : reports)
        if (r) last = r;
    ASSERT_TRUE(last);
    EXPECT_FLOAT_EQ(last->value, 0.5f);
}

TEST(DialStrip, CellWidths) {
    // An even share of 400 among 8 is at most 50, so the lower limit of 62 applies. A single cell
    // in 1000 stops at the upper limit of 118. Four cells in 400 fall between the two: 382 / 4 =
    // 95.5.
    EXPECT_EQ(dial_strip::cell_width(400, 8), 62.0f);
    EXPECT_EQ(dial_strip::cell_width(1000, 1), 118.0f);
    EXPECT_FLOAT_EQ(dial_strip::cell_width(400, 4), (400.0f - 18.0f) / 4.0f);
}

TEST(DialStrip, EmptyListDrawsNothing) {
    Harness h;
    const MacroStrip strip(gui_core::Id::make("macros"), gui_core::rgb(80, 160, 255));
    std::optional<DialStripChange> r;
    h.set_ui([&](gui_core::Ui& ui) { r = DialStrip(strip, {}).show(ui, theme::current(ui)); });
    h.frame();
    EXPECT_FALSE(r);
    EXPECT_TRUE(h.records().empty());
}

}  // namespace
}  // namespace ecomp
