// The window's central area: up to three columns (left rail, main pane, studio rail) divided by
// draggable split handles whose widths live in the UI flags.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/core/action.hpp"
#include "app/core/frame_view.hpp"
#include "app/core/ui_flags.hpp"
#include "gui_core/function_ref.hpp"
#include "gui_core/ui.hpp"

namespace kestova::ui::shell::layout {

// Where a split's primary pane lies.
enum class SplitSide : std::uint8_t { Left = 0, Right = 1, Top = 2, Bottom = 3 };

struct SplitConfig {
    std::string_view id;
    float default_width = 0.0f;  // what a double click on the handle restores
    float min_primary = 0.0f;
    float min_secondary = 0.0f;
    SplitSide side = SplitSide::Left;
};

inline constexpr float kHandleWidth = 8.0f;
inline constexpr SplitConfig kLeftSplit{"kestova-left-split", 236.0f, 186.0f, 420.0f, SplitSide::Left};
inline constexpr SplitConfig kRightSplit{"kestova-right-split", 240.0f, 194.0f, 320.0f, SplitSide::Right};

// The range the primary pane's width is kept in, for a split extent (the allocated width for
// left and right splits, the height for top and bottom ones). When both minimums cannot be met,
// each gives way to half the room, so the bounds never cross.
struct SplitBounds {
    float lower = 0.0f;
    float upper = 0.0f;
};
SplitBounds split_bounds(const SplitConfig& config, float extent);
// The width kept in bounds; a width that is not a number is the default width.
float clamp_split(const SplitConfig& config, float width, SplitBounds bounds);

// Which columns a window of this width shows.
struct Columns {
    bool left_rail = true;
    bool studio_rail = true;
};
Columns columns(float window_width, const app::core::UiHostPolicy& host);

// A pane's contents, called within the split's call only.
using Contents = gui_core::FunctionRef<void(gui_core::Ui&)>;
// One resizable two-pane split over the whole available space; the width is written back clamped.
void split_pane(gui_core::Ui& ui, const SplitConfig& config, float& width, const Contents& primary,
                const Contents& secondary);

// Decides the columns and lays them out; clears the text-field-focused flag first.
void show(gui_core::Ui& root, const app::core::FrameView& view, app::core::UiFlags& flags,
          app::core::ActionQueue& queue);

}  // namespace kestova::ui::shell::layout
