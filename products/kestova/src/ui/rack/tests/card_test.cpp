// The module card through headless frames: what each gesture queues, switched-off modules, the
// option chips, the narrow and wide layouts, and the Space key on the card's own buttons.
#include "ui/rack/card/card.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "ui/testkit/frame_cycle.hpp"
#include "ui/testkit/view_fixture.hpp"
#include "ui/widgets/gesture_guard.hpp"

namespace kestova::ui::rack::card {
namespace {

using app::core::Action;
using domain::ModuleKind;
using gui_core::AccessRole;

// One card of the fixture's rack, drawn every frame as the page would; the applied actions
// change the fixture's rack as the application would.
struct CardRig {
    // Declared before the cycle, which is constructed from it; members are initialised in
    // declaration order.
    ecomp::testkit::Harness h;
    testkit::FrameCycle cycle{h};
    testkit::ViewFixture f;
    ModuleKind kind;
    bool expanded = true;
    bool selected = false;
    bool live = false;
    float above = 0.0f;  // room above the card: enough of it puts the card below the window
    // Overwritten by each frame, so it holds the geometry and flags of the latest one only.
    CardResult last;

    explicit CardRig(ModuleKind k, float width = 700.0f) : h({}, {width, 600.0f}), kind(k) {
        // The callback captures this, so a rig has to stay at its address: copying or moving one
        // would leave the callback pointing at the old object.
        cycle.set_show([this](gui_core::Ui& ui, app::core::UiFlags&) {
            app::core::ActionQueue q;
            CardInput in;
            in.kind = kind;
            // Points into the fixture's rack, so a test that edits the rack sees the edit on the
            // next frame, not in the one already drawn.
            in.settings = &f.rack.module(kind);
            in.meters = &f.meters;
            in.custom_ir = f.custom_ir ? std::optional<std::string_view>(*f.custom_ir) : std::nullopt;
            in.selected = selected;
            in.expanded = expanded;
            in.live = live;
            if (above > 0.0f) ui.add_space(above);
            last = show(ui, in, q);
            // Runs after the card on the same queue, so whatever it adds is applied and recorded
            // with this frame's actions.
            widgets::gesture_guard::finish(ui.ctx(), q);
            // Only parameter and enable actions change the rack. Select, reset, remove and load
            // are recorded but have no effect here, so a test can check their text without the
            // card's module changing under it. Changes come after the draw and therefore show one
            // frame later.
            for (const Action& a : q.actions()) {
                if (const auto* s = a.get_if<Action::SetParameter>())
                    f.rack.set_control_at(s->kind, s->control_index, s->value);
                if (const auto* e = a.get_if<Action::SetModuleEnabled>()) f.rack.module(e->kind).enabled = e->enabled;
            }
            // Taken last, because the loop above still reads the queue.
            return q.take();
        });
        cycle.set_window_shortcuts(true);
        // Lays the card out before the test body runs, so widgets can be looked up by label at
        // once. These frames are in the history too, which is why tests note a starting frame
        // before they act.
        h.frames(2);
    }
    std::string applied() const { return testkit::actions_text(cycle.applied()); }
    std::string all() const {
        std::string out;
        for (const auto& frame : cycle.history()) out += testkit::actions_text(frame);
        return out;
    }
    std::size_t frames_so_far() const { return cycle.history().size(); }
    // Joins the text of the frames from the given index on. Frames without actions add nothing, so
    // an empty result means that nothing at all was pushed since then.
    std::string since(std::size_t frame) const {
        std::string out;
        for (std::size_t i = frame; i < cycle.history().size(); ++i) out += testkit::actions_text(cycle.history()[i]);
        return out;
    }
};

TEST(ModuleCard, StompClickTogglesThenSelects) {
    CardRig r(ModuleKind::Gate);
    ASSERT_TRUE(r.h.click(AccessRole::Button, "Noise Gate power"));
    EXPECT_EQ(r.applied(), "SetModuleEnabled gate false\nSelectModule gate\n");
    // The first click was applied to the fixture's rack, so the same button now asks for the
    // opposite state.
    ASSERT_TRUE(r.h.click(AccessRole::Button, "Noise Gate power"));
    EXPECT_EQ(r.applied(), "SetModuleEnabled gate true\nSelectModule gate\n");
}

TEST(ModuleCard, HeaderButtonsQueueTheirAction) {
    struct Row {
        ModuleKind kind;
        const char* label;
        const char* expected;
    };
    const Row rows[] = {
        {ModuleKind::Gate, "Noise Gate collapse", "SelectModule gate\n"},
        {ModuleKind::Gate, "Reset Noise Gate", "ResetModule gate\n"},
        {ModuleKind::Gate, "Remove Noise Gate", "RemoveModule gate\n"},
        {ModuleKind::Cab, "Load IR\u2026", "LoadCabinetIr\n"},
    };
    for (const Row& row : rows) {
        // A fresh rig per row keeps one row's selection, focus and pointer state out of the next.
        CardRig r(row.kind);
        ASSERT_TRUE(r.h.click(AccessRole::Button, row.label)) << row.label;
        EXPECT_EQ(r.applied(), row.expected) << row.label;
    }
    // The title block reports the toggle in the frame of the click.
    CardRig r(ModuleKind::Gate);
    // Latched over the frames of the click, since the result of the toggling frame is replaced by
    // the next frame's. The expand state is reported through the card's result and not as an
    // action, so the queued text alone cannot show it.
    bool toggled = false;
    r.h.on_frame([&](const gui_core::HeadlessFrame&, const ecomp::testkit::LateProbe&) {
        toggled = toggled || r.last.expand_toggled;
    });
    ASSERT_TRUE(r.h.click(AccessRole::Button, "Noise Gate collapse"));
    EXPECT_TRUE(toggled);
}

// Space on a focused card button does its own work once; the window's bypass never sees it.
TEST(ModuleCard, SpaceOnTheCardsButtonsActsOnceWithoutBypassing) {
    struct Row {
        ModuleKind kind;
        AccessRole role;
        const char* label;
        const char* expected;
    };
    // The amp rows write choice indices: model 2 on control 9, and 1 on control 7. "Tight Off"
    // names the state the switch is in, so pressing it turns the switch on.
    const Row rows[] = {
        {ModuleKind::Gate, AccessRole::Button, "Noise Gate collapse", "SelectModule gate\n"},
        {ModuleKind::Gate, AccessRole::Button, "Reset Noise Gate", "ResetModule gate\n"},
        {ModuleKind::Gate, AccessRole::Button, "Remove Noise Gate", "RemoveModule gate\n"},
        {ModuleKind::Gate, AccessRole::Button, "Noise Gate power", "SetModuleEnabled gate false\nSelectModule gate\n"},
        {ModuleKind::Amp, AccessRole::Button, "Brit Plexi", "SetParameter amp 9 2\n"},
        {ModuleKind::Amp, AccessRole::Button, "Tight Off", "SetParameter amp 7 1\n"},
    };
    for (const Row& row : rows) {
        CardRig r(row.kind);
        ASSERT_TRUE(r.h.focus(row.role, row.label)) << row.label;
        r.h.key(gui_core::Key::Space);
        EXPECT_EQ(r.applied(), row.expected) << row.label;
        EXPECT_EQ(r.h.late().space, 0) << row.label;
    }
}

TEST(ModuleCard, KnobDragIsOneGestureWithBeginAndSetInItsFirstFrame) {
    CardRig r(ModuleKind::Drive);
    // A switched-off module ignores drags, so it is enabled first and drawn once in that state
    // before the knob is looked up.
    r.f.rack.module(ModuleKind::Drive).enabled = true;
    r.h.frame();
    const auto knob = r.h.find(AccessRole::Slider, "Drive");
    ASSERT_TRUE(knob);
    const std::size_t start = r.frames_so_far();
    r.h.drag_from(gui_core::center(knob->bounds), {30.0f, -30.0f});
    // Keeps only the frames that pushed something, so the first entry is the one where the gesture
    // starts and the last the one where it ends, whatever idle frames lie between.
    std::vector<std::string> frames;
    for (std::size_t i = start; i < r.cycle.history().size(); ++i)
        if (!r.cycle.history()[i].empty()) frames.push_back(testkit::actions_text(r.cycle.history()[i]));
    ASSERT_GE(frames.size(), 2u) << r.since(start);
    // The text stops before the value, which depends on how far the drag turns the knob.
    EXPECT_TRUE(frames.front().starts_with("BeginParameterGesture module-control drive 0\nSetParameter drive 0 "))
        << frames.front();
    EXPECT_TRUE(frames.back().ends_with("EndParameterGesture module-control drive 0\n")) << frames.back();
    const std::string all = r.since(start);
    // Equal first and last positions mean a single occurrence. Both would also be equal if the
    // text were absent, but the checks on the first and last frames rule that out.
    EXPECT_EQ(all.find("BeginParameterGesture"), all.rfind("BeginParameterGesture"));
    EXPECT_EQ(all.find("EndParameterGesture"), all.rfind("EndParameterGesture"));
}

TEST(ModuleCard, ATinyFaderDragIsABracketWithoutASet) {
    CardRig r(ModuleKind::Boost);
    r.f.rack.module(ModuleKind::Boost).enabled = true;
    r.h.frame();
    // The fader's accessible label includes its formatted value, unlike the knob's bare name, so
    // the lookup builds it from the rack's current value.
    const auto fader =
        r.h.find(AccessRole::Slider, "Gain " + domain::MODULE_CATALOGUE[ModuleKind::Boost].controls[0].format_value(
                                                   r.f.rack.module(ModuleKind::Boost).values[0]));
    ASSERT_TRUE(fader);
    const std::size_t start = r.frames_so_far();
    // Sideways only: the fader reads vertical travel.
    r.h.drag_from(gui_core::center(fader->bounds), {8.0f, 0.0f});
    // The exact comparison shows that the gesture is opened and closed even when the value never
    // moves, with no parameter write between.
    EXPECT_EQ(r.since(start),
              "BeginParameterGesture module-control boost 0\nEndParameterGesture module-control boost 0\n");
}

TEST(ModuleCard, ASwitchedOffModulePushesNothing) {
    CardRig r(ModuleKind::Amp);
    r.f.rack.module(ModuleKind::Amp).enabled = false;
    r.h.frame();
    const std::size_t start = r.frames_so_far();
    // The chips are still drawn and found when the module is off; they are only marked disabled.
    // Clicking by position sends the pointer to them all the same.
    for (const char* label : {"Brit Plexi", "Tight Off"}) {
        const auto n = r.h.find(AccessRole::Button, label);
        ASSERT_TRUE(n) << label;
        EXPECT_TRUE(n->disabled) << label;
        r.h.click_at(gui_core::center(n->bounds));
    }
    const auto knob = r.h.find(AccessRole::Slider, "Gain");
    ASSERT_TRUE(knob);
    r.h.drag_from(gui_core::center(knob->bounds), {20.0f, -20.0f});
    // Empty text also rules out a begin or end of a gesture, not just a parameter write.
    EXPECT_EQ(r.since(start), "");
}

TEST(ModuleCard, TheSelectedOptionChipPushesNothing) {
    CardRig r(ModuleKind::Amp);
    r.f.rack.module(ModuleKind::Amp).enabled = true;
    r.h.frame();
    const std::size_t start = r.frames_so_far();
    ASSERT_TRUE(r.h.click(AccessRole::Button, "Twin Clean"));  // the default, selected
    EXPECT_EQ(r.since(start), "");
    ASSERT_TRUE(r.h.click(AccessRole::Button, "Solo Liquid"));
    // Counted from the same start as the first click, so this also confirms that the selected chip
    // added nothing in the meantime.
    EXPECT_EQ(r.since(start), "SetParameter amp 9 6\n");
    // The new model reached the rack after the last draw, so one more frame is needed before the
    // chip reports itself selected.
    r.h.frame();
    const auto chip = r.h.find(AccessRole::Button, "Solo Liquid");
    ASSERT_TRUE(chip && chip->toggled);
    EXPECT_EQ(*chip->toggled, gui_core::Toggled::True);
}

TEST(ModuleCard, ControlsPickTheirWidgets) {
    CardRig r(ModuleKind::Amp);
    r.f.rack.module(ModuleKind::Amp).enabled = true;
    r.h.frame();
    // Eight models as chips, the two-way controls as switches, the rest as knobs.
    for (std::string_view model : domain::MODULE_CATALOGUE[ModuleKind::Amp].controls[9].choices)
        EXPECT_TRUE(r.h.find(AccessRole::Button, model)) << model;
    EXPECT_TRUE(r.h.find(AccessRole::Button, "Tight Off"));
    EXPECT_TRUE(r.h.find(AccessRole::Button, "Bright Off"));
    EXPECT_TRUE(r.h.find(AccessRole::Slider, "Presence"));
    // A four-way choice is a segmented row.
    CardRig gate(ModuleKind::Gate);
    EXPECT_TRUE(gate.h.find(AccessRole::RadioButton, "Hard Chug"));
}

TEST(ModuleCard, ACollapsedCardDrawsNoControls) {
    CardRig r(ModuleKind::Gate);
    r.expanded = false;
    r.h.frames(2);
    // The same slider is found on an expanded gate card in the layout test, so its absence here
    // comes from the collapse.
    EXPECT_FALSE(r.h.find(AccessRole::Slider, "Threshold"));
    // The title button's label names what a click would do, so it changes with the expand state.
    EXPECT_TRUE(r.h.find(AccessRole::Button, "Noise Gate expand"));
}

// A live card animates its screen and its switch's light while they can be seen; what lies below
// the window's edge, as a card scrolled out of the rack does, asks for no frame at all.
TEST(ModuleCard, OnlyWhatCanBeSeenAsksForFrames) {
    struct Case {
        const char* what;
        bool live, expanded;
        float above;
        bool asks;
    };
    // A space of 800 points exceeds the rig's window height of 600, which puts the whole card out
    // of sight.
    const Case cases[] = {
        {"live, shown", true, true, 0.0f, true},
        {"live, collapsed: the switch's light", true, false, 0.0f, true},
        {"engine stopped", false, true, 0.0f, false},
        {"live, below the window", true, true, 800.0f, false},
        {"live, collapsed, below the window", true, false, 800.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CardRig r(ModuleKind::Gate);
        r.live = c.live;
        r.expanded = c.expanded;
        r.above = c.above;
        r.h.frames(40);  // past the expand and hover transitions
        // An infinite repaint delay means that no further frame was asked for; any finite one
        // counts as a request.
        EXPECT_EQ(r.h.last().output.repaint_delay < gui_core::kInfinity, c.asks)
            << "repaint delay " << r.h.last().output.repaint_delay;
    }
}

// The expanded area is the card less its 11-point margins: below 440 the screen sits on top.
TEST(ModuleCard, NarrowAndWideLayoutsSplitAt440) {
    // Adding both margins gives cards 461 and 462 points wide, one on each side of the split.
    for (float area : {439.0f, 440.0f}) {
        CardRig r(ModuleKind::Gate, area + 22.0f);
        const auto power = r.h.find(AccessRole::Button, "Noise Gate power");
        const auto knob = r.h.find(AccessRole::Slider, "Threshold");
        ASSERT_TRUE(power && knob);
        const float header_bottom = r.last.frame.rect.min.y + 8.0f + 24.0f;
        if (area < 440.0f) {
            // Stacked: the knob starts below the header, a 6-point gap and at least 82 points of
            // screen, and sits in the first 72-point cell at the left margin.
            EXPECT_GE(knob->bounds.min.y, header_bottom + 6.0f + 82.0f) << area;
            EXPECT_LT(knob->bounds.min.x, r.last.frame.rect.min.x + 11.0f + 72.0f) << area;
        } else {
            // Side by side: the knob starts higher than a stacked screen would allow, and at least
            // 11 + 184 + 12 = 207 points from the card's left edge, clear of the screen column.
            EXPECT_LT(knob->bounds.min.y, header_bottom + 6.0f + 84.0f) << area;
            EXPECT_GE(knob->bounds.min.x, r.last.frame.rect.min.x + 11.0f + 184.0f + 12.0f) << area;
        }
    }
}

TEST(ModuleCard, CabinetSubtitleAndButtonFollowTheImpulseResponse) {
    CardRig r(ModuleKind::Cab);
    EXPECT_TRUE(r.h.find(AccessRole::Button, "Load IR\u2026"));
    const auto cab_title = r.h.find(AccessRole::Button, "Cabinet IR collapse");
    CardRig gate(ModuleKind::Gate);
    const auto gate_title = gate.h.find(AccessRole::Button, "Noise Gate collapse");
    ASSERT_TRUE(cab_title && gate_title);
    // Both cards have the same width, so the difference is the room the cabinet's title gives up
    // for its extra button.
    EXPECT_FLOAT_EQ(
        (gate_title->bounds.max.x - gate_title->bounds.min.x) - (cab_title->bounds.max.x - cab_title->bounds.min.x),
        96.0f);
    // The rig reads the fixture's name anew on each frame, so one frame is enough for the button
    // to change its label.
    r.f.custom_ir = "Room";
    r.h.frame();
    EXPECT_TRUE(r.h.find(AccessRole::Button, "WAV IR \u2713"));
}

TEST(CardTables, CellFlowAndChipWidths) {
    EXPECT_EQ(cells_per_row(0.0f), 1u);
    EXPECT_EQ(cells_per_row(72.0f), 1u);
    EXPECT_EQ(cells_per_row(147.0f), 1u);
    // Two 72-point cells and a 4-point gap need 148 points; at 147 the second no longer fits.
    EXPECT_EQ(cells_per_row(148.0f), 2u);
    // Zero, negative and not-a-number widths still give one cell, so a caller can divide by the
    // result or step by it.
    EXPECT_EQ(cells_per_row(-5.0f), 1u);
    EXPECT_EQ(cells_per_row(std::numeric_limits<float>::quiet_NaN()), 1u);
    EXPECT_FLOAT_EQ(option_chip_width(0), 48.0f);
    EXPECT_FLOAT_EQ(option_chip_width(10), 72.0f);
    EXPECT_FLOAT_EQ(option_chip_width(40), 102.0f);
}

}  // namespace
}  // namespace kestova::ui::rack::card
