// Rig load, save, delete, import and export, with the confirmations that stop a command from
// losing or overwriting something, and the restore of the last rig at start-up.
#include <algorithm>

#include "app/window/app.hpp"
#include "domain/preset/preset_document.hpp"
#include "storage/preset_bank.hpp"
#include "storage/preset_name.hpp"
#include "app/core/rig_actions.hpp"

namespace kestova::app::window {

namespace {

// Any bank other than User counts as a factory source.
RigSource source_of(RigBank bank) { return bank == RigBank::User ? RigSource::User : RigSource::Factory; }

// The bank is kept as its tag, the text form that restore_voice() turns back into a RigBank.
storage::StoredVoice voice_of(std::string_view name, RigBank bank) {
    return storage::StoredVoice{std::string(name), std::string(domain::rig_bank_tag(bank))};
}

}  // namespace

// Flushes at once instead of waiting for another settings write, so that the next start restores
// this rig.
void App::remember_last_rig(const std::string& name, RigBank bank) {
    state.stored.last_preset = voice_of(name, bank);
    state.flush_settings();
}

// With unsaved edits nothing is loaded yet: the name and bank wait in the dialog, and
// accept_pending_dialog() passes them to load_rig(). The name is copied because the caller's view
// may not live until the answer.
void App::request_load_rig(std::string_view name, RigBank bank) {
    if (rig.is_dirty()) {
        state.ui_flags.pending_dialog.set(PendingDialog::DiscardAndLoad{std::string(name), bank, std::string(name)});
        return;
    }
    load_rig(name, bank);
}

// Replaces the current rig without asking about unsaved edits, so user commands go through
// request_load_rig() first. The rig is installed only after the load succeeded; a failed load
// leaves the current one in place.
void App::load_rig(std::string_view name, RigBank bank) {
    auto loaded = app::core::rig_actions::load_rig(voice_of(name, bank), state.notice);
    if (!loaded) {
        // A rig another program deleted leaves the list with the notice that says so.
        rig.refresh_list();
        return;
    }
    auto& [rack, stored_name] = *loaded;
    rig.install(rack, stored_name, source_of(bank));
    // The selection belonged to the rack just replaced.
    state.ui_flags.selected_module = kNoModule;
    publish();
    // The settings are written last, so that a failure to write them is the notice that shows,
    // not hidden under "Loaded …".
    set_info("Loaded " + stored_name);
    remember_last_rig(stored_name, bank);
}

// Only the Save plan writes at once. A replacement waits in the dialog under the plan's name, not
// the text passed in, and accept_pending_dialog() saves under that same name.
void App::save_rig_as(std::string_view name) {
    const core::rig_actions::SaveAsPlan plan = core::rig_actions::plan_save_as(name);
    switch (plan.kind) {
        case core::rig_actions::SaveAsPlan::Kind::NeedsName:
            set_error("Give this voice a name before saving it");
            break;
        case core::rig_actions::SaveAsPlan::Kind::ConfirmReplace:
            state.ui_flags.pending_dialog.set(PendingDialog::ConfirmReplace{plan.name});
            break;
        case core::rig_actions::SaveAsPlan::Kind::Save: save_rig(plan.name); break;
    }
}

// Overwrites without a question, so it acts only on a named user rig; for a factory or unnamed rig
// it does nothing.
void App::save_current_rig() {
    if (rig.source() == RigSource::User && !rig.name().empty()) save_rig(std::string(rig.name()));
}

// Everything after the check for success relies on the rig being stored. A failed save leaves the
// baseline, the name, the open save dialog and a waiting quit as they were, so the user can try
// again.
void App::save_rig(std::string_view name) {
    const domain::RackState rack = rig.current();
    auto saved = app::core::rig_actions::save_rig(name, rack, state.notice);
    if (!saved.ok()) return;
    // From here on the name the save reports is used, not the one asked for, so that the rig, the
    // list and the settings agree.
    const std::string stored_name = saved.value();
    // The saved state becomes the one edits are measured against; accept_pending_dialog() reads
    // is_dirty() afterwards to learn whether the save worked.
    rig.set_baseline(rig.current());
    rig.set_name(stored_name);
    rig.set_source(RigSource::User);
    rig.refresh_list();
    // Completes a quit that had to ask for a name first: accept_pending_dialog() set the flag, and
    // the first successful save turns it into permission to close.
    if (state.quit_after_save) {
        state.quit_after_save = false;
        state.close_allowed = true;
    }
    state.ui_flags.save_dialog_open = false;
    state.ui_flags.rig_name_draft.clear();
    state.ui_flags.rig_search.clear();
    remember_last_rig(stored_name, RigBank::User);
}

// The dialog is taken out before its action runs, because an action may set the next one:
// accepting DiscardAndImport can lead to ImportOverExisting. When none of the kinds below is
// waiting, nothing happens.
void App::accept_pending_dialog() {
    const PendingDialog dialog = state.ui_flags.pending_dialog.take();
    if (const auto* replace = dialog.get_if<PendingDialog::ConfirmReplace>()) {
        save_rig(replace->name);
    } else if (const auto* remove = dialog.get_if<PendingDialog::ConfirmDelete>()) {
        const bool deleted = app::core::rig_actions::delete_rig(remove->name, state.notice);
        rig.refresh_list();
        if (deleted) {
            const auto& last = state.stored.last_preset;
            // The bank is compared too, so a remembered factory rig of the same name is not
            // forgotten.
            if (last && last->name == remove->name && last->bank == "user") {
                state.stored.last_preset.reset();
                state.flush_settings();
            }
            // Only the user rig of that name is gone; a factory rig of the same name stays intact.
            if (rig.source() == RigSource::User && rig.name() == remove->name) rig.mark_unsaved();
        }
    } else if (const auto* quit = dialog.get_if<PendingDialog::UnsavedOnQuit>()) {
        if (quit->user_rig) {
            save_rig(std::string(rig.name()));
            // save_rig() returns nothing, so a clean rig is the sign of success; after a failed
            // save closing stays disallowed.
            if (!rig.is_dirty()) state.close_allowed = true;
        } else {
            state.ui_flags.save_dialog_open = true;
            state.ui_flags.focus_name_field = true;
            state.quit_after_save = true;
            set_error("Name this voice in your bank, then quit");
        }
    } else if (const auto* load = dialog.get_if<PendingDialog::DiscardAndLoad>()) {
        load_rig(load->name, load->bank);
    } else if (const auto* discard = dialog.get_if<PendingDialog::DiscardAndImport>()) {
        continue_import(discard->name, discard->rack);
    } else if (const auto* over = dialog.get_if<PendingDialog::ImportOverExisting>()) {
        // Replacing saves under the name of the entry that was found, while keeping both starts
        // from the imported name.
        finish_import(over->existing, over->rack, false);
    }
}

// The kind is checked before the dialog is taken, so a different waiting question stays
// unanswered.
void App::keep_both_pending_dialog() {
    if (!state.ui_flags.pending_dialog.get_if<PendingDialog::ImportOverExisting>()) return;
    const PendingDialog dialog = state.ui_flags.pending_dialog.take();
    const auto* over = dialog.get_if<PendingDialog::ImportOverExisting>();
    finish_import(over->name, over->rack, true);
}

// One file dialog at a time: a request made while another is open is dropped, not queued.
// Availability is checked only where the desktop supplies a check.
void App::open_file_dialog(FileDialogRequest request, DialogFunction dialog) {
    if (file_dialog_.open() || !dialog) return;
    if (desktop_.dialogs_available && !desktop_.dialogs_available()) {
        set_error(kNoDialogProgramText);
        return;
    }
    file_dialog_.start(std::move(request), std::move(dialog), audio.repaint);
}

// Polled for the result; no outcome yet and a dialog closed without a path both end quietly. The
// request comes back with the path, so an export writes the rack captured when its dialog opened,
// not later edits.
void App::collect_file_dialog() {
    std::optional<FileDialogOutcome> done = file_dialog_.poll();
    if (!done || !done->path) return;
    switch (done->request.kind) {
        case FileDialogKind::ImportRig: import_rig_from(*done->path); break;
        case FileDialogKind::ExportRig: export_rig_to(*done->path, done->request.rig_name, done->request.rack); break;
        case FileDialogKind::CabinetIr: load_cabinet_ir(*done->path); break;
    }
}

void App::import_rig() { open_file_dialog({FileDialogKind::ImportRig, {}, {}}, desktop_.import_dialog); }

void App::import_rig_from(const std::filesystem::path& path) {
    // The file is read once, now: the answers below act on what was read, and the bank is not
    // touched until the user has answered.
    auto read = storage::preset_bank::read_import(path);
    if (!read.ok()) {
        set_error("Import failed: " + read.error().user_message());
        return;
    }
    storage::preset_bank::ImportedRig imported = std::move(read).value();
    // The rig that was read travels inside the dialog, so accepting it continues without the file.
    if (rig.is_dirty()) {
        state.ui_flags.pending_dialog.set(PendingDialog::DiscardAndImport{std::move(imported.name), imported.rack});
        return;
    }
    continue_import(std::move(imported.name), imported.rack);
}

// The second question of an import, asked after the one about unsaved edits. With a changed rig
// and an imported "Lead" that the bank already has, the user answers DiscardAndImport, then
// ImportOverExisting, and only then does finish_import() write.
void App::continue_import(std::string name, const domain::RackState& rack) {
    if (auto existing = app::core::rig_actions::find_user_rig(name)) {
        state.ui_flags.pending_dialog.set(PendingDialog::ImportOverExisting{std::move(name), rack, *existing});
        return;
    }
    finish_import(name, rack, false);
}

// Stores first and installs second, so a failed write leaves the current rig untouched. Replace
// also serves an import without a clash, where there is nothing to replace.
void App::finish_import(std::string_view name, const domain::RackState& rack, bool keep_both) {
    using storage::preset_bank::NameClash;
    auto saved = storage::preset_bank::save_user_rig(name, rack, keep_both ? NameClash::KeepBoth : NameClash::Replace);
    if (!saved.ok()) {
        set_error("Import failed: " + saved.error().user_message());
        return;
    }
    const std::string stored_name = saved.value();
    rig.install(rack, stored_name, RigSource::User);
    state.ui_flags.selected_module = kNoModule;
    rig.refresh_list();
    publish();
    set_info("Imported " + stored_name);
}

void App::export_rig() {
    // Tested here because the lambda below is never an empty function, so open_file_dialog() could
    // not notice the missing dialog. The lambda owns copies of the dialog and the name, since it
    // outlives this call.
    if (!desktop_.export_dialog) return;
    std::string name = rig.name();
    open_file_dialog({FileDialogKind::ExportRig, name, rig.current()},
                     [dialog = desktop_.export_dialog, name] { return dialog(name); });
}

void App::export_rig_to(const std::filesystem::path& path, const std::string& name, const domain::RackState& rack) {
    // The document carries the name document_name() gives, while the notices show the rig's name
    // as passed in.
    const auto document = domain::PresetDocument::from_rack_state(core::rig_actions::document_name(name), rack);
    auto written = storage::preset_bank::export_document(document, path);
    if (written.ok()) set_info("Exported " + name);
    else set_error("Export failed: " + written.error().user_message());
}

void App::restore_last_rig() {
    if (!state.stored.last_preset) return;
    const storage::StoredVoice voice = *state.stored.last_preset;
    restore_voice(voice.name, voice.bank);
}

// With a known bank only that bank's entry matches. Without one, a user rig is preferred and then
// the first entry of that name: "Clean" in both banks gives the user's. False means not listed or
// not loadable, and the current rig stays.
bool App::restore_voice(std::string_view name, const std::optional<std::string>& bank_word) {
    std::optional<RigBank> bank;
    if (bank_word) bank = domain::rig_bank_from_tag(*bank_word);
    const auto& list = rig.rig_list();
    auto found = list.end();
    if (bank) {
        found = std::find_if(list.begin(), list.end(),
                             [&](const RigEntry& e) { return e.name == name && e.bank == *bank; });
    } else {
        found = std::find_if(list.begin(), list.end(),
                             [&](const RigEntry& e) { return e.name == name && e.bank == RigBank::User; });
        if (found == list.end())
            found = std::find_if(list.begin(), list.end(), [&](const RigEntry& e) { return e.name == name; });
    }
    if (found == list.end()) return false;
    const RigEntry entry = *found;
    auto loaded = app::core::rig_actions::load_rig(voice_of(entry.name, entry.bank), state.notice);
    if (!loaded) return false;
    // Unlike load_rig(), this sets no "Loaded" notice and does not write the settings again.
    rig.install(loaded->first, loaded->second, source_of(entry.bank));
    return true;
}

}  // namespace kestova::app::window
