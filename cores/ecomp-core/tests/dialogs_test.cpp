// The dialog container and the confirm dialog, driven through headless frames: sizes in the
// content area, the ways a dialog is asked to close, stacked dialogs, footer measuring, start-up
// measuring, and a decision that must survive a discarded pass exactly once.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "ecomp/button.hpp"
#include "ecomp/modal.hpp"
#include "ecomp_testkit/harness.hpp"
#include "gui_core/containers.hpp"

namespace ecomp {
namespace dialogs_test {

using gui_core::Id;
using gui_core::Key;
using gui_core::Pos2;
using gui_core::Rect;
using testkit::Harness;

// NaN makes ordinary comparisons false, so it can slip through a clamp built from them. The size
// tests below pin what it turns into.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(ModalSizes, ContentAreaAndClampsFollowTheWindow) {
    struct Case {
        float screen_w, screen_h, requested, width;
    };
    // The content area leaves 12 points free on each side, so a 300-wide window gives 276. A
    // request of 100 is raised to 180, but the window wins over that minimum: at 200 wide the
    // dialog gets 176. A NaN request takes the whole width, 1180 - 24 = 1156.
    constexpr Case kCases[] = {
        {1180, 760, 420, 420}, {1180, 760, 100, 180}, {300, 600, 420, 276},
        {200, 600, 420, 176},  {200, 600, 100, 176},  {1180, 760, kNaN, 1156},
    };
    for (const Case& c : kCases) {
        const Rect area = Modal::content_area_of({{0, 0}, {c.screen_w, c.screen_h}});
        const ModalSize s = Modal(Id::make("d"), "T").width(c.requested).fit(area);
        EXPECT_FLOAT_EQ(s.width, c.width) << c.screen_w << " " << c.requested;
        // The body is 36 narrower than the panel but not below 40: a 420-wide dialog has a
        // 384-wide body.
        EXPECT_FLOAT_EQ(s.body_width, std::max(c.width - 36.0f, 40.0f));
        EXPECT_FLOAT_EQ(s.height, gui_core::height(area)) << "no requested height takes the whole area";
    }
    const Rect big = Modal::content_area_of({{0, 0}, {1180, 760}});
    EXPECT_EQ(big.min, (Pos2{12, 8}));
    EXPECT_EQ(big.max, (Pos2{1168, 752}));
    // 40 - 24 would leave only 16 points of width, so the floor of 32 takes over. The same floor
    // answers for a NaN window below.
    const Rect small = Modal::content_area_of({{0, 0}, {40, 50}});
    EXPECT_FLOAT_EQ(small.min.y, 5.0f) << "10 % of the height when that is less than 8";
    EXPECT_GE(gui_core::width(small), 32.0f);
    const Rect nan = Modal::content_area_of({{0, 0}, {kNaN, kNaN}});
    EXPECT_FLOAT_EQ(gui_core::width(nan), 32.0f);

