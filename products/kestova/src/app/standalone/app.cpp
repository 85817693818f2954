/*
 * Ties the standalone program together: it owns the stored state, the audio control and the rig
 * session, and serves as the session's engine port. User actions enter through apply_actions,
 * which brackets the dispatch with begin_edits and end_edits so the session can hand the resulting
 * rack back through hand_over. Slow work such as audio settings changes, device scans and file
 * dialogs is only started by an action; update_status must run regularly to collect the results
 * and rebuild the status texts. Audio settings exist as the requested ones, those of the running
 * stream and the stored ones, and finish_audio_settings brings them together.
 */
#include "app/standalone/app.hpp"

#include <utility>
#include <algorithm>
#include <array>
#include <cstdio>

#include "app/core/dispatcher.hpp"
#include "app/core/rig_actions.hpp"
#include "json_core/writer.hpp"
#include "platform/desktop/dialogs.hpp"
#include "platform/desktop/file_dialog.hpp"
#include "platform/desktop/folder_opener.hpp"
#include "storage/custom_ir.hpp"
#include "storage/preset_bank.hpp"

namespace kestova::app::standalone {

using core::appearance_names_from_choice;
using core::kStandaloneRigPolicy;
using core::kStartingAudioText;
using core::RigEntry;
using core::RigSessionParts;
using core::Slot;
using core::theme_choice_from_stored;
using core::UiFlags;

namespace {

constexpr std::array<std::string_view, 4> kRiffNames{"Clean Arp", "Rock Riff", "Metal Chug", "Lead Solo"};

// Formats into `out`, in its storage: the status texts are formatted again on every frame.
template <class... Args>
void format_into(std::string& out, const char* pattern, Args... args) {
    // Longer texts are cut to 511 bytes, since snprintf ends the buffer with a zero itself. The
    // arguments pass through C varargs, so a string must come as a char pointer and not as a
    // std::string.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    out.assign(buffer);
}

// The same, then made printable (a device name may hold anything).
template <class... Args>
void format_printable_into(std::string& out, const char* pattern, Args... args) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    shared::printable_status_text_into(buffer, out);
}

}  // namespace

// An index past the last name gives the first one: 3 is "Lead Solo", while 4 or 200 is "Clean
// Arp".
std::string_view demo_riff_name(std::uint8_t index) { return kRiffNames[index < kRiffNames.size() ? index : 0]; }

DesktopServices DesktopServices::system() {
    DesktopServices d;
    d.pick_ir_file = [] { return platform::desktop::pick_ir_file(); };
    d.import_dialog = [] { return platform::desktop::import_dialog(); };
    d.export_dialog = [](std::string_view name) { return platform::desktop::export_dialog(name); };
    d.open_folder = [] { return platform::desktop::open_folder(); };
    d.take_folder_error = [] { return platform::desktop::take_folder_error(); };
    d.dialogs_available = [] { return platform::desktop::FileDialog::program_found(); };
    return d;
}

// Members are initialised in the order the class declares them, not in the order of this list.
// Some parts are copied into one member and moved into another, as parts.clock is copied for audio
// and rig and moved into clock_, so the moving member must be declared after the copying ones. The
// rig session receives this and the address of state.ui_flags, so the App has to stay where it was
// built.
App::App(AppParts parts)
    : state(parts.stored, theme_choice_from_stored(parts.stored.appearance), std::string(kStartingAudioText),
            std::move(parts.save)),
      audio(std::move(parts.engine), parts.stored.audio.to_audio_settings(), std::move(parts.device_lists),
            parts.clock),
      rig(RigSessionParts{
          .policy = kStandaloneRigPolicy,
          .engine = this,
          .ui = &state.ui_flags,
          .report = [this](std::uint8_t kind, std::string_view text) { state.notice.set(kind, text, now()); },
          .dialogs = parts.desktop,
          .clock = parts.clock}),
      clock_(std::move(parts.clock)),
      take_folder_error_(std::move(parts.desktop.take_folder_error)),
      bank_watch_(storage::preset_bank::presets_folder()) {
    // The rig list was just taken; the first look only records the folder as it stands.
    (void)bank_watch_.changed();
    audio.device_lister = std::move(parts.device_lister);
    start_lister_ = std::move(parts.start_lister);
    audio.controls = std::move(parts.controls);
    audio.repaint = std::move(parts.repaint);
}

