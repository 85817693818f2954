// The standalone program's side of its rig session: its handlers of the rig commands, the engine
// port (racks and the custom IR go to the audio engine while one runs), the last rig remembered
// in the settings, and its restore at start-up.
#include <algorithm>

#include "app/core/rig_actions.hpp"
#include "app/standalone/app.hpp"
#include "storage/custom_ir.hpp"

namespace kestova::app::standalone {

using core::RigEntry;

// The change kind is ignored: a running engine gets the whole rack, and a stopped one gets
// nothing. The rack is returned unaltered in both cases.
domain::RackState App::play(const domain::RackState& rack, Change) {
    if (audio.engine->running()) audio.engine->send_rack(rack);
    return rack;
}

// The open stream's rate wins over the requested one, since a device may run at another: 48000
// requested but 44100 opened gives 44100.
std::uint32_t App::sample_rate() {
    const auto stream = audio.engine->stream();
    return stream ? stream->sample_rate : audio.requested.sample_rate;
}

void App::set_custom_ir(const storage::custom_ir::LoadedIr& loaded, std::uint32_t rate) {
    // The preparer holds its own copy of loaded.source, so a later call at a new engine rate does
    // not depend on the `loaded` reference.
    audio.engine->set_custom_ir(loaded.name, loaded.ir, rate, [source = loaded.source](std::uint32_t engine_rate) {
        return storage::custom_ir::prepare(*source, engine_rate);
    });
}

void App::remember_last_rig(std::string_view name, RigBank bank) {
    state.stored.last_preset = storage::StoredVoice{std::string(name), std::string(domain::rig_bank_tag(bank))};
    state.flush_settings();
}

void App::rig_stored(std::string_view name, RigBank bank, bool saved) {
    // Completes a quit begun by accept_unsaved_on_quit. With `saved` false the flag stays set and
    // the window may not close yet.
    if (saved && state.quit_after_save) {
        state.quit_after_save = false;
        state.close_allowed = true;
    }
    remember_last_rig(name, bank);
}

void App::rig_deleted(std::string_view name) {
    const auto& last = state.stored.last_preset;
    // The bank must match too: a remembered factory rig of the same name survives the deletion of
    // the user rig.
    if (last && last->name == name && last->bank == "user") {
        state.stored.last_preset.reset();
        state.flush_settings();
    }
}

// ---- the rig commands of the action table --------------------------------------------------

void App::request_load_rig(std::string_view name, RigBank bank) { (void)rig.request_load(name, bank); }

void App::load_rig(std::string_view name, RigBank bank) { (void)core::rig_actions::load_rig(rig, name, bank); }

void App::save_rig_as(std::string_view name) { (void)rig.save_as(name); }

void App::save_current_rig() { (void)rig.save_current(); }

void App::accept_pending_dialog(const PendingDialog& dialog) {
    if (const auto* quit = dialog.get_if<PendingDialog::UnsavedOnQuit>()) accept_unsaved_on_quit(*quit);
    else if (const auto* load_it = dialog.get_if<PendingDialog::DiscardAndLoad>())
        load_rig(load_it->name, load_it->bank);
    else if (const auto* remove_it = dialog.get_if<PendingDialog::ConfirmDelete>())
        (void)core::rig_actions::delete_rig(rig, remove_it->name);
    else (void)rig.accept(dialog);
}

void App::accept_unsaved_on_quit(const PendingDialog::UnsavedOnQuit& quit) {
    if (quit.user_rig) {
        (void)rig.save(std::string(rig.name()));
        // A save that did not go through leaves the rig dirty, and the window then stays open with
        // the edits.
        if (!rig.is_dirty()) state.close_allowed = true;
    } else {
        // There is no user file to write to, so the quit waits for a name; rig_stored allows the
        // close once the save is done.
        state.ui_flags.save_dialog_open = true;
        state.ui_flags.focus_name_field = true;
        state.quit_after_save = true;
        set_error("Name this voice in your bank, then quit");
    }
}

void App::restore_last_rig() {
    if (!state.stored.last_preset) return;
    // A copy, so the name and bank passed on stay valid even if the stored entry is replaced
    // during the restore.
    const storage::StoredVoice voice = *state.stored.last_preset;
    restore_voice(voice.name, voice.bank);
}

bool App::restore_voice(std::string_view name, const std::optional<std::string>& bank_word) {
    std::optional<RigBank> bank;
    // A word that is no bank tag leaves `bank` empty, so the search below prefers the user bank
    // and then takes a match from the others.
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
    // Copied out of the list, because `found` points into it and would dangle if the restore
    // rebuilt it.
    const RigEntry entry = *found;
    return rig.restore(entry.name, entry.bank).ok();
}

}  // namespace kestova::app::standalone
