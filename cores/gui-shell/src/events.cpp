/*
 * Turns SDL's window and input events into the GUI library's events, and the library's cursor
 * icons and resize directions into SDL's terms or a new window rectangle. Input passes through
 * translate, which uses the key, modifier and button mappings and appends what it makes to the
 * caller's list. Between calls it remembers the last modifiers and whether a text composition is
 * open, so events must be given in the order they arrived. The other functions keep no state and
 * depend on their arguments alone.
 */
#include "gui_shell/events.hpp"

#include <algorithm>

namespace gui_shell {

using gui_core::Key;

// The KMOD masks cover the left and right key alike. Ctrl sets both ctrl and command, so a
// shortcut tested against either one responds to it.
gui_core::Modifiers modifiers_from_sdl(Uint16 mod) {
    gui_core::Modifiers m;
    m.alt = (mod & KMOD_ALT) != 0;
    m.ctrl = (mod & KMOD_CTRL) != 0;
    m.shift = (mod & KMOD_SHIFT) != 0;
    m.mac_cmd = false;
    m.command = m.ctrl;
    return m;
}

// The range tests add an offset to the first Key of a run, so Key must keep A to Z, Num0 to Num9
// and F1 to F12 contiguous and ascending, as SDL does. SDLK_c, for example, is 2 past SDLK_a and
// gives Key::A + 2. A keycode without a counterpart gives nullopt.
std::optional<Key> key_from_sdl(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return static_cast<Key>(static_cast<int>(Key::Num0) + (k - SDLK_0));
    // SDL places keypad 0 after keypad 9, so the run starts at 1 and the switch below handles 0 by
    // itself.
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return static_cast<Key>(static_cast<int>(Key::Num1) + (k - SDLK_KP_1));
    if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<Key>(static_cast<int>(Key::F1) + (k - SDLK_F1));
    switch (k) {
        case SDLK_DOWN: return Key::ArrowDown;
        case SDLK_LEFT: return Key::ArrowLeft;
        case SDLK_RIGHT: return Key::ArrowRight;
        case SDLK_UP: return Key::ArrowUp;
        case SDLK_ESCAPE: return Key::Escape;
        case SDLK_TAB: return Key::Tab;
        case SDLK_BACKSPACE: return Key::Backspace;
        case SDLK_RETURN:
        case SDLK_RETURN2:
        case SDLK_KP_ENTER: return Key::Enter;
        case SDLK_SPACE: return Key::Space;
        case SDLK_INSERT: return Key::Insert;
        case SDLK_DELETE: return Key::Delete;
        case SDLK_HOME: return Key::Home;
        case SDLK_END: return Key::End;
        case SDLK_PAGEUP: return Key::PageUp;
        case SDLK_PAGEDOWN: return Key::PageDown;
        case SDLK_COPY: return Key::Copy;
        case SDLK_CUT: return Key::Cut;
        case SDLK_PASTE: return Key::Paste;
        case SDLK_COLON: return Key::Colon;
        case SDLK_COMMA: return Key::Comma;
        case SDLK_BACKSLASH: return Key::Backslash;
        case SDLK_SLASH:
        case SDLK_KP_DIVIDE: return Key::Slash;
        case SDLK_QUESTION: return Key::Questionmark;
        case SDLK_LEFTBRACKET: return Key::OpenBracket;
        case SDLK_RIGHTBRACKET: return Key::CloseBracket;
        case SDLK_BACKQUOTE: return Key::Backtick;
        case SDLK_MINUS:
        case SDLK_KP_MINUS: return Key::Minus;
        case SDLK_PERIOD:
        case SDLK_KP_PERIOD: return Key::Period;
        case SDLK_PLUS:
        case SDLK_KP_PLUS: return Key::Plus;
        case SDLK_EQUALS:
        case SDLK_KP_EQUALS: return Key::Equals;
        case SDLK_SEMICOLON: return Key::Semicolon;
        case SDLK_QUOTE: return Key::Quote;
        case SDLK_KP_0: return Key::Num0;
        default: return std::nullopt;
    }
}

namespace {
// For a button with no counterpart the result is nullopt, and translate then drops the whole
// event, its pointer move included.
std::optional<gui_core::PointerButton> button_from_sdl(Uint8 b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return gui_core::PointerButton::Primary;
        case SDL_BUTTON_RIGHT: return gui_core::PointerButton::Secondary;
        case SDL_BUTTON_MIDDLE: return gui_core::PointerButton::Middle;
        case SDL_BUTTON_X1: return gui_core::PointerButton::Extra1;
        case SDL_BUTTON_X2: return gui_core::PointerButton::Extra2;
        default: return std::nullopt;
    }
}
// Points one wheel notch scrolls.
constexpr float kPointsPerNotch = 50.0f;
}  // namespace

