// The rig being edited: the current rack, the other A/B slot, the rack as last installed or
// saved, the undo history, the rig's name and bank, and the rig list of the rigs rail.
// UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/clock.hpp"
#include "domain/catalogue.hpp"
#include "domain/rack_state.hpp"
#include "storage/preset_bank.hpp"

namespace kestova::app::core {

using domain::ModuleKind;
using domain::RackState;
using domain::RigBank;

// At most this many recorded racks; the oldest is dropped beyond it.
inline constexpr std::size_t kUndoDepth = 64;
// Edits of the same target closer together than this merge into one undo step.
inline constexpr MonoDuration kEditMergeWindow = std::chrono::milliseconds(900);

inline constexpr std::string_view kDefaultRigName = "Zaravad Uvivoz Avedo";
inline constexpr std::string_view kUnsavedRigName = "Unsaved rig";

// What an edit was about, so that continuous edits of one target merge. The master level and the
// tempo share the master key.
struct EditKey {
    enum class Kind : std::uint8_t { ModuleControl, Master };

    Kind kind = Kind::Master;
    ModuleKind module = ModuleKind::Gate;
    std::uint64_t control_index = 0;

    static constexpr EditKey module_control(ModuleKind m, std::uint64_t index) {
        return {Kind::ModuleControl, m, index};
    }
    static constexpr EditKey master() { return {Kind::Master, ModuleKind::Gate, 0}; }

    friend constexpr bool operator==(const EditKey& a, const EditKey& b) {
        if (a.kind != b.kind) return false;
        if (a.kind == Kind::Master) return true;
        return a.module == b.module && a.control_index == b.control_index;
    }
};

// Where the rig being edited belongs.
enum class RigSource : std::uint8_t { Factory = 0, User = 1, Unsaved = 2 };

enum class Slot : std::uint8_t { A = 0, B = 1 };

struct RigEntry {
    std::string name;
    RigBank bank = RigBank::Factory;
    friend bool operator==(const RigEntry&, const RigEntry&) = default;
};

namespace util {
// Each name as an owned text with the factory bank.
std::vector<RigEntry> to_owned_strings(std::span<const std::string_view> names);
}  // namespace util

// The undo part of the rig: recorded racks (oldest first, never empty), undone racks (most
// recently undone last) and the last edit with its time.
class History {
public:
    explicit History(const RackState& first);

    // Starts over with the one entry.
    void reset(const RackState& first);

    // Called once per frame that edited the rack. `before` is the rack at the start of the frame.
    // Returns whether the frame became (or merged into) an undo step. The history only records:
    // whether the engine hears the rack is the rig session's business.
    bool push_if_changed(const RackState& current, const RackState& before, std::optional<EditKey> key, MonoTime now);
    // Steps back; false (current untouched) when nothing can be undone.
    bool undo(RackState& current);
    // Steps forward again; false when nothing was undone.
    bool redo(RackState& current);

    bool can_undo() const { return undo_.size() > 1; }
    bool can_redo() const { return !redo_.empty(); }
    const std::vector<RackState>& undo_stack() const { return undo_; }
    const std::optional<std::pair<EditKey, MonoTime>>& last_edit() const { return last_edit_; }

    friend bool operator==(const History&, const History&) = default;

private:
    std::vector<RackState> undo_;
    std::vector<RackState> redo_;
    std::optional<std::pair<EditKey, MonoTime>> last_edit_;
};

// The rig but for the rack being edited (the engine holds that) and the rig list (each holder
// lists the bank itself): what one holder of a rig hands on to the next, such as a plug-in
// instance from one editor view to the next.
struct RigRecord {
    History history{RackState{}};
    std::string name;
    RackState other_slot;
    RackState baseline;
    Slot active_slot = Slot::A;
    RigSource source = RigSource::Factory;

    friend bool operator==(const RigRecord&, const RigRecord&) = default;
};

class Rig {
public:
    // The default rig in every slot, one history entry, the factory rigs listed and, when
    // `list_now`, the user's rigs too.
    explicit Rig(std::string folder_text, MonotonicClock clock = system_clock_source(), bool list_now = true);

    // Replaces the rack everywhere (current, other slot, baseline) and starts a fresh history.
    void install(const RackState& rack, std::string name, RigSource source);
    // The source is unsaved, or the current rack differs from the baseline.
    bool is_dirty() const;
    // Factory rigs in display order, then the user bank's rigs in its order.
    void refresh_list();
    // The factory rigs, then these user rigs in their order.
    void set_user_rigs(std::vector<storage::preset_bank::UserRigEntry> entries);
    // The user rig being edited no longer exists.
    void mark_unsaved();

    // Everything the record holds; the current rack and the rig list stay out of it.
    RigRecord record() const;
    // Whether the rig is the one of the record, without copying it.
    bool matches(const RigRecord& record) const;
    // Takes up another holder's rig: everything of the record, while the current rack and the rig
    // list stay this rig's own.
    void take_up(RigRecord record);

    // Records the frame's edit (see History::push_if_changed).
    bool push_if_changed(const RackState& before, std::optional<EditKey> key);
    // Undo and redo restore the current rack.
    bool undo();
    bool redo();
    bool can_undo() const { return history_.can_undo(); }
    bool can_redo() const { return history_.can_redo(); }

    // A/B comparison: exchange current and the other slot, or copy current into it. Neither
    // touches the history or the baseline.
    void toggle_compare();
    void copy_to_other_slot();

    // Saving moves the baseline and the name only.
    void set_baseline(const RackState& rack) { baseline_ = rack; }
    void set_name(std::string name) { name_ = std::move(name); }
    void set_source(RigSource source) { source_ = source; }

    RackState& current() { return current_; }
    const RackState& current() const { return current_; }
    const RackState& other_slot() const { return other_slot_; }
    const RackState& baseline() const { return baseline_; }
    const History& history() const { return history_; }
    const std::vector<RigEntry>& rig_list() const { return rig_list_; }
    const std::string& name() const { return name_; }
    const std::string& folder_text() const { return folder_text_; }
    Slot active_slot() const { return active_slot_; }
    RigSource source() const { return source_; }

private:
    History history_;
    std::vector<RigEntry> rig_list_;
    std::string name_;
    std::string folder_text_;
    RackState current_;
    RackState other_slot_;
    RackState baseline_;
    Slot active_slot_ = Slot::A;
    RigSource source_ = RigSource::Factory;
    MonotonicClock clock_;
};

}  // namespace kestova::app::core
