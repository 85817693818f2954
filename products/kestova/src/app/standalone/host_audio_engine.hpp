// The application's AudioEngine over the standalone audio host: the platform's audio section
// does the starting, the settings worker and its fall-back; this adapter only translates its
// state into what the application logic reads.
#pragma once

#include <memory>
#include <optional>

#include "app/standalone/audio_control.hpp"
#include "platform/audio/audio_section.hpp"

namespace kestova::app::standalone {

class HostAudioEngine final : public AudioEngine {
public:
    // `controls` are the application's own: the engines read bypass, riff and looper from them.
    HostAudioEngine(platform::audio::EngineControls controls, platform::audio::RepaintCallback repaint);

    const platform::audio::EngineControls& controls() const { return section_.fields().controls; }

    void start(const storage::AudioSettings& settings, const domain::RackState& rack,
               shared::StatusNotice& notice) override;
    bool apply_settings(const storage::AudioSettings& settings, const domain::RackState& rack,
                        shared::StatusNotice& notice) override;
    std::optional<AudioSettingsReply> poll_settings(const domain::RackState& rack,
                                                    shared::StatusNotice& notice) override;
    bool settings_in_flight() const override { return section_.settings_job_pending(); }

    bool running() const override { return section_.fields().engine.has_value(); }
    bool output_only() const override;
    std::optional<StreamInfo> stream() const override;
    bool recording() const override;
    std::uint64_t frames_written() const override;
    std::optional<backend::ChainMeterValues> meters() const override;
    std::optional<std::string> stream_error_text() const override;
    bool stream_lost() const override { return section_.stream_lost(); }

    void send_rack(const domain::RackState& rack) override;
    // The running engine reads the shared controls itself.
    void set_engine_bypass(bool) override {}
    void set_engine_riff(std::uint8_t) override {}
    RecordingToggle toggle_recording() override;
    std::optional<RecordingResult> take_recording_result() override;
    void set_custom_ir(const std::string& name, std::shared_ptr<const backend::CabinetIr> ir,
                       std::uint32_t prepared_rate, platform::audio::IrPreparer prepare) override;
    void drain_taps(std::vector<float>& buffer) override;

private:
    platform::audio::AudioSection section_;
    platform::audio::RepaintCallback repaint_;
};

}  // namespace kestova::app::standalone
