/*
 * Each read compares what waits in the capture ring with the largest delivery seen lately,
 * measured from how far the ring's head moved between reads. From that it picks a plain pop, a
 * hard skip or a crossfaded skip, then pads whatever is still empty with zeros. The measurement,
 * the drop and the pop must stay in this order, since the drop size rests on the first and the pop
 * on the second.
 */
#include "platform/audio/capture_backlog.hpp"

#include <algorithm>

namespace kestova::platform::audio {

CaptureBacklog::CaptureBacklog(sync_core::RingConsumer<float> ring, std::uint32_t rate,
                               std::shared_ptr<CaptureStats> stats)
    : ring_(std::move(ring)),
      stats_(stats ? std::move(stats) : std::make_shared<CaptureStats>()),
      window_frames_(std::max<std::size_t>(rate / 2, 1)) {}

// A peak moves from peak_now_ to peak_before_ when the window fills, so a delivery is remembered
// for between one and two windows. At a rate of 48000 a window is 24000 frames.
void CaptureBacklog::note_delivery(std::size_t n) {
    const std::uint64_t head = ring_.ring().head();
    peak_now_ = std::max<std::size_t>(peak_now_, static_cast<std::size_t>(head - last_head_));
    last_head_ = head;
    window_seen_ += n;
    if (window_seen_ >= window_frames_) {
        peak_before_ = peak_now_;
        peak_now_ = 0;
        window_seen_ = 0;
    }
}

std::size_t CaptureBacklog::read(float* out, std::size_t n) {
    // A default-constructed object has neither ring nor stats, so this return must stay ahead of
    // every use of stats_.
    if (!ring_) {
        std::fill(out, out + n, 0.0f);
        return 0;
    }
    sync_core::SpscRing<float>& ring = ring_.ring();
    const std::size_t waiting = ring.available();
    std::size_t drop = 0;
    bool fade = false;
    if (fresh_ || waiting >= ring.slot_count()) {
        drop = waiting > n ? waiting - n : 0;
        fresh_ = false;
        peak_now_ = peak_before_ = window_seen_ = 0;
        // Starting from the current head keeps the discarded backlog from being measured as one
        // huge delivery on the next read.
        last_head_ = ring.head();
    } else {
        note_delivery(n);
        const std::size_t level = std::max(n, std::max(peak_now_, peak_before_));
        // With n = 64 and a recent delivery of 1024, level is 1024 and up to 1152 waiting samples
        // are tolerated. At 1200 the drop is 1200 - 1088 = 112.
        if (waiting > level + kBatch) {
            drop = waiting - (level + kBatch / 2);
            fade = true;
        }
    }

    std::size_t got = 0;
    if (drop == 0) {
        got = ring_.pop_slice(std::span<float>(out, n));
    } else if (!fade) {
        ring_.skip(drop);
        got = ring_.pop_slice(std::span<float>(out, n));
    } else {
        // The old stream's next f samples, then the new one from `drop` on; they overlap when the
        // drop is shorter than the fade.
        const std::size_t f = std::min(kFadeFrames, n);
        const std::size_t old = ring_.pop_slice(std::span<float>(fade_.data(), f));
        if (drop >= old) {
            ring_.skip(drop - old);
            got = ring_.pop_slice(std::span<float>(out, n));
        } else {
            const std::size_t shared = old - drop;
            std::copy(fade_.begin() + static_cast<std::ptrdiff_t>(drop),
                      fade_.begin() + static_cast<std::ptrdiff_t>(old), out);
            got = shared + ring_.pop_slice(std::span<float>(out + shared, n - shared));
        }
        const std::size_t blend = std::min(old, got);
        for (std::size_t i = 0; i < blend; ++i) {
            // The weight stays strictly between 0 and 1: for 64 blended samples it runs from 1/65
            // to 64/65.
            const float w = static_cast<float>(i + 1) / static_cast<float>(blend + 1);
            out[i] = fade_[i] + (out[i] - fade_[i]) * w;
        }
    }
    if (drop > 0) {
        stats_->dropped_samples.fetch_add(drop, std::memory_order_relaxed);
        stats_->drops.fetch_add(1, std::memory_order_relaxed);
    }
    std::fill(out + got, out + n, 0.0f);
    if (got < n) stats_->zero_filled_blocks.fetch_add(1, std::memory_order_relaxed);
    return got;
}

}  // namespace kestova::platform::audio
