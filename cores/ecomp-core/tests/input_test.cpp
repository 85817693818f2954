// Input, focus and window queries in headless frames with scripted input.
#include <gtest/gtest.h>

#include "ecomp/input.hpp"
#include "gui_core/headless.hpp"

using namespace ecomp;
using gui_core::Context;
using gui_core::HeadlessContext;
using gui_core::Key;
using gui_core::Modifiers;

namespace {

// Scripted keys, pointer moves and text go into a headless context, and each test then runs one
// frame in which a query reads that input. The keyboard tests go through frame(), which counts the
// unconsumed presses of a fixed set of keys right after the query, so a test can tell a key that
// was acted on from one left for other widgets. The pointer, focus and window tests call the
// context directly. Input queued on h is taken by the next run, so the order of queueing and
// running matters, and pointer position and button state carry over from one frame to the next
// within a test.
class Queries : public ::testing::Test {
protected:
    // Presses the keys, runs one frame with fn, and counts what is left of every key afterwards.
    void frame(std::initializer_list<std::pair<Key, Modifiers>> keys, const std::function<void(Context&)>& fn) {
        for (const auto& [k, m] : keys) h.key(k, m);
        // The count is taken inside the frame, after fn, so left holds what a widget drawn later
        // in that frame would still find. The map is cleared first, so nothing carries over from
        // an earlier call.
        h.run_ctx([&](Context& c) {
            fn(c);
            left.clear();
            for (Key k : {Key::Space, Key::Enter, Key::ArrowDown, Key::ArrowUp, Key::ArrowLeft, Key::ArrowRight,
                          Key::Home, Key::End, Key::Tab})
                left[k] = c.input().num_presses(k);
        });
    }
    HeadlessContext h;
    std::map<Key, int> left;
    static constexpr Modifiers kNone{};
};

TEST_F(Queries, ActivationKeysAreConsumedOnlyWithoutModifiers) {
    // Three presses of Space go in and two are plain, so one is left. Tab is no activation key and
    // keeps its single press.
    frame({{Key::Space, kNone},
           {Key::Space, kNone},
           {Key::Space, Modifiers::shift_mod()},
           {Key::Enter, kNone},
           {Key::Enter, Modifiers::ctrl_mod()},
           {Key::Tab, kNone}},
          [](Context& c) { input::consume_activation_keys(c); });
    EXPECT_EQ(left[Key::Space], 1);  // Shift+Space stays
    EXPECT_EQ(left[Key::Enter], 1);  // Ctrl+Enter stays
    EXPECT_EQ(left[Key::Tab], 1);
}

TEST_F(Queries, SelectStepsForwardFirstAndLeavesTheOtherArrow) {
    ArrowStep s;
    // ArrowUp is queued first, yet the step is +1: the query looks for ArrowDown before ArrowUp,
    // whatever the order of the presses.
    frame({{Key::ArrowUp, kNone}, {Key::ArrowDown, kNone}}, [&](Context& c) { s = select::read_arrow_step(c); });
    EXPECT_TRUE(s.moved);
    EXPECT_EQ(s.step, +1);
    EXPECT_EQ(left[Key::ArrowDown], 0);
    EXPECT_EQ(left[Key::ArrowUp], 1);  // for widgets drawn later

    frame({{Key::ArrowUp, kNone}}, [&](Context& c) { s = select::read_arrow_step(c); });
    EXPECT_TRUE(s.moved);
    EXPECT_EQ(s.step, -1);
    // s still holds the move of the frame before, so the query has to return a fresh result with
    // moved false, not just leave s alone.
    frame({{Key::ArrowDown, Modifiers::shift_mod()}}, [&](Context& c) { s = select::read_arrow_step(c); });
    EXPECT_FALSE(s.moved);
    EXPECT_EQ(left[Key::ArrowDown], 1);
}

TEST_F(Queries, SegmentedStepWrapsAndTakesOneKeyAFrame) {
    struct Case {
        Key key;
        std::size_t current;
        std::size_t expected;
    };
    // Every case has four segments, indices 0 to 3: ArrowRight from 3 wraps to 0 and ArrowLeft
    // from 0 wraps to 3.
    const Case cases[] = {
        {Key::ArrowRight, 1, 2}, {Key::ArrowRight, 3, 0}, {Key::ArrowLeft, 0, 3},
        {Key::ArrowLeft, 2, 1},  {Key::Home, 2, 0},       {Key::End, 1, 3},
    };
    for (const Case& c : cases) {
        SegmentStep s;
        frame({{c.key, kNone}}, [&](Context& ctx) { s = segmented::read_key_step(ctx, c.current, 4); });
        EXPECT_TRUE(s.changed) << gui_core::key_name(c.key);
        EXPECT_EQ(s.index, c.expected) << gui_core::key_name(c.key);
    }

    SegmentStep s;
    // From segment 0, End and ArrowLeft would both give 3 and only ArrowRight gives 1, so the
    // index shows which key was taken. The other three keep their presses.
    frame({{Key::End, kNone}, {Key::ArrowLeft, kNone}, {Key::ArrowRight, kNone}, {Key::Tab, kNone}},
          [&](Context& c) { s = segmented::read_key_step(c, 0, 4); });
    EXPECT_TRUE(s.changed);
    EXPECT_EQ(s.index, 1u);
    EXPECT_EQ(left[Key::ArrowRight], 0);
    EXPECT_EQ(left[Key::ArrowLeft], 1);
    EXPECT_EQ(left[Key::End], 1);
    EXPECT_EQ(left[Key::Tab], 1);

    frame({{Key::Space, kNone}}, [&](Context& c) { s = segmented::read_key_step(c, 2, 4); });
    EXPECT_FALSE(s.changed);
    EXPECT_EQ(left[Key::Space], 1);
}

TEST_F(Queries, SegmentedStepWithoutSegmentsChangesAndConsumesNothing) {
    SegmentStep s;
    // With a count of 0 there is no index to wrap to, so the query must return before it takes a
    // key.
    frame({{Key::ArrowRight, kNone}, {Key::End, kNone}}, [&](Context& c) { s = segmented::read_key_step(c, 0, 0); });
    EXPECT_FALSE(s.changed);
    EXPECT_EQ(left[Key::ArrowRight], 1);
    EXPECT_EQ(left[Key::End], 1);
}

TEST_F(Queries, FocusSegmentFocusesTheSegmentId) {
    const gui_core::Id control = gui_core::Id::make("density");
    h.run_ctx([&](Context& c) { segmented::focus_segment(c, control, 2); });
    h.run_ctx([&](Context& c) {
        // The id is spelled out here, not taken from segment_id, which pins how it is derived: the
        // control's id combined with the pair "seg" and index.
        EXPECT_TRUE(search_field::is_focused(c, control.with(std::pair<std::string_view, int>("seg", 2))));
        EXPECT_FALSE(search_field::is_focused(c, segmented::segment_id(control, 1)));
    });
}

TEST_F(Queries, BlurIsPendingOnTabOrAnyPointerPress) {
    // Each call runs one frame and so uses up the events queued since the last call.
    const auto pending = [&] {
        bool p = false;
        h.run_ctx([&](Context& c) { p = search_field::blur_event_pending(c); });
        return p;
    };
    EXPECT_FALSE(pending());
    h.ime(gui_core::ImeEventKind::Preedit, "ni");
    h.text("x");
    h.key(Key::Enter);
    EXPECT_FALSE(pending());
    // An open composition does not hide the Tab, and Shift does not matter.
    h.ime(gui_core::ImeEventKind::Preedit, "ni");
    h.key(Key::Tab, Modifiers::shift_mod());
    EXPECT_TRUE(pending());
    h.move_pointer({5, 5});
    h.press(gui_core::PointerButton::Secondary);
    EXPECT_TRUE(pending());
    h.release(gui_core::PointerButton::Secondary);
    EXPECT_FALSE(pending());
}

TEST_F(Queries, PointerQueries) {
    // The empty frame settles the pointer at (10, 10). The next move to (15, 7) then gives a drag
    // of 15 - 10 = 5 and 7 - 10 = -3.
    h.move_pointer({10, 10});
    h.run_ctx([](Context&) {});
    h.move_pointer({15, 7});
    h.press();
    h.run_ctx([](Context& c) {
        const gui_core::Vec2 d = dial::read_drag_input(c);
        EXPECT_EQ(d.x, 5.0f);
        EXPECT_EQ(d.y, -3.0f);
        const ScrimInput s = modal::scrim_input(c);
        EXPECT_TRUE(s.primary_pressed);
        EXPECT_FALSE(s.primary_released);
        ASSERT_TRUE(s.interact_pos);
        EXPECT_EQ(s.interact_pos->x, 15.0f);
        EXPECT_TRUE(window_chrome::read_resize_input(c).primary_pressed);
    });
    h.release();
    // The pointer has not moved since the last frame, so the drag is 0 although its position is
    // still known.
    h.run_ctx([](Context& c) {
        const ScrimInput s = modal::scrim_input(c);
        EXPECT_FALSE(s.primary_pressed);
        EXPECT_TRUE(s.primary_released);
        EXPECT_EQ(dial::read_drag_input(c).x, 0.0f);
    });
}

TEST_F(Queries, WindowStateNotReportedReadsAsFalseForResizing) {
    // The same unreported state is read in two ways: resizing folds it to false, while the
    // viewport flags keep it as nullopt so that a caller can tell unknown from no.
    h.run_ctx([](Context& c) {
        const ResizeInput r = window_chrome::read_resize_input(c);
        EXPECT_FALSE(r.maximized);
        EXPECT_FALSE(r.fullscreen);
        const ViewportFlags f = window_chrome::read_viewport_flags(c);
        EXPECT_EQ(f.maximized, std::nullopt);
        EXPECT_EQ(f.fullscreen, std::nullopt);
    });
    h.viewport().maximized = true;
    h.viewport().fullscreen = false;
    h.move_pointer({3, 4});
    h.run_ctx([](Context& c) {
        const ResizeInput r = window_chrome::read_resize_input(c);
        EXPECT_TRUE(r.maximized);
        EXPECT_FALSE(r.fullscreen);
        ASSERT_TRUE(r.latest_pos);
        EXPECT_EQ(r.latest_pos->y, 4.0f);
        EXPECT_EQ(window_chrome::read_viewport_flags(c).maximized, true);
        EXPECT_EQ(window_chrome::read_viewport_flags(c).fullscreen, false);
    });
}

}  // namespace
