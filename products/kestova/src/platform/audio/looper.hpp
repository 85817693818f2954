// The stereo looper: records a phrase of the processed guitar, plays it under the live signal,
// overdubs further layers and undoes the last one. Runs on the audio thread right after the
// chain; the UI drives it only through LooperShared.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kestova::platform::audio {

// Written by the UI into LooperShared::command; 0 means none, other values are ignored.
enum class LooperCommand : std::uint8_t { None = 0, RecordOrOverdub = 1, PlayOrStop = 2, Undo = 3, Clear = 4 };

enum class LooperState : std::uint8_t { Empty = 0, Recording = 1, Playing = 2, Overdubbing = 3, Stopped = 4 };

// Shared by the UI and the audio thread for the whole life of the application; every field atomic.
struct LooperShared {
    std::atomic<float> progress{0.0f};      // audio: 0..1
    std::atomic<float> loop_seconds{0.0f};  // audio
    std::atomic<float> level{0.85f};        // UI; used clamped to 0..1.5
    std::atomic<std::uint8_t> command{0};   // UI; the audio thread takes it by exchanging with 0
    std::atomic<std::uint8_t> state{0};     // audio: LooperState
    std::atomic<std::uint8_t> layers{0};    // audio

    void send(LooperCommand c) { command.store(static_cast<std::uint8_t>(c), std::memory_order_release); }
    LooperState current_state() const { return static_cast<LooperState>(state.load(std::memory_order_acquire)); }
};

class Looper {
public:
    static constexpr std::uint64_t kMaxCapacity = 2160000;
    static constexpr std::uint64_t kMinLoopFrames = 64;

    // Allocates all four buffers (loop and undo, both channels) once; nothing is allocated later.
    Looper(std::uint32_t sample_rate, std::shared_ptr<LooperShared> shared);

    // Once per block on the audio thread, in place on min(left.size(), right.size()) frames.
    void process(std::span<float> left, std::span<float> right);

    LooperState state() const { return state_; }
    std::uint64_t capacity() const { return capacity_; }
    std::uint64_t length() const { return length_; }
    std::uint64_t position() const { return position_; }
    std::uint8_t layers() const { return layers_; }
    bool undo_available() const { return undo_available_; }
    // The current loop content of frame i (what playback reads), for inspection.
    float loop_left(std::uint64_t i) const { return read(loop_l_, undo_l_, i); }
    float loop_right(std::uint64_t i) const { return read(loop_r_, undo_r_, i); }
    // Frames per channel copied between the loop and its undo copy in the last process call.
    std::uint64_t last_copy_frames() const { return last_copy_frames_; }

private:
    void apply_command(std::uint8_t command);
    void close_loop();
    void reset();
    void start_overdub();
    void restore();
    // Copies up to `frames` more frames of the loop into the undo copy.
    void advance_copy(std::uint64_t frames);
    bool copied(std::uint64_t frame) const;
    float read(const float* loop, const float* undo, std::uint64_t frame) const {
        return restore_pending_ && copied(frame) ? undo[frame] : loop[frame];
    }
    void publish();

    std::vector<float> buffers_[4];
    float* loop_l_;
    float* loop_r_;
    float* undo_l_;
    float* undo_r_;
    std::shared_ptr<LooperShared> shared_;
    std::uint64_t capacity_;
    std::uint64_t length_ = 0;
    std::uint64_t position_ = 0;
    float rate_;
    bool undo_available_ = false;
    LooperState state_ = LooperState::Empty;
    std::uint8_t layers_ = 0;

    // The undo copy of an overdub is made a block at a time, in loop order from the frame where
    // the overdub started, always ahead of the overdub's write position. While it runs, frames
    // not yet copied still hold their pre-overdub value in the loop itself.
    bool copy_running_ = false;
    std::uint64_t copy_base_ = 0;
    std::uint64_t copy_done_ = 0;
    // An undo arrived before the copy finished: the copied frames are heard from the undo copy,
    // the rest from the loop (unchanged there), and the buffers swap when the copy completes.
    bool restore_pending_ = false;
    std::uint64_t last_copy_frames_ = 0;
};

}  // namespace kestova::platform::audio
