/*
 * Builds the window title, answers close requests and gathers what a frame draws from the
 * application object. frame_view collects the values of one pass and borrows the larger ones,
 * while take_shown_state runs the same collection and copies it into storage of its own. WindowApp
 * can then compare the last frame with the one it would draw now. guard_close is the one function
 * here that changes the application: it leaves its dialog in the UI flags, which the copied state
 * includes.
 */
#include "app/standalone/window_frame.hpp"

#include <algorithm>
#include <utility>

#include "domain/rack_state.hpp"

namespace kestova::app::standalone {

using core::RigEntry;
using core::Slot;

std::string window_title(std::string_view rig_name, bool unsaved) {
    // The unsaved mark is dropped here as well, since there is no name to put it before.
    if (rig_name.empty()) return "Kestova";
    return domain::display::bullet_line(rig_name, unsaved) + " \u2014 Kestova";
}

// Bank and name must both match, so a factory entry with the same name doesn't count.
bool current_rig_is_user(const App& app) {
    const std::string& name = app.rig.name();
    for (const RigEntry& e : app.rig.rig_list())
        if (e.bank == RigBank::User && e.name == name) return true;
    return false;
}

CloseAnswer guard_close(App& app) {
    // close_allowed is tested first so that the close WindowApp sends once it is set gets through
    // even with unsaved edits.
    if (app.state.close_allowed || !app.rig.is_dirty()) return CloseAnswer::Close;
    PendingDialog& pending = app.state.ui_flags.pending_dialog;
    // A repeated close request keeps the waiting question as it is; a pending dialog of another
    // kind is replaced.
    if (!pending.get_if<PendingDialog::UnsavedOnQuit>())
        pending.set(PendingDialog::UnsavedOnQuit{current_rig_is_user(app)});
    return CloseAnswer::Cancel;
}

FrameView frame_view(const App& app, FrameScratch& scratch) {
    const AudioEngine& engine = *app.audio.engine;
    const platform::audio::EngineControls& controls = app.audio.controls;
    const platform::audio::LooperShared& looper = *controls.looper;
    const bool running = engine.running();
    // Kept in the caller's scratch because the view only points at it; a local would be gone when
    // the view is used.
    scratch.stream = engine.stream();

    FrameView v{.rack = app.rig.current(), .requested_audio = app.audio.requested, .devices = app.audio.device_lists};
    if (running) {
        // At least 1, so a missing stream or a rate of 0 can't divide by zero. 96000 frames at
        // 48000 give 2.0 seconds.
        const std::uint32_t rate = scratch.stream ? std::max<std::uint32_t>(scratch.stream->sample_rate, 1) : 1;
        v.recording_seconds = static_cast<float>(static_cast<double>(engine.frames_written()) / rate);
        v.recording = engine.recording();
    }
    // The relaxed loads are independent of each other, so the values may come from slightly
    // different moments; that is enough for drawing.
    v.looper_progress = looper.progress.load(std::memory_order_relaxed);
    v.looper_length = looper.loop_seconds.load(std::memory_order_relaxed);
    v.looper_level = looper.level.load(std::memory_order_relaxed);
    v.looper_layers = looper.layers.load(std::memory_order_relaxed);
    // Checked before the cast, so a number outside the range 0 to 4, such as 7, shows as Empty
    // instead of an enum value the shell doesn't know.
    const std::uint8_t state = looper.state.load(std::memory_order_relaxed);
    v.looper_state =
        state <= 4 ? static_cast<platform::audio::LooperState>(state) : platform::audio::LooperState::Empty;
    v.rig_name = app.rig.name();
    v.rig_list = app.rig.rig_list();
    v.status_line = app.state.status_line;
    v.audio_status = app.audio.audio_status_text;
    v.presets_folder = app.rig.folder_text();
    v.tuner_reading = app.audio.tuner.displayed();
    v.stream = scratch.stream ? &*scratch.stream : nullptr;
    if (app.audio.audio_problem_text) v.audio_problem = std::string_view(*app.audio.audio_problem_text);
    v.theme_choice = app.state.theme;
    v.meters = app.meters_snapshot();
    // Derived from the snapshot just taken, so it has to follow it and both describe the same
    // readings.
    v.quiet = core::meters_at_rest(v.meters);
    v.unsaved = app.rig.is_dirty();
    v.bypass = app.state.bypass;
    v.engine_running = running;
    v.demo_riff_playing = controls.riff_playing->load(std::memory_order_relaxed);
    v.compare_slot = app.rig.active_slot() == Slot::A ? 0 : 1;
    v.input_available = running && !engine.output_only();
    v.host = core::kStandaloneUiPolicy;
    v.undo_available = app.rig.can_undo();
    v.redo_available = app.rig.can_redo();
    v.rig_source = app.rig.source();
    // Loaded once into a local, so the value tested is the value used; anything above 3 falls back
    // to 0.
    const std::uint8_t riff = controls.riff_choice->load(std::memory_order_relaxed);
    v.demo_riff = riff <= 3 ? riff : 0;
    return v;
}

void take_shown_state(const App& app, ShownState& s) {
    // The view points into this local scratch, so everything kept must be copied out before
    // returning.
    FrameScratch scratch;
    const FrameView v = frame_view(app, scratch);
    // Assigned field by field, so a state taken again over the last one reuses its storage.
    s.recording_seconds = v.recording_seconds;
    s.recording = v.recording;
    s.looper_progress = v.looper_progress;
    s.looper_length = v.looper_length;
    s.looper_level = v.looper_level;
    s.looper_layers = v.looper_layers;
    s.looper_state = v.looper_state;
    s.rack = v.rack;
    s.rig_name.assign(v.rig_name);
    // Resizing and copying over the old entries lets their strings keep their storage when the
    // list is taken again.
    s.rig_list.resize(v.rig_list.size());
    std::copy(v.rig_list.begin(), v.rig_list.end(), s.rig_list.begin());
    s.requested_audio = v.requested_audio;
    s.devices = v.devices;
    s.status_line.assign(v.status_line);
    s.audio_status.assign(v.audio_status);
    s.presets_folder.assign(v.presets_folder);
    if (v.tuner_reading)
        s.tuner = std::tuple{v.tuner_reading->midi, v.tuner_reading->cents, v.tuner_reading->confidence,
                             v.tuner_reading->frequency};
    else s.tuner.reset();
    if (v.stream) {
        if (!s.stream) s.stream.emplace();
        std::get<0>(*s.stream).assign(v.stream->device_text);
        std::get<1>(*s.stream) = v.stream->sample_rate;
        std::get<2>(*s.stream) = v.stream->buffer_frames;
    } else {
        s.stream.reset();
    }
    // Text that is already there is assigned over to reuse its buffer; an absent source clears it,
    // so no old message lingers in the comparison.
    const auto take_text = [](std::optional<std::string>& to, std::optional<std::string_view> from) {
        if (!from) to.reset();
        else if (to) to->assign(*from);
        else to.emplace(*from);
    };
    take_text(s.custom_ir, v.custom_ir);
    take_text(s.audio_problem, v.audio_problem);
    s.theme_choice = v.theme_choice;
    s.meters = v.meters;
    s.quiet = v.quiet;
    // With all meters at rest the three levels get one fixed value. Otherwise tiny movements below
    // the floor would make two equal pictures compare unequal, and frame_wanted would ask for a
    // frame on each wake-up.
    if (s.quiet)
        s.meters.input_db = s.meters.output_db = s.meters.output_peak_db = backend::ChainMeterValues{}.input_db;
    s.unsaved = v.unsaved;
    s.bypass = v.bypass;
    s.engine_running = v.engine_running;
    s.demo_riff_playing = v.demo_riff_playing;
    s.input_available = v.input_available;
    s.undo_available = v.undo_available;
    s.redo_available = v.redo_available;
    s.compare_slot = v.compare_slot;
    s.demo_riff = v.demo_riff;
    s.rig_source = v.rig_source;
    // Taken from the application, not the view, so a dialog opened since the last frame counts as
    // a difference.
    s.ui_flags = app.state.ui_flags;
}

}  // namespace kestova::app::standalone