// ---- status line -------------------------------------------------------------------------

void App::update_status() {
    // One time serves the whole pass, so ticking the notice here and expiring it further down
    // measure against the same moment.
    const MonoTime t = now();
    state.tick_notice(t);
    if (bank_watch_.changed()) rig.refresh_list();

    if (audio.engine->settings_in_flight()) {
        const storage::AudioSettings fallback = state.stored.audio.to_audio_settings();
        // A value comes back only when the change has settled on settings worth keeping; a failed
        // or resubmitted change leaves the stored ones alone.
        if (auto done = finish_audio_settings(rig.current(), fallback)) {
            state.stored.audio.assign_from(*done);
            state.flush_settings();
        }
    }

    // Polled before the error check below, so a scan that fails in this pass is reported in this
    // pass. The error is cleared once shown and would otherwise replace other notices on every
    // pass.
    poll_device_scan();
    rig.collect_file_dialog();
    if (audio.device_scan_error) {
        set_error(*audio.device_scan_error);
        audio.device_scan_error.reset();
    }

    // A take cannot outlive its stream: once the stream has failed (the device or the server went
    // away), the take is finalised at once and REC is free again.
    if (audio.engine->recording() && audio.engine->stream_error_text()) (void)audio.engine->toggle_recording();

    if (audio.engine->running()) {
        if (auto result = audio.engine->take_recording_result()) {
            // A take that was cut short is reported as such even if it also has a path or a
            // failure text.
            if (result->cut_short) {
                set_error(platform::audio::cut_short_text(*result->cut_short, chinese_texts));
            } else if (result->failure) {
                set_error(*result->failure);
            } else if (result->saved_path) {
                const std::filesystem::path path(*result->saved_path);
                std::string name = path.filename().string();
                // A file name that is empty or not valid UTF-8 cannot go into the status line, so
                // the fixed take name stands in for it.
                if (name.empty() || !json_core::is_valid_utf8(name)) name = std::string(kTakeBaseName);
                set_info("Saved WAV take: " + name);
            }
        }
    }

    // The service is optional, and an empty callable must not be called.
    if (take_folder_error_) {
        if (auto failure = take_folder_error_()) set_error(*failure);
    }

    // Comes after the polls, so it sees an engine adopted in this pass, and before the notice
    // check, whose early return would otherwise freeze the audio texts while a notice shows.
    refresh_audio_text();

    // Notices set during this pass by the audio section carry its own clock's time, not t, so the
    // lifetime is checked once more before one is shown.
    state.notice.expire(t);
    if (state.notice.present()) {
        state.status_line = *state.notice.text();
        return;
    }
    const auto stream = audio.engine->stream();
    // The first matching state wins: bypass hides a running take, a take hides the demo riff, and
    // the device line appears only when none of them applies.
    if (state.bypass) {
        state.status_line = "Bypassed — dry DI guitar monitor";
    } else if (audio.engine->running() && audio.engine->recording()) {
        // The rate is kept at 1 or more so that the division holds without a stream or with a rate
        // of 0. 96000 frames at 48000 Hz show as 2.0s.
        const std::uint32_t rate = stream ? std::max<std::uint32_t>(stream->sample_rate, 1) : 1;
        const double seconds = static_cast<double>(audio.engine->frames_written()) / static_cast<double>(rate);
        format_into(state.status_line, "Recording stereo WAV · %.1fs", seconds);
    } else if (audio.controls.riff_playing->load()) {
        const std::string_view riff = demo_riff_name(audio.controls.riff_choice->load());
        // A string_view need not end in a zero, so the riff name is passed with its length through
        // %.*s.
        format_into(state.status_line, "Auditioning %.*s guitar riff · Slot %s · %.0f BPM",
                    static_cast<int>(riff.size()), riff.data(), rig.active_slot() == Slot::A ? "A" : "B",
                    static_cast<double>(rig.current().tempo_bpm));
    } else if (!stream) {
        // The window starts its audio in the frame after its first: until then it is starting.
        state.status_line = audio.audio_started ? std::string("Audio idle") : std::string(kStartingAudioText);
    } else if (audio.engine->output_only()) {
        format_printable_into(state.status_line, "%s · %u Hz · output only (use Demo Riff)",
                              stream->device_text.c_str(), stream->sample_rate);
    } else {
        format_printable_into(state.status_line, "%s · %u Hz · %u frames", stream->device_text.c_str(),
                              stream->sample_rate, stream->buffer_frames);
    }
}

