// The user-interface state the window shell and the rack editor read and change directly while
// they draw, the one confirmation that may wait for the user, and the work area in which a frame
// collects its edits and actions. UI thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "app/core/action.hpp"
#include "domain/catalogue.hpp"
#include "domain/rack_state.hpp"

namespace kestova::app::core {

// Expansion of a module card.
enum class CardState : std::uint8_t { Collapsed = 0, Expanded = 1, FollowEnabled = 2 };

// The selected/added module fields hold a ModuleKind index or this for "none".
inline constexpr std::uint8_t kNoModule = domain::NO_MODULE;
// The rig category filter's value for "every category".
inline constexpr std::uint8_t kAllRigCategories = 6;
// The rig search holds at most this many characters: a longer query matches no rig name (those
// hold 96) and would only cost layout on every frame.
inline constexpr std::size_t kMaxRigSearchChars = 256;

namespace pending {
// Saving would replace the user rig stored under this name.
struct ConfirmReplace {
    std::string name;
    friend bool operator==(const ConfirmReplace&, const ConfirmReplace&) = default;
};
// Delete this user rig.
struct ConfirmDelete {
    std::string name;
    friend bool operator==(const ConfirmDelete&, const ConfirmDelete&) = default;
};
// The window is to close with unsaved edits.
struct UnsavedOnQuit {
    bool user_rig = false;
    friend bool operator==(const UnsavedOnQuit&, const UnsavedOnQuit&) = default;
};
// Loading this rig would discard unsaved edits.
struct DiscardAndLoad {
    std::string name;
    domain::RigBank bank = domain::RigBank::Factory;
    std::string display_name;  // the name as the dialog text shows it
    friend bool operator==(const DiscardAndLoad&, const DiscardAndLoad&) = default;
};
// Importing this rig would discard unsaved edits.
struct DiscardAndImport {
    std::string name;  // the name the import would store it under
    domain::RackState rack;
    friend bool operator==(const DiscardAndImport&, const DiscardAndImport&) = default;
};
// The imported rig's name is taken by the user rig `existing`: replace it, or keep both (the
// import then gets a free numbered name).
struct ImportOverExisting {
    std::string name;
    domain::RackState rack;
    std::string existing;
    friend bool operator==(const ImportOverExisting&, const ImportOverExisting&) = default;
};
}  // namespace pending

// At most one confirmation waiting for the user. Setting one replaces any that waits.
class PendingDialog {
public:
    using ConfirmReplace = pending::ConfirmReplace;
    using ConfirmDelete = pending::ConfirmDelete;
    using UnsavedOnQuit = pending::UnsavedOnQuit;
    using DiscardAndLoad = pending::DiscardAndLoad;
    using DiscardAndImport = pending::DiscardAndImport;
    using ImportOverExisting = pending::ImportOverExisting;
    using Variant = std::variant<std::monostate, ConfirmReplace, ConfirmDelete, UnsavedOnQuit, DiscardAndLoad,
                                 DiscardAndImport, ImportOverExisting>;

    PendingDialog() = default;
    template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, PendingDialog> && std::is_constructible_v<Variant, T&&>)
        PendingDialog(T&& dialog)
        : value_(std::forward<T>(dialog)) {}  // NOLINT: implicit by design

    bool is_none() const { return std::holds_alternative<std::monostate>(value_); }
    explicit operator bool() const { return !is_none(); }
    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&value_);
    }
    const Variant& value() const { return value_; }

    template <class T>
    void set(T dialog) {
        value_ = std::move(dialog);
    }
    void clear() { value_ = std::monostate{}; }
    // Hands the waiting dialog out and leaves none.
    PendingDialog take() {
        PendingDialog out;
        out.value_.swap(value_);
        return out;
    }

    friend bool operator==(const PendingDialog&, const PendingDialog&) = default;

private:
    Variant value_;
};

struct UiFlags {
    std::string rig_name_draft;
    std::string rig_search;
    PendingDialog pending_dialog;
    std::array<CardState, domain::MODULE_KIND_COUNT> card_states = filled_card_states();
    float left_split = 236.0f;   // the shell keeps it in 186..420
    float right_split = 240.0f;  // the shell keeps it in 194..320
    std::uint8_t rail_tab = 0;   // 0 rigs, 1 modules
    // The rig rail's category filter: a RigCategory 0..5, or kAllRigCategories.
    std::uint8_t rig_category = kAllRigCategories;
    bool add_module_open = false;
    bool audio_settings_open = false;
    bool save_dialog_open = false;
    bool tuner_open = false;
    bool focus_name_field = false;
    // Set by focused text fields during a layout pass; keyboard shortcuts are off while set.
    bool text_field_focused = false;
    bool about_open = false;
    std::uint8_t tuner_reference = 0;  // 0..3, 0 standard E
    std::uint8_t selected_module = kNoModule;
    // The module added last; the rack page scrolls it into view once and resets it.
    std::uint8_t added_module = kNoModule;

    friend bool operator==(const UiFlags&, const UiFlags&) = default;

private:
    static constexpr std::array<CardState, domain::MODULE_KIND_COUNT> filled_card_states() {
        std::array<CardState, domain::MODULE_KIND_COUNT> states{};
        states.fill(CardState::FollowEnabled);
        return states;
    }
};

// Where one frame collects the shell's edits and actions before they are applied.
struct UiWorkArea {
    UiFlags flags;
    ActionQueue actions;
    // True from the first to the last layout pass of a frame.
    bool frame_open = false;
};

}  // namespace kestova::app::core
