#pragma once
// The host's input records for one frame of the frame-surface editor, turned into GUI input, and
// the host hints they carry.

#include <cstdint>
#include <optional>

#include "gui_core/context.hpp"
#include "gui_core/input.hpp"
#include "platform/editor/surface_records.hpp"

namespace kestova::platform::editor {

// The editor thread's view of the host.
struct SurfaceHost {
    FrameSurfaceDescriptor descriptor;
    std::optional<std::uint32_t> last_cursor;
    std::optional<bool> pending_dark;
    std::optional<std::uint32_t> pending_language;  // 0..9
    std::uint8_t modifier_bits = 0;
};

namespace embedded {

inline constexpr std::uint32_t kRecordsPerTurn = 64;

gui_core::Modifiers modifiers_of(std::uint8_t bits);
// The GUI key of a record's key code 1..35; none for any other code.
std::optional<gui_core::Key> key_of(std::uint32_t code);
// Applies one record: its modifier byte becomes the state, then its kind's effect.
void apply_record(const SurfaceInputEvent& record, gui_core::RawInput& input, SurfaceHost& host);
// Reads up to 64 records from the host into a fresh input.
void pump_host_events(gui_core::RawInput& input, SurfaceHost& host);

// The host's cursor code for the pointer shape the GUI asks for.
std::uint32_t cursor_code(gui_core::CursorIcon icon);

}  // namespace embedded
}  // namespace kestova::platform::editor