void App::refresh_audio_text() {
    AudioEngine& engine = *audio.engine;
    if (!engine.running()) {
        // Before the first start and during a settings change a missing engine is expected, so it
        // is not shown as a problem.
        if (engine.settings_in_flight() || !audio.audio_started) audio.audio_problem_text.reset();
        else audio.audio_problem_text = "Audio is not running. Choose a device, or try to open it again.";
    } else {
        // The error text comes from the audio side and may hold unprintable characters; it is
        // cleaned before the view gets it.
        audio.audio_problem_text = engine.stream_error_text();
        if (audio.audio_problem_text)
            audio.audio_problem_text = shared::printable_status_text(*audio.audio_problem_text);
    }
    const backend::ChainMeterValues meters = meters_snapshot();
    const auto stream = engine.stream();
    const float latency = stream ? stream->latency_ms() : 0.0f;
    // The floor keeps silence readable: -120 dB or minus infinity shows as -99 dB.
    const float level = std::max(meters.output_db, -99.0f);
    // A stream whose device went away plays nothing: it is as idle as no engine.
    const char* word = audio.controls.riff_playing->load()         ? "demo riff"
                       : !engine.running() || engine.stream_lost() ? "idle"
                       : engine.output_only()                      ? "output only"
                                                                   : "live";
    format_into(audio.audio_status_text, "%.0f dB out · %.1f ms buffer · %s", static_cast<double>(level),
                static_cast<double>(latency), word);
}

backend::ChainMeterValues App::meters_snapshot() const {
    // Without an engine or without its meters, default values are returned, so callers need no
    // case for missing audio.
    if (auto values = audio.engine->meters()) return *values;
    return backend::ChainMeterValues{};
}

// ---- audio control -------------------------------------------------------------------------

void App::sync_tuner_rate(std::uint32_t rate) {
    // Raised to the lowest rate the analysis accepts, before the comparison: a rate of 0 would
    // otherwise differ from the tuner's on every call and restart it each time.
    rate = std::max<std::uint32_t>(rate, TunerAnalysis::kMinSampleRate);
    if (rate != audio.tuner.sample_rate()) audio.tuner.restart_at(rate);
}

void App::start_requested_audio() {
    // Set even if the start fails, since it records the attempt: from here on
    // submit_audio_settings may open the device and the status line no longer says that audio is
    // starting.
    audio.audio_started = true;
    sync_tuner_rate(audio.requested.sample_rate);
    audio.engine->start(audio.requested, rig.current(), state.notice);
}

void App::list_start_devices() {
    if (!start_lister_) return;
    // exchange empties start_lister_ before the lister runs, so it runs once and a later call
    // returns above. If the listing fails, the lists already held stay.
    auto listed = std::exchange(start_lister_, nullptr)();
    if (listed) audio.device_lists = std::move(listed).value();
}

void App::submit_audio_settings(const domain::RackState& rack, const storage::AudioSettings& fallback) {
    // Before the first start there is nothing to replace: the request just stays in
    // audio.requested, where start_requested_audio picks it up.
    if (!audio.audio_started) return;
    if (audio.engine->apply_settings(audio.requested, rack, state.notice)) return;
    // The change was refused, so the request returns to what is playing, or to the fallback
    // without a stream. Otherwise the view would show settings that were never applied.
    if (auto stream = audio.engine->stream()) audio.requested = stream->settings;
    else audio.requested = fallback;
}

