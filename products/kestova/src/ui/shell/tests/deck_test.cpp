// The deck through headless frames: which groups a width shows, what the stepper loads, which
// controls still act while audio is not live, and the deck's texts and looper arc.
#include "ui/shell/deck.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <variant>

#include "ecomp/style.hpp"
#include "ecomp_testkit/golden_image.hpp"
#include "ui/testkit/frame_cycle.hpp"
#include "ui/testkit/view_fixture.hpp"

namespace kestova::ui::shell::deck {
namespace {

using gui_core::AccessRole;
using shared::LooperState;
using testkit::actions_text;

// The deck alone at the bottom of a window whose content width is `width`.
struct Deck {
    // Tests change these values directly. Each frame builds its view from them again, so a change
    // shows only after further frames have run.
    testkit::ViewFixture fx;
    // Runs on each frame's view after the fixture has filled it, so it can set fields the fixture
    // does not offer and wins over those it does.
    std::function<void(app::core::FrameView&)> adjust = [](app::core::FrameView&) {};
    ecomp::Theme theme;
    ecomp::testkit::Harness h;
    // Built from `h`, so it has to stay declared after it: members are initialised in the order of
    // declaration.
    testkit::FrameCycle cycle{h};

    // The margins are added back to get the window's width, so the default content width gives a
    // window of exactly 1180.
    explicit Deck(float width = 1180.0f - 2 * kSideMargin) : h({}, {width + 2 * kSideMargin, 120}) {
        // The callback holds this Deck's address, so the object has to stay where it was built.
        cycle.set_show([this](gui_core::Ui& ui, app::core::UiFlags& flags) {
            // A fresh queue for each frame: what is returned is what this one frame pushed, with
            // nothing carried over from the frame before.
            app::core::ActionQueue q;
            app::core::FrameView v = fx.view();
            adjust(v);
            theme = ecomp::theme::current(ui);
            show(ui, v, flags, q);
            return q.take();
        });
        // These frames still use the fixture's defaults. A test that sets `fx` or `adjust`
        // afterwards has to run frames of its own before it looks at the deck.
        h.frames(2);
    }
    bool shows(std::string_view name) const { return h.find(name).has_value(); }
    bool enabled(std::string_view name) const {
        // False for a button that is missing as well as for one that is disabled, so a negative
        // check alone does not prove that the button is there.
        const auto r = h.find(AccessRole::Button, name);
        return r && !r->disabled;
    }
    std::string click(std::string_view name) {
        // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function
        // returning void. After a missed click the test goes on with whatever the last frame
        // pushed.
        EXPECT_TRUE(h.click(AccessRole::Button, name)) << name;
        return actions_text(cycle.applied());
    }
};

TEST(DeckGroups, WidthDecidesWhichGroupsShow) {
    struct Case {
        float width;
        bool hosted, looper, recorder, meters;
    };
    // The widths lie on both sides of each breakpoint: the looper comes at 880, the recorder and
    // tempo at 980, the meters at 1140. Hosted, only the meters depend on the width; the looper
    // and recorder stay away even at 1400.
    const Case cases[] = {
        {879, false, false, false, false}, {880, false, true, false, false}, {979, false, true, false, false},
        {980, false, true, true, false},   {1139, false, true, true, false}, {1140, false, true, true, true},
        {1139, true, false, false, false}, {1140, true, false, false, true}, {1400, true, false, false, true},
    };
    for (const Case& c : cases) {
        Deck d(c.width);
        d.fx.host = (c.hosted ? app::core::kEditorUiPolicy : app::core::kStandaloneUiPolicy);
        d.h.frames(2);
        const std::string at = std::to_string(c.width) + (c.hosted ? " hosted" : "");
        // The rig stepper and the A/B button belong to no optional group: they are expected at
        // every width, hosted or not.
        EXPECT_TRUE(d.shows("Previous rig")) << at;
        EXPECT_TRUE(d.shows("A/B · A")) << at;
        EXPECT_EQ(d.shows("Loop"), c.looper) << at;
        EXPECT_EQ(d.shows("Looper Record or Overdub"), c.looper) << at;
        EXPECT_EQ(d.shows("REC"), c.recorder) << at;
        EXPECT_EQ(d.shows("120 BPM"), c.recorder) << at;
        EXPECT_EQ(d.shows("IN"), c.meters) << at;
        EXPECT_EQ(d.shows("OUT"), c.meters) << at;
        EXPECT_EQ(d.shows("Demo"), !c.hosted) << at;
        // The tuner's label may carry a reading, so either form counts as the button being there.
        EXPECT_EQ(d.h.find(AccessRole::Button, "Tuner · --").has_value() || d.shows("Tuner"), !c.hosted) << at;
    }
}

TEST(RigStepper, TargetsWrapAroundTheList) {
    testkit::ViewFixture fx;
    fx.rig_list = {
        {"One", domain::RigBank::Factory}, {"Two", domain::RigBank::Factory}, {"Three", domain::RigBank::User}};
    fx.rig_name = "One";
    // "One" is entry 0 of three: the previous target wraps to the last index, 2, and the next is
    // 1.
    StepTargets t = step_targets(fx.view());
    EXPECT_EQ(t.current, 0u);
    EXPECT_EQ(t.previous, 2u);
    EXPECT_EQ(t.next, 1u);

    fx.rig_name = "Loaded from a file";
    // A rig that is not in the list has no current index, yet both buttons still lead into the
    // list: previous to its last entry, next to its first.
    t = step_targets(fx.view());
    EXPECT_FALSE(t.current);
    EXPECT_EQ(t.previous, 2u);
    EXPECT_EQ(t.next, 0u);

    // Same name, other bank: not the current entry.
    fx.rig_name = "Three";
    fx.rig_source = app::core::RigSource::Factory;
    EXPECT_FALSE(step_targets(fx.view()).current);
    // An unsaved rig matches no entry either, though its name is in the list.
    fx.rig_source = app::core::RigSource::Unsaved;
    EXPECT_FALSE(step_targets(fx.view()).current);

    fx.rig_list.clear();
    // With no entries there is nothing to wrap to, so both targets are empty rather than index 0.
    t = step_targets(fx.view());
    EXPECT_FALSE(t.previous);
    EXPECT_FALSE(t.next);
}

TEST(RigStepper, ButtonsLoadTheirTargetsAndAreOffForAnEmptyList) {
    Deck d;
    d.fx.rig_list = {
        {"One", domain::RigBank::Factory}, {"Two", domain::RigBank::Factory}, {"Three", domain::RigBank::User}};
    d.fx.rig_name = "One";
    d.h.frames(2);
    // The load is only reported, never carried out on the fixture. The rig is still "One" at the
    // second click, which is why Next gives "Two" and does not step on from "Three".
    EXPECT_EQ(d.click("Previous rig"), "LoadRig \"Three\" user\n");
    EXPECT_EQ(d.click("Next rig"), "LoadRig \"Two\" factory\n");

    d.fx.rig_list.clear();
    d.h.frames(2);
    EXPECT_FALSE(d.enabled("Previous rig"));
    EXPECT_FALSE(d.enabled("Next rig"));
    EXPECT_TRUE(d.shows("One"));  // the plate still names the current rig
}

TEST(DeckLive, NotLiveDisablesRecordTransportAndRiffsOnly) {
    Deck d;
    // A stopped looper is not an empty one, so the transport reads "Stop" and the undo and clear
    // buttons are there to be clicked.
    d.adjust = [](app::core::FrameView& v) { v.looper_state = LooperState::Stopped; };
    d.fx.engine_running = true;
    // The engine runs, but a reported problem alone is enough to make the deck count as not live.
    d.fx.audio_problem = "No input device";
    d.h.frames(2);
    EXPECT_FALSE(d.enabled("REC"));
    EXPECT_FALSE(d.enabled("Stop 0.0s"));
    EXPECT_FALSE(d.enabled("Demo"));
    // The looper ring can still be found and clicked here; it just pushes nothing. The click
    // itself must succeed, or the helper reports it.
    EXPECT_EQ(d.click("Looper Record or Overdub"), "");
    EXPECT_EQ(d.click("120 BPM"), "TapTempo\n");
    EXPECT_EQ(d.click("A/B · A"), "ToggleCompareAB\n");
    EXPECT_EQ(d.click("Copy"), "CopyToOtherSlot\n");
    // Looper commands print as numbers. In this test the ring sends 1, the transport 2, undo 3 and
    // clear 4.
    EXPECT_EQ(d.click("Undo last looper overdub"), "SendLooperCommand 3\n");
    EXPECT_EQ(d.click("Clear guitar loop"), "SendLooperCommand 4\n");
    EXPECT_EQ(d.click("Next rig"), "LoadRig \"80s Chorus Clean\" factory\n");

    // Only the problem is removed and the engine flag stays as it was, so what comes back below
    // was held off by the problem alone.
    d.fx.audio_problem.reset();
    d.h.frames(2);
    EXPECT_TRUE(d.enabled("REC"));
    EXPECT_EQ(d.click("Looper Record or Overdub"), "SendLooperCommand 1\n");
    EXPECT_EQ(d.click("Stop 0.0s"), "SendLooperCommand 2\n");
    EXPECT_EQ(d.click("Demo"), "ToggleDemoRiff\n");
    EXPECT_EQ(d.click("REC"), "ToggleRecording\n");
}

TEST(DeckLive, EmptyLooperTransportRecordsAndHasNoUndoOrClear) {
    Deck d;
    d.fx.engine_running = true;
    d.h.frames(2);
    EXPECT_FALSE(d.shows("Undo last looper overdub"));
    // With nothing recorded the transport button sends the same command as the ring, 1, instead of
    // the 2 it sends for a stopped loop.
    EXPECT_EQ(d.click("Loop"), "SendLooperCommand 1\n");
}

TEST(DeckTexts, NumbersLabelsAndTooltips) {
    // The tempo is written with as few digits as it needs: 117.5 keeps its decimal, 120.0 loses
    // it.
    EXPECT_EQ(tempo_label(117.5f), "117.5 BPM");
    EXPECT_EQ(tempo_label(120.0f), "120 BPM");
    EXPECT_EQ(tempo_label(260.0f), "260 BPM");
    // The take's seconds are not rounded to one decimal as the looper's are, so 3.25 stays 3.25.
    EXPECT_EQ(record_label(true, 3.25f), "REC 3.25s");
    EXPECT_EQ(record_label(false, 3.25f), "REC");
    EXPECT_EQ(shortest_number(0.1f), "0.1");
    // The argument is the slot in use, 0 for A and 1 for B; the copy goes from it to the other
    // one.
    EXPECT_EQ(copy_tooltip(0), "Copy Slot A into Slot B");
    EXPECT_EQ(copy_tooltip(1), "Copy Slot B into Slot A");
    EXPECT_EQ(ab_label(1), "A/B · B");
    EXPECT_EQ(transport_label(LooperState::Empty, 2.0f, 0), "Loop");
    // 2.25 is exact in binary and lies halfway between 2.2 and 2.3; the tie goes to the even
    // digit. 4.06 below is no tie and rounds up to 4.1.
    EXPECT_EQ(transport_label(LooperState::Recording, 2.25f, 0), "Rec 2.2s");
    EXPECT_EQ(transport_label(LooperState::Playing, 4.0f, 1), "Play 4.0s");
    // While overdubbing, the layer count takes the place of the seconds; in the other states the
    // count passed in is not shown.
    EXPECT_EQ(transport_label(LooperState::Overdubbing, 4.0f, 3), "Dub L3");
    EXPECT_EQ(transport_label(LooperState::Stopped, 4.06f, 3), "Stop 4.1s");
    EXPECT_EQ(ring_tooltip(LooperState::Playing), "Looper: Click to overdub a layer");

    testkit::ViewFixture fx;
    app::core::FrameView v = fx.view();
    // A state outside the enum's values is read as an empty looper, so the label and button code
    // need not deal with it.
    v.looper_state = static_cast<LooperState>(9);
    EXPECT_EQ(looper_state(v), LooperState::Empty);
}

TEST(DeckTexts, RecordingAndSlotBShowInTheDeck) {
    Deck d;
    d.adjust = [](app::core::FrameView& v) {
        v.recording = true;
        v.recording_seconds = 3.25f;
        v.compare_slot = 1;
    };
    d.h.frames(2);
    EXPECT_TRUE(d.shows("REC 3.25s"));
    const auto ab = d.h.find(AccessRole::Button, "A/B · B");
    ASSERT_TRUE(ab);
    // The A/B button reports itself as pressed while slot B is in use, so the slot is not told by
    // the label alone.
    EXPECT_EQ(ab->toggled, gui_core::Toggled::True);
}

TEST(LooperArc, SegmentsFollowTheProgress) {
    const gui_core::Pos2 c{50, 50};
    // Progress up to and including 0.005 draws nothing, and NaN is treated the same way.
    EXPECT_TRUE(progress_arc(c, 8, 0.004f).empty());
    EXPECT_TRUE(progress_arc(c, 8, 0.005f).empty());
    EXPECT_TRUE(progress_arc(c, 8, std::nanf("")).empty());
    // The sizes count points, one more than the segments. Half a turn has 16 segments and a full
    // one 32; at that rate 0.05 would get 1.6, but it is given 4.
    EXPECT_EQ(progress_arc(c, 8, 0.05f).size(), 5u);
    EXPECT_EQ(progress_arc(c, 8, 0.5f).size(), 17u);
    const auto full = progress_arc(c, 8, 1.0f);
    ASSERT_EQ(full.size(), 33u);
    EXPECT_NEAR(full.front().x, 50, 1e-4);
    // Screen y grows downwards, so the top of a circle of radius 8 around y = 50 is at 42.
    EXPECT_NEAR(full.front().y, 42, 1e-4);  // from the top
    EXPECT_NEAR(full.back().x, full.front().x, 1e-4);
    EXPECT_NEAR(full.back().y, full.front().y, 1e-4);
    const auto quarter = progress_arc(c, 8, 0.25f);
    EXPECT_NEAR(quarter.back().x, 58, 1e-4);  // clockwise: the right side after a quarter
}

TEST(DemoRiffs, ToggleBeforeChoiceAndOutOfRangeAsFirst) {
    app::core::ActionQueue q;
    // The toggle has to come before the choice in the queue, whatever the order in which the two
    // fields are read.
    push_riff_response({true, 2}, q);
    EXPECT_EQ(actions_text(q.take()), "ToggleDemoRiff\nSelectDemoRiff 2\n");
    // 4 lies past the last riff and becomes 0 instead of being dropped or passed on.
    push_riff_response({false, 4}, q);
    EXPECT_EQ(actions_text(q.take()), "SelectDemoRiff 0\n");
    push_riff_response({}, q);
    EXPECT_TRUE(q.empty());
}

TEST(TunerButton, OpensAndClosesTheTuner) {
    Deck d;
    d.h.frames(1);
    const auto rec = d.h.records();
    std::string name;
    // The label changes with the tuner's reading, so the button is found by the start of its name
    // and clicked by the full name found.
    for (const auto& r : rec)
        if (r.name && r.name->starts_with("Tuner")) name = *r.name;
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(d.click(name), "SetTunerOpen true\n");
    // The click only reports the action. The test sets the flag itself, so that the next frames
    // see an open tuner and the same button asks to close it.
    d.cycle.committed().tuner_open = true;
    d.h.frames(2);
    EXPECT_EQ(d.click(name), "SetTunerOpen false\n");
}

TEST(DeckLayout, NothingIsDrawnOverAnotherAtTheDefaultWidth) {
    struct Case {
        const char* what;
        std::function<void(app::core::FrameView&)> adjust;
        bool meters;
    };
    const Case cases[] = {
        {"at rest", [](app::core::FrameView&) {}, true},
        {"a long take and the looper overdubbing",
         [](app::core::FrameView& v) {
             // The texts grow to "Dub L12" and "REC 1234.25s", which takes the room the meters
             // have at rest in the same window.
             v.looper_state = LooperState::Overdubbing;
             v.looper_layers = 12;
             v.recording = true;
             v.recording_seconds = 1234.25f;
             v.tuner_reading = pitch_core::TunerReading::create(81.3f, 1.0f);
         },
         false},
    };
    for (const Case& c : cases) {
        Deck d;
        d.fx.engine_running = true;
        d.fx.rack.tempo_bpm = 117.5f;
        d.adjust = c.adjust;
        d.h.frames(2);
        const auto records = d.h.records();
        for (std::size_t i = 0; i < records.size(); ++i)
            for (std::size_t j = i + 1; j < records.size(); ++j) {
                const gui_core::Rect a = records[i].bounds, b = records[j].bounds;
                // Only x is compared, since the deck is a single row: two controls stacked one
                // above the other would fail too. The 0.01 lets edges touch despite float
                // rounding.
                const bool apart = a.max.x <= b.min.x + 0.01f || b.max.x <= a.min.x + 0.01f;
                EXPECT_TRUE(apart) << c.what << ": " << records[i].name.value_or("?") << " / "
                                   << records[j].name.value_or("?");
            }
        // The meters give way first; the tuner button keeps its full width.
        EXPECT_EQ(d.shows("OUT"), c.meters) << c.what;
        const auto tuner = std::find_if(records.begin(), records.end(),
                                        [](const auto& r) { return r.name && r.name->starts_with("Tuner"); });
        // Has to stop the test here, because the next line reads through the iterator.
        ASSERT_NE(tuner, records.end()) << c.what;
        EXPECT_FLOAT_EQ(gui_core::width(tuner->bounds), kTunerWidth) << c.what;
        for (const auto& r : records) EXPECT_LE(r.bounds.max.x, 1180.0f - kSideMargin + 0.01f) << c.what;
    }
}

TEST(DeckMeters, OutShowsTheChainsHeldClip) {
    Deck d;
    d.adjust = [](app::core::FrameView& v) {
        // Both levels are far below full scale, so a lit lamp can only come from the clip flag.
        v.meters.output_db = -30.0f;
        v.meters.output_peak_db = -20.0f;
        v.meters.clip = true;
    };
    d.h.frames(2);
    const auto out = d.h.find(AccessRole::ProgressIndicator, "OUT");
    ASSERT_TRUE(out);
    const gui_core::Color32 danger = d.theme.danger;
    int lamps = 0;
    std::vector<gui_core::Shape> all;
    // Shapes can hold lists of shapes, so the walk calls itself; that needs a named std::function,
    // as a lambda held in `auto` cannot refer to itself.
    std::function<void(const gui_core::Shape&)> walk = [&](const gui_core::Shape& s) {
        if (const auto* list = std::get_if<std::vector<gui_core::Shape>>(&s.v)) {
            for (const auto& inner : *list) walk(inner);
        } else if (const auto* r = std::get_if<gui_core::RectShape>(&s.v)) {
            const gui_core::Pos2 c = gui_core::center(r->rect);
            // Matching on both the colour and the place keeps out anything of the danger colour
            // elsewhere in the deck.
            if (r->fill == danger && gui_core::contains(out->bounds, c)) ++lamps;
        }
    };
    for (const auto& cs : d.h.last().output.shapes) walk(cs.shape);
    EXPECT_EQ(lamps, 1);
}

TEST(DemoRiffs, ChoosingARiffFromTheListSelectsIt) {
    Deck d;
    d.fx.engine_running = true;
    d.h.frames(2);
    ASSERT_TRUE(d.h.click(AccessRole::ComboBox, "Clean Arp"));
    d.h.frames(1);
    EXPECT_TRUE(d.h.find("Metal Chug"));  // the list is open
    d.h.key(gui_core::Key::ArrowDown);
    d.h.key(gui_core::Key::ArrowDown);
    std::string all;
    // The choice may be pushed in any of the frames run so far, so the whole history is searched
    // and not just the last frame.
    for (const auto& f : d.cycle.history()) all += actions_text(f);
    EXPECT_NE(all.find("SelectDemoRiff 1\n"), std::string::npos) << all;
    // Choosing a riff must not start or stop the playing.
    EXPECT_EQ(all.find("ToggleDemoRiff"), std::string::npos) << all;
}

// The closed riff select shows a label too wide for it as its head and "…", never with a letter
// cut in half at the chevron, at each width that shows the deck's riff select.
TEST(DemoRiffs, AClosedSelectEndsALabelThatDoesNotFitInAnEllipsis) {
    // The narrowest width that has the select, the window's default and a wide one.
    for (const float width : {880.0f, 1180.0f - 2 * kSideMargin, 1600.0f}) {
        SCOPED_TRACE(width);
        Deck d(width);
        d.fx.engine_running = true;
        d.adjust = [](app::core::FrameView& v) { v.demo_riff = 2; };
        d.h.frames(2);
        const auto combo = d.h.find(AccessRole::ComboBox, "Metal Chug");
        ASSERT_TRUE(combo) << "the select does not show the chosen riff";
        std::vector<const gui_core::TextShape*> texts;
        const std::function<void(const gui_core::Shape&)> walk = [&](const gui_core::Shape& shape) {
            if (const auto* many = std::get_if<std::vector<gui_core::Shape>>(&shape.v)) {
                for (const auto& inner : *many) walk(inner);
                return;
            }
            const auto* t = std::get_if<gui_core::TextShape>(&shape.v);
            // The pointers lead into the last frame's output, so no further frame may run until
            // the checks below are done.
            if (t && t->galley && gui_core::contains(combo->bounds, t->pos)) texts.push_back(t);
        };
        for (const auto& cs : d.h.last().output.shapes) walk(cs.shape);
        // Exactly one text: a second one would mean the label is drawn twice or in pieces, and the
        // checks below look at the first only.
        ASSERT_EQ(texts.size(), 1u);
        const std::string& shown = texts[0]->galley->job.text;
        const float right = texts[0]->pos.x + texts[0]->galley->rect.max.x;
        // The room ends 24 points before the select's right edge, where the chevron sits.
        EXPECT_LE(right, combo->bounds.max.x - 24.0f + 0.01f) << "\"" << shown << "\" runs under the chevron";
        if (shown != "Metal Chug") {
            // The ellipsis takes three bytes in UTF-8, hence the 3 cut off below before the rest
            // is compared with the full name.
            ASSERT_TRUE(shown.ends_with("…")) << shown;
            EXPECT_TRUE(std::string_view("Metal Chug").starts_with(shown.substr(0, shown.size() - 3))) << shown;
        }
    }
}

// The deck sits at the window's bottom edge: the riff list opens upwards onto the window, its
// rows reachable there.
TEST(DemoRiffs, TheListOpenedAtTheBottomEdgeStaysInTheWindow) {
    Deck d;
    d.fx.engine_running = true;
    d.h.frames(2);
    ASSERT_TRUE(d.h.click(AccessRole::ComboBox, "Clean Arp"));
    d.h.frames(2);
    const auto row = d.h.find("Metal Chug");
    ASSERT_TRUE(row) << "the list is open";
    const gui_core::RectShape* frame = nullptr;
    const std::function<void(const gui_core::Shape&)> walk = [&](const gui_core::Shape& shape) {
        if (const auto* many = std::get_if<std::vector<gui_core::Shape>>(&shape.v)) {
            for (const auto& inner : *many) walk(inner);
            return;
        }
        const auto* r = std::get_if<gui_core::RectShape>(&shape.v);
        // Finds the list's frame among all the shapes: a rectangle with a stroke and no blur,
        // which rules out shadows, lying around the row. The tallest one wins, so a row's own
        // outline is not taken for the list.
        if (r && r->blur_width == 0 && !r->stroke.is_empty() &&
            gui_core::contains(r->rect, gui_core::center(row->bounds)) &&
            (!frame || gui_core::height(r->rect) > gui_core::height(frame->rect)))
            frame = r;
    };
    for (const auto& cs : d.h.last().output.shapes) walk(cs.shape);
    ASSERT_TRUE(frame);
    const gui_core::Rect window{{0, 0}, d.h.ctx().screen_rect().max};
    // Two opposite corners inside the window put the whole rectangle inside it.
    EXPECT_TRUE(gui_core::contains(window, frame->rect.min) && gui_core::contains(window, frame->rect.max))
        << "list " << frame->rect.min.y << ".." << frame->rect.max.y << " in a window " << window.max.y << " tall";
    // Being drawn in the window is not enough; the row must also take a click there and select
    // riff 2.
    ASSERT_TRUE(d.h.click(row->role, "Metal Chug"));
    std::string all;
    for (const auto& f : d.cycle.history()) all += actions_text(f);
    EXPECT_NE(all.find("SelectDemoRiff 2\n"), std::string::npos) << all;
}

}  // namespace
}  // namespace kestova::ui::shell::deck

namespace kestova::ui::shell::deck {
namespace {

// The deck at the window's default width with a rig that has edits, the looper playing and a take
// being recorded. Compared only here; scripts/update-goldens writes it again.
TEST(DeckGolden, FullWidthDeck) {
    Deck d;
    d.fx.engine_running = true;
    d.adjust = [](app::core::FrameView& v) {
        v.unsaved = true;
        v.looper_state = LooperState::Playing;
        // Sets how far the looper's arc reaches; the length below gives the transport its "Play
        // 4.0s".
        v.looper_progress = 0.4f;
        v.looper_length = 4.0f;
        v.recording = true;
        v.recording_seconds = 3.25f;
        v.meters.input_db = -18.0f;
        v.meters.output_db = -9.0f;
        v.meters.output_peak_db = -6.0f;
    };
    d.h.frames(3);
    ecomp::testkit::expect_matches_golden(d.h.render(), KESTOVA_TEST_DATA_DIR, "deck_1180", KESTOVA_BUILD_DIR);
}

}  // namespace
}  // namespace kestova::ui::shell::deck
