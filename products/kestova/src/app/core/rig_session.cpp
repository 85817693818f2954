/*
 * Carries out the commands on the edited rig, keeping three holders in step: the rig model, the
 * engine that plays it and the preset bank on disk. heard_ is the rack the engine is taken to
 * hold, and hand_over sends what differs from it. Ordinary edits belong between begin_edits and
 * end_edits, while a load or import plays a whole rack through install. A step that needs the
 * user's consent is put in ui_.pending_dialog and returns Asked; accept or keep_both continues it.
 * Files picked in a dialog arrive later through collect_file_dialog.
 */
#include "app/core/rig_session.hpp"

#include <cerrno>
#include <cmath>
#include <system_error>
#include <utility>

#include "app/core/rig_actions.hpp"
#include "domain/catalogue.hpp"
#include "domain/factory_rigs.hpp"
#include "domain/parameter/address.hpp"
#include "domain/preset/preset_document.hpp"
#include "storage/preset_name.hpp"

namespace kestova::app::core {

namespace {

namespace fs = std::filesystem;
namespace preset_bank = storage::preset_bank;
namespace preset_name = storage::preset_name;
using domain::IoOperation;
using domain::RackError;
using domain::RackState;

// The kinds of the status notice: information, an error, and a command that failed and left the
// rig as it was.
constexpr std::uint8_t kInfo = 0;
constexpr std::uint8_t kError = 1;
constexpr std::uint8_t kFailure = 2;

constexpr float kCustomCabinetModel = 7.0f;

RigSource source_of(RigBank bank) { return bank == RigBank::User ? RigSource::User : RigSource::Factory; }

const char* slot_letter(Slot slot) { return slot == Slot::A ? "A" : "B"; }
const char* other_letter(Slot slot) { return slot == Slot::A ? "B" : "A"; }

RigResult<RigStep> done() { return RigStep::Done; }

// How far apart two normalised values of a parameter may be and still be one value for a host.
// A host hands a value back through its own types (32-bit plain values, normalised doubles
// narrowed to floats), which moves it by a few units in the last place: well under 1e-6 of the
// range. The smallest change a user makes, a pixel of a drag, is over a hundred times this.
constexpr float kHostPrecision = 1e-5f;

// The chain and every parameter's value as a host's parameters carry them.
bool same_as_host_carries(const RackState& a, const RackState& b) {
    // The chain must match exactly; only parameter values get the tolerance. Normalised values of
    // 0.5 and 0.500001 count as equal, 0.5 and 0.501 do not.
    if (!(a.chain == b.chain)) return false;
    for (const std::uint32_t id : domain::parameter::all_ids())
        if (std::fabs(domain::parameter::normalized_value(id, a) - domain::parameter::normalized_value(id, b)) >
            kHostPrecision)
            return false;
    return true;
}

// A policy text with the name in place of its "{}"; empty stays empty.
std::string fill(std::string_view text, std::string_view name) {
    std::string out(text);
    // Only the first "{}" is replaced, so a rig name that itself contains "{}" is shown as it is.
    // With the name Lead, "Could not open {}: " becomes "Could not open Lead: ".
    if (const std::size_t at = out.find("{}"); at != std::string::npos) out.replace(at, 2, name);
    return out;
}

}  // namespace

// The engine and UI pointers are dereferenced here and must not be null. frame_start_ and heard_
// copy the rig's rack, so rig_ has to be initialised before them; with both equal to it, nothing
// counts as moved before the first edit.
RigSession::RigSession(RigSessionParts parts)
    : policy_(parts.policy),
      engine_(*parts.engine),
      ui_(*parts.ui),
      report_(std::move(parts.report)),
      dialogs_(std::move(parts.dialogs)),
      rig_(preset_bank::folder_display(), std::move(parts.clock), parts.list_now),
      frame_start_(rig_.current()),
      heard_(rig_.current()) {
    if (policy_.starts_in_no_bank) mark_unsaved();
}

void RigSession::info(std::string_view text) {
    if (report_) report_(kInfo, text);
}

void RigSession::error(std::string_view text) {
    if (report_) report_(kError, text);
}

// An empty text silences the notice only. The caller still gets the error, which is how a host
// policy can leave an outcome untold.
RigResult<RigStep> RigSession::fail(RackError error, std::string text) {
    if (report_ && !text.empty()) report_(kFailure, text);
    return error;
}

// Under a policy that does not count a rig in no bank as edited, such a rig still goes through the
// comparison with its baseline, so moving a control marks it edited.
bool RigSession::dirty_for(const RackState& rack) const {
    if (rig_.source() == RigSource::Unsaved && policy_.rig_in_no_bank_is_edited) return true;
    if (policy_.compares_as_host_carries) return !same_as_host_carries(rack, rig_.baseline());
    return !(rack == rig_.baseline());
}

// Unlike install, this sends nothing to the engine. Setting heard_ keeps the next hand_over from
// taking the whole rack for an edit.
void RigSession::adopt(const RackState& rack, std::string name, RigSource source) {
    rig_.install(rack, std::move(name), source);
    // The engine starts with it, or holds it already.
    heard_ = rack;
}

// The record holds no current rack, so heard_ stays valid and the engine needs no call. The IR
// name travels with the rig because the rig model does not store it.
void RigSession::take_up(KeptRig kept) {
    rig_.take_up(std::move(kept.rig));
    ir_name_ = std::move(kept.ir_name);
}

void RigSession::install(const RackState& rack, std::string name, RigSource source) {
    // Pending changes go out first, while they still belong to the old rack. Left in changes_,
    // they would be sent with the next hand-over, on top of the new rig.
    hand_over();
    // What play returned is installed, not `rack`, so that the current rack, the baseline and
    // heard_ agree even if the engine answers with a different rack. Otherwise the rig could look
    // edited right after loading.
    rig_.install(play(rack), std::move(name), source);
}

RackState RigSession::play(const RackState& rack) {
    heard_ = engine_.play(rack);
    return heard_;
}

void RigSession::hand_over() {
    const bool moved = !(rig_.current() == heard_);
    // Noted changes are sent even when the rack did not move. Resetting a module that is already
    // at its defaults is such a case: the rack stays equal, but the value changes are still passed
    // on.
    if (!moved && changes_.empty()) return;
    engine_.hand_over(RigEdits{rig_.current(), moved, changes_});
    heard_ = rig_.current();
    changes_.clear();
}

void RigSession::mark_unsaved() {
    rig_.set_name(std::string(policy_.rig_in_no_bank_name));
    rig_.set_source(RigSource::Unsaved);
}

void RigSession::refresh_list() {
    // When the engine answers true, the bank is not read here; set_user_rigs accepts entries that
    // were listed elsewhere.
    if (!engine_.relist()) rig_.refresh_list();
}

void RigSession::set_user_rigs(std::vector<preset_bank::UserRigEntry> entries) {
    rig_.set_user_rigs(std::move(entries));
}

// ---- edits ----------------------------------------------------------------------------------

void RigSession::begin_edits() {
    // The rack as it stands becomes both the start of the undo step and what the engine is taken
    // to hold, and noted changes are dropped. Earlier edits must therefore have been handed over
    // already, or the engine would not be told of them.
    frame_start_ = rig_.current();
    heard_ = rig_.current();
    changes_.clear();
}

void RigSession::end_edits(bool edited, std::optional<EditKey> key) {
    if (edited && keeps_history()) (void)rig_.push_if_changed(frame_start_, key);
    // Runs for unedited frames too, since undo and redo change the current rack without calling
    // the engine. The difference from heard_ is what carries their result over.
    hand_over();
}

void RigSession::undo() {
    if (keeps_history()) (void)rig_.undo();
}

void RigSession::redo() {
    if (keeps_history()) (void)rig_.redo();
}

void RigSession::toggle_compare() {
    // Must come before the exchange: the pending changes belong to the slot being left, and
    // hand_over compares the rack of that slot with heard_.
    hand_over();
    rig_.toggle_compare();
    // The engine's answer is written back, so the slot now shown holds exactly what is played.
    rig_.current() = play(rig_.current());
    info(std::string("Comparing Slot ") + slot_letter(rig_.active_slot()));
}

void RigSession::copy_to_other_slot() {
    rig_.copy_to_other_slot();
    info(std::string("Copied Slot ") + slot_letter(rig_.active_slot()) + " → Slot " + other_letter(rig_.active_slot()));
}

void RigSession::reset_module(domain::ModuleKind kind) {
    // The rack is reset at once, but the engine hears of it at the next hand_over. Called outside
    // a frame of edits, the noted changes would be lost at the next begin_edits.
    rig_.current().reset_module(kind);
    // Each control's default is one value change; the enabled switch stays.
    const domain::ModuleDescriptor& descriptor = domain::descriptor(kind);
    const domain::ModuleSettings defaults = domain::parameter::default_block(descriptor);
    // One index serves the descriptor's controls, the default values and the parameter address, so
    // all three must keep the same order.
    for (std::size_t i = 0; i < descriptor.controls.size(); ++i) {
        const auto id = domain::ParameterAddress::to_id(
            {domain::ParameterKind::ModuleControl, static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(i)});
        // A control without a parameter id is still reset in the rack; it only gets no value
        // change of its own.
        if (id)
            note(RigChange::value_of(static_cast<std::uint16_t>(*id),
                                     descriptor.controls[i].to_normalized(defaults.values[i])));
    }
    if (!policy_.module_reset.empty()) info(fill(policy_.module_reset, domain::MODULE_CATALOGUE[kind].display_name));
}

void RigSession::reset_chain() {
    if (policy_.reset_chain_is_new_rig) {
        // install plays the default rack whole and restarts the history, so this reset cannot be
        // undone through the rig's own history.
        install(RackState::make_default(), std::string(policy_.rig_in_no_bank_name), RigSource::Unsaved);
        return;
    }
    // Here the rig keeps its name, source and baseline. The reset is recorded and handed over at
    // the end of the frame like any other edit.
    rig_.current() = RackState::make_default();
    if (!policy_.chain_reset.empty()) info(policy_.chain_reset);
}

// ---- load -----------------------------------------------------------------------------------

RigResult<RigStep> RigSession::read_rig(std::string_view name, RigBank bank, RackState& rack) {
    // `rack` is written only on success, so a caller can return on failure with the current rig
    // untouched.
    const std::string named(name);
    if (bank == RigBank::User) {
        std::optional<preset_bank::UserRigEntry> found;
        // The name must match exactly, case included, unlike the lookup that guards a save.
        for (preset_bank::UserRigEntry& e : preset_bank::list())
            if (e.name == name) {
                // Moved out of the list, which lives only as long as the loop.
                found = std::move(e);
                break;
            }
        if (!found) {
            // A rig another program deleted leaves the list with the notice that says so.
            refresh_list();
            return fail(RackError::io(IoOperation::Read, preset_bank::file_path(name), ENOENT),
                        fill(policy_.user_rig_missing, named));
        }
        const std::string opening = fill(policy_.cannot_read, named);
        auto read = preset_bank::read_document(found->path);
        if (!read) return fail(read.error(), opening + read.error().user_message());
        // A document can be read and still fail to become a rack. Both failures share the same
        // opening text and add their own reason.
        auto converted = read.value().to_rack_state();
        if (!converted) return fail(converted.error(), opening + converted.error().user_message());
        rack = converted.value();
        return done();
    }
    auto factory = domain::builder::factory_rig(named);
    if (!factory) {
        // The plug-in's host may ask for any name through its programs; an unknown one does nothing.
        return fail(RackError::io_with_detail(IoOperation::Read, named, "no factory rig of this name"),
                    fill(policy_.unknown_factory_rig, named));
    }
    rack = *factory;
    return done();
}

RigResult<RigStep> RigSession::request_load(std::string_view name, RigBank bank) {
    if (is_dirty()) {
        // The load waits in the dialog with its name and bank. Accepting it calls load directly,
        // so the question is not asked twice.
        ui_.pending_dialog.set(PendingDialog::DiscardAndLoad{std::string(name), bank, std::string(name)});
        return RigStep::Asked;
    }
    return load(name, bank);
}

RigResult<RigStep> RigSession::load(std::string_view name, RigBank bank) {
    RackState rack;
    auto read = read_rig(name, bank, rack);
    if (!read) return read;
    // A copy is taken because the name is needed after install, which replaces the rig name that
    // `name` may point into.
    const std::string stored(name);
    install(rack, stored, source_of(bank));
    ui_.selected_module = kNoModule;
    // The rig is remembered last, so that a failure to write the settings is the notice that
    // shows, not hidden under "Loaded …".
    info("Loaded " + stored);
    engine_.rig_stored(stored, bank, false);
    return done();
}

RigResult<RigStep> RigSession::restore(std::string_view name, RigBank bank) {
    RackState rack;
    auto read = read_rig(name, bank, rack);
    if (!read) return read;
    // Used for a rack the engine already has or starts with: there is no play, no notice and no
    // rig_stored call, and the selected module stays.
    adopt(rack, std::string(name), source_of(bank));
    return done();
}

// ---- save and delete ------------------------------------------------------------------------

RigResult<RigStep> RigSession::save_current() {
    // Only a named user rig has a file to write back to. For a factory or unsaved rig nothing
    // happens, and the caller can tell from the result.
    if (rig_.source() != RigSource::User || rig_.name().empty()) return RigStep::Nothing;
    return save(std::string(rig_.name()));
}

RigResult<RigStep> RigSession::save_as(std::string_view typed) {
    const rig_actions::SaveAsPlan plan = rig_actions::plan_save_as(typed);
    switch (plan.kind) {
        case rig_actions::SaveAsPlan::Kind::NeedsName: error(policy_.needs_name); return RigStep::Nothing;
        case rig_actions::SaveAsPlan::Kind::ConfirmReplace:
            // With a stored rig "Lead", typing "lead" asks about "Lead", and accepting saves under
            // that stored name.
            ui_.pending_dialog.set(PendingDialog::ConfirmReplace{plan.name});
            return RigStep::Asked;
        case rig_actions::SaveAsPlan::Kind::Save: break;
    }
    // The plan checked a listing that may be out of date by now, so the write itself must refuse
    // to replace a file.
    return store(plan.name, true);
}

RigResult<RigStep> RigSession::save(std::string_view name) { return store(name, false); }

RigResult<RigStep> RigSession::store(std::string_view name, bool only_new) {
    // One copy serves as both the saved rack and the new baseline, so the two cannot differ.
    const RackState rack = rig_.current();
    std::string stored;
    if (only_new) {
        auto saved = preset_bank::save_new_user_rig(name, rack);
        if (!saved)
            return fail(saved.error(), "Could not save " + std::string(name) + ": " + saved.error().user_message());
        if (!saved.value().written) {
            // Another program saved a rig of this name after the name was checked: replacing it
            // is the user's call, as for any name that is taken.
            ui_.pending_dialog.set(PendingDialog::ConfirmReplace{saved.value().name});
            return RigStep::Asked;
        }
        stored = std::move(saved.value().name);
    } else {
        auto saved = preset_bank::save_user_rig(name, rack);
        if (!saved)
            return fail(saved.error(), "Could not save " + std::string(name) + ": " + saved.error().user_message());
        stored = std::move(saved.value());
    }
    // The first case that fits gives the notice: a stored name that differs from the typed name's
    // file stem, then an explanation of how the name was changed, then the plain text.
    if (!policy_.save_explains_name) {
        info("Saved " + stored);
    } else if (stored != preset_name::file_stem(name)) {
        info("Saved over " + stored + ": names that differ only by case are one voice");
    } else if (auto phrase = preset_name::explain(name)) {
        info("Saved, " + *phrase);
    } else {
        info("Saved " + stored);
    }
    // Reached only after a successful write, so a failed save leaves the rig marked as edited. The
    // history and the other slot are untouched, and undo can go back past the save.
    rig_.set_baseline(rack);
    rig_.set_name(stored);
    rig_.set_source(RigSource::User);
    refresh_list();
    ui_.save_dialog_open = false;
    ui_.rig_name_draft.clear();
    ui_.rig_search.clear();
    // Comes after the "Saved" notice for the same reason as in load: a notice about the settings
    // must stay visible.
    engine_.rig_stored(stored, RigBank::User, true);
    return done();
}

RigResult<RigStep> RigSession::remove(std::string_view name) {
    const std::string named(name);
    for (const preset_bank::UserRigEntry& e : preset_bank::list()) {
        if (e.name != name) continue;
        std::error_code ec;
        if (!fs::remove(e.path, ec) || ec) {
            // fs::remove returns false without an error code when the file does not exist. A code
            // is supplied so that the failure has a reason to show.
            if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
            RackError err = RackError::io(IoOperation::Delete, e.path, ec);
            // The list is read again after a failure too, because the file may have vanished
            // between listing and deleting.
            refresh_list();
            return fail(err, "Could not delete " + named + ": " + err.user_message());
        }
        info("Deleted " + named);
        refresh_list();
        engine_.rig_deleted(named);
        // Only the user rig of that name is gone; a factory rig of the same name stays intact.
        if (rig_.source() == RigSource::User && rig_.name() == name) mark_unsaved();
        return done();
    }
    refresh_list();
    // The error is returned even when the policy has no text for it, so a silent host can still
    // see that nothing was deleted.
    RackError missing = RackError::io(IoOperation::Delete, preset_bank::file_path(name), ENOENT);
    if (!policy_.no_user_rig_to_delete.empty()) error(fill(policy_.no_user_rig_to_delete, named));
    return missing;
}

// ---- import and export ----------------------------------------------------------------------

RigResult<RigStep> RigSession::import_rig() {
    // Only opens the dialog. The chosen path reaches import_from through collect_file_dialog.
    return open_file_dialog({FileDialogKind::ImportRig, {}, {}}, dialogs_.import_dialog);
}

RigResult<RigStep> RigSession::import_from(const fs::path& path) {
    auto read = preset_bank::read_import(path);
    if (!read) {
        error("Import failed: " + read.error().user_message());
        return std::move(read).error();
    }
    preset_bank::ImportedRig imported = std::move(read).value();
    // Asked after reading, so an unreadable file is reported without first asking the user to give
    // up edits. The parsed rig waits in the dialog and the file is not read again.
    if (is_dirty()) {
        ui_.pending_dialog.set(PendingDialog::DiscardAndImport{std::move(imported.name), imported.rack});
        return RigStep::Asked;
    }
    return continue_import(std::move(imported.name), imported.rack);
}

RigResult<RigStep> RigSession::continue_import(std::string name, const RackState& rack) {
    if (auto existing = rig_actions::find_user_rig(name)) {
        // This can be the second question of one import: first whether to discard edits, then what
        // to do about the taken name. The dialog keeps both the imported and the stored name,
        // since the two answers need different ones.
        ui_.pending_dialog.set(PendingDialog::ImportOverExisting{std::move(name), rack, *existing});
        return RigStep::Asked;
    }
    return finish_import(name, rack, false);
}

RigResult<RigStep> RigSession::finish_import(std::string_view name, const RackState& rack, bool keep_both) {
    using preset_bank::NameClash;
    // Written before it is installed, so a failed write leaves the current rig playing. The stored
    // name is used from here on, as it can differ from the requested one when both rigs are kept.
    auto saved = preset_bank::save_user_rig(name, rack, keep_both ? NameClash::KeepBoth : NameClash::Replace);
    if (!saved) {
        error("Import failed: " + saved.error().user_message());
        return std::move(saved).error();
    }
    const std::string stored = saved.value();
    install(rack, stored, RigSource::User);
    ui_.selected_module = kNoModule;
    refresh_list();
    info("Imported " + stored);
    return done();
}

RigResult<RigStep> RigSession::export_rig() {
    if (!dialogs_.export_dialog) return RigStep::Nothing;
    std::string name = rig_.name().empty() ? std::string(policy_.unnamed_export_name) : rig_.name();
    // The name and rack are copied into the request now, so edits made while the dialog is open do
    // not change what is exported.
    return open_file_dialog({FileDialogKind::ExportRig, name, rig_.current()},
                            [dialog = dialogs_.export_dialog, name] { return dialog(name); });
}

RigResult<RigStep> RigSession::export_to(const fs::path& path, const std::string& name, const RackState& rack) {
    // A blank name becomes "Custom Rig" inside the document. Exporting moves neither the baseline
    // nor the source, so an edited rig stays edited.
    const auto document = domain::PresetDocument::from_rack_state(rig_actions::document_name(name), rack);
    auto written = preset_bank::export_document(document, preset_bank::export_path(path));
    if (!written) {
        error("Export failed: " + written.error().user_message());
        return std::move(written).error();
    }
    info("Exported " + name);
    return done();
}

// ---- the cabinet IR and the folder ----------------------------------------------------------

RigResult<RigStep> RigSession::pick_cabinet_ir() {
    return open_file_dialog({FileDialogKind::CabinetIr, {}, {}}, dialogs_.pick_ir_file);
}

RigResult<RigStep> RigSession::load_cabinet_ir(const fs::path& path) {
    // The rate is asked once and used for both loading and handing over, so the IR and the rate
    // given with it belong together.
    const std::uint32_t rate = engine_.sample_rate();
    storage::custom_ir::LoadResult loaded = storage::custom_ir::load_wav(path, rate);
    if (!loaded) {
        error("IR load failed: " + loaded.error());
        return RackError::io_with_detail(IoOperation::Read, path, loaded.error());
    }
    // The engine gets the IR before the rack switches the cabinet to it.
    engine_.set_custom_ir(loaded.value(), rate);
    // A frame of edits of its own: the dialog's answer comes between frames.
    begin_edits();
    RackState& rack = rig_.current();
    rack.set_control(domain::ModuleKind::Cab, "model", kCustomCabinetModel);
    rack.module(domain::ModuleKind::Cab).enabled = true;
    rack.sanitize();
    ir_name_ = loaded.value().name;
    info("Loaded Cabinet IR: " + loaded.value().name + ".wav");
    // Without a key the edit never merges with a neighbour. If the cabinet was already on with the
    // custom model, the rack may come out equal, and then no undo step is recorded. A host without
    // history gets the whole rack played instead.
    if (keeps_history()) end_edits(true, std::nullopt);
    else rig_.current() = play(rig_.current());
    return done();
}

RigResult<RigStep> RigSession::open_presets_folder() {
    if (!dialogs_.open_folder) return RigStep::Nothing;
    auto opened = dialogs_.open_folder();
    if (opened) return done();
    error(policy_.folder_error_in_full ? opened.error().fmt() : opened.error().user_message());
    return std::move(opened).error();
}

// ---- dialogs --------------------------------------------------------------------------------

RigResult<RigStep> RigSession::accept(const PendingDialog& dialog) {
    // One answer can raise the next question: DiscardAndImport with a taken name sets
    // ImportOverExisting. The caller must therefore empty ui_.pending_dialog before this call, not
    // after it.
    if (const auto* replace = dialog.get_if<PendingDialog::ConfirmReplace>()) return save(replace->name);
    if (const auto* remove_it = dialog.get_if<PendingDialog::ConfirmDelete>()) return remove(remove_it->name);
    if (const auto* load_it = dialog.get_if<PendingDialog::DiscardAndLoad>()) return load(load_it->name, load_it->bank);
    if (const auto* discard = dialog.get_if<PendingDialog::DiscardAndImport>())
        return continue_import(discard->name, discard->rack);
    if (const auto* over = dialog.get_if<PendingDialog::ImportOverExisting>())
        return finish_import(over->existing, over->rack, false);
    return RigStep::Nothing;
}

RigResult<RigStep> RigSession::keep_both() {
    // Checked before taking, so that a dialog of another kind stays open.
    if (!ui_.pending_dialog.get_if<PendingDialog::ImportOverExisting>()) return RigStep::Nothing;
    const PendingDialog dialog = ui_.pending_dialog.take();
    const auto* over = dialog.get_if<PendingDialog::ImportOverExisting>();
    // Passes the imported name, where accept passes the existing one: here the bank has to find a
    // free name beside the stored rig.
    return finish_import(over->name, over->rack, true);
}

RigResult<RigStep> RigSession::open_file_dialog(FileDialogRequest request, DialogFunction dialog) {
    // One file dialog at a time: a second request is ignored without a notice, as is one the host
    // gave no function for.
    if (file_dialog_.open() || !dialog) return RigStep::Nothing;
    if (dialogs_.dialogs_available && !dialogs_.dialogs_available()) {
        error(kNoDialogProgramText);
        return RigStep::Nothing;
    }
    if (!file_dialog_.start(std::move(request), std::move(dialog), engine_.waker())) return RigStep::Nothing;
    return done();
}

void RigSession::collect_file_dialog() {
    std::optional<FileDialogOutcome> closed = file_dialog_.poll();
    // Nothing has closed yet, or the dialog was closed without a path; neither gives a notice.
    if (!closed || !closed->path) return;
    switch (closed->request.kind) {
        // The results are dropped because each step reports its own outcome. An export uses the
        // name and rack of its request, not the present ones.
        case FileDialogKind::ImportRig: (void)import_from(*closed->path); break;
        case FileDialogKind::ExportRig:
            (void)export_to(*closed->path, closed->request.rig_name, closed->request.rack);
            break;
        case FileDialogKind::CabinetIr: (void)load_cabinet_ir(*closed->path); break;
    }
}

}  // namespace kestova::app::core