void App::apply_requested_audio() { submit_audio_settings(rig.current(), state.stored.audio.to_audio_settings()); }

std::optional<storage::AudioSettings> App::finish_audio_settings(const domain::RackState& rack,
                                                                 const storage::AudioSettings& fallback) {
    // Returns the settings to store, or nothing if there is no reply yet, the change failed or
    // another was submitted. Say 48000 Hz was applied and the user chose 96000 Hz meanwhile: the
    // reply differs from the request, the stream does too, and the change is submitted again with
    // 96000.
    auto reply = audio.engine->poll_settings(rack, state.notice);
    if (!reply) return std::nullopt;
    const auto stream = audio.engine->stream();
    sync_tuner_rate(stream ? stream->sample_rate : audio.requested.sample_rate);
    if (!storage::AudioSettings::differs(reply->settings, audio.requested)) {
        // The reply answers the latest request. If it failed, the request falls back to the stream
        // the engine reopened, and nothing is returned, so the stored settings stay as they were.
        if (reply->took_effect) return audio.requested;
        audio.requested = stream ? stream->settings : fallback;
        return std::nullopt;
    }
    // The request changed while the worker ran. If the stream already matches it, for example
    // because the change failed and the user had gone back to the previous settings, reopening the
    // device would gain nothing.
    if (!stream || stream->differs_from(audio.requested)) {
        submit_audio_settings(rack, fallback);
        return std::nullopt;
    }
    return audio.requested;
}

void App::feed_tuner() {
    // The buffer is moved out and back again so its storage serves the next call. Without a
    // running engine the tuner is fed an empty buffer.
    std::vector<float> buffer = std::move(audio.tap_buffer);
    buffer.clear();
    if (audio.engine->running()) audio.engine->drain_taps(buffer);
    audio.tuner.feed(buffer);
    audio.tap_buffer = std::move(buffer);
}

std::optional<shared::DeviceLists> App::poll_device_scan() {
    auto result = audio.device_scan.poll();
    if (!result) return std::nullopt;
    // A failure and a scan still running both return nothing; the failure is told apart by
    // device_scan_error, which update_status turns into a notice.
    if (!result->ok()) {
        audio.device_scan_error = "Could not list audio devices: " + result->error();
        return std::nullopt;
    }
    audio.device_lists = std::move(*result).value();
    return audio.device_lists;
}

// ---- the dispatcher's target: what only the standalone program has (quitting, the bypass, the
// demo riff, the looper, the recorder, the tap tracker, the devices, the stored theme); the rig
// session carries out the rest, records the frame's edits as one undo step and hands them to the
// engine port.
void App::apply_actions(std::span<const Action> actions) {
    // An empty list must not open an edit bracket, which would mean an end_edits for a frame
    // without edits.
    if (actions.empty()) return;
    rig.begin_edits();
    const storage::AudioSettings audio_before = audio.requested;
    const core::DispatchOutcome done = core::dispatch(*this, actions);

    // The comparison catches actions that merely changed audio.requested, while restart_audio
    // reopens the device even with equal settings.
    if (done.restart_audio || storage::AudioSettings::differs(audio.requested, audio_before)) apply_requested_audio();
    // Sanitized before end_edits, so the undo step and the rack handed to the engine hold the
    // corrected values.
    rig.current().sanitize();
    rig.end_edits(done.edited, core::edit_key_of(actions));
}

// ---------------------------------------------------------------------------------------------
// Dialogs.

void App::request_quit() {
    UiFlags& ui = state.ui_flags;
    // With nothing unsaved, or after an earlier consent, closing is allowed at once. Otherwise the
    // question is asked, and a repeated request leaves the dialog already open alone.
    if (state.close_allowed || !rig.is_dirty()) {
        state.close_allowed = true;
    } else if (!ui.pending_dialog.get_if<PendingDialog::UnsavedOnQuit>()) {
        // Only a rig of the User bank with this name can be saved in place; accept_unsaved_on_quit
        // uses the flag to choose between saving and asking for a name.
        const bool user_rig = std::any_of(rig.rig_list().begin(), rig.rig_list().end(), [&](const RigEntry& entry) {
            return entry.bank == RigBank::User && entry.name == rig.name();
        });
        ui.pending_dialog.set(PendingDialog::UnsavedOnQuit{user_rig});
    }
}

