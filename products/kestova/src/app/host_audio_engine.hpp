// The application's AudioEngine over the standalone audio host's engine handle: the first start
// on the UI thread, later settings changes on the worker thread "kestova audio settings", whose
// reply the status pass polls.
#pragma once

#include <future>
#include <memory>
#include <optional>

#include "app/audio_control.hpp"
#include "platform/audio/engine_handle.hpp"
#include "sync_core/named_thread.hpp"

namespace kestova::app {

// "Audio device unavailable: {}", "Could not start audio: {}" or "Audio device error: {}" by the
// failure's kind.
std::string audio_start_failure_text(const platform::audio::AudioError& error);

class HostAudioEngine final : public AudioEngine {
 public:
  HostAudioEngine(platform::audio::EngineControls controls, platform::audio::RepaintCallback repaint);
  ~HostAudioEngine() override;

  void start(const storage::AudioSettings& settings, const domain::RackState& rack,
             storage::StatusNotice& notice) override;
  bool apply_settings(const storage::AudioSettings& settings, const domain::RackState& rack,
                      storage::StatusNotice& notice) override;
  std::optional<AudioSettingsReply> poll_settings(const domain::RackState& rack,
                                                  storage::StatusNotice& notice) override;
  bool settings_in_flight() const override { return pending_.has_value(); }

  bool running() const override { return engine_.has_value(); }
  bool output_only() const override { return output_only_; }
  std::optional<StreamInfo> stream() const override { return stream_; }
  bool recording() const override;
  std::uint64_t frames_written() const override;
  std::optional<backend::ChainMeterValues> meters() const override;
  std::optional<std::string> stream_error_text() const override;

  void send_rack(const domain::RackState& rack) override;
  // The running engine reads the shared controls itself.
  void set_engine_bypass(bool) override {}
  void set_engine_riff(std::uint8_t) override {}
  RecordingToggle toggle_recording() override;
  std::optional<RecordingResult> take_recording_result() override;
  void set_custom_ir(const std::string& name, std::shared_ptr<const backend::CabinetIr> ir) override;
  void drain_taps(std::vector<float>& buffer) override;

 private:
  struct WorkerReply {
    storage::AudioSettings settings;
    bool took_effect = false;
    std::optional<platform::audio::EngineHandle> engine;
    std::optional<storage::AudioSettings> engine_settings;
    std::string failure;
  };
  struct Pending {
    storage::AudioSettings settings;
    std::future<WorkerReply> reply;
    sync_core::NamedThread thread;
  };

  void adopt(platform::audio::EngineHandle engine, const storage::AudioSettings& settings);

  platform::audio::EngineControls controls_;
  platform::audio::RepaintCallback repaint_;
  std::optional<platform::audio::EngineHandle> engine_;
  std::optional<StreamInfo> stream_;
  bool output_only_ = false;
  std::uint64_t generation_ = 0;
  std::shared_ptr<const backend::CabinetIr> custom_ir_;
  std::optional<Pending> pending_;
};

}  // namespace kestova::app
