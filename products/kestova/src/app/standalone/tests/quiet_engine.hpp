// An engine for the window tests that does nothing: it never runs, has no stream, no meters and
// no take. A test's own engine derives from it and overrides what its test is about.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/standalone/audio_control.hpp"

namespace kestova::app::standalone::test {

class QuietEngine : public AudioEngine {
public:
    void start(const storage::AudioSettings&, const domain::RackState&, shared::StatusNotice&) override {}
    bool apply_settings(const storage::AudioSettings&, const domain::RackState&, shared::StatusNotice&) override {
        return true;
    }
    std::optional<AudioSettingsReply> poll_settings(const domain::RackState&, shared::StatusNotice&) override {
        return std::nullopt;
    }
    bool settings_in_flight() const override { return false; }
    bool running() const override { return false; }
    bool output_only() const override { return false; }
    std::optional<StreamInfo> stream() const override { return std::nullopt; }
    bool recording() const override { return false; }
    std::uint64_t frames_written() const override { return 0; }
    std::optional<backend::ChainMeterValues> meters() const override { return std::nullopt; }
    std::optional<std::string> stream_error_text() const override { return std::nullopt; }
    void send_rack(const domain::RackState&) override {}
    void set_engine_bypass(bool) override {}
    void set_engine_riff(std::uint8_t) override {}
    RecordingToggle toggle_recording() override { return RecordingStep{}; }
    std::optional<RecordingResult> take_recording_result() override { return std::nullopt; }
    void set_custom_ir(const std::string&, std::shared_ptr<const backend::CabinetIr>, std::uint32_t,
                       platform::audio::IrPreparer) override {}
    void drain_taps(std::vector<float>& buffer) override { buffer.clear(); }
};

}  // namespace kestova::app::standalone::test
