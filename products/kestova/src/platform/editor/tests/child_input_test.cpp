// The child window's input rules, without a window system.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/editor/child_window.hpp"

namespace {

using namespace kestova::platform::editor;
using gui_core::Key;
using gui_core::PointerButton;
namespace ev = gui_core::event;

// A compact text form of events, so that whole sequences compare at once.
std::string describe(const std::vector<gui_core::Event>& events) {
    // Coordinates are cut to whole numbers and buttons appear by enum value, so down1@9,9 is a
    // Secondary press. An event type without a branch gives "?", which makes a comparison fail
    // instead of passing unnoticed.
    std::string out;
    for (const auto& e : events) {
        if (!out.empty()) out += ' ';
        if (auto* m = std::get_if<ev::PointerMoved>(&e)) {
            out += "move(" + std::to_string(int(m->pos.x)) + "," + std::to_string(int(m->pos.y)) + ")";
        } else if (auto* b = std::get_if<ev::PointerButtonEvent>(&e)) {
            out += std::string(b->pressed ? "down" : "up") + std::to_string(int(b->button)) + "@" +
                   std::to_string(int(b->pos.x)) + "," + std::to_string(int(b->pos.y));
        } else if (std::holds_alternative<ev::PointerGone>(e)) {
            out += "gone";
        } else if (auto* f = std::get_if<ev::WindowFocused>(&e)) {
            out += f->focused ? "focus+" : "focus-";
        } else if (auto* t = std::get_if<ev::Text>(&e)) {
            out += "text(" + t->text + ")";
        } else if (auto* k = std::get_if<ev::KeyEvent>(&e)) {
            out += std::string("key(") + gui_core::key_name(k->key) + (k->pressed ? "+" : "-") +
                   (k->repeat ? "r" : "") + ")";
        } else if (auto* w = std::get_if<ev::MouseWheel>(&e)) {
            out += "wheel(" + std::to_string(int(w->delta.x)) + "," + std::to_string(int(w->delta.y)) + ")";
        } else {
            out += "?";
        }
    }
    return out;
}

// Fills the queue to its limit and checks that the next event replaces the backlog with a short
// sequence that leaves the GUI in a consistent state.
TEST(ChildInputQueue, FullQueueStartsOverReleasingButtonsAndRestatingFocus) {
    ChildInputQueue q;
    q.focus(true);
    q.button({3, 4}, PointerButton::Primary, true);
    q.button({5, 6}, PointerButton::Middle, true);
    while (q.pending() < kChildQueueRoom) q.pointer_moved({7, 8});
    // Reaching the limit exactly loses nothing yet; the reset comes with the event after it.
    ASSERT_EQ(q.pending(), kChildQueueRoom);

    q.button({9, 9}, PointerButton::Secondary, true);
    // Primary (0) and Middle (2) were down, so both are released at the last pointer position,
    // 7,8, not where they were pressed. Focus goes off and on again because the window still has
    // it, and then the new press follows with its own move.
    EXPECT_EQ(describe(q.events()), "up0@7,8 up2@7,8 gone focus- focus+ move(9,9) down1@9,9");
    // The held state must follow the releases, or a later real release of Primary would be
    // reported twice.
    EXPECT_FALSE(q.button_held(PointerButton::Primary));
    EXPECT_TRUE(q.button_held(PointerButton::Secondary));

    // Unfocused, the reset says only that focus is lost.
    ChildInputQueue u;
    while (u.pending() < kChildQueueRoom) u.pointer_gone();
    // No button was held and focus was never gained, so the reset has no releases and no focus+,
    // and the key that caused it is still delivered.
    u.key(Key::A, true, false);
    EXPECT_EQ(describe(u.take()), "gone focus- key(A+)");
    EXPECT_EQ(u.pending(), 0u);
}

// Without these releases a drag would stay open in the GUI when the button comes up after focus
// has gone elsewhere.
TEST(ChildInputQueue, FocusLossReleasesButtonsAndClearsModifiers) {
    ChildInputQueue q;
    q.focus(true);
    q.set_modifiers(gui_core::Modifiers::shift_mod());
    q.button({10, 20}, PointerButton::Extra1, true);
    // Empties the queue so that the next comparison sees only what the focus loss adds.
    q.take();
    q.focus(false);
    // The release comes before the focus event and uses the last known position, since
    // focus(false) brings none.
    EXPECT_EQ(describe(q.take()), "up3@10,20 focus-");
    EXPECT_TRUE(q.modifiers().is_none());
    EXPECT_FALSE(q.focused());
    // The button's own release, later, is not a second one.
    q.button({11, 21}, PointerButton::Extra1, false);
    // The position still counts, so the late release leaves just a move.
    EXPECT_EQ(describe(q.take()), "move(11,21)");
}

// A button or wheel event is preceded by a move to its position, so the GUI's pointer is there
// before it acts.
TEST(ChildInputQueue, ButtonsAndWheelCarryTheirPositionAndModifiers) {
    ChildInputQueue q;
    q.set_modifiers(gui_core::Modifiers::ctrl_mod());
    q.button({1, 2}, PointerButton::Secondary, true);
    q.wheel({3, 4}, {0, -1});
    q.button({5, 6}, PointerButton::Secondary, false);
    const auto events = q.take();
    EXPECT_EQ(describe(events), "move(1,2) down1@1,2 move(3,4) wheel(0,-1) move(5,6) up1@5,6");
    const auto& down = std::get<ev::PointerButtonEvent>(events[1]);
    // ctrl_mod() sets ctrl and command together, and the press must carry both. Index 1 is the
    // press, after its move.
    EXPECT_TRUE(down.modifiers.ctrl && down.modifiers.command);
    EXPECT_EQ(std::get<ev::MouseWheel>(events[3]).unit, gui_core::MouseWheelUnit::Line);
}

// The second call passes repeat as true on a release, and the flag must not come through.
TEST(ChildInputQueue, KeyRepeatOnlyOnPresses) {
    ChildInputQueue q;
    q.key(Key::Enter, true, true);
    q.key(Key::Enter, false, true);
    EXPECT_EQ(describe(q.take()), "key(Enter+r) key(Enter-)");
}

// Control characters vanish, while malformed UTF-8 turns into U+FFFD, one for each bad sequence
// here. Either one splits the text, so the good parts around it arrive as separate events.
TEST(ChildInputQueue, TextDropsControlCharactersAndReplacesBadBytes) {
    struct Case {
        std::string in, out;
    };
    // Expected strings hold the UTF-8 bytes: EF BF BD is U+FFFD. The stray byte case is written as
    // two literals because b is a hex digit and would otherwise join the \xFF escape.
    const Case cases[] = {
        {"a", "text(a)"},
        {"\xF0\x9F\x98\x80", "text(\xF0\x9F\x98\x80)"},  // one scalar beyond the basic plane
        {"\b", ""},                                      // backspace
        {"\r", ""},                                      // carriage return
        {"\x7F", ""},                                    // delete
        {"\xC2\x85", ""},                                // C1 control
        {"\xC2\xA0", "text(\xC2\xA0)"},                  // no-break space is text
        {"\xFF"
         "b",
         "text(\xEF\xBF\xBD) text(b)"},              // stray byte
        {"\xE2\x82", "text(\xEF\xBF\xBD)"},          // cut sequence
        {"\xC0\xAF", "text(\xEF\xBF\xBD)"},          // overlong
        {"\xED\xA0\x80", "text(\xEF\xBF\xBD)"},      // encoded surrogate
        {"\xF4\x90\x80\x80", "text(\xEF\xBF\xBD)"},  // past U+10FFFF
        {"x\x01y", "text(x) text(y)"},
    };
    for (const auto& c : cases) {
        // A fresh queue for each case, so that one failure cannot spill into the next.
        ChildInputQueue q;
        q.text(c.in);
        EXPECT_EQ(describe(q.take()), c.out) << "input bytes of length " << c.in.size();
    }
}

// Checks that several keysyms can share one key: keypad digits, Enter, minus, period and slash
// match the main keys, and letters map from lower case (XK_a) as well as upper case (XK_Q).
TEST(ChildKeyTable, KeySymsOfTheKeysTheEditorUses) {
    struct Case {
        unsigned long keysym;
        std::optional<Key> key;
    };
    // The last entries have no key and must give none: modifiers by themselves, F13, Menu and the
    // keypad's multiply.
    const Case cases[] = {
        {XK_BackSpace, Key::Backspace},
        {XK_Tab, Key::Tab},
        {XK_Return, Key::Enter},
        {XK_KP_Enter, Key::Enter},
        {XK_Escape, Key::Escape},
        {XK_space, Key::Space},
        {XK_Prior, Key::PageUp},
        {XK_Next, Key::PageDown},
        {XK_End, Key::End},
        {XK_Home, Key::Home},
        {XK_Left, Key::ArrowLeft},
        {XK_Up, Key::ArrowUp},
        {XK_Right, Key::ArrowRight},
        {XK_Down, Key::ArrowDown},
        {XK_Insert, Key::Insert},
        {XK_Delete, Key::Delete},
        {XK_0, Key::Num0},
        {XK_9, Key::Num9},
        {XK_KP_0, Key::Num0},
        {XK_KP_7, Key::Num7},
        {XK_a, Key::A},
        {XK_z, Key::Z},
        {XK_Q, Key::Q},
        {XK_F1, Key::F1},
        {XK_F12, Key::F12},
        {XK_minus, Key::Minus},
        {XK_KP_Subtract, Key::Minus},
        {XK_period, Key::Period},
        {XK_KP_Decimal, Key::Period},
        {XK_slash, Key::Slash},
        {XK_KP_Divide, Key::Slash},
        {XK_semicolon, Key::Semicolon},
        {XK_equal, Key::Equals},
        {XK_comma, Key::Comma},
        {XK_grave, Key::Backtick},
        {XK_bracketleft, Key::OpenBracket},
        {XK_backslash, Key::Backslash},
        {XK_bracketright, Key::CloseBracket},
        {XK_apostrophe, Key::Quote},
        {XK_Shift_L, std::nullopt},
        {XK_Control_L, std::nullopt},
        {XK_F13, std::nullopt},
        {XK_Menu, std::nullopt},
        {XK_KP_Multiply, std::nullopt},
    };
    // On failure the keysym is printed in hex, the form used in keysym.h.
    for (const auto& c : cases) EXPECT_EQ(key_for_keysym(c.keysym), c.key) << std::hex << c.keysym;
}

}  // namespace
