/*
 * Runs the application's audio engine and replaces it when the settings change. start opens an
 * engine on the calling thread; apply_settings hands the running one to a worker, which closes it,
 * opens the new one and falls back to the previous settings on failure. poll_settings must then be
 * called until it collects the reply, since only there does the worker's engine come back into
 * engine_. Until then engine_ and stream_ are empty, and the queries answer as without audio. An
 * engine is started with generation_ + 1, and the counter moves only when one is adopted.
 */
#include "app/host_audio_engine.hpp"

#include <cstdio>
#include <system_error>

#include "device_core/choice.hpp"

namespace kestova::app {

using platform::audio::AudioError;
using platform::audio::EngineHandle;

namespace {
constexpr const char* kWorkerThreadName = "kestova audio settings";

std::string still_playing(const std::optional<StreamInfo>& stream) {
  // Empty without a stream, so the caller can append the result to its failure text
  // unconditionally.
  if (!stream) return {};
  char text[96];
  std::snprintf(text, sizeof text, " — still playing %u Hz · %u frames", stream->sample_rate,
                stream->buffer_frames);
  return text;
}
}  // namespace

std::string audio_start_failure_text(const AudioError& error) {
  switch (error.kind) {
    case AudioError::Kind::NoDeviceMatches: return "Audio device unavailable: " + error.text;
    case AudioError::Kind::StreamStart: return "Could not start audio: " + error.text;
    case AudioError::Kind::Device: break;
  }
  return "Audio device error: " + error.text;
}

HostAudioEngine::HostAudioEngine(platform::audio::EngineControls controls,
                                 platform::audio::RepaintCallback repaint)
    : controls_(std::move(controls)), repaint_(std::move(repaint)) {}

HostAudioEngine::~HostAudioEngine() {
  // The worker owns an engine while it runs; wait for it so nothing outlives the application.
  if (pending_) {
    pending_->thread.join();
    pending_.reset();
  }
}

void HostAudioEngine::adopt(EngineHandle engine, const storage::AudioSettings& settings) {
  // summary refers into engine, so everything needed from it is copied before engine is moved from
  // below.
  const auto& summary = engine.summary();
  StreamInfo info;
  info.device_text = summary.device_name;
  info.settings = settings;
  info.sample_rate = summary.actual_sample_rate;
  info.buffer_frames = summary.actual_buffer_frames;
  output_only_ = engine.input_missing();
  engine_.reset();  // the previous engine stops before the new one takes over
  engine_.emplace(std::move(engine));
  stream_ = info;
}

void HostAudioEngine::start(const storage::AudioSettings& settings, const domain::RackState& rack,
                            storage::StatusNotice& notice) {
  // The new engine is opened while the old one still runs, so a failure leaves engine_, stream_
  // and generation_ untouched and the notice can name what still plays.
  auto result = EngineHandle::start(settings, rack, custom_ir_, generation_ + 1, repaint_, controls_);
  if (auto* engine = std::get_if<EngineHandle>(&result)) {
    ++generation_;
    adopt(std::move(*engine), settings);
    return;
  }
  const AudioError& error = std::get<AudioError>(result);
  notice.set(storage::StatusNotice::AudioError, audio_start_failure_text(error) + still_playing(stream_));
}

bool HostAudioEngine::apply_settings(const storage::AudioSettings& settings,
                                     const domain::RackState& rack, storage::StatusNotice& notice) {
  // The call counts as accepted, but these settings are not queued. The reply carries the settings
  // the worker used, from which the caller can tell that they differ from its latest request.
  if (pending_) return true;
  std::promise<WorkerReply> promise;
  std::future<WorkerReply> reply = promise.get_future();
  // The worker takes the running engine: the device is released before it is opened again.
  auto previous = std::make_shared<std::optional<EngineHandle>>(std::move(engine_));
  // Moving from an optional leaves it engaged; without the reset running() would still report an
  // engine.
  engine_.reset();
  std::optional<storage::AudioSettings> previous_settings;
  if (stream_) previous_settings = stream_->settings;
  const std::uint64_t generation = generation_ + 1;
  try {
    // A promise cannot be copied, so it travels in a shared_ptr that keeps the closure copyable.
    // previous is shared so that the engine is still within reach here if the thread cannot be
    // created. The rest is captured by value, and the worker touches no member of this object.
    sync_core::NamedThread thread(
        kWorkerThreadName, [promise = std::make_shared<std::promise<WorkerReply>>(std::move(promise)),
                            previous, previous_settings, settings, rack, generation,
                            ir = custom_ir_, repaint = repaint_, controls = controls_]() mutable {
          WorkerReply out;
          out.settings = settings;
          try {
            previous->reset();
            auto result = EngineHandle::start(settings, rack, ir, generation, repaint, controls);
            if (auto* engine = std::get_if<EngineHandle>(&result)) {
              out.took_effect = true;
              out.engine.emplace(std::move(*engine));
              out.engine_settings = settings;
            } else {
              out.failure = audio_start_failure_text(std::get<AudioError>(result));
              // took_effect stays false on this path, so a reopened previous engine is still
              // reported as a failed change. engine_settings is set together with engine because
              // poll_settings dereferences both.
              if (previous_settings) {
                auto back = EngineHandle::start(*previous_settings, rack, ir, generation, repaint, controls);
                if (auto* engine = std::get_if<EngineHandle>(&back)) {
                  out.engine.emplace(std::move(*engine));
                  out.engine_settings = previous_settings;
                }
              }
            }
          } catch (const std::exception& e) {
            out.failure = std::string("Could not apply audio settings: ") + e.what();
          }
          // Reached after a std::exception too, or the change would stay pending for good. The
          // repaint follows the value, so the frame it brings about finds the reply ready.
          promise->set_value(std::move(out));
          if (repaint && *repaint) (*repaint)();
        });
    pending_.emplace(Pending{settings, std::move(reply), std::move(thread)});
  } catch (const std::system_error& e) {
    // The worker never ran, so the engine goes back to its place; stream_ has not been cleared yet
    // and still describes it.
    engine_ = std::move(*previous);
    notice.set(storage::StatusNotice::AudioError,
               "Could not apply audio settings: " + e.code().message());
    return false;
  }
  stream_.reset();
  notice.set_info("Applying audio settings…");
  return true;
}

std::optional<AudioSettingsReply> HostAudioEngine::poll_settings(const domain::RackState& rack,
                                                                 storage::StatusNotice& notice) {
  if (!pending_) return std::nullopt;
  // A zero wait only asks whether the reply is there, so the calling thread does not block. The
  // join below is short, as the worker has just its repaint call left.
  if (pending_->reply.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    return std::nullopt;
  WorkerReply reply = pending_->reply.get();
  pending_->thread.join();
  pending_.reset();
  if (reply.engine) {
    ++generation_;
    adopt(std::move(*reply.engine), *reply.engine_settings);
    // The worker started the engine with a copy of the rack from the time of apply_settings; this
    // brings in the edits made since.
    engine_->send_rack(rack);
  }
  if (reply.took_effect) {
    notice.set_info("Audio settings applied");
  } else {
    notice.set(storage::StatusNotice::AudioError,
               reply.failure + (engine_ ? ". Previous audio settings restored." : ""));
  }
  return AudioSettingsReply{reply.settings, reply.took_effect};
}

bool HostAudioEngine::recording() const { return engine_ && engine_->recorder().recording(); }

std::uint64_t HostAudioEngine::frames_written() const {
  return engine_ ? engine_->recorder().frames_written() : 0;
}

std::optional<backend::ChainMeterValues> HostAudioEngine::meters() const {
  if (!engine_ || engine_->generation() != generation_) return std::nullopt;
  auto shared = engine_->meters();
  if (!shared) return std::nullopt;
  return shared->clone();
}

std::optional<std::string> HostAudioEngine::stream_error_text() const {
  if (!engine_) return std::nullopt;
  return device_core::stream_error_text(engine_->stream_status());
}

void HostAudioEngine::send_rack(const domain::RackState& rack) {
  if (engine_) engine_->send_rack(rack);
}

RecordingToggle HostAudioEngine::toggle_recording() {
  if (!engine_) return {RecordingToggle::Kind::Failed, "Start audio before recording a rehearsal take."};
  const platform::audio::RecordingToggle t = engine_->toggle_recording();
  switch (t.kind) {
    case platform::audio::RecordingToggle::Kind::Started:
      return {RecordingToggle::Kind::Started, t.path.string()};
    case platform::audio::RecordingToggle::Kind::Stopped:
      return {RecordingToggle::Kind::Stopped, {}};
    case platform::audio::RecordingToggle::Kind::Failed:
      break;
  }
  return {RecordingToggle::Kind::Failed, t.error};
}

std::optional<RecordingResult> HostAudioEngine::take_recording_result() {
  if (!engine_) return std::nullopt;
  auto result = engine_->recorder().take_result();
  if (!result) return std::nullopt;
  RecordingResult out;
  if (const auto* path = std::get_if<std::filesystem::path>(&*result)) {
    // A file name that is not valid text shows as the fixed take name.
    out.saved_path = path->string();
  } else {
    out.failure = std::get<std::string>(*result);
  }
  return out;
}

void HostAudioEngine::set_custom_ir(const std::string&, std::shared_ptr<const backend::CabinetIr> ir) {
  // Kept without a running engine too, because start and apply_settings pass it to the engine they
  // open.
  custom_ir_ = ir;
  if (engine_) engine_->publish_ir(std::move(ir));
}

void HostAudioEngine::drain_taps(std::vector<float>& buffer) {
  // Cleared first, so that without an engine the caller gets an empty buffer and not its old
  // samples.
  buffer.clear();
  if (engine_) engine_->tap().drain_into(buffer);
}

}  // namespace kestova::app
