#include "app/standalone/audio_control.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/core/file_dialog_worker.hpp"

namespace kestova::app::standalone {

void DeviceScan::start(DeviceLister lister, std::function<void()> repaint) {
    if (running() || !lister) return;
    // A lister that throws is a failed listing with its text.
    auto scan = [lister = std::move(lister)]() -> std::optional<DeviceListing> {
        try {
            return lister();
        } catch (const std::exception& e) {
            return DeviceListing::failure(e.what());
        } catch (...) {
            return DeviceListing::failure("unexpected failure");
        }
    };
    // No thread to scan on: nothing runs, and the next opening of the settings tries again.
    if (auto started = core::run_in_background<std::optional<DeviceListing>>(std::move(scan), std::move(repaint)))
        result_ = std::move(*started);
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
