// The rig being edited, for either host: the current rack, the A/B slots, the saved baseline, the
// rig's name and bank, the undo history where the host keeps one, and the rig commands (load,
// save, save as, delete, import, export, custom cabinet IR) with the confirmations that stop a
// command from losing or overwriting something. The host reaches its engine through a small port
// (the standalone program's rack publisher and IR hand-over, the plug-in's bridge) and tells the
// user how a command went in its own words.
//
// Threads: UI thread only. The file dialogs run on the session's one dialog worker; their result
// is taken on the UI thread by `collect_file_dialog`. The port and the UI flags outlive the
// session.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/clock.hpp"
#include "app/core/file_dialog_worker.hpp"
#include "app/core/rig.hpp"
#include "app/core/rig_host_policy.hpp"
#include "app/core/ui_flags.hpp"
#include "domain/rack_error.hpp"
#include "result_core/result.hpp"
#include "storage/custom_ir.hpp"
#include "storage/preset_bank.hpp"

namespace kestova::app::core {

template <class T>
using RigResult = result_core::Result<T, domain::RackError>;

// What a rig command came to when nothing failed: done, waiting for the user's answer in a
// pending dialog, or nothing to do (no name typed, a dialog already open, an unknown factory rig
// in a host that says nothing of it).
enum class RigStep : std::uint8_t { Done, Asked, Nothing };

// One change a frame of edits made, as a host's parameters carry it, in the order the edits made
// it: a parameter's new value (normalised), the start or the end of a user's gesture over a
// parameter, or a change of the modules or their order, which no parameter carries.
struct RigChange {
    enum class Kind : std::uint8_t { Value, BeginGesture, EndGesture, Structure };
    Kind kind = Kind::Value;
    std::uint16_t id = 0;
    float value = 0.0f;  // Value only

    static constexpr RigChange value_of(std::uint16_t id, float normalized) { return {Kind::Value, id, normalized}; }
    static constexpr RigChange begin_gesture(std::uint16_t id) { return {Kind::BeginGesture, id, 0.0f}; }
    static constexpr RigChange end_gesture(std::uint16_t id) { return {Kind::EndGesture, id, 0.0f}; }
    static constexpr RigChange structure() { return {Kind::Structure, 0, 0.0f}; }
    friend bool operator==(const RigChange&, const RigChange&) = default;
};

// What a frame of edits hands to the engine: the rack they left, whether it moved from the rack
// the engine heard last, and the changes in their order.
struct RigEdits {
    const domain::RackState& rack;
    bool moved = false;
    std::span<const RigChange> changes;
};

// The host's side of the session.
class RigEnginePort {
public:
    virtual ~RigEnginePort() = default;

    // Hands a whole rig to the engine (a load, an import, the A/B compare, a new rig); answers
    // with the rack as the engine now holds it (a plug-in's values have been through its host's
    // parameters).
    virtual domain::RackState play(const domain::RackState& rack) = 0;
    // Hands on a frame's edits: each host takes what its engine listens to (a whole rack, or the
    // changes one by one).
    virtual void hand_over(const RigEdits& edits) = 0;
    // The rate a custom IR is prepared for.
    virtual std::uint32_t sample_rate() = 0;
    virtual void set_custom_ir(const storage::custom_ir::LoadedIr& loaded, std::uint32_t rate) = 0;
    // A callable any thread may call once a file dialog has closed; empty: none.
    virtual std::function<void()> waker() { return {}; }
    // The host lists the user's rigs itself (in the background) and hands them to
    // `RigSession::set_user_rigs`; false: the session lists them at once.
    virtual bool relist() { return false; }
    // A rig was loaded (saved false) or saved (saved true) under this name and bank.
    virtual void rig_stored(std::string_view, domain::RigBank, bool) {}
    // The user rig of this name was deleted.
    virtual void rig_deleted(std::string_view) {}
};

// The desktop services of the commands; tests replace them.
struct RigDialogs {
    std::function<std::optional<std::filesystem::path>()> pick_ir_file;
    std::function<std::optional<std::filesystem::path>()> import_dialog;
    std::function<std::optional<std::filesystem::path>(std::string_view)> export_dialog;
    std::function<result_core::Result<void, domain::RackError>()> open_folder;
    // Whether the file dialogs can be shown at all; empty: they can.
    std::function<bool()> dialogs_available;
};

// A notice for the status line: its kind (StatusNotice's) and text.
using RigReport = std::function<void(std::uint8_t kind, std::string_view text)>;

struct RigSessionParts {
    RigHostPolicy policy = kStandaloneRigPolicy;
    RigEnginePort* engine = nullptr;
    UiFlags* ui = nullptr;
    RigReport report;
    RigDialogs dialogs;
    MonotonicClock clock;
    // The bank is listed at construction (else only the factory rigs show until it is).
    bool list_now = true;
};

// What a session hands on to the next one over the same rig (see RigKeeper): the rig's record and
// the name of the custom cabinet IR it plays.
struct KeptRig {
    RigRecord rig;
    std::optional<std::string> ir_name;

