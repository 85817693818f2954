#include "app/standalone/window_frame.hpp"

#include <utility>

#include "domain/rack_state.hpp"

namespace kestova::app::standalone {

using core::RigEntry;
using core::Slot;

std::string window_title(std::string_view rig_name, bool unsaved) {
    if (rig_name.empty()) return "Kestova";
    return domain::display::bullet_line(rig_name, unsaved) + " \u2014 Kestova";
}

bool current_rig_is_user(const App& app) {
    const std::string& name = app.rig.name();
    for (const RigEntry& e : app.rig.rig_list())
        if (e.bank == RigBank::User && e.name == name) return true;
    return false;
}

CloseAnswer guard_close(App& app) {
    if (app.state.close_allowed || !app.rig.is_dirty()) return CloseAnswer::Close;
    PendingDialog& pending = app.state.ui_flags.pending_dialog;
    if (!pending.get_if<PendingDialog::UnsavedOnQuit>())
        pending.set(PendingDialog::UnsavedOnQuit{current_rig_is_user(app)});
    return CloseAnswer::Cancel;
}

FrameView frame_view(const App& app, FrameScratch& scratch) {
    const AudioEngine& engine = *app.audio.engine;
    const platform::audio::EngineControls& controls = app.audio.controls;
    const platform::audio::LooperShared& looper = *controls.looper;
    const bool running = engine.running();
    scratch.stream = engine.stream();

    FrameView v{.rack = app.rig.current(), .requested_audio = app.audio.requested, .devices = app.audio.device_lists};
    if (running) {
        const std::uint32_t rate = scratch.stream ? std::max<std::uint32_t>(scratch.stream->sample_rate, 1) : 1;
        v.recording_seconds = static_cast<float>(static_cast<double>(engine.frames_written()) / rate);
        v.recording = engine.recording();
    }
    v.looper_progress = looper.progress.load(std::memory_order_relaxed);
    v.looper_length = looper.loop_seconds.load(std::memory_order_relaxed);
    v.looper_level = looper.level.load(std::memory_order_relaxed);
    v.looper_layers = looper.layers.load(std::memory_order_relaxed);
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
    const std::uint8_t riff = controls.riff_choice->load(std::memory_order_relaxed);
    v.demo_riff = riff <= 3 ? riff : 0;
    return v;
}

}  // namespace kestova::app::standalone
