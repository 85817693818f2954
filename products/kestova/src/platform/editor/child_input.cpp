// The child window's input rules, free of any window system: the bounded queue, the key table
// and the text cleaning.
#include <X11/keysym.h>

#include <string>

#include "gui_core/text.hpp"
#include "platform/editor/child_window.hpp"

namespace kestova::platform::editor {

using gui_core::Key;
namespace ev = gui_core::event;

std::string ChildWindowError::to_string() const {
    switch (kind) {
        case Kind::WrongThread: return "WrongThread";
        case Kind::InvalidParent: return "InvalidParent";
        case Kind::InvalidSize: return "InvalidSize";
        case Kind::InvalidScale: return "InvalidScale";
        case Kind::PixelCountMismatch:
            return "PixelCountMismatch(" + std::to_string(got) + ", " + std::to_string(want) + ")";
        case Kind::WindowDestroyed: return "WindowDestroyed";
        case Kind::OutOfMemory: return "OutOfMemory";
        case Kind::Message: break;
    }
    return text;
}

std::optional<Key> key_for_keysym(unsigned long ks) {
    if (ks >= XK_a && ks <= XK_z) return static_cast<Key>(static_cast<int>(Key::A) + static_cast<int>(ks - XK_a));
    if (ks >= XK_A && ks <= XK_Z) return static_cast<Key>(static_cast<int>(Key::A) + static_cast<int>(ks - XK_A));
    if (ks >= XK_0 && ks <= XK_9) return static_cast<Key>(static_cast<int>(Key::Num0) + static_cast<int>(ks - XK_0));
    if (ks >= XK_KP_0 && ks <= XK_KP_9)
        return static_cast<Key>(static_cast<int>(Key::Num0) + static_cast<int>(ks - XK_KP_0));
    // The GUI library names function keys up to F12; the higher ones have no key there.
    if (ks >= XK_F1 && ks <= XK_F12) return static_cast<Key>(static_cast<int>(Key::F1) + static_cast<int>(ks - XK_F1));
    switch (ks) {
        case XK_BackSpace: return Key::Backspace;
        case XK_Tab:
        case XK_ISO_Left_Tab: return Key::Tab;
        case XK_Return:
        case XK_KP_Enter: return Key::Enter;
        case XK_Escape: return Key::Escape;
        case XK_space: return Key::Space;
        case XK_Prior:
        case XK_KP_Prior: return Key::PageUp;
        case XK_Next:
        case XK_KP_Next: return Key::PageDown;
        case XK_End:
        case XK_KP_End: return Key::End;
        case XK_Home:
        case XK_KP_Home: return Key::Home;
        case XK_Left:
        case XK_KP_Left: return Key::ArrowLeft;
        case XK_Up:
        case XK_KP_Up: return Key::ArrowUp;
        case XK_Right:
        case XK_KP_Right: return Key::ArrowRight;
        case XK_Down:
        case XK_KP_Down: return Key::ArrowDown;
        case XK_Insert:
        case XK_KP_Insert: return Key::Insert;
        case XK_Delete:
        case XK_KP_Delete: return Key::Delete;
        case XK_minus:
        case XK_KP_Subtract: return Key::Minus;
        case XK_period:
        case XK_KP_Decimal: return Key::Period;
        case XK_slash:
        case XK_KP_Divide: return Key::Slash;
        case XK_semicolon: return Key::Semicolon;
        case XK_equal: return Key::Equals;
        case XK_comma: return Key::Comma;
        case XK_grave: return Key::Backtick;
        case XK_bracketleft: return Key::OpenBracket;
        case XK_backslash: return Key::Backslash;
        case XK_bracketright: return Key::CloseBracket;
        case XK_apostrophe: return Key::Quote;
        default: return std::nullopt;
    }
}

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes UTF-8; every malformed part (a stray byte, a cut or overlong sequence, an encoded
// surrogate, a value past U+10FFFF) becomes one U+FFFD.
std::u32string decode_utf8(std::string_view s) {
    std::u32string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        std::size_t len = 0;
        char32_t cp = 0, min = 0;
        if ((b0 & 0xE0) == 0xC0) {
            len = 2, cp = b0 & 0x1F, min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            len = 3, cp = b0 & 0x0F, min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            len = 4, cp = b0 & 0x07, min = 0x10000;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        std::size_t j = 1;
        for (; j < len && i + j < s.size(); ++j) {
            const auto b = static_cast<unsigned char>(s[i + j]);
            if ((b & 0xC0) != 0x80) break;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (j < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(kReplacement);
            i += j;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace

void ChildInputQueue::room(std::size_t n) {
    if (events_.size() + n <= kChildQueueRoom) return;
    // Too much waiting: start over from a state the GUI can trust, nothing held and focus known.
    events_.clear();
    release_all_unchecked();
    events_.push_back(ev::WindowFocused{false});
    if (focused_) events_.push_back(ev::WindowFocused{true});
}

void ChildInputQueue::release_buttons_unchecked() {
    for (std::size_t i = 0; i < kButtons; ++i) {
        if (!held_[i]) continue;
        held_[i] = false;
        events_.push_back(
            ev::PointerButtonEvent{last_pos_, static_cast<gui_core::PointerButton>(i), false, modifiers_});
    }
}

void ChildInputQueue::release_all_unchecked() {
    release_buttons_unchecked();
    events_.push_back(ev::PointerGone{});
}

void ChildInputQueue::pointer_moved(gui_core::Pos2 pos) {
    room(1);
    last_pos_ = pos;
    events_.push_back(ev::PointerMoved{pos});
}

void ChildInputQueue::pointer_gone() {
    room(1);
    events_.push_back(ev::PointerGone{});
}

void ChildInputQueue::button(gui_core::Pos2 pos, gui_core::PointerButton b, bool pressed) {
    room(2);
    last_pos_ = pos;
    events_.push_back(ev::PointerMoved{pos});
    // A button the queue released already (the focus went while it was held) is not released
    // twice: the GUI would take the second release for the end of another press, and a click
    // whose press and releases came in one frame would be lost.
    if (!pressed && !held_[static_cast<std::size_t>(b)]) return;
    held_[static_cast<std::size_t>(b)] = pressed;
    events_.push_back(ev::PointerButtonEvent{pos, b, pressed, modifiers_});
}

void ChildInputQueue::wheel(gui_core::Pos2 pos, gui_core::Vec2 lines) {
    room(2);
    last_pos_ = pos;
    events_.push_back(ev::PointerMoved{pos});
    events_.push_back(ev::MouseWheel{gui_core::MouseWheelUnit::Line, lines, modifiers_});
}

void ChildInputQueue::key(Key k, bool pressed, bool repeat) {
    room(1);
    events_.push_back(ev::KeyEvent{k, pressed, pressed && repeat, modifiers_});
}

void ChildInputQueue::text(std::string_view utf8) {
    std::vector<std::string> pieces;
    for (char32_t cp : decode_utf8(utf8)) {
        if (is_control(cp)) continue;
        std::string one;
        gui_core::append_utf8(one, cp);
        pieces.push_back(std::move(one));
    }
    if (pieces.empty()) return;
    room(pieces.size());
    for (auto& p : pieces) events_.push_back(ev::Text{std::move(p)});
}

void ChildInputQueue::focus(bool gained) {
    focused_ = gained;
    room(7);
    if (!gained) {
        // The pointer stays where it is: on X11 a host's window manager may take the focus back
        // for the very press that gave it to us, and a tap whose release came in the same frame
        // is still a click on what is under the pointer. Its leave event says when it goes.
        release_buttons_unchecked();
        modifiers_ = gui_core::Modifiers::none();
    }
    events_.push_back(ev::WindowFocused{gained});
}

std::vector<gui_core::Event> ChildInputQueue::take() {
    std::vector<gui_core::Event> out;
    out.swap(events_);
    return out;
}

}  // namespace kestova::platform::editor