    friend bool operator==(const KeptRig&, const KeptRig&) = default;
};

class RigSession {
public:
    explicit RigSession(RigSessionParts parts);
    RigSession(const RigSession&) = delete;
    RigSession& operator=(const RigSession&) = delete;

    // The rig.
    domain::RackState& current() { return rig_.current(); }
    const domain::RackState& current() const { return rig_.current(); }
    const domain::RackState& other_slot() const { return rig_.other_slot(); }
    const domain::RackState& baseline() const { return rig_.baseline(); }
    const History& history() const { return rig_.history(); }
    const std::vector<RigEntry>& rig_list() const { return rig_.rig_list(); }
    const std::string& name() const { return rig_.name(); }
    const std::string& folder_text() const { return rig_.folder_text(); }
    Slot active_slot() const { return rig_.active_slot(); }
    RigSource source() const { return rig_.source(); }
    const std::optional<std::string>& custom_ir_name() const { return ir_name_; }
    bool can_undo() const { return keeps_history() && rig_.can_undo(); }
    bool can_redo() const { return keeps_history() && rig_.can_redo(); }
    UiFlags& ui() { return ui_; }
    // Whether the rig has edits a load or import would discard: the rack moved from the
    // baseline, or the rig is in no bank where the host counts that as a loss (see
    // `RigHostPolicy::rig_in_no_bank_is_edited`).
    bool is_dirty() const { return dirty_for(current()); }
    bool dirty_for(const domain::RackState& rack) const;

    // The rack the engine holds becomes the current one (a plug-in's host may have moved it).
    void follow(const domain::RackState& rack) {
        rig_.current() = rack;
        heard_ = rack;
    }
    // Puts a rig in every slot without playing it and without a word (the rig restored at
    // start-up, the plug-in's rack at the editor's first pass).
    void adopt(const domain::RackState& rack, std::string name, RigSource source);
    void set_name(std::string name) { rig_.set_name(std::move(name)); }
    // What the next session over this rig takes up; whether this session holds exactly that
    // (without copying it); and taking up what an earlier one left, the current rack, the rig list
    // and the dialogs staying this session's own.
    KeptRig kept() const { return {rig_.record(), ir_name_}; }
    bool holds(const KeptRig& kept) const { return kept.ir_name == ir_name_ && rig_.matches(kept.rig); }
    void take_up(KeptRig kept);
    void refresh_list();
    void set_user_rigs(std::vector<storage::preset_bank::UserRigEntry> entries);

