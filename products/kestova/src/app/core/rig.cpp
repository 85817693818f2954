/*
 * Holds the rack being edited together with what it is compared against and can return to. Edits
 * are written straight into the current rack; push_if_changed then records the result, and undo
 * and redo copy recorded racks back over it. The last entry of the undo list stands for the
 * present state, so one entry means nothing to undo.
 */
#include "app/core/rig.hpp"

#include "domain/factory_rigs.hpp"
#include "storage/preset_bank.hpp"

namespace kestova::app::core {

namespace util {
std::vector<RigEntry> to_owned_strings(std::span<const std::string_view> names) {
    std::vector<RigEntry> out;
    out.reserve(names.size());
    for (std::string_view name : names) out.push_back(RigEntry{std::string(name), RigBank::Factory});
    return out;
}
}  // namespace util

History::History(const RackState& first) { reset(first); }

void History::reset(const RackState& first) {
    undo_.clear();
    undo_.reserve(kUndoDepth + 1);
    undo_.push_back(first);
    redo_.clear();
    last_edit_.reset();
}

bool History::push_if_changed(const RackState& current, const RackState& before, std::optional<EditKey> key,
                              MonoTime now) {
    if (current == before) return false;
    // Back at the recorded state: nothing to record.
    if (!undo_.empty() && undo_.back() == current) return false;

    // The size check keeps the starting rack from being overwritten by a merge, so the first edit
    // can still be undone.
    const bool merge = key.has_value() && last_edit_.has_value() && last_edit_->first == *key &&
                       elapsed_between(last_edit_->second, now) < kEditMergeWindow && redo_.empty() && undo_.size() > 1;
    if (merge) {
        undo_.back() = current;
    } else {
        undo_.push_back(current);
        // The 64 racks kept include the present one, which leaves 63 steps back.
        if (undo_.size() > kUndoDepth) undo_.erase(undo_.begin());
    }
    redo_.clear();
    if (key) {
        // A merge renews the time as well: edits of one key at 0, 800 and 1600 ms become one step,
        // because each gap is under 900 ms.
        last_edit_ = std::make_pair(*key, now);
    } else {
        last_edit_.reset();
    }
    return true;
}

bool History::undo(RackState& current) {
    if (undo_.size() <= 1) return false;
    // Redo gets the recorded entry, not `current`, so edits that were never recorded are not
    // brought back.
    redo_.push_back(undo_.back());
    undo_.pop_back();
    last_edit_.reset();
    current = undo_.back();
    return true;
}

bool History::redo(RackState& current) {
    if (redo_.empty()) return false;
    // No reset of last_edit_ is needed: the undo that filled this list did it, so the next edit
    // starts a step of its own.
    undo_.push_back(redo_.back());
    redo_.pop_back();
    current = undo_.back();
    return true;
}

// The other slot and the baseline copy current_, so current_ must stay declared before them. An
// empty clock falls back to the system clock.
Rig::Rig(std::string folder_text, MonotonicClock clock, bool list_now)
    : history_(RackState::make_default()),
      name_(kDefaultRigName),
      folder_text_(std::move(folder_text)),
      current_(RackState::make_default()),
      other_slot_(current_),
      baseline_(current_),
      clock_(clock ? std::move(clock) : system_clock_source()) {
    if (list_now) refresh_list();
    else set_user_rigs({});
}

void Rig::install(const RackState& rack, std::string name, RigSource source) {
    current_ = rack;
    other_slot_ = rack;
    baseline_ = rack;
    active_slot_ = Slot::A;
    history_.reset(rack);
    name_ = std::move(name);
    source_ = source;
}

bool Rig::is_dirty() const { return source_ == RigSource::Unsaved || !(current_ == baseline_); }

void Rig::refresh_list() { set_user_rigs(storage::preset_bank::list()); }

void Rig::set_user_rigs(std::vector<storage::preset_bank::UserRigEntry> entries) {
    rig_list_ = util::to_owned_strings(domain::FACTORY_RIG_NAMES);
    for (auto& entry : entries) rig_list_.push_back(RigEntry{std::move(entry.name), RigBank::User});
}

void Rig::mark_unsaved() {
    name_ = kUnsavedRigName;
    source_ = RigSource::Unsaved;
}

// The order must follow RigRecord's fields: other slot and baseline have the same type, so a swap
// would still compile.
RigRecord Rig::record() const { return {history_, name_, other_slot_, baseline_, active_slot_, source_}; }

bool Rig::matches(const RigRecord& record) const {
    return record.active_slot == active_slot_ && record.source == source_ && record.name == name_ &&
           record.baseline == baseline_ && record.other_slot == other_slot_ && record.history == history_;
}

void Rig::take_up(RigRecord record) {
    history_ = std::move(record.history);
    name_ = std::move(record.name);
    other_slot_ = record.other_slot;
    baseline_ = record.baseline;
    active_slot_ = record.active_slot;
    source_ = record.source;
}

bool Rig::push_if_changed(const RackState& before, std::optional<EditKey> key) {
    return history_.push_if_changed(current_, before, key, clock_());
}

bool Rig::undo() { return history_.undo(current_); }

bool Rig::redo() { return history_.redo(current_); }

void Rig::toggle_compare() {
    std::swap(current_, other_slot_);
    active_slot_ = active_slot_ == Slot::A ? Slot::B : Slot::A;
}

void Rig::copy_to_other_slot() { other_slot_ = current_; }

}  // namespace kestova::app::core
