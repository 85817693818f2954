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

// The host's side of the session.
class RigEnginePort {
public:
    virtual ~RigEnginePort() = default;

    // How a rack reaches the engine: a whole rig (load, import, compare, reset), a change of the
    // modules or their order, or values the host carries on its own way.
    enum class Change : std::uint8_t { WholeRig, Structure, Values };
    // Hands the rack to the engine; answers with the rack as the engine now holds it (a plug-in's
    // values have been through its host's parameters).
    virtual domain::RackState play(const domain::RackState& rack, Change change) = 0;
    // The rate a custom IR is prepared for.
    virtual std::uint32_t sample_rate() = 0;
    virtual void set_custom_ir(const storage::custom_ir::LoadedIr& loaded, std::uint32_t rate) = 0;
    // A module went back to its defaults in the session's rack.
    virtual void module_reset(const domain::RackState&, domain::ModuleKind) {}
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
    void follow(const domain::RackState& rack) { rig_.current() = rack; }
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

    // Edits: the frame's edit becomes one undo step and reaches the engine; undo and redo. A host
    // without history records nothing.
    bool commit_edit(const domain::RackState& before, std::optional<EditKey> key);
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
    FileDialogWorker file_dialog_;
};

}  // namespace kestova::app::core