// ---------------------------------------------------------------------------------------------
// Audio.

void App::toggle_bypass() {
    state.bypass = !state.bypass;
    // The status line shows the bypass the user just set, not news older than it (a device's
    // word, a rig loaded): an information notice gives way. An error stays until replaced.
    if (state.notice.present() && !state.notice.is_error()) state.notice.clear();
    audio.controls.bypass->store(state.bypass);
    if (audio.engine->running()) audio.engine->set_engine_bypass(state.bypass);
}

void App::toggle_demo_riff() {
    auto& flag = *audio.controls.riff_playing;
    bool current = flag.load();
    // A failed exchange loads the flag's present value into current, so the next try inverts that
    // one. If another thread changes false to true in between, the loop writes false, and no
    // toggle is lost as with a separate load and store.
    while (!flag.compare_exchange_weak(current, !current)) {
    }
}

void App::select_demo_riff(std::uint8_t index) {
    // The index is stored as given; only the name in the notice falls back to the first riff when
    // it is out of range.
    audio.controls.riff_choice->store(index);
    if (audio.engine->running()) audio.engine->set_engine_riff(index);
    set_info("Demo riff: " + std::string(demo_riff_name(index)));
}

void App::send_looper_command(shared::LooperCommand command) { audio.controls.looper->send(command); }

void App::set_looper_level(float level) { audio.controls.looper->level.store(level); }

void App::toggle_recording() {
    if (!audio.engine->running()) {
        set_error("Start audio before recording a rehearsal take.");
        return;
    }
    const RecordingToggle result = audio.engine->toggle_recording();
    if (!result) {
        set_error(result.error());
        return;
    }
    switch (result->kind) {
        // Stopping does not mean the file is ready: its name or failure arrives through
        // take_recording_result in a later update_status.
        case RecordingStep::Kind::Stopped: set_info("Finalizing WAV take…"); break;
        case RecordingStep::Kind::Started: set_info("Recording stereo WAV rehearsal take…"); break;
    }
}

std::optional<float> App::tap_tempo() { return audio.tap_tracker.tap(); }

// Only starts the scan; poll_device_scan collects the lists or the error.
void App::scan_devices() { audio.device_scan.start(audio.device_lister, audio.repaint); }

// ---------------------------------------------------------------------------------------------
// The view.

void App::set_theme_choice(ThemeChoice choice) {
    state.theme = choice;
    state.stored.schema_version = storage::SETTINGS_SCHEMA_VERSION;
    appearance_names_from_choice(state.stored.appearance, state.theme);
    state.save_settings();
}

// ---- the rig session's host: its handlers of the rig commands, the engine port (racks and the
// custom IR go to the audio engine while one runs), the last rig remembered in the settings, and
// its restore at start-up.
domain::RackState App::play(const domain::RackState& rack) {
    if (audio.engine->running()) audio.engine->send_rack(rack);
    return rack;
}

// The engine's mailbox carries whole racks: the changes are in the rack.
void App::hand_over(const core::RigEdits& edits) {
    if (edits.moved && audio.engine->running()) audio.engine->send_rack(edits.rack);
}

std::uint32_t App::sample_rate() {
    const auto stream = audio.engine->stream();
    // Without a stream the requested rate is the best answer, being the one the next start asks
    // for.
    return stream ? stream->sample_rate : audio.requested.sample_rate;
}

void App::set_custom_ir(const storage::custom_ir::LoadedIr& loaded, std::uint32_t rate) {
    // The callback keeps its own copy of the source pointer, because loaded is just a reference
    // for this call, while the engine can ask later for the response at another rate.
    audio.engine->set_custom_ir(loaded.name, loaded.ir, rate, [source = loaded.source](std::uint32_t engine_rate) {
        return storage::custom_ir::prepare(*source, engine_rate);
    });
}

