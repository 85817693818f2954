// What the window shell draws differently in its two hosts, the standalone program and the
// plug-in's editor, in one value each host puts into its frame view: one field per difference,
// read where that difference is drawn. The two hosts' values stand next to each other below, so
// a difference is one row here and nowhere else. (What the rig session does differently is its
// RigHostPolicy.)
#pragma once

#include <optional>

namespace kestova::app::core {

struct UiHostPolicy {
    // ---- The window: the program's own, or a host's.
    // The title bar's window buttons, its drag and its maximise; its close button asks to quit.
    bool window_buttons = true;
    // The Rig menu ends with Quit.
    bool quit_in_rig_menu = true;
    // The window's own keyboard shortcuts (undo, redo, bypass); in a host the keys are the host's.
    bool window_shortcuts = true;
    // The Edit menu with the undo history's rows and their shortcuts; else the short Edit menu.
    bool full_edit_menu = true;

    // ---- What the program has that a host has instead.
    // The deck's looper, take recorder, demo riff and tuner; without them it shows the meters.
    bool deck_transport = true;
    // The tuner dialog.
    bool tuner = true;
    // The rack page's output section.
    bool output_section = true;
    // The settings choose the audio devices, and their subtitle says so; else they say that the
    // host owns the audio.
    bool audio_devices = true;
    // The About text ends with where rigs are kept: this program's folder, or the host's project.
    bool rigs_kept_in_project = false;

    // ---- The layout.
    // The window width from which the left rail (none: at every width) and the studio rail stand
    // beside the rack.
    std::optional<float> left_rail_from = std::nullopt;
    float studio_rail_from = 900.0f;

    friend bool operator==(const UiHostPolicy&, const UiHostPolicy&) = default;
};

// The standalone program: its own window, its own audio.
inline constexpr UiHostPolicy kStandaloneUiPolicy{};

// The plug-in's editor: a window and audio that are the host's; the rack keeps the room of a
// smaller window longer before a rail joins it.
inline constexpr UiHostPolicy kEditorUiPolicy{
    .window_buttons = false,
    .quit_in_rig_menu = false,
    .window_shortcuts = false,
    .full_edit_menu = false,
    .deck_transport = false,
    .tuner = false,
    .output_section = false,
    .audio_devices = false,
    .rigs_kept_in_project = true,
    .left_rail_from = 760.0f,
    .studio_rail_from = 1020.0f,
};

}  // namespace kestova::app::core
