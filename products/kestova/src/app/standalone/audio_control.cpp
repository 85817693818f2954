#include "app/standalone/audio_control.hpp"

#include <algorithm>
#include <thread>

namespace kestova::app::standalone {

void DeviceScan::start(DeviceLister lister, std::function<void()> repaint) {
    if (running() || !lister) return;
    std::promise<DeviceListing> promise;
    result_ = promise.get_future();
    std::thread([promise = std::move(promise), lister = std::move(lister), repaint = std::move(repaint)]() mutable {
        try {
            promise.set_value(lister());
        } catch (const std::exception& e) {
            promise.set_value(DeviceListing::failure(e.what()));
        } catch (...) {
            promise.set_value(DeviceListing::failure("unexpected failure"));
        }
        if (repaint) repaint();
    }).detach();
}

std::optional<DeviceListing> DeviceScan::poll() {
    if (!result_.valid()) return std::nullopt;
    if (result_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
    return result_.get();
}

AudioControl::AudioControl(std::unique_ptr<AudioEngine> engine_in, storage::AudioSettings req,
                           shared::DeviceLists lists, MonotonicClock clock)
    : engine(std::move(engine_in)),
      device_lists(std::move(lists)),
      tuner(std::max<std::uint32_t>(req.sample_rate, TunerAnalysis::kMinSampleRate), clock),
      tap_tracker(clock),
      requested(std::move(req)) {}

}  // namespace kestova::app::standalone
