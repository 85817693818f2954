/*
 * Feeds hand-built SDL events to an EventTranslator and compares the gui_core events it appends to
 * a vector, then checks two free functions, hit_test and resized_rect, with tables of inputs and
 * results. No window is opened; key_event and text_event fill in just the fields a case needs. A
 * translator carries state from one call to the next, namely the modifiers and whether a
 * composition is running, so the order of the translate calls within a test is part of what is
 * tested. Output accumulates too, which is why tests clear the vector between scenarios.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "gui_shell/events.hpp"

namespace {

using namespace gui_core;
using gui_shell::EventTranslator;

// The modifier state travels inside the event, as SDL reports it, so a test can claim Ctrl or
// Shift is held without sending a press of that key first.
SDL_Event key_event(SDL_Keycode k, Uint16 mod, bool down = true) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = k;
    e.key.keysym.mod = mod;
    return e;
}
// SDL keeps committed text and pre-edit text in different union members, so the type decides which
// buffer is filled. Both are fixed-size arrays, and snprintf cuts a longer string short but still
// ends it with a null.
SDL_Event text_event(Uint32 type, const char* t) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_TEXTINPUT) std::snprintf(e.text.text, sizeof e.text.text, "%s", t);
    else std::snprintf(e.edit.text, sizeof e.edit.text, "%s", t);
    return e;
}

TEST(EventTranslation, KeysCarryTheirModifiers) {
    struct Case {
        SDL_Keycode sym;
        Uint16 mod;
        Key key;
        Modifiers mods;
    };
    const Case cases[] = {
        {SDLK_a, KMOD_NONE, Key::A, Modifiers::none()},
        {SDLK_z, KMOD_LSHIFT, Key::Z, Modifiers::shift_mod()},
        {SDLK_s, KMOD_RCTRL, Key::S, Modifiers::ctrl_mod()},
        {SDLK_7, KMOD_LALT, Key::Num7, Modifiers::alt_mod()},
        {SDLK_KP_ENTER, KMOD_NONE, Key::Enter, Modifiers::none()},
        {SDLK_F12, KMOD_NONE, Key::F12, Modifiers::none()},
        {SDLK_UP, KMOD_NONE, Key::ArrowUp, Modifiers::none()},
        {SDLK_TAB, KMOD_LSHIFT, Key::Tab, Modifiers::shift_mod()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.sym));
        // A fresh translator for each case keeps one key's modifiers from reaching the next.
        EventTranslator t;
        std::vector<Event> out;
        t.translate(key_event(c.sym, c.mod), out);
        // ASSERT rather than EXPECT: with an empty vector, the out[0] below would be out of
        // bounds.
        ASSERT_EQ(out.size(), 1u);
        const auto& k = std::get<event::KeyEvent>(out[0]);
        EXPECT_EQ(k.key, c.key);
        EXPECT_TRUE(k.pressed);
        EXPECT_EQ(k.modifiers, c.mods);
    }
    EventTranslator t;
    std::vector<Event> out;
    // A key press may translate to nothing at all: Caps Lock must append no event, not one with a
    // placeholder key.
    t.translate(key_event(SDLK_CAPSLOCK, KMOD_NONE), out);
    EXPECT_TRUE(out.empty());
}

TEST(EventTranslation, TextAndInputMethodComposition) {
    EventTranslator t;
    std::vector<Event> out;
    t.translate(text_event(SDL_TEXTINPUT, "é"), out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(std::get<event::Text>(out[0]).text, "é");

    // Text typed with Ctrl held is a shortcut and not inserted.
    out.clear();
    t.translate(key_event(SDLK_s, KMOD_LCTRL), out);
    t.translate(text_event(SDL_TEXTINPUT, "s"), out);
    // The release reports KMOD_NONE, so the compositions below start with no Ctrl reported on this
    // same translator.
    t.translate(key_event(SDLK_s, KMOD_NONE, false), out);
    for (const auto& e : out) EXPECT_FALSE(std::holds_alternative<event::Text>(e));

    // A composition: enabled, pre-edits, then the commit replaces it.
    out.clear();
    t.translate(text_event(SDL_TEXTEDITING, "ni"), out);
    t.translate(text_event(SDL_TEXTEDITING, "你"), out);
    t.translate(text_event(SDL_TEXTINPUT, "你好"), out);
    // Three inputs give five events: the first edit yields Enabled and its pre-edit, the second a
    // pre-edit alone, and the final text arrives as Commit followed by Disabled, not as a Text
    // event.
    const std::pair<ImeEventKind, std::string> want[] = {{ImeEventKind::Enabled, ""},
                                                         {ImeEventKind::Preedit, "ni"},
                                                         {ImeEventKind::Preedit, "你"},
                                                         {ImeEventKind::Commit, "你好"},
                                                         {ImeEventKind::Disabled, ""}};
    // The sizes must match before the loop, which indexes want by the length of out.
    ASSERT_EQ(out.size(), std::size(want));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto& ime = std::get<event::Ime>(out[i]);
        EXPECT_EQ(ime.kind, want[i].first) << i;
        EXPECT_EQ(ime.text, want[i].second) << i;
    }
    EXPECT_FALSE(t.composing());

    // A cancelled composition clears its pre-edit; later text is plain text again.
    out.clear();
    t.translate(text_event(SDL_TEXTEDITING, "ka"), out);
    t.translate(text_event(SDL_TEXTEDITING, ""), out);
    t.translate(text_event(SDL_TEXTINPUT, "x"), out);
    // The five are Enabled, Preedit "ka", Preedit "", Disabled and Text "x". The empty pre-edit
    // has to come before Disabled so that "ka" is wiped from the field.
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(std::get<event::Ime>(out[2]).kind, ImeEventKind::Preedit);
    EXPECT_EQ(std::get<event::Ime>(out[2]).text, "");
    EXPECT_EQ(std::get<event::Ime>(out[3]).kind, ImeEventKind::Disabled);
    EXPECT_EQ(std::get<event::Text>(out[4]).text, "x");
}

TEST(EventTranslation, PointerWheelAndFocus) {
    EventTranslator t;
    std::vector<Event> out;
    SDL_Event b{};
    b.type = SDL_MOUSEBUTTONDOWN;
    b.button.button = SDL_BUTTON_RIGHT;
    b.button.x = 12;
    b.button.y = 34;
    t.translate(b, out);
    // One press gives two events, the move first, so the pointer is already at (12, 34) when the
    // button event is handled.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(std::get<event::PointerMoved>(out[0]).pos, (Pos2{12, 34}));
    const auto& press = std::get<event::PointerButtonEvent>(out[1]);
    EXPECT_EQ(press.button, PointerButton::Secondary);
    EXPECT_TRUE(press.pressed);

    out.clear();
    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.preciseY = 1.0f;  // one notch away from the user: content moves down
    w.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    t.translate(w, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_GT(std::get<event::MouseWheel>(out[0]).delta.y, 0.0f);

    out.clear();
    t.translate(key_event(SDLK_LSHIFT, KMOD_LSHIFT), out);
    SDL_Event f{};
    f.type = SDL_WINDOWEVENT;
    f.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    t.translate(f, out);
    // Looks at the last event because the Shift press before it may have added its own to the same
    // vector.
    EXPECT_TRUE(std::holds_alternative<event::WindowFocused>(out.back()));
    EXPECT_FALSE(std::get<event::WindowFocused>(out.back()).focused);
    EXPECT_TRUE(t.modifiers().is_none());  // keys held when focus left are not held any more
}

TEST(HitTest, OnlyTheChromesZonesResizeTheWindow) {
    using D = ResizeDirection;
    // Each of the eight directions maps to its own SDL resize zone; no zone must give NORMAL, or
    // ordinary clicks inside the window would be taken as the start of a resize.
    const std::pair<std::optional<D>, SDL_HitTestResult> cases[] = {
        {D::North, SDL_HITTEST_RESIZE_TOP},          {D::South, SDL_HITTEST_RESIZE_BOTTOM},
        {D::West, SDL_HITTEST_RESIZE_LEFT},          {D::East, SDL_HITTEST_RESIZE_RIGHT},
        {D::NorthEast, SDL_HITTEST_RESIZE_TOPRIGHT}, {D::SouthWest, SDL_HITTEST_RESIZE_BOTTOMLEFT},
        {D::NorthWest, SDL_HITTEST_RESIZE_TOPLEFT},  {D::SouthEast, SDL_HITTEST_RESIZE_BOTTOMRIGHT},
        {std::nullopt, SDL_HITTEST_NORMAL},
    };
    for (const auto& [zone, want] : cases) EXPECT_EQ(gui_shell::hit_test(zone), want);
}

TEST(ResizeDrag, OppositeEdgeStaysAndTheMinimumHolds) {
    using D = ResizeDirection;
    using R = gui_shell::WindowRect;
    // Position, then size: the right edge is at 100 + 1180 = 1280 and the bottom edge at 50 + 760
    // = 810.
    const R start{100, 50, 1180, 760};
    struct Case {
        D d;
        int dx, dy;
        R want;
    };
    // An edge drag ignores the other axis, so East with dy 999 keeps the height at 760. A West or
    // North drag moves the origin and changes the size by the opposite amount: West by 40 gives x
    // 140 and width 1140, still ending at 1280. When clamped, the origin follows from the fixed
    // corner and not from the pointer: 1280 - 940 = 340 and 810 - 620 = 190.
    const Case cases[] = {
        {D::East, 40, 999, {100, 50, 1220, 760}},
        {D::West, 40, 0, {140, 50, 1140, 760}},
        {D::South, 0, -30, {100, 50, 1180, 730}},
        {D::North, 0, 30, {100, 80, 1180, 730}},
        {D::NorthWest, -10, -20, {90, 30, 1190, 780}},
        {D::SouthEast, -1000, -1000, {100, 50, 940, 620}},  // clamped to the minimum
        {D::NorthWest, 1000, 1000, {340, 190, 940, 620}},   // clamped, the bottom-right corner stays
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gui_shell::resized_rect(start, c.d, c.dx, c.dy, 940, 620), c.want) << static_cast<int>(c.d);
    }
}

}  // namespace