    // A frame of edits: `begin_edits` takes the rack as the engine has it; the dispatcher edits the
    // current rack and notes each change the way a host's parameters carry it; `end_edits`
    // records the frame as one undo step when it `edited` (a host without history records
    // nothing) and hands the rack and the changes to the port. A whole rig played during the
    // frame (a load, the compare) first hands over what was noted before it.
    void begin_edits();
    void note(const RigChange& change) { changes_.push_back(change); }
    void end_edits(bool edited, std::optional<EditKey> key);
    void undo();
    void redo();
    void toggle_compare();
    void copy_to_other_slot();
    void reset_module(domain::ModuleKind kind);
    void reset_chain();

    // The rig commands. A command whose rig would lose edits, or whose name is taken, asks first
    // (RigStep::Asked) and `accept` or `keep_both` carries it out.
    RigResult<RigStep> request_load(std::string_view name, domain::RigBank bank);
    RigResult<RigStep> load(std::string_view name, domain::RigBank bank);
    // Reads the rig and adopts it (see `adopt`); a failure is told as a load's is.
    RigResult<RigStep> restore(std::string_view name, domain::RigBank bank);
    RigResult<RigStep> save_current();
    RigResult<RigStep> save_as(std::string_view typed);
    RigResult<RigStep> save(std::string_view name);
    RigResult<RigStep> remove(std::string_view name);
    // Opens the dialog; the chosen file is imported when `collect_file_dialog` finds it.
    RigResult<RigStep> import_rig();
    // Reads the file once, now: the answers act on what was read, and the bank is not touched
    // before the user has answered.
    RigResult<RigStep> import_from(const std::filesystem::path& path);
    RigResult<RigStep> export_rig();
    RigResult<RigStep> export_to(const std::filesystem::path& path, const std::string& name,
                                 const domain::RackState& rack);
    RigResult<RigStep> pick_cabinet_ir();
    RigResult<RigStep> load_cabinet_ir(const std::filesystem::path& path);
    RigResult<RigStep> open_presets_folder();

    // The answers of the rig's pending dialogs. `accept` takes any dialog but the quit's.
    RigResult<RigStep> accept(const PendingDialog& dialog);
    // The second answer of a waiting import over a rig of the same name; other dialogs ignore it.
    RigResult<RigStep> keep_both();

    bool file_dialog_open() const { return file_dialog_.open(); }
    // Carries out the command of a file dialog that has closed.
    void collect_file_dialog();

    void info(std::string_view text);
    void error(std::string_view text);

private:
    bool keeps_history() const { return policy_.keeps_history; }
    void install(const domain::RackState& rack, std::string name, RigSource source);
    // Plays a whole rig (after `hand_over` of what came before it); answers with the rack as the
    // engine holds it, which is then the rack the engine heard last.
    domain::RackState play(const domain::RackState& rack);
    // Hands the changes noted so far to the port, with the rack when it moved from what the
    // engine heard last.
    void hand_over();
    void mark_unsaved();
    // Saves the current rack under the name; `only_new` asks before replacing a rig of that name
    // found under the bank lock.
    RigResult<RigStep> store(std::string_view name, bool only_new);
    RigResult<RigStep> fail(domain::RackError error, std::string text);
    RigResult<RigStep> read_rig(std::string_view name, domain::RigBank bank, domain::RackState& rack);
    RigResult<RigStep> continue_import(std::string name, const domain::RackState& rack);
    RigResult<RigStep> finish_import(std::string_view name, const domain::RackState& rack, bool keep_both);
    RigResult<RigStep> open_file_dialog(FileDialogRequest request, DialogFunction dialog);

    RigHostPolicy policy_;
    RigEnginePort& engine_;
    UiFlags& ui_;
    RigReport report_;
    RigDialogs dialogs_;
    Rig rig_;
    std::optional<std::string> ir_name_;
    // The frame of edits: the rack it started from, the rack the engine heard last, and the
    // changes not handed over yet.
    domain::RackState frame_start_;
    domain::RackState heard_;
    std::vector<RigChange> changes_;
    FileDialogWorker file_dialog_;
};

}  // namespace kestova::app::core
