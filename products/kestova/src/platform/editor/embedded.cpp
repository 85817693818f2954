/*
 * Turns the host's raw input records into GUI events and maps the GUI's cursor shapes back to host
 * codes. On each turn pump_host_events reads one batch and hands the records, in order, to
 * apply_record, which appends events to the input or leaves a hint pending in the SurfaceHost. The
 * modifier byte also lives in the SurfaceHost, so it outlasts the input, which is rebuilt on each
 * call.
 */
#include "platform/editor/embedded.hpp"

#include <array>
#include <string>

#include "gui_core/text.hpp"

namespace kestova::platform::editor::embedded {
namespace {

using gui_core::Key;

// The order is part of the record format: a key code is its position here plus one, so 1 is
// ArrowDown, 20 is Num0 and 35 is Z. Reordering or inserting an entry changes the meaning of the
// codes after it.
constexpr std::array<Key, 35> kKeys{
    Key::ArrowDown, Key::ArrowLeft, Key::ArrowRight, Key::ArrowUp, Key::Escape, Key::Tab,  Key::Backspace,
    Key::Enter,     Key::Space,     Key::Insert,     Key::Delete,  Key::Home,   Key::End,  Key::PageUp,
    Key::PageDown,  Key::Minus,     Key::Equals,     Key::Period,  Key::Comma,  Key::Num0, Key::Num1,
    Key::Num2,      Key::Num3,      Key::Num4,       Key::Num5,    Key::Num6,   Key::Num7, Key::Num8,
    Key::Num9,      Key::A,         Key::C,          Key::V,       Key::X,      Key::Y,    Key::Z};

std::optional<gui_core::PointerButton> button_of(std::int32_t argument) {
    switch (argument) {
        case 0: return gui_core::PointerButton::Primary;
        case 1: return gui_core::PointerButton::Secondary;
        case 2: return gui_core::PointerButton::Middle;
        default: return std::nullopt;
    }
}

}  // namespace

// Each bit stands alone: 2 sets ctrl but not command, and 10 sets both.
gui_core::Modifiers modifiers_of(std::uint8_t bits) {
    gui_core::Modifiers m;
    m.shift = (bits & 1) != 0;
    m.ctrl = (bits & 2) != 0;
    m.alt = (bits & 4) != 0;
    m.command = (bits & 8) != 0;
    m.mac_cmd = false;
    return m;
}

// The range check comes first because code 0 would wrap around in the subtraction and index far
// outside the table.
std::optional<Key> key_of(std::uint32_t code) {
    if (code < 1 || code > kKeys.size()) return std::nullopt;
    return kKeys[code - 1];
}

void apply_record(const SurfaceInputEvent& r, gui_core::RawInput& input, SurfaceHost& host) {
    namespace event = gui_core::event;
    // Stored before the kind is looked at, so even a record of an unknown kind updates the
    // modifiers.
    host.modifier_bits = r.modifiers;
    const gui_core::Modifiers mods = modifiers_of(r.modifiers);
    const gui_core::Pos2 pos{r.x, r.y};
    switch (static_cast<SurfaceEventKind>(r.kind)) {
        case SurfaceEventKind::Move: input.events.emplace_back(event::PointerMoved{pos}); break;
        case SurfaceEventKind::ButtonDown:
        case SurfaceEventKind::ButtonUp:
            if (auto button = button_of(r.argument)) {
                input.events.emplace_back(event::PointerButtonEvent{
                    pos, *button, r.kind == static_cast<std::uint32_t>(SurfaceEventKind::ButtonDown), mods});
            }
            break;
        case SurfaceEventKind::Leave: input.events.emplace_back(event::PointerGone{}); break;
        case SurfaceEventKind::Wheel:
            // For a wheel record x and y are the scroll delta in lines, not a position.
            input.events.emplace_back(event::MouseWheel{gui_core::MouseWheelUnit::Line, {r.x, r.y}, mods});
            break;
        case SurfaceEventKind::KeyDown:
        case SurfaceEventKind::KeyUp:
            if (auto key = key_of(r.code)) {
                input.events.emplace_back(event::KeyEvent{
                    *key, r.kind == static_cast<std::uint32_t>(SurfaceEventKind::KeyDown), false, mods});
            }
            break;
        case SurfaceEventKind::Text:
            // Surrogates and values past U+10FFFF are no Unicode scalars and have no valid UTF-8
            // form, so such a record adds no event.
            if (r.code <= 0x10FFFF && !(r.code >= 0xD800 && r.code <= 0xDFFF)) {
                std::string text;
                gui_core::append_utf8(text, r.code);
                input.events.emplace_back(event::Text{std::move(text)});
            }
            break;
        // Either field can say dark. With several hints in one batch the last one wins.
        case SurfaceEventKind::HostDark: host.pending_dark = r.argument != 0 || r.x > 0.5f; break;
        case SurfaceEventKind::HostLanguage:
            // A language outside 1 to 9 becomes 0, which still counts as a pending hint.
            host.pending_language = r.argument >= 1 && r.argument <= 9 ? static_cast<std::uint32_t>(r.argument) : 0;
            break;
        default: break;
    }
}

void pump_host_events(gui_core::RawInput& input, SurfaceHost& host) {
    std::array<SurfaceInputEvent, kRecordsPerTurn> records{};
    const std::uint32_t n = host.descriptor.read(records.data(), kRecordsPerTurn);
    input = gui_core::RawInput{};
    for (std::uint32_t i = 0; i < n; ++i) apply_record(records[i], input, host);
    // Taken from the stored bits, so a modifier held since an earlier turn still applies when this
    // batch is empty.
    input.modifiers = modifiers_of(host.modifier_bits);
}

std::uint32_t cursor_code(gui_core::CursorIcon icon) {
    using C = gui_core::CursorIcon;
    switch (icon) {
        case C::PointingHand: return 1;
        case C::Text: return 2;
        case C::ResizeVertical:
        case C::ResizeNorth:
        case C::ResizeSouth: return 3;
        case C::ResizeHorizontal:
        case C::ResizeEast:
        case C::ResizeWest: return 4;
        case C::Grab: return 5;
        case C::Grabbing: return 6;
        default: return 0;
    }
}

}  // namespace kestova::platform::editor::embedded
