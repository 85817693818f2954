// The demo riffs of one output stream, handed from the output worker to the audio thread.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace kestova::platform::audio {

// The four demo riffs of one stream. The output worker renders them after the stream has started,
// so that neither the window nor the stream waits for them, and publishes each one once: the
// samples are written first, then the riff's flag with a release store; the audio thread reads a
// riff only after it has seen that flag. A published riff is never changed or freed while the
// stream runs, so handing it over costs the audio thread one atomic load and nothing else.
class RiffBank {
public:
    static constexpr std::size_t kCount = 4;

    // The riff's samples, or none while it is not rendered yet.
    std::span<const float> riff(std::size_t i) const {
        return ready(i) ? std::span<const float>(riffs_[i]) : std::span<const float>();
    }
    bool ready(std::size_t i) const { return i < kCount && ready_[i].load(std::memory_order_acquire); }
    bool complete() const {
        for (std::size_t i = 0; i < kCount; ++i)
            if (!ready(i)) return false;
        return true;
    }

    // The one writer's call: makes `samples` riff i. A riff already published is kept as it is.
    void publish(std::size_t i, std::vector<float> samples) {
        if (i >= kCount || ready_[i].load(std::memory_order_relaxed)) return;
        riffs_[i] = std::move(samples);
        ready_[i].store(true, std::memory_order_release);
    }

private:
    std::array<std::vector<float>, kCount> riffs_;
    std::array<std::atomic<bool>, kCount> ready_{};
};

}  // namespace kestova::platform::audio
