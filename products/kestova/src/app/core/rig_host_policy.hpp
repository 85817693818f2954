// What the rig session does differently in its two hosts, the standalone program and the plug-in's
// editor, in one value the host hands the session when it builds it: one field per difference,
// the rules first, then the texts. The two hosts' values stand next to each other below, so a
// difference is one row here and nowhere else.
//
// In a text, "{}" stands for the rig's (or the module's) name; an empty text means the host says
// nothing of that outcome.
#pragma once

#include <string_view>

#include "app/core/rig.hpp"

namespace kestova::app::core {

struct RigHostPolicy {
    // ---- Rules.
    // Edits become undo steps, and a custom cabinet IR is one.
    bool keeps_history = true;
    // The session starts on a rig in no bank of ours (the plug-in's host project holds it).
    bool starts_in_no_bank = false;
    // A rig in no bank counts as edited even unmoved: the standalone program's "Unsaved rig" is
    // lost on a load, while the host's project keeps the editor's. Either way a rig whose rack
    // moved from its baseline counts as edited.
    bool rig_in_no_bank_is_edited = true;
    // Values are compared as a host's parameters carry them: a value the host hands back after
    // its own rounding is the same value, so only a real change counts as an edit.
    bool compares_as_host_carries = false;
    // The name a rig in no bank gets.
    std::string_view rig_in_no_bank_name = kUnsavedRigName;
    // The name an export of a rig without one proposes (empty: the document's own fallback).
    std::string_view unnamed_export_name = {};
    // A chain reset is a new rig in no bank (played whole), not an edit of the current rig.
    bool reset_chain_is_new_rig = false;
    // A save says how the name it stored differs from the typed one.
    bool save_explains_name = true;
    // A folder that cannot be opened is told with the program it ran, not the short message.
    bool folder_error_in_full = true;

    // ---- Texts.
    std::string_view needs_name = "Give this voice a name before saving it";
    std::string_view user_rig_missing = "The file for {} is no longer in the folder";
    // Followed by the reason.
    std::string_view cannot_read = "Could not open {}: ";
    std::string_view unknown_factory_rig = "No factory voice named {}";
    std::string_view no_user_rig_to_delete = "No voice of yours named {}";
    std::string_view module_reset = "Reset {} to defaults";
    std::string_view chain_reset = "Reset guitar chain to Zaravad Uvivoz Avedo defaults";
};

// The standalone program: its own rig, with an undo history, in its own words.
inline constexpr RigHostPolicy kStandaloneRigPolicy{};

// The plug-in's editor: the host's project holds the rig and its undo, and the host's own
// parameters show what a reset changed.
inline constexpr RigHostPolicy kEditorRigPolicy{
    .keeps_history = false,
    .starts_in_no_bank = true,
    .rig_in_no_bank_is_edited = false,
    .compares_as_host_carries = true,
    .rig_in_no_bank_name = {},
    .unnamed_export_name = "Custom Rig",
    .reset_chain_is_new_rig = true,
    .save_explains_name = false,
    .folder_error_in_full = false,
    .needs_name = "Give this rig a name before saving",
    .user_rig_missing = "{} was not found in the preset folder",
    .cannot_read = "Could not load {}: ",
    .unknown_factory_rig = {},
    .no_user_rig_to_delete = {},
    .module_reset = {},
    .chain_reset = {},
};

}  // namespace kestova::app::core
