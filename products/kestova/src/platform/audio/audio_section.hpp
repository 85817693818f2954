// The application object's audio part: starts, replaces and stops the running engine, applies
// changed settings on the thread "kestova audio settings" with a fall-back to the previous ones,
// installs new engines with their status texts and hands a custom impulse response on.
// UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "result_core/result.hpp"
#include "sync_core/channel.hpp"
#include "platform/audio/engine_fields.hpp"
#include "platform/audio/engine_handle.hpp"
#include "shared/status_notice.hpp"

namespace kestova::platform::audio {

struct AudioSettingsReply {
    std::optional<EngineHandle> engine;
    std::optional<std::string> message;
};

struct PendingAudioJob {
    sync_core::Receiver<AudioSettingsReply> reply;
    storage::AudioSettings requested;
    // The request asks for another buffer size than the engine before it: the user chose one.
    bool buffer_chosen = false;
};

struct AudioSettingsOutcome {
    storage::AudioSettings requested;
    bool applied_cleanly = false;  // the reply carried no message
};

namespace audio_settings_worker {
// Starts the thread for one request; its handle is released at once. The error text of the
// system when the thread cannot be started.
result_core::Result<sync_core::Receiver<AudioSettingsReply>, std::string> spawn(
    std::optional<EngineHandle> old_engine, storage::AudioSettings requested, domain::RackState rack,
    std::shared_ptr<const backend::CabinetIr> custom_ir, std::uint64_t generation, RepaintCallback repaint,
    EngineControls controls);
}  // namespace audio_settings_worker

// Prepares a custom impulse response for an engine rate from the loaded file's decoded source.
using IrPreparer = std::function<std::shared_ptr<const backend::CabinetIr>(std::uint32_t sample_rate)>;

class AudioSection {
public:
    using Fields = EngineFields<EngineHandle, PendingAudioJob, EngineSummary>;

    AudioSection() = default;
    AudioSection(const AudioSection&) = delete;
    AudioSection& operator=(const AudioSection&) = delete;
    // Waits for a settings job that is still running, so that no engine outlives the section.
    ~AudioSection();

    void start_audio(const storage::AudioSettings& requested, const domain::RackState& rack, RepaintCallback repaint,
                     shared::StatusNotice& notice);
    bool apply_audio_settings(const storage::AudioSettings& requested, const domain::RackState& rack,
                              RepaintCallback repaint, shared::StatusNotice& notice);
    std::optional<AudioSettingsOutcome> poll_audio_settings(const domain::RackState& rack,
                                                            shared::StatusNotice& notice);
    void close_engine();
    // `buffer_chosen`: the engine answers a buffer size the user has just chosen. A device that
    // sets its own period (a JACK server) is only told about then: otherwise the size asked for
    // is the setting's, which such a device never follows.
    void install_engine(EngineHandle engine, const storage::AudioSettings& requested, shared::StatusNotice& notice,
                        bool buffer_chosen = false);
    // The response as prepared for `prepared_rate`; `prepare` (optional) prepares it again from
    // its decoded source when an engine runs at another rate.
    void set_custom_ir(std::string name, std::shared_ptr<const backend::CabinetIr> ir, std::uint32_t prepared_rate = 0,
                       IrPreparer prepare = nullptr);

    // The running output stream's fault text, if any (read once per frame).
    std::optional<std::string> stream_fault_text() const;
    // Whether the running engine's output device (or server) went away: nothing plays.
    bool stream_lost() const;
    // The running engine's summary with the period and rate its stream runs at now (a JACK
    // server's can change under it); none while no engine runs.
    std::optional<EngineSummary> running_summary() const;

    Fields& fields() { return fields_; }
    const Fields& fields() const { return fields_; }
    bool settings_job_pending() const { return fields_.pending_settings.has_value(); }

private:
    // The custom response for an engine at `rate`, prepared again when the rate changed.
    std::shared_ptr<const backend::CabinetIr> ir_for_rate(std::uint32_t rate);

    Fields fields_;
    std::uint32_t ir_rate_ = 0;
    IrPreparer ir_prepare_;
    // A request made while another one is applied; the newest is applied once that job ends.
    struct Queued {
        storage::AudioSettings requested;
        RepaintCallback repaint;
    };
    std::optional<Queued> queued_;
    // The buffer size of the last request an engine was started for.
    std::optional<std::uint32_t> last_buffer_request_;
};

}  // namespace kestova::platform::audio
