/*
 * Forwards starts, settings changes and custom cabinet responses to one audio section, and turns
 * what it holds into plain values for the application. The section may have no engine, so the
 * methods that need one look it up again at each call instead of keeping a reference. Without an
 * engine, queries answer false, zero or an empty optional, and a rack that is sent is dropped. A
 * settings change begins in apply_settings, and its outcome is collected later through
 * poll_settings.
 */
#include "app/standalone/host_audio_engine.hpp"

namespace kestova::app::standalone {

// The repaint callback is kept as a member because start and apply_settings each pass it to the
// section again.
HostAudioEngine::HostAudioEngine(platform::audio::EngineControls controls, platform::audio::RepaintCallback repaint)
    : repaint_(std::move(repaint)) {
    // The controls live in the section's fields, and controls() reads them back from there, so
    // they must be in place before the first start.
    section_.fields().controls = std::move(controls);
}

void HostAudioEngine::start(const storage::AudioSettings& settings, const domain::RackState& rack,
                            shared::StatusNotice& notice) {
    section_.start_audio(settings, rack, repaint_, notice);
}

bool HostAudioEngine::apply_settings(const storage::AudioSettings& settings, const domain::RackState& rack,
                                     shared::StatusNotice& notice) {
    return section_.apply_audio_settings(settings, rack, repaint_, notice);
}

// An empty optional means there is no outcome to report yet. Otherwise the reply says which
// settings were requested and whether they were applied cleanly.
std::optional<AudioSettingsReply> HostAudioEngine::poll_settings(const domain::RackState& rack,
                                                                 shared::StatusNotice& notice) {
    auto outcome = section_.poll_audio_settings(rack, notice);
    if (!outcome) return std::nullopt;
    return AudioSettingsReply{outcome->requested, outcome->applied_cleanly};
}

// False also covers the case without an engine, so it does not prove that an input is present.
bool HostAudioEngine::output_only() const {
    const auto& engine = section_.fields().engine;
    return engine && engine->input_missing();
}

// The nested settings hold what was asked for, the outer rate and buffer what the device runs at.
// A request for 44100 on a device running at 48000 gives settings.sample_rate 44100 and
// sample_rate 48000.
std::optional<StreamInfo> HostAudioEngine::stream() const {
    const auto summary = section_.running_summary();
    if (!summary) return std::nullopt;
    // Built whole: assigning the optional names one by one into a default-built value trips GCC's
    // maybe-uninitialized warning (a false positive) in sanitizer builds.
    return StreamInfo{.device_text = summary->device_name,
                      .settings = {.input = summary->input,
                                   .output = summary->output,
                                   .sample_rate = summary->requested_sample_rate,
                                   .buffer_frames = summary->requested_buffer_frames},
                      .sample_rate = summary->actual_sample_rate,
                      .buffer_frames = summary->actual_buffer_frames};
}

bool HostAudioEngine::recording() const {
    const auto& engine = section_.fields().engine;
    return engine && engine->recorder().recording();
}

std::uint64_t HostAudioEngine::frames_written() const {
    const auto& engine = section_.fields().engine;
    return engine ? engine->recorder().frames_written() : 0;
}

// The engine test must stay first, because the generation is read through it. If the meters belong
// to generation 3 and the engine is generation 4, the result is empty.
std::optional<backend::ChainMeterValues> HostAudioEngine::meters() const {
    const auto& f = section_.fields();
    // Meters of an engine that is no longer the running one are not shown, nor the last values a
    // stream left when its device went away.
    if (!f.engine || !f.meters || f.meters_generation != f.engine->generation() || section_.stream_lost())
        return std::nullopt;
    return f.meters->clone();
}

std::optional<std::string> HostAudioEngine::stream_error_text() const { return section_.stream_fault_text(); }

// Nothing is queued without an engine. The next start receives the rack as an argument.
void HostAudioEngine::send_rack(const domain::RackState& rack) {
    if (auto& engine = section_.fields().engine) engine->send_rack(rack);
}

RecordingToggle HostAudioEngine::toggle_recording() {
    auto& engine = section_.fields().engine;
    if (!engine) return RecordingToggle::failure("Start audio before recording a rehearsal take.");
    return engine->toggle_recording();
}

// Exactly one of the three fields is set in a returned result: the path of a saved take, the
// details of one cut short, or the failure text. Empty means no engine or no result.
std::optional<RecordingResult> HostAudioEngine::take_recording_result() {
    auto& engine = section_.fields().engine;
    if (!engine) return std::nullopt;
    auto result = engine->recorder().take_result();
    if (!result) return std::nullopt;
    // Built whole, as in stream().
    if (result->ok())
        return RecordingResult{
            .saved_path = result->value().string(), .failure = std::nullopt, .cut_short = std::nullopt};
    // The error is moved into a local variable first, because the pointer taken from it below must
    // refer to something that outlives the test.
    platform::audio::TakeFailure failure = std::move(*result).error();
    if (auto* cut = std::get_if<platform::audio::CutShortTake>(&failure))
        return RecordingResult{.saved_path = std::nullopt, .failure = std::nullopt, .cut_short = std::move(*cut)};
    // With a cut-short take ruled out, the failure must hold a string here. Another alternative
    // added to the type would make std::get throw.
    return RecordingResult{
        .saved_path = std::nullopt, .failure = std::get<std::string>(std::move(failure)), .cut_short = std::nullopt};
}

void HostAudioEngine::set_custom_ir(const std::string& name, std::shared_ptr<const backend::CabinetIr> ir,
                                    std::uint32_t prepared_rate, platform::audio::IrPreparer prepare) {
    section_.set_custom_ir(name, std::move(ir), prepared_rate, std::move(prepare));
}

// Clearing first leaves the buffer empty when there is no engine, instead of holding samples from
// the previous call. The vector keeps its capacity, so a reused buffer need not allocate again.
void HostAudioEngine::drain_taps(std::vector<float>& buffer) {
    buffer.clear();
    if (auto& engine = section_.fields().engine) engine->tap().drain_into(buffer);
}

}  // namespace kestova::app::standalone