// Appends to out without clearing it. One SDL event may give several entries, whose order matters,
// or none.
void EventTranslator::translate(const SDL_Event& e, std::vector<gui_core::Event>& out) {
    namespace ev = gui_core::event;
    auto& mods = mods_;
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Only key events refresh the modifiers; text, button and wheel events use what the
            // last one left. This happens before the key is looked up, so a key that maps to
            // nothing still updates them.
            mods = modifiers_from_sdl(e.key.keysym.mod);
            const bool pressed = e.type == SDL_KEYDOWN;
            const auto key = key_from_sdl(e.key.keysym.sym);
            // Shift or Alt held as well rules the clipboard events out: Ctrl+Shift+C gives just
            // its key event. Key repeats are not excluded, so holding Ctrl+V pastes repeatedly.
            if (pressed && mods.command && !mods.alt && !mods.shift) {
                // The clipboard shortcuts arrive as their own events too.
                if (e.key.keysym.sym == SDLK_c) out.emplace_back(ev::Copy{});
                if (e.key.keysym.sym == SDLK_x) out.emplace_back(ev::Cut{});
                if (e.key.keysym.sym == SDLK_v && SDL_HasClipboardText()) {
                    char* text = SDL_GetClipboardText();
                    if (text) {
                        out.emplace_back(ev::Paste{text});
                        // SDL hands ownership of the clipboard text to the caller, so it is
                        // released here, once the Paste event has been built from it.
                        SDL_free(text);
                    }
                }
            }
            if (key) out.emplace_back(ev::KeyEvent{*key, pressed, e.key.repeat != 0, mods});
            break;
        }
        // Outside a composition, Ctrl together with Alt still lets text through, since AltGr can
        // be reported as that pair and types ordinary characters.
        case SDL_TEXTINPUT:
            if (composing_) {
                // The end of a composition: its text replaces the pre-edit.
                out.emplace_back(ev::Ime{gui_core::ImeEventKind::Commit, e.text.text});
                out.emplace_back(ev::Ime{gui_core::ImeEventKind::Disabled, {}});
                composing_ = false;
            } else if (!(mods.ctrl && !mods.alt)) {
                // Text typed together with Ctrl is a shortcut, not text.
                out.emplace_back(ev::Text{e.text.text});
            }
            break;
        case SDL_TEXTEDITING: {
            std::string text = e.edit.text;
            if (text.empty()) {
                // Composition cleared or cancelled: any commit arrives as plain text after it.
                if (composing_) {
                    // The empty pre-edit comes before Disabled, so the unfinished text is replaced
                    // by nothing while the composition is still open.
                    out.emplace_back(ev::Ime{gui_core::ImeEventKind::Preedit, {}});
                    out.emplace_back(ev::Ime{gui_core::ImeEventKind::Disabled, {}});
                    composing_ = false;
                }
                break;
            }
            // Enabled is sent once per composition. Editing "n", then "ni", then committing gives
            // Enabled, Preedit "n", Preedit "ni", Commit, Disabled.
            if (!composing_) {
                out.emplace_back(ev::Ime{gui_core::ImeEventKind::Enabled, {}});
                composing_ = true;
            }
            out.emplace_back(ev::Ime{gui_core::ImeEventKind::Preedit, std::move(text)});
            break;
        }
        case SDL_MOUSEMOTION:
            // Motion that SDL synthesises from touch input is left out.
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            out.emplace_back(ev::PointerMoved{{static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}});
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const auto b = button_from_sdl(e.button.button);
            if (!b) break;
            const gui_core::Pos2 p{static_cast<float>(e.button.x), static_cast<float>(e.button.y)};
            // The move goes first, so the pointer is already at the click's position when the
            // button event is handled, even if no motion event preceded it.
            out.emplace_back(ev::PointerMoved{p});
            out.emplace_back(ev::PointerButtonEvent{p, *b, e.type == SDL_MOUSEBUTTONDOWN, mods});
            break;
        }
        case SDL_MOUSEWHEEL: {
            // The precise values keep fractions of a notch from smooth-scrolling devices. One
            // notch up gives y = 50; one to the right gives x = -50. A flipped direction is undone
            // first, so a reported y of -1 also ends as 50.
            float dx = e.wheel.preciseX, dy = e.wheel.preciseY;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                dx = -dx;
                dy = -dy;
            }
            // SDL's positive x is to the right; the GUI library scrolls content the other way.
            out.emplace_back(
                ev::MouseWheel{gui_core::MouseWheelUnit::Point, {-dx * kPointsPerNotch, dy * kPointsPerNotch}, mods});
            break;
        }
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_GAINED: out.emplace_back(ev::WindowFocused{true}); break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    out.emplace_back(ev::WindowFocused{false});
                    // Keys released while another window has the focus are not reported here, so a
                    // modifier kept now could stick to later clicks.
                    mods = {};
                    // An open composition ends without a commit; clearing the flag lets the next
                    // edit send Enabled again.
                    if (composing_) {
                        out.emplace_back(ev::Ime{gui_core::ImeEventKind::Disabled, {}});
                        composing_ = false;
                    }
                    break;
                case SDL_WINDOWEVENT_LEAVE: out.emplace_back(ev::PointerGone{}); break;
                default: break;
            }
            break;
        default: break;
    }
}