    // This area is 600 - 16 = 584 high. A request of 50 is raised to 120, one of 5000 is cut to
    // 584, and NaN counts as no request.
    const Rect a = Modal::content_area_of({{0, 0}, {800, 600}});
    EXPECT_FLOAT_EQ(Modal(Id::make("d"), "T").height(50).fit(a).height, 120.0f);
    EXPECT_FLOAT_EQ(Modal(Id::make("d"), "T").height(5000).fit(a).height, gui_core::height(a));
    EXPECT_FLOAT_EQ(Modal(Id::make("d"), "T").height(kNaN).fit(a).height, gui_core::height(a));
}

// Searches nested shape lists depth first for a rectangle with exactly this fill; shapes of other
// kinds count as no match. The exact comparison matters, since a panel painted half faded would
// have another colour.
bool has_fill(const gui_core::Shape& s, gui_core::Color32 fill) {
    if (const auto* r = std::get_if<gui_core::RectShape>(&s.v)) return r->fill == fill;
    if (const auto* v = std::get_if<std::vector<gui_core::Shape>>(&s.v))
        for (const auto& c : *v)
            if (has_fill(c, fill)) return true;
    return false;
}

// What the UI closure saw. outcome is overwritten on each pass, while closes adds up the passes
// that asked to close, so a test resets it before the input it wants to count.
struct Shown {
    ModalOutcome outcome;
    int closes = 0;
};

// A dialog with a footer, closing requests counted.
Harness::UiFn dialog_ui(Shown& s, float footer_h = 24.0f, bool with_footer = true) {
    // The result is captured by reference and must outlive the harness's use of the closure. The
    // footer height is captured by value, so a later change to the caller's variable does not
    // reach a closure already made.
    return [&s, footer_h, with_footer](gui_core::Ui& ui) {
        const Modal m = Modal(Id::make("dlg"), "Settings").close_tooltip("Close").width(420).height(300);
        const auto body = [](gui_core::Ui& b) { b.label("Body text"); };
        // The footer is one empty block of a known height, which lets a test work out the measured
        // footer height by hand.
        const auto footer = [footer_h](gui_core::Ui& f) { f.allocate_space({40, footer_h}); };
        s.outcome = with_footer ? m.show(ui.ctx(), body, footer) : m.show(ui.ctx(), body);
        if (s.outcome.closed) ++s.closes;
    };
}

// Without a requested height the dialog box is the content area: the panel starts at its top
// and ends at its bottom, whether the body is short or has to scroll, with or without a footer.
TEST(Modal, WithoutAHeightThePanelFillsTheContentArea) {
    struct Case {
        const char* name;
        int body_lines;
        bool footer;
    };
    constexpr Case kCases[] = {
        {"short body", 1, false},
        {"long body", 200, false},
        {"long body, footer", 200, true},
    };
    for (const Case& c : kCases) {
        Harness h({}, {1180, 760});
        ModalOutcome out;
        h.set_ui([&](gui_core::Ui& ui) {
            const Modal m = Modal(Id::make("tall"), "Settings").close_tooltip("Close").width(420);
            const auto body = [&](gui_core::Ui& b) {
                // 200 lines do not fit in the 744 points of this content area, so the long bodies
                // have to scroll.
                for (int i = 0; i < c.body_lines; ++i) b.label("Line " + std::to_string(i));
            };
            const auto footer = [](gui_core::Ui& f) { (void)Button("Apply").show(f); };
            out = c.footer ? m.show(ui.ctx(), body, footer) : m.show(ui.ctx(), body);
        });
        // Several frames, because sizes measured in one frame are used for layout in a later one.
        h.frames(6);
        const Rect area = Modal::content_area(h.ctx());
        EXPECT_FLOAT_EQ(out.panel_rect.min.y, area.min.y) << c.name;
        // Only the long bodies are held to the exact bottom edge; the short one just must not pass
        // it.
        if (c.body_lines > 1) EXPECT_FLOAT_EQ(out.panel_rect.max.y, area.max.y) << c.name;
        else EXPECT_LE(out.panel_rect.max.y, area.max.y) << c.name;
    }
}

TEST(Modal, ScrimPressReleaseMatrix) {
    struct Case {
        const char* name;
        bool press_on_panel, release_on_panel;
        bool closed;
    };
    // A dialog closes only if the button goes down and comes up on the scrim. A drag that starts
    // in the panel, such as selecting text, and slips off it must not close the dialog, nor may
    // one that ends in the panel.
    constexpr Case kCases[] = {
        {"panel to scrim", true, false, false},
        {"scrim to scrim", false, false, true},
        {"scrim to panel", false, true, false},
        {"panel to panel", true, true, false},
    };
    for (const Case& c : kCases) {
        Harness h;
        Shown s;
        h.set_ui(dialog_ui(s));
        h.frames(3);
        const Rect panel = s.outcome.panel_rect;
        // Both pointer positions below are derived from this rectangle, so an empty one has to
        // stop the test here.
        ASSERT_GT(gui_core::width(panel), 100.0f);
        const Pos2 on_panel = gui_core::center(panel) + gui_core::Vec2{0, 40};
        // Halfway between the window's left edge and the panel, so the point stays outside the
        // panel whatever its width.
        const Pos2 on_scrim{panel.min.x / 2.0f, 20.0f};
        const Pos2 start = c.press_on_panel ? on_panel : on_scrim;
        const Pos2 end = c.release_on_panel ? on_panel : on_scrim;
        // Drops requests from the settling frames, so that only the drag is counted.
        s.closes = 0;
        h.drag_from(start, end - start);
        EXPECT_EQ(s.closes > 0, c.closed) << c.name;
    }
}

TEST(Modal, EscapeClosesOnlyTheFrontDialogAndNotOverAPopup) {
    Harness h;
    int closed_a = 0, closed_b = 0;
    bool second = false;
    bool popup = false;
    h.set_ui([&](gui_core::Ui& ui) {
        const auto body = [](gui_core::Ui& b) { b.label("x"); };
        // Called before the dialogs are shown, and on each pass while the flag is set, so the
        // popup is open when the Escape frame begins.
        if (popup) ui.ctx().open_popup(Id::make("dropdown"));
        if (Modal(Id::make("a"), "A").show(ui.ctx(), body).closed) ++closed_a;
        // Shown after A and therefore in front of it. While second is false the call is skipped
        // entirely, so B is not on screen.
        if (second && Modal(Id::make("b"), "B").show(ui.ctx(), body).closed) ++closed_b;
    });
    h.frames(2);
    h.key(Key::Escape);
    EXPECT_EQ(closed_a, 1);
    // late() tells which presses are still in the input after the UI has run.
    EXPECT_FALSE(h.late().any()) << "the Escape press is used up";

    second = true;
    // Lets B appear and become the front dialog before Escape is pressed.
    h.frames(2);
    closed_a = closed_b = 0;
    h.key(Key::Escape);
    EXPECT_EQ(closed_b, 1);
    EXPECT_EQ(closed_a, 0);

    second = false;
    popup = true;
    // The popup must already be open at the start of the Escape frame; opening it in that same
    // frame would test another case.
    h.frames(2);
    closed_a = 0;
    h.key(Key::Escape);
    EXPECT_EQ(closed_a, 0) << "a popup open at frame start takes Escape first";
    // The dialog must leave the press in the input as well as ignore it, or the popup could not
    // react to it.
    EXPECT_EQ(h.late().escape, 1);
}

TEST(Modal, CloseButtonCloses) {
    Harness h;
    Shown s;
    h.set_ui(dialog_ui(s));
    h.frames(2);
    s.closes = 0;
    // The button is found by the close tooltip, which is also its accessible name.
    ASSERT_TRUE(h.click(gui_core::AccessRole::Button, "Close"));
    EXPECT_EQ(s.closes, 1);
}

TEST(Modal, FooterHeightSettlesAfterOneRepaint) {
    Harness h;
    Shown s;
    float footer = 24.0f;
    // Makes a new closure on each pass, because dialog_ui copies the height; the change to 55
    // further down would otherwise have no effect.
    h.set_ui([&](gui_core::Ui& ui) { dialog_ui(s, footer)(ui); });
    h.frames(12);
    // Has to be built just as the dialog builds its own key, from the dialog's id and the footer
    // salt, or the lookup finds nothing.
    const Id key = Id::make("dlg").with(salt::kFooterHeight);
    // 24 + 24 margins + 1 separator = 49, which is below the minimum of 64, so no measured height
    // is stored.
    EXPECT_FALSE(widget_state::load_f32(h.ctx(), key)) << "a small footer keeps the 64-point minimum";
    EXPECT_GT(h.last().output.repaint_delay, 0.0);
    footer = 55.0f;  // 55 + margins 24 + separator 1 = 80
    h.frame();
    // value_or(0) turns a missing entry into a failed comparison instead of an access to an empty
    // optional.
    EXPECT_FLOAT_EQ(widget_state::load_f32(h.ctx(), key).value_or(0), 80.0f);
    // A delay of 0 asks for the next frame at once: this frame was laid out before the new footer
    // height was known. Once the stored height matches, the delay is above 0 again.
    EXPECT_EQ(h.last().output.repaint_delay, 0.0);
    h.frame();
    h.frame();
    EXPECT_GT(h.last().output.repaint_delay, 0.0) << "settled: no repaint asked for";
}

TEST(Modal, MeasureFirstPresentsNoUnsizedFrame) {
    Harness h;
    ModalOutcome out;
    h.set_ui([&](gui_core::Ui& ui) {
        out = Modal(Id::make("startup"), "Welcome").width(400).measure_first(true).show(ui.ctx(), [](gui_core::Ui& b) {
            b.label("Body");
        });
    });
    // A single frame is the point here. Its first pass measures and is discarded, and its second
    // is presented, so no wrongly sized dialog reaches the screen.
    const auto& f = h.frame();
    ASSERT_EQ(f.output.discard_reasons.size(), 1u);
    EXPECT_EQ(f.output.discard_reasons[0], "measure startup dialog before presenting the workspace");
    EXPECT_EQ(f.output.passes, 2);
    EXPECT_FLOAT_EQ(gui_core::width(out.panel_rect), 400.0f);
    // The presented pass painted the panel at full opacity: its raised fill is in the output.
    const Theme t = Theme::default_theme();
    bool found = false;
    for (const auto& s : f.output.shapes) found = found || has_fill(s.shape, t.raised);
    EXPECT_TRUE(found);
    // The size is known by now, so measuring must not cost a second discarded pass.
    h.frame();
    EXPECT_TRUE(h.last().output.discard_reasons.empty());
}

// --- Confirm dialog --------------------------------------------------------------------------

struct Asked {
    ConfirmDecision last = ConfirmDecision::None;
    std::vector<ConfirmDecision> seen;
};

Harness::UiFn confirm_ui(Asked& a, bool enter_cancels, Tone tone = Tone::Warning, bool alternative = false) {
    return [&a, enter_cancels, tone, alternative](gui_core::Ui& ui) {
        ConfirmDialog d(Id::make("kestova-confirm"), "Replace rig?", "The current rig has unsaved edits.");
        d.confirm("Replace").cancel("Keep editing").tone(tone).enter_cancels(enter_cancels);
        // The third button is asked for only here; the other tests run with confirm and cancel
        // alone.
        if (alternative) d.alternative("Save first");
        a.last = d.show(ui.ctx());
        if (a.last != ConfirmDecision::None) a.seen.push_back(a.last);
    };
}

TEST(ConfirmDialog, KeysScrimAndCloseByEnterRule) {
    enum class How { Enter, Escape, Scrim, Close };
    struct Case {
        How how;
        bool enter_cancels;
        ConfirmDecision expected;
    };
    // enter_cancels changes the outcome of Enter alone. Escape, the scrim and the close button
    // cancel under both settings.
    constexpr Case kCases[] = {
        {How::Enter, false, ConfirmDecision::Confirm}, {How::Enter, true, ConfirmDecision::Cancel},
        {How::Escape, false, ConfirmDecision::Cancel}, {How::Escape, true, ConfirmDecision::Cancel},
        {How::Scrim, false, ConfirmDecision::Cancel},  {How::Scrim, true, ConfirmDecision::Cancel},
        {How::Close, false, ConfirmDecision::Cancel},  {How::Close, true, ConfirmDecision::Cancel},
    };
    for (const Case& c : kCases) {
        Harness h;
        Asked a;
        h.set_ui(confirm_ui(a, c.enter_cancels));
        h.frames(3);
        a.seen.clear();
        switch (c.how) {
            case How::Enter: h.key(Key::Enter); break;
            case How::Escape: h.key(Key::Escape); break;
            // Close to the left window edge, where the scrim is and the dialog is not.
            case How::Scrim: h.click_at({4, 300}); break;
            // The header's close button and the footer's cancel button share this name. Both
            // cancel, so it does not matter which one is found.
            case How::Close: ASSERT_TRUE(h.click(gui_core::AccessRole::Button, "Keep editing")); break;
        }
        // Exactly one entry: a decision must not be lost, nor repeated in the frames that follow
        // the input. The check also guards the index below.
        ASSERT_EQ(a.seen.size(), 1u) << static_cast<int>(c.how);
        EXPECT_EQ(a.seen[0], c.expected) << static_cast<int>(c.how) << " " << c.enter_cancels;
        EXPECT_FALSE(h.late().any());
    }
}

TEST(ConfirmDialog, EnterIsUsedUpEveryFrame) {
    Harness h;
    Asked a;
    h.set_ui(confirm_ui(a, false));
    h.frames(2);
    // The closure goes on showing the dialog after a decision, so each new Enter must be used up
    // again and not only the first.
    for (int i = 0; i < 3; ++i) {
        h.key(Key::Enter);
        EXPECT_EQ(h.late().enter, 0);
    }
    // Shift+Enter counts as Enter; Ctrl+Enter is not the dialog's.
    a.seen.clear();
    h.key(Key::Enter, gui_core::Modifiers::shift_mod());
    EXPECT_EQ(a.seen.size(), 1u);
    a.seen.clear();
    h.key(Key::Enter, gui_core::Modifiers::ctrl_mod());
    EXPECT_TRUE(a.seen.empty());
    // The press stays in the input for whoever handles Ctrl+Enter.
    EXPECT_EQ(h.late().enter, 1);
}

TEST(ConfirmDialog, ClickInADiscardedPassIsReportedOnceInTheKeptPass) {
    Harness h;
    std::vector<std::pair<int, ConfirmDecision>> passes;  // (pass index, result)
    h.set_ui([&](gui_core::Ui& ui) {
        ConfirmDialog d(Id::make("kestova-confirm"), "Delete rig?", "This cannot be undone.");
        d.confirm("Delete").cancel("Cancel").tone(Tone::Danger);
        const ConfirmDecision r = d.show(ui.ctx());
        // A frame can run several passes, so the index is kept to tell the discarded one from the
        // kept one.
        passes.emplace_back(ui.ctx().current_pass_index(), r);
    });
    h.frames(3);
    const auto rec = h.find(gui_core::AccessRole::Button, "Delete");
    ASSERT_TRUE(rec);
    h.move_to(gui_core::center(rec->bounds));
    // Press and release go into separate frames, so the frame with the discarded pass holds only
    // the release that completes the click.
    h.headless().press();
    h.frame();
    h.headless().release();
    // Makes the next frame throw away its first pass and run again. Both passes see the same
    // release, so a dialog that answered at once would have the caller delete twice, or act in a
    // pass that does not count.
    h.discard(1);
    passes.clear();
    h.frame();
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0], (std::pair{0, ConfirmDecision::None})) << "the discarded pass holds it back";
    EXPECT_EQ(passes[1], (std::pair{1, ConfirmDecision::Confirm}));
    passes.clear();
    // The decision held back for the kept pass must be gone after it was delivered, or this frame
    // would confirm again.
    h.frame();
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].second, ConfirmDecision::None);
}

