// Alerts, empty states and badges: the alert's layout decisions as a table, the three forms
// as laid out, its buttons, the colours by tone, and the sizes of the block and the pill.
#include <gtest/gtest.h>

#include <optional>

#include "ecomp/alert.hpp"
#include "ecomp_testkit/harness.hpp"

namespace ecomp {
namespace {

using gui_core::AccessRole;
using testkit::Harness;

// The rows fit these sums: d is the width less 30 and less the reserve, so 400 − 30 − 30 = 340.
// The action takes its label plus 22, at least 76, and stays inline while d less that width and a
// gap of 10 leaves 170. The inline form needs d of at least 88, which 118 and 117 straddle.
TEST(AlertMetrics, FormsByAvailableWidth) {
    struct Case {
        float avail;
        bool dismissible;
        // No value means an alert without an action, which is different from an action with a
        // narrow label.
        std::optional<float> label;
        float reserve, action_width, d;
        bool action_inline, inline_form;
    };
    const Case kCases[] = {
        {400, true, 90.0f, 30, 112, 340, true, true},       // 340 − 122 = 218 ≥ 170
        {300, true, 90.0f, 30, 112, 240, false, true},      // 240 − 122 = 118 < 170
        {110, true, 90.0f, 30, 112, 50, false, false},      // 50 < 88
        {118, false, std::nullopt, 0, 0, 88, true, true},   // no action is always inline
        {117, false, std::nullopt, 0, 0, 87, true, false},  //
        {300, false, 20.0f, 0, 76, 270, true, true},        // a short label still gets 76
        {0, false, std::nullopt, 0, 0, -29, true, false},   // a region narrower than 1 counts as 1
    };
    for (const Case& c : kCases) {
        const AlertMetrics m = Alert::metrics(c.avail, c.dismissible, c.label);
        EXPECT_FLOAT_EQ(m.reserve, c.reserve) << c.avail;
        EXPECT_FLOAT_EQ(m.action_width, c.action_width) << c.avail;
        EXPECT_FLOAT_EQ(m.d, c.d) << c.avail;
        EXPECT_EQ(m.action_inline, c.action_inline) << c.avail;
        EXPECT_EQ(m.inline_form, c.inline_form) << c.avail;
    }
}

// Neutral takes its fill from the surface; Danger stands for the tinted tones, whose fill starts
// from the raised colour.
TEST(AlertColors, ToneZeroIsTheNeutralSurfaceAndOthersTintTheRaisedColour) {
    const Theme t = Theme::default_theme();
    const Alert::Colors n = Alert::colors(t, Tone::Neutral);
    EXPECT_EQ(n.tone, t.muted);
    EXPECT_EQ(n.fill, t.surface);
    EXPECT_EQ(n.stroke, paint::mix(t.surface, t.border, 0.35f));
    const Alert::Colors d = Alert::colors(t, Tone::Danger);
    EXPECT_EQ(d.tone, t.danger);
    // The tint is stronger in a dark theme. Both shares are written out so the test holds
    // whichever kind the default theme is.
    EXPECT_EQ(d.fill, paint::mix(t.raised, t.danger, t.dark ? 0.09f : 0.055f));
    // The stroke is mixed from the fill that is already tinted, not from the raised colour, so a
    // change to the fill's share moves the stroke as well.
    EXPECT_EQ(d.stroke, paint::mix(d.fill, t.danger, t.dark ? 0.18f : 0.14f));
    EXPECT_EQ(Alert::colors(t, Tone::Accent).tone, t.accent_strong);
    EXPECT_EQ(d.message, paint::mix(t.text, t.muted, 0.62f));
    EXPECT_EQ(Alert::default_icon(Tone::Neutral), icons::info);
    EXPECT_EQ(Alert::default_icon(Tone::Success), icons::check);
    EXPECT_EQ(Alert::default_icon(Tone::Warning), icons::warning);
    EXPECT_EQ(Alert::default_icon(Tone::Danger), icons::alert);
}

// An alert with an action, a dismiss button and a message, laid out at a chosen content width and
// run for two frames, so the tests can read positions as soon as it is built. The ui callback
// holds `this`, so a Banner has to stay where it was made.
struct Banner {
    Harness h;
    float width = 400;
    bool dismissed = false;
    int actions = 0;
    explicit Banner(float w) : width(w) {
        h.set_ui([this](gui_core::Ui& ui) {
            // The frame's margins and stroke take 26 points of the region.
            ui.allocate_ui_with_layout({width + 26.0f, 0.0f}, gui_core::Layout::top_down(gui_core::Align::Min),
                                       [&](gui_core::Ui& r) {
                                           r.set_width(width + 26.0f);
                                           const AlertOutcome o = Alert(7, "Audio is not available")
                                                                      .message("The device was unplugged.")
                                                                      .action("Reconnect the device")
                                                                      .dismissible("Dismiss")
                                                                      .tone(Tone::Warning)
                                                                      .show(r);
                                           // The callback runs in every frame and the outcome is
                                           // that frame's alone, so results are gathered in
                                           // members: dismissed stays set, actions counts.
                                           if (o.dismissed) dismissed = true;
                                           if (o.action_clicked) ++actions;
                                       });
        });
        h.frames(2);
    }
    // The name must be one the harness has recorded, since the result is dereferenced at once.
    gui_core::Rect rect(std::string_view name) const { return h.find(name)->bounds; }
};

TEST(Alert, OneRowThenTheActionBelowThenStacked) {
    // The three widths follow the rows for 400, 300 and 110 in AlertMetrics, here with a measured
    // label and real positions.
    Banner wide(400);
    const auto title = wide.rect("Audio is not available");
    const auto action = wide.rect("Reconnect the device");
    const auto dismiss = wide.rect("Dismiss");
    EXPECT_FLOAT_EQ(action.min.y, dismiss.min.y) << "one row";
    EXPECT_LT(title.max.x, action.min.x);
    EXPECT_LT(action.max.x, dismiss.min.x);

    // At 300, d is 240. Less the gap of 10 and the smallest action width of 76 that leaves 154,
    // under the 170 needed, so the action goes below however short its label is.
    Banner mid(300);
    const auto m_title = mid.rect("Audio is not available");
    const auto m_action = mid.rect("Reconnect the device");
    const auto m_dismiss = mid.rect("Dismiss");
    EXPECT_GT(m_action.min.y, mid.rect("The device was unplugged.").max.y) << "the action below";
    EXPECT_NEAR(m_action.max.x, m_dismiss.max.x, 0.5f) << "right-aligned";
    EXPECT_LT(m_dismiss.max.y, m_action.min.y);
    EXPECT_LT(m_title.min.x, m_action.min.x);

    // At 110, d is 50, below the 88 that the inline form needs, so title, message and action are
    // stacked.
    Banner narrow(110);
    const auto n_title = narrow.rect("Audio is not available");
    const auto n_dismiss = narrow.rect("Dismiss");
    EXPECT_GT(n_title.min.y, n_dismiss.min.y) << "the title under the icon row";
    EXPECT_GT(narrow.rect("Reconnect the device").min.y, narrow.rect("The device was unplugged.").max.y);
}

TEST(Alert, ItsButtonsReportAndTheAlertHidesNothing) {
    Banner b(400);
    b.h.click(AccessRole::Button, "Dismiss");
    EXPECT_TRUE(b.dismissed);
    // Clicked after the dismissal on purpose: the alert only reports the click, and it stays on
    // screen for as long as the caller goes on showing it.
    b.h.click(AccessRole::Button, "Reconnect the device");
    // Exactly one, so a single click must not be reported again in later frames.
    EXPECT_EQ(b.actions, 1);
    EXPECT_TRUE(b.h.find("Audio is not available"));
}

TEST(Alert, WithoutActionOrDismissOnlyIconAndText) {
    Harness h;
    gui_core::Rect alert{};
    h.set_ui([&](gui_core::Ui& ui) {
        // The explicit icon replaces the one the tone would choose, which for Danger is
        // icons::alert.
        alert = Alert(1, "Audio is not available").tone(Tone::Danger).icon(icons::warning).show(ui).response.rect;
    });
    h.frames(2);
    for (const auto& r : h.records()) EXPECT_NE(r.role, AccessRole::Button);
    // 22 for the icon row, 20 of margins: a one-line title fits beside the icon.
    EXPECT_FLOAT_EQ(gui_core::height(alert), 42.0f);
}

TEST(EmptyState, SizesAndWidth) {
    const EmptyStateMetrics large = EmptyState::metrics(false), small = EmptyState::metrics(true);
    // The halo extends past the box by 14 in the large form and by 8 in the small one.
    EXPECT_FLOAT_EQ(large.halo, large.box + 14.0f);
    EXPECT_FLOAT_EQ(small.halo, small.box + 8.0f);
    EXPECT_FLOAT_EQ(small.title_size, 14.0f);
    EXPECT_FLOAT_EQ(large.margin_y, 30.0f);

    Harness h;
    // Written anew in each frame by the callback, so after frames(2) they hold the last layout.
    gui_core::Rect column{}, in_row{};
    h.set_ui([&](gui_core::Ui& ui) {
        column = EmptyState(icons::file_check, "No modules").body("Add one from the list.").show(ui).rect;
        ui.horizontal(
            [&](gui_core::Ui& row) { in_row = EmptyState(icons::file_check, "Empty").small(true).show(row).rect; });
    });
    h.frames(2);
    // 800 is the full width of the region the harness offers here; in the row below, the same
    // block must not claim the space that is left.
    EXPECT_FLOAT_EQ(gui_core::width(column), 800.0f) << "spans the region";
    EXPECT_LT(gui_core::width(in_row), 200.0f) << "keeps its natural width in a row";
    EXPECT_TRUE(h.find("No modules"));
    EXPECT_TRUE(h.find("Add one from the list."));
}

TEST(Badge, PillAroundItsTextAndEmptyWithoutOne) {
    Harness h;
    gui_core::Rect full{}, empty{};
    h.set_ui([&](gui_core::Ui& ui) {
        full = Badge("Live", Tone::Success).show(ui).rect;
        empty = Badge("", Tone::Danger).show(ui).rect;
    });
    h.frames(2);
    const auto rec = h.find("Live");
    ASSERT_TRUE(rec);
    EXPECT_FALSE(rec->disabled);
    // With no text the pill still has a width of 14, and any text must make it wider than that.
    EXPECT_FLOAT_EQ(gui_core::width(empty), 14.0f);
    // The height must not depend on the text, so an empty badge lines up with a filled one.
    EXPECT_FLOAT_EQ(gui_core::height(empty), gui_core::height(full));
    EXPECT_GT(gui_core::width(full), 14.0f);
}

}  // namespace
}  // namespace ecomp
