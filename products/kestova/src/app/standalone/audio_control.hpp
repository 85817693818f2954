// The application's audio member: the engine behind a small interface (so that the application
// logic runs without a sound card), the requested settings, the device lists, the shared engine
// controls, the tuner feed and the audio texts. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shared/device_lists.hpp"
#include "shared/status_notice.hpp"
#include "app/core/stream.hpp"
#include "app/core/tap_tempo.hpp"
#include "app/standalone/tuner_analysis.hpp"
#include "backend/chain/meters.hpp"
#include "domain/rack_state.hpp"
#include "platform/audio/audio_devices.hpp"
#include "platform/audio/audio_section.hpp"
#include "platform/audio/engine_controls.hpp"
#include "platform/audio/recorder.hpp"
#include "result_core/result.hpp"
#include "storage/audio_settings.hpp"
#include "storage/custom_ir.hpp"

namespace kestova::app::standalone {

// Built on the application model's vocabulary.
using core::MonotonicClock;
using core::StreamInfo;
using core::TapTempoTracker;

// The answer of the audio-settings worker: which settings it answers and whether they run now.
struct AudioSettingsReply {
    storage::AudioSettings settings;
    bool took_effect = false;
};

// What toggling the recording did, or the text of why no take started: the recorder's own.
using platform::audio::RecordingStep;
using platform::audio::RecordingToggle;

// A finished take: the saved file, the failure text, or a take a failed write ended early.
struct RecordingResult {
    std::optional<std::string> saved_path;
    std::optional<std::string> failure;
    std::optional<platform::audio::CutShortTake> cut_short;
};

// What the application needs of the audio host. The real one wraps the engine handle and the
// audio-settings worker; tests use a scripted fake.
class AudioEngine {
public:
    virtual ~AudioEngine() = default;

    // Starts the first engine; failures are set as the notice (kind 2).
    virtual void start(const storage::AudioSettings& settings, const domain::RackState& rack,
                       shared::StatusNotice& notice) = 0;
    // Hands new settings to the worker. True when sent or one is already in flight; false when
    // the worker could not be started (the notice says why).
    virtual bool apply_settings(const storage::AudioSettings& settings, const domain::RackState& rack,
                                shared::StatusNotice& notice) = 0;
    // The worker's reply once it has arrived; the engine has adopted the result and set the notice.
    virtual std::optional<AudioSettingsReply> poll_settings(const domain::RackState& rack,
                                                            shared::StatusNotice& notice) = 0;
    virtual bool settings_in_flight() const = 0;

    virtual bool running() const = 0;
    virtual bool output_only() const = 0;
    virtual std::optional<StreamInfo> stream() const = 0;
    virtual bool recording() const = 0;
    virtual std::uint64_t frames_written() const = 0;
    // The running chain's meters when they belong to the current engine.
    virtual std::optional<backend::ChainMeterValues> meters() const = 0;
    virtual std::optional<std::string> stream_error_text() const = 0;
    // Whether the running engine's stream lost its device (or server): nothing plays until the
    // audio is started again.
    virtual bool stream_lost() const { return false; }

    virtual void send_rack(const domain::RackState& rack) = 0;
    // The running engine's own copies of the bypass flag and the riff index.
    virtual void set_engine_bypass(bool on) = 0;
    virtual void set_engine_riff(std::uint8_t index) = 0;
    virtual RecordingToggle toggle_recording() = 0;
    virtual std::optional<RecordingResult> take_recording_result() = 0;
    // The response as prepared for `prepared_rate`; `prepare` prepares it again from the loaded
    // file for an engine that runs at another rate.
    virtual void set_custom_ir(const std::string& name, std::shared_ptr<const backend::CabinetIr> ir,
                               std::uint32_t prepared_rate, platform::audio::IrPreparer prepare) = 0;
    // Empties the buffer, then moves the waiting dry input samples into it.
    virtual void drain_taps(std::vector<float>& buffer) = 0;
};

// The audio devices' lists, or the listing's failure text.
using DeviceListing = result_core::Result<shared::DeviceLists, std::string>;

// Lists the audio devices. Runs on the scan thread.
using DeviceLister = std::function<DeviceListing()>;

// A one-shot background listing of the devices.
class DeviceScan {
public:
    // Starts a scan on the background worker unless one runs; the repaint callback is called
    // when done.
    void start(DeviceLister lister, std::function<void()> repaint);
    bool running() const { return result_.valid(); }
    // Without waiting: none while the scan runs or when the slot is idle.
    std::optional<DeviceListing> poll();

private:
    std::future<std::optional<DeviceListing>> result_;
};

struct AudioControl {
    AudioControl(std::unique_ptr<AudioEngine> engine, storage::AudioSettings requested, shared::DeviceLists lists,
                 MonotonicClock clock);

    std::unique_ptr<AudioEngine> engine;
    platform::audio::EngineControls controls = platform::audio::EngineControls::create();
    DeviceScan device_scan;
    DeviceLister device_lister;
    shared::DeviceLists device_lists;
    TunerAnalysis tuner;
    std::vector<float> tap_buffer;
    TapTempoTracker tap_tracker;
    std::string audio_status_text;
    std::optional<std::string> audio_problem_text;
    std::optional<std::string> device_scan_error;
    storage::AudioSettings requested;
    std::function<void()> repaint;
    bool audio_started = false;
};

}  // namespace kestova::app::standalone
