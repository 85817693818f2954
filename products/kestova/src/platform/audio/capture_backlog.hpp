// The renderer's end of the capture ring: hands each block the input it needs while keeping the
// samples waiting in the ring, and so the delay from the player's string to the output, no larger
// than one block plus one capture delivery.
//
// The ring fills whenever the renderer does not run while the capture side does: while the
// output worker builds the chain and the riffs before the first block, when the output stream
// misses its deadline, and steadily when an input device's clock runs faster than the output's.
// Popping one block per block would play that backlog forever, so:
//   - On the first block (every new output stream, so after every restart too) and whenever the
//     ring was found full (the capture side then lost samples, the stream has a gap anyway), the
//     backlog is cut at once to the newest block.
//   - Otherwise the fill before a block may reach the block, or the largest delivery the capture
//     side made lately if that is more (a device that hands over 1024 frames at a time to a
//     64-frame output), plus one capture batch of 128. Past that, the oldest samples are dropped
//     down to half a batch above that level, with a 64-frame crossfade from the samples the
//     block would have played to those it plays now, so the cut does not click.
//
// Thread: the audio thread only (the consumer end of the ring). The statistics are atomics that
// any thread may read. No allocation, no waiting: every ring call is a try-lock that, when busy,
// gives silence for the block.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "sync_core/spsc_ring.hpp"

namespace kestova::platform::audio {

// What the reader did, for the UI and for tests; written by the audio thread only.
struct CaptureStats {
    // Blocks of which the ring could fill only a part (or none), the rest given as silence.
    std::atomic<std::uint64_t> zero_filled_blocks{0};
    // Samples dropped unheard to keep the backlog short, and how many times that happened.
    std::atomic<std::uint64_t> dropped_samples{0};
    std::atomic<std::uint64_t> drops{0};
};

class CaptureBacklog {
public:
    static constexpr std::size_t kBatch = 128;  // the capture side's batch
    static constexpr std::size_t kFadeFrames = 64;

    CaptureBacklog() = default;
    // `rate` sets how long a delivery size is remembered (about half a second).
    CaptureBacklog(sync_core::RingConsumer<float> ring, std::uint32_t rate, std::shared_ptr<CaptureStats> stats);

    explicit operator bool() const { return static_cast<bool>(ring_); }

    // Writes n input samples into out: what the ring gives, then silence. Returns how many came
    // from the ring.
    std::size_t read(float* out, std::size_t n);

    const std::shared_ptr<CaptureStats>& stats() const { return stats_; }

private:
    void note_delivery(std::size_t n);

    sync_core::RingConsumer<float> ring_;
    std::shared_ptr<CaptureStats> stats_;
    std::array<float, kFadeFrames> fade_{};
    bool fresh_ = true;
    std::uint64_t last_head_ = 0;
    // The largest number of samples that arrived between two blocks, over this window and the one
    // before.
    std::size_t window_frames_ = 24000;
    std::size_t window_seen_ = 0;
    std::size_t peak_now_ = 0;
    std::size_t peak_before_ = 0;
};

}  // namespace kestova::platform::audio
