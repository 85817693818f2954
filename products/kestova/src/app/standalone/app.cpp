#include "app/standalone/app.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "json_core/writer.hpp"
#include "platform/desktop/dialogs.hpp"
#include "platform/desktop/file_dialog.hpp"
#include "platform/desktop/folder_opener.hpp"
#include "storage/preset_bank.hpp"

namespace kestova::app::standalone {

using core::kStandaloneRigPolicy;
using core::kStartingAudioText;
using core::RigSessionParts;
using core::Slot;
using core::theme_choice_from_stored;

namespace {

constexpr std::array<std::string_view, 4> kRiffNames{"Clean Arp", "Rock Riff", "Metal Chug", "Lead Solo"};

template <class... Args>
std::string format(const char* pattern, Args... args) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    return buffer;
}

}  // namespace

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
    audio.controls = std::move(parts.controls);
    audio.repaint = std::move(parts.repaint);
}

// ---- status line -------------------------------------------------------------------------

void App::update_status() {
    const MonoTime t = now();
    state.tick_notice(t);
    if (bank_watch_.changed()) rig.refresh_list();

    if (audio.engine->settings_in_flight()) {
        const storage::AudioSettings fallback = state.stored.audio.to_audio_settings();
        if (auto done = finish_audio_settings(rig.current(), fallback)) {
            state.stored.audio.assign_from(*done);
            state.flush_settings();
        }
    }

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
            if (result->cut_short) {
                set_error(platform::audio::cut_short_text(*result->cut_short, chinese_texts));
            } else if (result->failure) {
                set_error(*result->failure);
            } else if (result->saved_path) {
                const std::filesystem::path path(*result->saved_path);
                std::string name = path.filename().string();
                if (name.empty() || !json_core::is_valid_utf8(name)) name = std::string(kTakeBaseName);
                set_info("Saved WAV take: " + name);
            }
        }
    }

    if (take_folder_error_) {
        if (auto failure = take_folder_error_()) set_error(*failure);
    }

    refresh_audio_text();

    // Notices set during this pass by the audio section carry its own clock's time, not t, so the
    // lifetime is checked once more before one is shown.
    state.notice.expire(t);
    if (state.notice.present()) {
        state.status_line = *state.notice.text();
        return;
    }
    const auto stream = audio.engine->stream();
    if (state.bypass) {
        state.status_line = "Bypassed — dry DI guitar monitor";
    } else if (audio.engine->running() && audio.engine->recording()) {
        const std::uint32_t rate = stream ? std::max<std::uint32_t>(stream->sample_rate, 1) : 1;
        const double seconds = static_cast<double>(audio.engine->frames_written()) / static_cast<double>(rate);
        state.status_line = format("Recording stereo WAV · %.1fs", seconds);
    } else if (audio.controls.riff_playing->load()) {
        const std::string riff(demo_riff_name(audio.controls.riff_choice->load()));
        state.status_line =
            format("Auditioning %s guitar riff · Slot %s · %.0f BPM", riff.c_str(),
                   rig.active_slot() == Slot::A ? "A" : "B", static_cast<double>(rig.current().tempo_bpm));
    } else if (!stream) {
        state.status_line = "Audio idle";
    } else if (audio.engine->output_only()) {
        state.status_line = shared::printable_status_text(
            format("%s · %u Hz · output only (use Demo Riff)", stream->device_text.c_str(), stream->sample_rate));
    } else {
        state.status_line = shared::printable_status_text(
            format("%s · %u Hz · %u frames", stream->device_text.c_str(), stream->sample_rate, stream->buffer_frames));
    }
}

void App::refresh_audio_text() {
    AudioEngine& engine = *audio.engine;
    if (!engine.running()) {
        if (engine.settings_in_flight()) audio.audio_problem_text.reset();
        else audio.audio_problem_text = "Audio is not running. Choose a device, or try to open it again.";
    } else {
        audio.audio_problem_text = engine.stream_error_text();
        if (audio.audio_problem_text)
            audio.audio_problem_text = shared::printable_status_text(*audio.audio_problem_text);
    }
    const backend::ChainMeterValues meters = meters_snapshot();
    const auto stream = engine.stream();
    const float latency = stream ? stream->latency_ms() : 0.0f;
    const float level = std::max(meters.output_db, -99.0f);
    // A stream whose device went away plays nothing: it is as idle as no engine.
    const char* word = audio.controls.riff_playing->load()         ? "demo riff"
                       : !engine.running() || engine.stream_lost() ? "idle"
                       : engine.output_only()                      ? "output only"
                                                                   : "live";
    audio.audio_status_text =
        format("%.0f dB out · %.1f ms buffer · %s", static_cast<double>(level), static_cast<double>(latency), word);
}

backend::ChainMeterValues App::meters_snapshot() const {
    if (auto values = audio.engine->meters()) return *values;
    return backend::ChainMeterValues{};
}

// ---- audio control -------------------------------------------------------------------------

void App::sync_tuner_rate(std::uint32_t rate) {
    rate = std::max<std::uint32_t>(rate, TunerAnalysis::kMinSampleRate);
    if (rate != audio.tuner.sample_rate()) audio.tuner.restart_at(rate);
}

void App::start_requested_audio() {
    audio.audio_started = true;
    sync_tuner_rate(audio.requested.sample_rate);
    audio.engine->start(audio.requested, rig.current(), state.notice);
}

void App::submit_audio_settings(const domain::RackState& rack, const storage::AudioSettings& fallback) {
    if (!audio.audio_started) return;
    if (audio.engine->apply_settings(audio.requested, rack, state.notice)) return;
    if (auto stream = audio.engine->stream()) audio.requested = stream->settings;
    else audio.requested = fallback;
}

void App::apply_requested_audio() { submit_audio_settings(rig.current(), state.stored.audio.to_audio_settings()); }

std::optional<storage::AudioSettings> App::finish_audio_settings(const domain::RackState& rack,
                                                                 const storage::AudioSettings& fallback) {
    auto reply = audio.engine->poll_settings(rack, state.notice);
    if (!reply) return std::nullopt;
    const auto stream = audio.engine->stream();
    sync_tuner_rate(stream ? stream->sample_rate : audio.requested.sample_rate);
    if (!storage::AudioSettings::differs(reply->settings, audio.requested)) {
        if (reply->took_effect) return audio.requested;
        audio.requested = stream ? stream->settings : fallback;
        return std::nullopt;
    }
    if (!stream || stream->differs_from(audio.requested)) {
        submit_audio_settings(rack, fallback);
        return std::nullopt;
    }
    return audio.requested;
}

void App::feed_tuner() {
    std::vector<float> buffer = std::move(audio.tap_buffer);
    buffer.clear();
    if (audio.engine->running()) audio.engine->drain_taps(buffer);
    audio.tuner.feed(buffer);
    audio.tap_buffer = std::move(buffer);
}

std::optional<shared::DeviceLists> App::poll_device_scan() {
    auto result = audio.device_scan.poll();
    if (!result) return std::nullopt;
    if (!result->ok()) {
        audio.device_scan_error = "Could not list audio devices: " + result->error();
        return std::nullopt;
    }
    audio.device_lists = std::move(*result).value();
    return audio.device_lists;
}

}  // namespace kestova::app::standalone
