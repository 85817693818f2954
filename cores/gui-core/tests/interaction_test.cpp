// Interaction, focus, keys, layers and modal blocking, tooltips, layout, text edit, accessibility.
#include <gtest/gtest.h>

#include "test_support.hpp"

using namespace gui_core;

namespace {

// Plays input into a 400 by 300 headless window, frame by frame, and checks what the widgets and
// the frame output report. A test queues pointer, key, text or wheel input on h, then runs its UI
// closure; whatever was queued since the last run arrives together in the next one, so it matters
// where the runs stand between the inputs. The closures copy responses and outputs into locals,
// which then describe the latest run. Widgets are recognised from frame to frame by their Id, so a
// closure uses the same ids in each run. SetUp installs the test fonts before the first frame.
class InteractionTest : public ::testing::Test {
protected:
    HeadlessContext h{{400, 300}};
    void SetUp() override { gui_test::install_test_fonts(h.ctx()); }
};

TEST_F(InteractionTest, ClickHoverAndDrag) {
    const Id id = Id::make("btn");
    const Rect r{{10, 10}, {110, 40}};
    Response last;
    // Each run overwrites last, so every check below speaks of the run just before it.
    auto ui = [&](Ui& ui) { last = ui.interact(r, id, Sense::click_and_drag()); };
    h.move_pointer({200, 200});
    h.run(ui);
    EXPECT_FALSE(last.hovered());
    h.move_pointer({50, 20});
    h.run(ui);
    EXPECT_TRUE(last.hovered());
    // The press alone only marks the button as held; the click is reported in the frame of the
    // release, with the pointer still on the widget.
    h.press();
    h.run(ui);
    EXPECT_TRUE(last.is_pointer_button_down_on());
    EXPECT_FALSE(last.clicked());
    h.release();
    h.run(ui);
    EXPECT_TRUE(last.clicked());
    h.run(ui);
    EXPECT_FALSE(last.clicked());  // one frame only

    // A drag: press, move beyond the click distance, release.
    h.press();
    h.run(ui);
    // The pointer goes from (50, 20) to (80, 25), still inside the widget. The drag starts in the
    // frame of this move, not of the press, and drag_delta is the movement of the frame: 80 - 50 =
    // 30 across.
    h.move_pointer({80, 25});
    h.run(ui);
    EXPECT_TRUE(last.dragged());
    EXPECT_TRUE(last.drag_started());
    EXPECT_FLOAT_EQ(last.drag_delta().x, 30.0f);
    // A further 10 points: the drag goes on, but its start is reported in one frame only.
    h.move_pointer({90, 25});
    h.run(ui);
    EXPECT_TRUE(last.dragged());
    EXPECT_FALSE(last.drag_started());
    h.release();
    h.run(ui);
    EXPECT_TRUE(last.drag_stopped());
    EXPECT_FALSE(last.clicked());  // a drag is no click
}

// The two rectangles overlap at 50 to 100 both ways. The point (70, 70) lies in both and goes to
// the one added later; (20, 20) lies only in the first.
TEST_F(InteractionTest, ReleaseOutsideIsNoClickAndLaterWidgetsLieOnTop) {
    Response below, above;
    auto ui = [&](Ui& ui) {
        below = ui.interact({{0, 0}, {200, 200}}, Id::make("below"), Sense::click_sense());
        above = ui.interact({{50, 50}, {100, 100}}, Id::make("above"), Sense::click_sense());
    };
    h.click_at({70, 70}, ui);
    EXPECT_TRUE(above.clicked());
    EXPECT_FALSE(below.clicked());
    h.click_at({20, 20}, ui);
    EXPECT_TRUE(below.clicked());
    h.move_pointer({20, 20});
    h.press();
    h.run(ui);
    // The move and the release come in one frame. At (300, 250) the pointer is outside the 200 by
    // 200 widget, so the press it received earlier does not become a click.
    h.move_pointer({300, 250});
    h.release();
    h.run(ui);
    EXPECT_FALSE(below.clicked());
}

// Walks the focus a, b, a, c. The step back from the first widget lands on c and not on the
// hover-only one, although that is added last: a widget that senses no click is not a Tab stop.
TEST_F(InteractionTest, TabAndShiftTabMoveFocusInDrawingOrderAndEnterActivates) {
    const Id ids[3] = {Id::make("a"), Id::make("b"), Id::make("c")};
    std::array<Response, 3> rs;
    auto ui = [&](Ui& ui) {
        for (int i = 0; i < 3; ++i)
            rs[i] = ui.interact({{10.0f + 50 * i, 10}, {50.0f + 50 * i, 30}}, ids[i], Sense::click_sense());
        ui.interact({{10, 100}, {50, 120}}, Id::make("hover-only"), Sense::hover());
    };
    h.run(ui);
    EXPECT_FALSE(h.ctx().focused().has_value());
    // With nothing focused, Tab picks the first widget. Two frames run before the check, so it
    // holds whether the focus moves in the frame of the key or in the next.
    h.key(Key::Tab);
    h.run(ui);
    h.run(ui);
    EXPECT_TRUE(h.ctx().has_focus(ids[0]));
    h.key(Key::Tab);
    h.run(ui);
    // Right after the key either sign will do: a reports the loss or b already has the focus. The
    // frame after that must show b focused.
    EXPECT_TRUE(rs[0].lost_focus() || h.ctx().has_focus(ids[1]));
    h.run(ui);
    EXPECT_TRUE(h.ctx().has_focus(ids[1]));
    h.key(Key::Tab, Modifiers::shift_mod());
    h.run(ui);
    EXPECT_TRUE(h.ctx().has_focus(ids[0]));
    h.key(Key::Tab, Modifiers::shift_mod());
    h.run(ui);
    EXPECT_TRUE(h.ctx().has_focus(ids[2]));  // wraps around
    // gained_focus marks the change and not the state, so it is gone one frame later while c keeps
    // the focus.
    h.run(ui);
    EXPECT_FALSE(rs[2].gained_focus());
    // The pointer has not been placed on a widget here; Enter clicks whichever one has the focus,
    // and no other.
    h.key(Key::Enter);
    h.run(ui);
    EXPECT_TRUE(rs[2].clicked());
    EXPECT_FALSE(rs[1].clicked());
    h.key(Key::Escape);
    h.run(ui);
    EXPECT_FALSE(h.ctx().focused().has_value());
}

TEST_F(InteractionTest, ConsumedKeyIsNotSeenByALaterWidget) {
    bool first = false, later_space = false, later_shift_space = false, ctrl_space_left = false;
    auto ui = [&](Ui& ui) {
        // The order of these reads is the test. The plain consume takes Space and Shift+Space, the
        // read after it finds what is left, which is Ctrl+Space, and the last consume takes that
        // one.
        first = ui.input_mut([](InputState& in) { return in.consume_key(Modifiers::none(), Key::Space); });
        later_space = ui.input().key_pressed(Key::Space);
        ctrl_space_left =
            ui.input_mut([](InputState& in) { return in.consume_key(Modifiers::ctrl_mod(), Key::Space); });
        later_shift_space = later_space;
    };
    h.key(Key::Space);
    h.key(Key::Space, Modifiers::shift_mod());  // Shift does not matter to a plain consume
    h.key(Key::Space, Modifiers::ctrl_mod());   // Ctrl does
    h.run(ui);
    EXPECT_TRUE(first);
    EXPECT_TRUE(later_space);  // the Ctrl press is still there
    EXPECT_TRUE(ctrl_space_left);
    EXPECT_TRUE(later_shift_space);
    int presses = 0;
    h.key(Key::Space);
    h.key(Key::Space, Modifiers::shift_mod());
    h.run([&](Ui& ui) {
        // Both presses match the plain modifiers, so the count is 2. No Ctrl press was queued this
        // time, so nothing is left for the read that follows.
        presses = ui.input_mut([](InputState& in) { return in.count_and_consume_key(Modifiers::none(), Key::Space); });
        EXPECT_FALSE(ui.input().key_pressed(Key::Space));
    });
    EXPECT_EQ(presses, 2);
}

// One simulated discard makes the frame run twice, and seen gets one entry per pass. The second
// pass must start from the frame's full input again; if the key stayed consumed, the pass that
// counts would miss it and the second entry would be false.
TEST_F(InteractionTest, ConsumedKeysReturnInTheRepeatedPass) {
    std::vector<bool> seen;
    h.simulate_discards(1);
    h.key(Key::Enter);
    h.run([&](Ui& ui) { seen.push_back(ui.input_mut([](InputState& in) { return in.consume_key({}, Key::Enter); })); });
    EXPECT_EQ(seen, (std::vector<bool>{true, true}));
}

TEST_F(InteractionTest, ModalScrimBlocksClicksBelowAndReportsTopmost) {
    bool show_modal = true;
    Response below, scrim, panel;
    bool topmost = false;
    std::optional<LayerId> under;
    auto ui = [&](Ui& ui) {
        below = ui.interact({{10, 10}, {100, 100}}, Id::make("below"), Sense::click_sense());
        // Leaving here keeps scrim, panel, topmost and under at their earlier values, so they are
        // checked only while the dialog is shown.
        if (!show_modal) return;
        Context ctx = ui.ctx();
        Area area(Id::make("dialog"));
        area.order(Order::Foreground).fixed_pos({0, 0}).modal(true);
        area.show(ctx, [&](Ui& a) {
            // The scrim is allocated first and covers the whole screen. The panel comes after it
            // in the same layer and therefore wins where the two overlap.
            scrim = a.allocate_rect(ctx.screen_rect(), Sense::click_and_drag());
            panel = a.interact({{150, 100}, {300, 200}}, Id::make("panel"), Sense::click_and_drag());
        });
        topmost = ctx.is_top_modal_layer(area.layer());
        // (50, 50) is outside the panel but inside below, so the answer shows that the scrim gives
        // the dialog's layer the whole screen.
        under = ctx.layer_id_at({50, 50});
    };
    // The dialog is shown for one frame before the click, so the click meets a window in which it
    // is already open.
    h.run(ui);
    h.click_at({50, 50}, ui);
    EXPECT_FALSE(below.clicked());
    EXPECT_FALSE(below.hovered());
    EXPECT_TRUE(scrim.clicked());
    EXPECT_TRUE(topmost);
    ASSERT_TRUE(under.has_value());
    EXPECT_EQ(under->order, Order::Foreground);
    h.click_at({200, 150}, ui);
    EXPECT_TRUE(panel.clicked());
    EXPECT_FALSE(scrim.clicked());  // the panel lies above the scrim
    // Once the dialog is no longer shown, the same point reaches the widget below again. One frame
    // without it runs before the click.
    show_modal = false;
    h.run(ui);
    h.click_at({50, 50}, ui);
    EXPECT_TRUE(below.clicked());
}

TEST_F(InteractionTest, TooltipShowsAfterTheDelayWhileResting) {
    // The current style is copied, changed and set as a whole. The delay is fixed here so that the
    // times below do not hang on the default.
    auto style = std::make_shared<Style>(*h.ctx().style());
    style->interaction.tooltip_delay = 0.45f;
    h.ctx().set_style(style);
    const Id id = Id::make("tip-widget");
    auto ui = [&](Ui& ui) {
        ui.interact({{10, 10}, {60, 30}}, id, Sense::click_sense()).on_hover_text("Explains itself");
    };
    auto tooltip_layer_painted = [&] {
        // The tooltip's layer id is derived from the widget's id. The output must hold shapes as
        // well, so a layer that is merely listed does not count as shown.
        for (const auto& l : h.ctx().layer_order())
            if (l.order == Order::Tooltip && l.id == id.with("__tooltip")) return !h.last().output.shapes.empty();
        return false;
    };
    h.move_pointer({20, 20});
    // The rest starts with this frame, so about the full 0.45 s remains. The frame has to ask for
    // that delay, because a resting pointer sends no input that would wake the window.
    auto f = h.run(ui);
    EXPECT_FALSE(tooltip_layer_painted());
    EXPECT_GT(f.output.repaint_delay, 0.4);
    EXPECT_LT(f.output.repaint_delay, 0.46);
    // After 0.3 s of rest, 0.45 - 0.3 = 0.15 s remains and is asked for again.
    h.advance(0.3);
    f = h.run(ui);
    EXPECT_FALSE(tooltip_layer_painted());
    EXPECT_NEAR(f.output.repaint_delay, 0.15, 1e-6);
    // Now 0.5 s have passed in all, more than the delay.
    h.advance(0.2);
    h.run(ui);
    EXPECT_TRUE(tooltip_layer_painted());
    bool found_text = false;
    for (const auto& s : h.last().output.shapes)
        if (auto* t = std::get_if<TextShape>(&s.shape.v); t && t->galley->text() == "Explains itself")
            found_text = true;
    EXPECT_TRUE(found_text);
}

TEST_F(InteractionTest, LayoutDirectionsSpacingAndAvailableSize) {
    std::vector<Rect> rects;
    h.run([&](Ui& ui) {
        // The gaps are 5 across and 3 down; all the positions below follow from them.
        ui.spacing_mut().item_spacing = {5, 3};
        const Vec2 avail = ui.available_size();
        EXPECT_FLOAT_EQ(avail.x, 400);
        rects.push_back(ui.allocate_space({50, 20}));
        rects.push_back(ui.allocate_space({50, 20}));
        // Each of the two rows took 20 and the gap after it: 2 * (20 + 3) = 46.
        EXPECT_FLOAT_EQ(ui.available_height(), 300 - 46);
        ui.horizontal([&](Ui& row) {
            rects.push_back(row.allocate_space({30, 10}));
            rects.push_back(row.allocate_space({30, 10}));
        });
        // This row fills from the right edge: the first item ends at 400, the second at 400 - 40 -
        // 5 = 355.
        ui.with_layout(Layout::right_to_left(Align::Min), [&](Ui& row) {
            rects.push_back(row.allocate_space({40, 10}));
            rects.push_back(row.allocate_space({40, 10}));
        });
        // The last layout gets all the space that is left and puts its one item in the middle of
        // it. Only the centre is checked, so it does not matter whether justifying makes the item
        // larger than 20 by 20.
        ui.with_layout(Layout::centered_and_justified(Direction::TopDown), [&](Ui& c) {
            auto [r, resp] = c.allocate_exact_size({20, 20}, Sense::hover());
            rects.push_back(r);
        });
    });
    ASSERT_EQ(rects.size(), 7u);
    EXPECT_EQ(rects[0], (Rect{{0, 0}, {50, 20}}));
    EXPECT_EQ(rects[1], (Rect{{0, 23}, {50, 43}}));
    EXPECT_FLOAT_EQ(rects[2].min.x, 0);
    EXPECT_FLOAT_EQ(rects[3].min.x, 35);
    EXPECT_FLOAT_EQ(rects[2].min.y, 46 + (18 - 10) / 2.0f);  // centred on the interaction height
    EXPECT_FLOAT_EQ(rects[4].max.x, 400);
    EXPECT_FLOAT_EQ(rects[5].max.x, 355);
    // The space left starts one gap of 3 under the right-to-left row and ends at the bottom of the
    // window, 300.
    const float top = rects[4].max.y + 3;
    EXPECT_NEAR(center(rects[6]).x, 200, 1e-3);
    EXPECT_NEAR(center(rects[6]).y, (top + 300) / 2, 1e-3);
}

TEST_F(InteractionTest, ClippingAndVisibility) {
    h.run([&](Ui& ui) {
        ui.set_clip_rect({{0, 0}, {100, 100}});
        // Overlapping the clip in part is enough to be visible: this rectangle shares 50 to 100
        // with it, the next one nothing.
        EXPECT_TRUE(ui.is_rect_visible({{50, 50}, {150, 150}}));
        EXPECT_FALSE(ui.is_rect_visible({{150, 150}, {200, 200}}));
        // Wholly outside the clip. The shape is still recorded together with its clip rectangle;
        // it drops out when the primitives are made.
        ui.painter().rect_filled({{150, 150}, {200, 200}}, {}, kWhite);
    });
    ASSERT_EQ(h.last().output.shapes.size(), 1u);
    EXPECT_EQ(h.last().output.shapes[0].clip_rect, (Rect{{0, 0}, {100, 100}}));
    EXPECT_TRUE(h.last().frame.primitives.empty());  // culled: nothing inside the clip
}

TEST_F(InteractionTest, ScopedTagsChainFromChildToParent) {
    h.run([&](Ui& ui) {
        UiBuilder outer;
        // The value is wrapped as a std::string because std::any_cast below needs exactly that
        // type; a plain literal would be stored as a pointer.
        outer.with_tag("theme", std::string("outer"));
        ui.scope_builder(outer, [&](Ui& o) {
            UiBuilder inner;
            inner.with_tag("theme", std::string("inner"));
            o.scope_builder(inner, [&](Ui& i) {
                EXPECT_EQ(std::any_cast<std::string>(*i.find_tag("theme")), "inner");
                // A scope without tags of its own finds the nearest one further up.
                i.scope([&](Ui& deeper) { EXPECT_EQ(std::any_cast<std::string>(*deeper.find_tag("theme")), "inner"); });
            });
            EXPECT_EQ(std::any_cast<std::string>(*o.find_tag("theme")), "outer");
        });
        // The root is above both scopes and sees neither tag; a tag that is not found gives a null
        // pointer, so test it before reading.
        EXPECT_EQ(ui.find_tag("theme"), nullptr);
    });
}

TEST_F(InteractionTest, ScrollAreaScrollsWithTheWheelAndClipsItsContents) {
    ScrollAreaOutput out;
    auto ui = [&](Ui& ui) {
        // Twenty rows of 20 make 400 and the gaps between them add to that, in a view kept at a
        // height of 100.
        out = ScrollArea::vertical().max_height(100).auto_shrink(false, false).show(ui, [](Ui& c) {
            for (int i = 0; i < 20; ++i) c.allocate_space({50, 20});
        });
    };
    // The wheel goes to what lies under the pointer, so the pointer is put over the view first.
    // The second run works with contents that have been measured.
    h.move_pointer({20, 50});
    h.run(ui);
    h.run(ui);
    EXPECT_FLOAT_EQ(out.state.offset.y, 0);
    EXPECT_GT(out.content_size.y, 400);
    // A wheel step of -60 moves the offset down by 60, in full within one frame.
    h.wheel({0, -60});
    h.run(ui);
    EXPECT_FLOAT_EQ(out.state.offset.y, 60);
    h.wheel({0, -100000});
    h.run(ui);
    EXPECT_FLOAT_EQ(out.state.offset.y, out.content_size.y - 100);  // clamped to the end
}

TEST_F(InteractionTest, AScrollAreaAsksForTheFrameAfterItMeasuredNewContents) {
    // Shrunk to its contents, it is sized by what it measured the frame before: a frame that
    // measured something new is not what an idle window may stay on.
    int rows = 10;
    // rows is captured by reference, so changing it between two runs changes the contents of the
    // next. A delay of 0 asks for a frame at once, kInfinity for none.
    auto ui = [&](Ui& ui) {
        ScrollArea::vertical().max_height(300).show(ui, [&](Ui& c) {
            for (int i = 0; i < rows; ++i) c.allocate_space({50, 20});
        });
    };
    EXPECT_EQ(h.run(ui).output.repaint_delay, 0.0) << "the first frame";
    EXPECT_EQ(h.run(ui).output.repaint_delay, kInfinity) << "settled";
    rows = 12;
    EXPECT_EQ(h.run(ui).output.repaint_delay, 0.0) << "the contents grew";
    EXPECT_EQ(h.run(ui).output.repaint_delay, kInfinity) << "settled again";
}

TEST_F(InteractionTest, APressAndReleaseInOneFrameGiveFocusAndClick) {
    const Id field = Id::make("field"), other = Id::make("other");
    Response f;
    auto ui = [&](Ui& ui) {
        f = ui.interact({{10, 10}, {110, 40}}, field, Sense::click_sense());
        ui.interact({{10, 50}, {110, 80}}, other, Sense::click_sense());
    };
    h.move_pointer({50, 20});
    h.run(ui);
    // No frame runs between press and release, so no frame ends with the button held. Focus and
    // click must both come from the order of the events.
    h.press();
    h.release();
    h.run(ui);
    EXPECT_TRUE(f.clicked());
    EXPECT_EQ(h.ctx().focused(), std::optional<Id>(field));
    // A quick click elsewhere moves the focus on, as a slow one does.
    h.move_pointer({50, 60});
    h.run(ui);
    h.press();
    h.release();
    h.run(ui);
    EXPECT_EQ(h.ctx().focused(), std::optional<Id>(other));
}

TEST_F(InteractionTest, APressAndTheMovesAwayInOneFrameDragWhatThePressWentDownOn) {
    // A fast drag on a loaded machine: the press and the moves that leave the widget arrive
    // together. The press belongs to what was under it, so the drag starts there.
    const Id handle = Id::make("handle"), below = Id::make("below");
    Response r, b;
    auto ui = [&](Ui& ui) {
        r = ui.interact({{10, 10}, {30, 40}}, handle, Sense::click_and_drag());
        b = ui.interact({{0, 50}, {200, 100}}, below, Sense::click_and_drag());
    };
    h.move_pointer({20, 20});
    h.run(ui);
    h.press();
    // (60, 70) lies inside below. Taking only the last position of the frame would hand the drag
    // to the wrong widget.
    h.move_pointer({60, 70});
    h.run(ui);
    h.run(ui);
    EXPECT_TRUE(r.dragged());
    EXPECT_FALSE(b.dragged());
    // The release happens over below, which never had the press and so must not report a click.
    h.release();
    h.run(ui);
    EXPECT_TRUE(r.drag_stopped());
    EXPECT_FALSE(b.clicked());
}

TEST_F(InteractionTest, TextEditTypingSelectionClipboardAndIme) {
    std::string text = "abc";
    TextEditOutput out;
    // The edit writes straight into text, so the string can be checked after each run.
    auto ui = [&](Ui& ui) { out = TextEdit::singleline(text).id(Id::make("field")).desired_width(200).show(ui); };
    h.run(ui);
    h.click_at({150, 10}, ui);  // right of the text: cursor at the end
    ASSERT_TRUE(h.ctx().has_focus(Id::make("field")));
    h.text("d");
    h.run(ui);
    EXPECT_EQ(text, "abcd");
    EXPECT_TRUE(out.response.changed());
    // Two steps to the left with Shift select "cd". The copy is queued after them in the same
    // frame and already sees that selection, since events are handled in order.
    h.key(Key::ArrowLeft, Modifiers::shift_mod());
    h.key(Key::ArrowLeft, Modifiers::shift_mod());
    h.push(event::Copy{});
    h.run(ui);
    EXPECT_EQ(h.last().output.platform_output.copied_text, "cd");
    // The paste replaces the selected "cd", which leaves "ab" and the pasted letters.
    h.push(event::Paste{"X\nY"});
    h.run(ui);
    EXPECT_EQ(text, "abXY");  // one line: the line break is dropped
    h.key(Key::Backspace);
    h.run(ui);
    EXPECT_EQ(text, "abX");
    // Input method: pre-edit shows in place, commit replaces it.
    h.ime(ImeEventKind::Enabled);
    // The text being composed stands in the caller's string itself, so text holds "abXni" before
    // anything is committed.
    h.ime(ImeEventKind::Preedit, "ni");
    h.run(ui);
    EXPECT_EQ(text, "abXni");
    ASSERT_TRUE(h.last().output.platform_output.ime.has_value());
    // The new pre-edit replaces "ni" rather than following it, and plain text that arrives during
    // the composition is dropped.
    h.ime(ImeEventKind::Preedit, "你");
    h.text("ignored while composing");
    h.run(ui);
    EXPECT_EQ(text, "abX你");
    h.ime(ImeEventKind::Commit, "你好");
    h.ime(ImeEventKind::Disabled);
    h.run(ui);
    EXPECT_EQ(text, "abX你好");
    // Home is handled before the text, so "<" goes in at the start.
    h.key(Key::Home);
    h.text("<");
    h.run(ui);
    EXPECT_EQ(text, "<abX你好");
    h.key(Key::Enter);
    h.run(ui);
    EXPECT_TRUE(out.response.lost_focus() || !h.ctx().has_focus(Id::make("field")));
}

TEST_F(InteractionTest, TextEditUndoAndRedo) {
    std::string text;
    auto ui = [&](Ui& ui) { TextEdit::singleline(text).id(Id::make("field")).desired_width(200).show(ui); };
    h.run(ui);
    h.click_at({150, 10}, ui);
    // The text typed in each of the two frames is an undo step of its own, which is why one undo
    // takes "abc" back to "ab" further down.
    h.text("ab");
    h.run(ui);
    h.text("c");
    h.run(ui);
    ASSERT_EQ(text, "abc");
    // A caller's edit recorded as an undo point, as a clear button does.
    auto st = TextEditState::load(h.ctx(), Id::make("field")).value_or(TextEditState{});
    // The undo point has to be recorded while text still holds "abc". The cursor then moves to 0,
    // because 3 would lie past the end of the emptied text. The state was loaded by value, so
    // nothing changes until store puts it back.
    st.add_undo_point(text, CCursorRange{3, 3});
    st.cursor = CCursorRange{0, 0};
    st.store(h.ctx(), Id::make("field"));
    text.clear();
    // One frame with the empty text runs before the undo is pressed.
    h.run(ui);
    h.key(Key::Z, Modifiers::ctrl_mod());
    h.run(ui);
    EXPECT_EQ(text, "abc");
    EXPECT_TRUE(h.last().output.platform_output.copied_text.empty());
    h.key(Key::Z, Modifiers::ctrl_mod());
    h.run(ui);
    EXPECT_EQ(text, "ab");
    h.key(Key::Z, Modifiers::ctrl_mod().plus(Modifiers::shift_mod()));
    h.run(ui);
    EXPECT_EQ(text, "abc");
    // A new edit drops what could be redone.
    h.text("d");
    h.run(ui);
    // With nothing to redo, the key leaves "abcd" alone. The undo after it still works, so only
    // the redo side was dropped.
    h.key(Key::Z, Modifiers::ctrl_mod().plus(Modifiers::shift_mod()));
    h.run(ui);
    EXPECT_EQ(text, "abcd");
    h.key(Key::Z, Modifiers::ctrl_mod());
    h.run(ui);
    EXPECT_EQ(text, "abc");
    // Plain Z types a letter.
    h.key(Key::Z);
    // The key press and the letter are separate events. Without Ctrl the key does nothing, and the
    // text event puts in the "z".
    h.text("z");
    h.run(ui);
    EXPECT_EQ(text, "abcz");
}

TEST_F(InteractionTest, AccessibilityRecordsPerId) {
    // Must be on before the frame runs, since the records are made while the widgets are added.
    h.ctx().set_accessibility_enabled(true);
    std::string text;
    h.run([&](Ui& ui) {
        auto r = ui.interact({{0, 0}, {40, 20}}, Id::make("check"), Sense::click_sense());
        r.widget_info([] { return WidgetInfo::labeled(WidgetType::Checkbox, true, "Limiter"); });
        auto b = ui.interact({{0, 30}, {40, 50}}, Id::make("btn"), Sense::click_sense());
        // The first flag is whether it is enabled, the second whether it is selected: disabled and
        // on.
        b.widget_info([] { return WidgetInfo::selected_labeled(WidgetType::Button, false, true, "Bypass"); });
        TextEdit::singleline(text).id(Id::make("name")).hint_text("Rig name").show(ui);
        ui.label("Level meter");
    });
    auto check = h.node(Id::make("check"));
    ASSERT_TRUE(check);
    EXPECT_EQ(check->role, AccessRole::CheckBox);
    EXPECT_EQ(check->name, "Limiter");
    EXPECT_EQ(check->toggled, Toggled::Mixed);  // a check box without a state
    EXPECT_EQ(check->bounds, (Rect{{0, 0}, {40, 20}}));
    auto btn = h.node(Id::make("btn"));
    ASSERT_TRUE(btn);
    EXPECT_TRUE(btn->disabled);
    EXPECT_EQ(btn->toggled, Toggled::True);
    auto name = h.node(Id::make("name"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->role, AccessRole::TextInput);
    EXPECT_EQ(name->placeholder, "Rig name");
    bool label_found = false;
    // The label's id is not known here, so it is searched for by role. Its text is in value, not
    // in name.
    for (auto& n : h.last().output.accessibility)
        if (n.role == AccessRole::Label && n.value == "Level meter") label_found = true;
    EXPECT_TRUE(label_found);

    h.ctx().set_accessibility_enabled(false);
    // Starts as true, so the false below can only come from the call, which finds no records to
    // work on.
    bool ran = true;
    h.run([&](Ui& ui) { ran = ui.ctx().accessibility_node(Id::make("check"), [](AccessNode&) {}); });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(h.last().output.accessibility.empty());
}

TEST_F(InteractionTest, OutputEventsCarryTheDescriptionBuiltOnlyThen) {
    // Accessibility off: the description is built only in the frame of the click.
    const Rect r{{10, 10}, {110, 40}};
    int built = 0;
    auto ui = [&](Ui& ui) {
        // widget_info takes a function instead of a finished description; built counts how often
        // that function is really called.
        ui.interact(r, Id::make("reset"), Sense::click_sense()).widget_info([&] {
            ++built;
            return WidgetInfo::labeled(WidgetType::Button, true, "Reset Drive");
        });
    };
    h.move_pointer({50, 20});
    h.run(ui);
    EXPECT_EQ(built, 0);
    EXPECT_TRUE(h.last().output.platform_output.events.empty());
    // The press gives the button keyboard focus; the release clicks it.
    h.press();
    h.run(ui);
    EXPECT_EQ(built, 1);
    ASSERT_EQ(h.last().output.platform_output.events.size(), 1u);
    EXPECT_EQ(h.last().output.platform_output.events[0].kind, OutputEventKind::FocusGained);
    h.release();
    h.run(ui);
    EXPECT_EQ(built, 2);
    // This refers into the last frame's output, so it is read before the next run.
    const auto& events = h.last().output.platform_output.events;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, OutputEventKind::Clicked);
    EXPECT_EQ(events[0].id, Id::make("reset"));
    EXPECT_EQ(events[0].info.label, "Reset Drive");
    // Events belong to the frame in which they happened; a quiet frame has none and builds
    // nothing.
    h.run(ui);
    EXPECT_EQ(built, 2);
    EXPECT_TRUE(h.last().output.platform_output.events.empty());
}

TEST_F(InteractionTest, WindowCommandsCursorAndThemePreference) {
    h.system_theme() = Theme::Dark;
    h.run([&](Ui& ui) {
        ui.ctx().send_viewport_cmd(viewport_command::Title{"Kestova"});
        ui.ctx().set_cursor_icon(CursorIcon::ResizeNwSe);
    });
    ASSERT_EQ(h.last().output.platform_output.commands.size(), 1u);
    EXPECT_EQ(std::get<viewport_command::Title>(h.last().output.platform_output.commands[0]).title, "Kestova");
    EXPECT_EQ(h.last().output.platform_output.cursor_icon, CursorIcon::ResizeNwSe);
    EXPECT_EQ(h.ctx().theme(), Theme::Dark);
    // A chosen theme overrides the system's, and both theme and style follow at once, without a
    // frame in between.
    h.ctx().set_theme_preference(ThemePreference::Light);
    EXPECT_EQ(h.ctx().theme(), Theme::Light);
    EXPECT_FALSE(h.ctx().style()->visuals.dark_mode);
}

}  // namespace