// hidden must not be null: it is written on every call. For None the function still returns the
// arrow, so the caller has to check hidden first.
SDL_SystemCursor system_cursor(gui_core::CursorIcon icon, bool* hidden) {
    using C = gui_core::CursorIcon;
    *hidden = icon == C::None;
    switch (icon) {
        case C::PointingHand:
        case C::Alias: return SDL_SYSTEM_CURSOR_HAND;
        case C::Progress: return SDL_SYSTEM_CURSOR_WAITARROW;
        case C::Wait: return SDL_SYSTEM_CURSOR_WAIT;
        case C::Crosshair:
        case C::Cell: return SDL_SYSTEM_CURSOR_CROSSHAIR;
        case C::Text:
        case C::VerticalText: return SDL_SYSTEM_CURSOR_IBEAM;
        case C::Move:
        case C::AllScroll:
        case C::Grab:
        case C::Grabbing: return SDL_SYSTEM_CURSOR_SIZEALL;
        case C::NoDrop:
        case C::NotAllowed: return SDL_SYSTEM_CURSOR_NO;
        case C::ResizeHorizontal:
        case C::ResizeEast:
        case C::ResizeWest:
        case C::ResizeColumn: return SDL_SYSTEM_CURSOR_SIZEWE;
        case C::ResizeVertical:
        case C::ResizeNorth:
        case C::ResizeSouth:
        case C::ResizeRow: return SDL_SYSTEM_CURSOR_SIZENS;
        case C::ResizeNeSw:
        case C::ResizeNorthEast:
        case C::ResizeSouthWest: return SDL_SYSTEM_CURSOR_SIZENESW;
        case C::ResizeNwSe:
        case C::ResizeNorthWest:
        case C::ResizeSouthEast: return SDL_SYSTEM_CURSOR_SIZENWSE;
        default: return SDL_SYSTEM_CURSOR_ARROW;
    }
}

SDL_HitTestResult hit_for_direction(gui_core::ResizeDirection d) {
    using D = gui_core::ResizeDirection;
    switch (d) {
        case D::North: return SDL_HITTEST_RESIZE_TOP;
        case D::South: return SDL_HITTEST_RESIZE_BOTTOM;
        case D::East: return SDL_HITTEST_RESIZE_RIGHT;
        case D::West: return SDL_HITTEST_RESIZE_LEFT;
        case D::NorthEast: return SDL_HITTEST_RESIZE_TOPRIGHT;
        case D::SouthEast: return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
        case D::NorthWest: return SDL_HITTEST_RESIZE_TOPLEFT;
        case D::SouthWest: return SDL_HITTEST_RESIZE_BOTTOMLEFT;
    }
    // Reached only by a value outside the named directions, which then counts as ordinary window
    // area.
    return SDL_HITTEST_NORMAL;
}

SDL_HitTestResult hit_test(std::optional<gui_core::ResizeDirection> zone) {
    return zone ? hit_for_direction(*zone) : SDL_HITTEST_NORMAL;
}

// dx and dy are the dragged edge's total shift from r, not a step since the last call. The edge
// opposite the dragged one stays in place, and a corner direction sets one flag per axis, so both
// axes change.
WindowRect resized_rect(WindowRect r, gui_core::ResizeDirection d, int dx, int dy, int min_w, int min_h) {
    using D = gui_core::ResizeDirection;
    const bool west = d == D::West || d == D::NorthWest || d == D::SouthWest;
    const bool east = d == D::East || d == D::NorthEast || d == D::SouthEast;
    const bool north = d == D::North || d == D::NorthEast || d == D::NorthWest;
    const bool south = d == D::South || d == D::SouthEast || d == D::SouthWest;
    // A minimum of zero or less becomes 1, so the result never has an empty side.
    min_w = std::max(min_w, 1);
    min_h = std::max(min_h, 1);
    WindowRect out = r;
    if (east) out.w = std::max(min_w, r.w + dx);
    if (west) {
        out.w = std::max(min_w, r.w - dx);
        // x follows from the clamped width, so the right edge holds and the window stops at its
        // minimum instead of sliding. With x = 100, w = 300, dx = 250 and min_w = 200, the width
        // is 200 and x is 200: the right edge stays at 400.
        out.x = r.x + r.w - out.w;
    }
    if (south) out.h = std::max(min_h, r.h + dy);
    if (north) {
        out.h = std::max(min_h, r.h - dy);
        // As with the west edge, y is taken from the clamped height, which keeps the bottom edge
        // fixed.
        out.y = r.y + r.h - out.h;
    }
    return out;
}

}  // namespace gui_shell