void App::remember_last_rig(std::string_view name, RigBank bank) {
    // The bank is stored as its tag, which restore_voice reads back with rig_bank_from_tag.
    state.stored.last_preset = storage::StoredVoice{std::string(name), std::string(domain::rig_bank_tag(bank))};
    state.flush_settings();
}

void App::rig_stored(std::string_view name, RigBank bank, bool saved) {
    // Completes the quit that accept_unsaved_on_quit put off until the rig had a name. A call with
    // saved false leaves that quit waiting.
    if (saved && state.quit_after_save) {
        state.quit_after_save = false;
        state.close_allowed = true;
    }
    remember_last_rig(name, bank);
}

void App::rig_deleted(std::string_view name) {
    const auto& last = state.stored.last_preset;
    // The bank is compared as well, so deleting a user rig does not forget a rig of the same name
    // from another bank.
    if (last && last->name == name && last->bank == "user") {
        state.stored.last_preset.reset();
        state.flush_settings();
    }
}

// ---- the rig commands of the action table --------------------------------------------------

void App::request_load_rig(std::string_view name, RigBank bank) { (void)rig.request_load(name, bank); }

// An accepted DiscardAndLoad dialog comes here and not to request_load_rig, as the user has
// already answered.
void App::load_rig(std::string_view name, RigBank bank) { (void)core::rig_actions::load_rig(rig, name, bank); }

void App::save_rig_as(std::string_view name) { (void)rig.save_as(name); }

void App::save_current_rig() { (void)rig.save_current(); }

void App::accept_pending_dialog(const PendingDialog& dialog) {
    // Quitting, loading and deleting are handled here; other dialogs go to the rig session.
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
        // If the save failed, the rig is still dirty and the window stays open, so the edits are
        // not lost.
        if (!rig.is_dirty()) state.close_allowed = true;
    } else {
        // A rig without a place in the user bank needs a name first. The save dialog opens, and
        // quit_after_save makes rig_stored allow the close once the save has gone through.
        state.ui_flags.save_dialog_open = true;
        state.ui_flags.focus_name_field = true;
        state.quit_after_save = true;
        set_error("Name this voice in your bank, then quit");
    }
}

void App::restore_last_rig() {
    if (!state.stored.last_preset) return;
    // Copied because the name travels on as a view, and remember_last_rig replaces the stored
    // entry it would point into.
    const storage::StoredVoice voice = *state.stored.last_preset;
    restore_voice(voice.name, voice.bank);
}

bool App::restore_voice(std::string_view name, const std::optional<std::string>& bank_word) {
    std::optional<RigBank> bank;
    if (bank_word) bank = domain::rig_bank_from_tag(*bank_word);
    const auto& list = rig.rig_list();
    auto found = list.end();
    // A known bank has to match exactly. With none stored, or a word that is no bank, a user rig
    // of that name is preferred and then the first one in the list, whatever its bank.
    if (bank) {
        found = std::find_if(list.begin(), list.end(),
                             [&](const RigEntry& e) { return e.name == name && e.bank == *bank; });
    } else {
        found = std::find_if(list.begin(), list.end(),
                             [&](const RigEntry& e) { return e.name == name && e.bank == RigBank::User; });
        if (found == list.end())
            found = std::find_if(list.begin(), list.end(), [&](const RigEntry& e) { return e.name == name; });
    }
    if (found == list.end()) {
        // The rig named last is no longer there (deleted or renamed outside the program, or a
        // factory rig of another version): the default rig stays, and the loader's notice for a
        // rig that is not found names it.
        return rig.restore(name, bank.value_or(RigBank::User)).ok();
    }
    // found points into the session's own list; the copy keeps name and bank valid should the list
    // change during the restore.
    const RigEntry entry = *found;
    return rig.restore(entry.name, entry.bank).ok();
}

}  // namespace kestova::app::standalone
