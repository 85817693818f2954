// The chrome of the borderless main window: caption buttons, resize zones along the edges,
// the caption drag, the base fill, the chrome colours and the window description that asks the
// shell for a window without system decorations.
//
// Moves and resizes are not run here: the chrome sends the shell a command and the shell follows
// the pointer after the frame, until the button is let go. The shell only ever moves its own
// window, so a press that reaches the chrome may start one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "ecomp/input.hpp"
#include "gui_core/context.hpp"
#include "gui_core/painter.hpp"
#include "gui_core/ui.hpp"

namespace ecomp::window_chrome {

using gui_core::Color32;

// The zone a resize starts from. The hit-test code is the window system's number for the edge
// (12 top, 15 bottom, 11 right, 10 left, 14 top right, 17 bottom right, 13 top left,
// 16 bottom left); it is kept as data, the shell is told the direction.
enum class ResizeEdge : std::uint8_t {
    North = 0,
    South = 1,
    East = 2,
    West = 3,
    NorthEast = 4,
    SouthEast = 5,
    NorthWest = 6,
    SouthWest = 7,
};
std::uint8_t hit_test_code(ResizeEdge edge);
gui_core::CursorIcon cursor(ResizeEdge edge);
gui_core::ResizeDirection direction(ResizeEdge edge);
// The zone under the pointer in a content rectangle: corners 12 px deep along both edges, edges
// 7 px, boundaries included, corners before edges.
std::optional<ResizeEdge> zone_at(gui_core::Rect content, gui_core::Pos2 pointer);

struct ChromeColors {
    Color32 background;
    Color32 text;
    Color32 muted;
    Color32 accent;
    Color32 border;
    friend bool operator==(const ChromeColors&, const ChromeColors&) = default;
};

struct CaptionLabels {
    std::string_view close = "Close";
    std::string_view minimize = "Minimize";
    std::string_view maximize = "Maximize";
    std::string_view restore = "Restore";
};

// The block the three buttons take, and the circles' geometry.
inline constexpr float kCaptionWidth = 55.0f;
inline constexpr float kCaptionHeight = 26.0f;
inline constexpr float kButtonRadius = 6.5f;
inline constexpr float kButtonPitch = 21.0f;

// Button kinds as they are numbered in their ids; drawn minimise, maximise, close.
enum class CaptionKind : std::uint8_t { Close = 0, Minimize = 1, Maximize = 2 };
gui_core::Id caption_button_id(CaptionKind kind);

// What the pointer and the keyboard do to the buttons in one frame.
struct CaptionState {
    bool group_hovered = false;  // the pointer is over the 55 x 26 px block
    std::optional<CaptionKind> hovered;
    std::optional<CaptionKind> pressed;
    std::optional<CaptionKind> keyboard_focus;
};
// Paints the three buttons of a block whose top-left corner is given, in a state; what
// caption_buttons draws, and what a still picture of a state shows.
void paint_caption_buttons(gui_core::Painter& painter, gui_core::Pos2 block_min, const ChromeColors& colors,
                           bool maximised, bool focused, const CaptionState& state);

// Minimise, maximise or restore, and close, in a 55 x 26 px block of the area's layout.
// Minimise and maximise send the shell their window command; close only answers true.
bool caption_buttons(gui_core::Ui& area, const ChromeColors& colors, bool maximised, bool focused,
                     const CaptionLabels& labels);
// Once per frame: the resize cursor over an edge zone, and a press there starts the resize.
// Nothing while the window is maximised or full screen.
void resize_handles(gui_core::Context& ctx);
// Starts moving the window with the pointer (the caller stops any drag of its own first).
void drag_window(gui_core::Context& ctx);
// The window's base fill under everything else: 0D0E12 dark, F1F3F7 light.
void title_bar_fill(gui_core::Painter& painter, gui_core::Rect rect, bool dark);
// Read back from the style in force, whoever built it.
ChromeColors colors(const gui_core::Context& ctx);
// A window with the title, opaque, without system decorations; every other field unset.
gui_core::ViewportBuilder borderless_viewport(std::string_view title);
// The width of a row of menu titles in the button font: 7 px padding each side of each title
// and 1 px between neighbours.
float title_width(const gui_core::Ui& area, std::span<const std::string_view> titles);
// The radius of the window's top corners; square in every state.
std::uint8_t window_corner_radius(const gui_core::Context& ctx);
ViewportFlags window_state(const gui_core::Context& ctx);

}  // namespace ecomp::window_chrome
