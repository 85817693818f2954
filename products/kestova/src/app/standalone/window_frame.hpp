// The window-independent half of the frame cycle: the window title, the close guard, the view
// handed to the shell for one layout pass, and how one pass of a frame carries the UI flags and
// the queued actions so that every action of a frame is applied once, after its last pass.
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/core/action.hpp"
#include "app/standalone/app.hpp"
#include "app/core/frame_view.hpp"
#include "app/core/layout_pass.hpp"
#include "app/core/ui_flags.hpp"

namespace kestova::app::standalone {

using core::FrameView;

// "Kestova" for an empty name, else the name (with "• " before it while unsaved), " — " and
// "Kestova".
std::string window_title(std::string_view rig_name, bool unsaved);

// What the window does with a close request.
enum class CloseAnswer : std::uint8_t { Close, Cancel };

// A close request while closing is not allowed and the rig has unsaved edits is cancelled and
// the unsaved-on-quit confirmation waits in the committed flags (left as it is when it already
// waits); any other close request closes.
CloseAnswer guard_close(App& app);

// Whether the current rig is a rig of the user bank: a listed user entry has exactly its name.
bool current_rig_is_user(const App& app);

// Everything the view borrows beyond the application itself, refreshed once per pass.
struct FrameScratch {
    std::optional<StreamInfo> stream;
};

// The read-only view of the application for one pass; valid while app and scratch are unchanged.
FrameView frame_view(const App& app, FrameScratch& scratch);

// What a frame shows that can change without the window's own input: the parts of the view that
// the engine, the workers, the folders and the status pass's clock move. Level meters below their
// floor draw as the floor, so while every meter rests there (`FrameView::quiet`) their exact
// readings do not count. Two equal states draw the same picture from the same UI flags.
struct ShownState {
    float recording_seconds = 0.0f;
    bool recording = false;
    float looper_progress = 0.0f, looper_length = 0.0f, looper_level = 0.0f;
    std::uint8_t looper_layers = 0;
    shared::LooperState looper_state = shared::LooperState::Empty;
    domain::RackState rack;
    std::string rig_name;
    std::vector<core::RigEntry> rig_list;
    storage::AudioSettings requested_audio;
    shared::DeviceLists devices;
    std::string status_line, audio_status, presets_folder;
    // The tuner's reading as drawn: note, octave, cents and confidence.
    std::optional<std::tuple<std::uint8_t, float, float, float>> tuner;
    std::optional<std::tuple<std::string, std::uint32_t, std::uint32_t>> stream;
    std::optional<std::string> custom_ir, audio_problem;
    ThemeChoice theme_choice;
    backend::ChainMeterValues meters;
    bool quiet = false, unsaved = false, bypass = false, engine_running = false, demo_riff_playing = false;
    bool input_available = false, undo_available = false, redo_available = false;
    std::uint8_t compare_slot = 0, demo_riff = 0;
    core::RigSource rig_source = core::RigSource::Factory;
    core::UiFlags ui_flags;

    friend bool operator==(const ShownState&, const ShownState&) = default;
};

// The state a frame built now would show, with the committed UI flags, taken over `into`.
void take_shown_state(const App& app, ShownState& into);

}  // namespace kestova::app::standalone
