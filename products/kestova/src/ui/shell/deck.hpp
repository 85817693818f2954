// The deck: the 38-point strip along the bottom of the window with what a guitarist reaches for
// while playing — rig stepping, A/B comparison, the looper, a recorded take, tap tempo, the
// meters, the demo riffs and the tuner. Which groups show depends on the deck's width. Every
// control only pushes actions; the deck reads the frame's view. Its texts are English in every
// UI language.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/action.hpp"
#include "app/core/frame_view.hpp"
#include "app/core/ui_flags.hpp"
#include "gui_core/ui.hpp"
#include "shared/looper_state.hpp"

namespace kestova::ui::shell::deck {

inline constexpr float kHeight = 38.0f;
inline constexpr float kSideMargin = 12.0f;
// Content widths from which the standalone groups appear.
inline constexpr float kLooperWidth = 880.0f;
inline constexpr float kRecorderWidth = 980.0f;
inline constexpr float kMetersWidth = 1140.0f;

inline constexpr float kRiffSelectWidth = 96.0f;
inline constexpr float kRiffButtonWidth = 108.0f;
inline constexpr float kTunerWidth = 136.0f;
// The right group at its full size: the riffs' select and button, a separator (13 px) and the
// tuner button, 4 px apart.
inline constexpr float kRightGroupWidth = kRiffSelectWidth + kRiffButtonWidth + 13.0f + kTunerWidth + 3 * 4.0f;

// The whole deck as a bottom panel of `root`.
void show(gui_core::Ui& root, const app::core::FrameView& view, const app::core::UiFlags& flags,
          app::core::ActionQueue& queue);
// The panel's content: the row, then the line along its bottom edge.
void contents(gui_core::Ui& ui, const app::core::FrameView& view, const app::core::UiFlags& flags,
              app::core::ActionQueue& queue);
// The groups for the content width `width`, left to right. The meters are left out when the row
// has no room for them beside the right group at its full size; the tuner button narrows (to the
// kit's minimum) only when the row is too short for it even so.
void row(gui_core::Ui& ui, float width, const app::core::FrameView& view, const app::core::UiFlags& flags,
         app::core::ActionQueue& queue);
// The rest of the row from the right edge inwards: demo riffs, a separator, the tuner button.
void right_group(gui_core::Ui& ui, const app::core::FrameView& view, const app::core::UiFlags& flags,
                 app::core::ActionQueue& queue);

void rig_stepper(gui_core::Ui& ui, const app::core::FrameView& view, app::core::ActionQueue& queue);
void ab_compare(gui_core::Ui& ui, const app::core::FrameView& view, app::core::ActionQueue& queue);
void looper(gui_core::Ui& ui, const app::core::FrameView& view, app::core::ActionQueue& queue);
void recorder_and_tap(gui_core::Ui& ui, const app::core::FrameView& view, app::core::ActionQueue& queue);
void meters(gui_core::Ui& ui, const app::core::FrameView& view);
// The width the two meters take side by side.
float meters_width(const gui_core::Ui& ui);
void demo_riffs(gui_core::Ui& ui, const app::core::FrameView& view, app::core::ActionQueue& queue);
void tuner_button(gui_core::Ui& ui, const app::core::FrameView& view, const app::core::UiFlags& flags,
                  app::core::ActionQueue& queue);

// The same groups, each laid out left to right in its own area with its items centred vertically.
void rig_stepper_frame(gui_core::Ui& ui, const app::core::FrameView& view, app::core::ActionQueue& queue);
void ab_compare_frame(gui_core::Ui& ui, const app::core::FrameView& view, app::core::ActionQueue& queue);
void looper_frame(gui_core::Ui& ui, const app::core::FrameView& view, app::core::ActionQueue& queue);
void recorder_and_tap_frame(gui_core::Ui& ui, const app::core::FrameView& view, app::core::ActionQueue& queue);

// Audio is live: the engine runs and nothing reports an audio problem.
bool live(const app::core::FrameView& view);

// What the stepper's buttons load, as positions in the rig list; none while the list is empty.
struct StepTargets {
    std::optional<std::size_t> current;
    std::optional<std::size_t> previous;
    std::optional<std::size_t> next;
};
StepTargets step_targets(const app::core::FrameView& view);

// The shortest plain decimal text that reads back as the same float ("120", "117.5", "3.25").
std::string shortest_number(float value);
// One decimal ("3.2").
std::string one_decimal(float value);

std::string tempo_label(float bpm);                                  // "120 BPM"
std::string record_label(bool recording, float seconds);             // "REC 3.25s" or "REC"
std::string_view copy_tooltip(std::uint8_t slot);                    // "Copy Slot A into Slot B"
std::string_view ab_label(std::uint8_t slot);                        // "A/B · A"
shared::LooperState looper_state(const app::core::FrameView& view);  // an unknown byte reads as empty
std::string transport_label(shared::LooperState state, float length, std::uint8_t layers);
std::string_view ring_tooltip(shared::LooperState state);
gui_core::Color32 ring_color(shared::LooperState state);
// The looper's progress arc around `centre`: n + 1 points of n = clamp(ceil(32 p), 4, 32)
// straight segments clockwise from the top; none up to a progress of 0.005.
std::vector<gui_core::Pos2> progress_arc(gui_core::Pos2 centre, float radius, float progress);

// The demo riffs' choices: label and description.
struct RiffChoice {
    std::string_view label;
    std::string_view description;
};
inline constexpr RiffChoice kRiffs[] = {{"Clean Arp", "Warm Em9 clean arpeggio"},
                                        {"Rock Riff", "Classic rock power chords"},
                                        {"Metal Chug", "Tight Drop-C palm-mute chugs"},
                                        {"Lead Solo", "Expressive D-minor lead solo"}};

// What the riff control reported in one frame, pushed toggle first.
struct RiffResponse {
    bool toggled = false;
    std::optional<std::size_t> chosen;
};
void push_riff_response(const RiffResponse& response, app::core::ActionQueue& queue);

}  // namespace kestova::ui::shell::deck