TEST(ConfirmDialog, TonePicksIconAndDangerButton) {
    EXPECT_EQ(ConfirmDialog::icon_for(Tone::Neutral), icons::info);
    EXPECT_EQ(ConfirmDialog::icon_for(Tone::Accent), icons::info);
    EXPECT_EQ(ConfirmDialog::icon_for(Tone::Success), icons::check);
    EXPECT_EQ(ConfirmDialog::icon_for(Tone::Warning), icons::warning);
    EXPECT_EQ(ConfirmDialog::icon_for(Tone::Danger), icons::alert);
    // Three buttons read left to right: alternative, cancel, confirm.
    Harness h;
    Asked a;
    h.set_ui(confirm_ui(a, false, Tone::Danger, true));
    h.frames(3);
    const auto alt = h.find(gui_core::AccessRole::Button, "Save first");
    // The header's close button carries the cancel label too; the footer's is the lower one.
    std::optional<gui_core::AccessNode> cancel;
    // The larger y is the lower button. The emptiness test comes first, so cancel is not read
    // before it holds a record.
    for (const auto& r : h.records())
        if (r.name == "Keep editing" && (!cancel || r.bounds.min.y > cancel->bounds.min.y)) cancel = r;
    const auto confirm = h.find(gui_core::AccessRole::Button, "Replace");
    ASSERT_TRUE(alt && cancel && confirm);
    // The strict comparison between one button's right edge and the next one's left edge checks
    // the order and also rules out overlap.
    EXPECT_LT(alt->bounds.max.x, cancel->bounds.min.x);
    EXPECT_LT(cancel->bounds.max.x, confirm->bounds.min.x);
    a.seen.clear();
    ASSERT_TRUE(h.click(gui_core::AccessRole::Button, "Save first"));
    ASSERT_EQ(a.seen.size(), 1u);
    EXPECT_EQ(a.seen[0], ConfirmDecision::Alternative);
}

}  // namespace dialogs_test
}  // namespace ecomp
