// The stereo looper: records a phrase of the processed guitar, plays it under the live signal,
// overdubs further layers and undoes the last one. Runs on the audio thread right after the
// chain; the UI drives it only through LooperShared.
//
// Nothing it does clicks: playback fades in when it starts and fades out when it stops or the
// loop is cleared (a few milliseconds each), and the loop's end runs into its start seamlessly,
// because the few milliseconds played after the loop was closed are crossfaded into its head.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "shared/looper_state.hpp"

namespace kestova::platform::audio {

using shared::LooperCommand;
using shared::LooperState;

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

    // Allocates all buffers (loop and undo, both channels, and the undo bookkeeping) once;
    // nothing is allocated later.
    Looper(std::uint32_t sample_rate, std::shared_ptr<LooperShared> shared);

    // Once per block on the audio thread, in place on min(left.size(), right.size()) frames.
    void process(std::span<float> left, std::span<float> right);

    LooperState state() const { return state_; }
    std::uint64_t capacity() const { return capacity_; }
    std::uint64_t length() const { return length_; }
    std::uint64_t position() const { return position_; }
    std::uint8_t layers() const { return layers_; }
    bool undo_available() const { return undo_available_; }
    // Frames of playback's fade in and out: 4 ms, at least 8.
    std::uint64_t fade_frames() const { return fade_frames_; }
    // The current loop content of frame i (what playback reads), for inspection.
    float loop_left(std::uint64_t i) const { return read(loop_l_, undo_l_, i); }
    float loop_right(std::uint64_t i) const { return read(loop_r_, undo_r_, i); }
    // Frames per channel copied between the loop and its undo copy in the last process call.
    std::uint64_t last_copy_frames() const { return last_copy_frames_; }

private:
    void apply_command(std::uint8_t command);
    // Hands what the loop would play next, fading out, to the tail that sounds on after a stop
    // or a clear.
    void start_tail();
    // Crossfades the input frames [from, n) that follow the loop's close into its head.
    // (fade_frames_, or an eighth of a short loop; a command arriving meanwhile ends it there.)
    void feed_seam(std::span<const float> left, std::span<const float> right, std::size_t from);
    // The share of playback at the next frame, stepping its fade-in.
    float next_play_gain();
    void close_loop();
    void reset();
    void start_overdub();
    void restore();
    // Copies up to `frames` more frames of the loop into the undo copy.
    void advance_copy(std::uint64_t frames);
    // Whether the current content of `frame` lies in the undo buffer instead of the loop.
    bool content_in_undo(std::uint64_t frame) const {
        if (copy_ == Copy::None) return false;
        if (copy_ == Copy::Overdub) return !reached(frame) && bit(frame);
        return reached(frame) || bit(frame);
    }
    float read(const float* loop, const float* undo, std::uint64_t frame) const {
        return content_in_undo(frame) ? undo[frame] : loop[frame];
    }
    void publish();

    std::vector<float> buffers_[4];
    // Playback's fade in and out, and the seam's crossfade, in frames.
    std::uint64_t fade_frames_;
    // Frames of playback's fade-in done since it last started (fade_frames_ when done).
    std::uint64_t play_in_ = 0;
    // The fading tail of a stopped or cleared loop, and how much of it has sounded.
    std::vector<float> tail_l_, tail_r_;
    std::uint64_t tail_at_ = 0, tail_length_ = 0;
    // The loop's head still taking the input that follows its close: frames done and to do.
    std::uint64_t seam_at_ = 0, seam_length_ = 0;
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
    // the overdub started, always ahead of the overdub's write position, so no block copies more
    // than its own length. Until a frame has been reached, its current content is in the loop,
    // or in the undo buffer where its bit in `in_undo_` is set (left over from an earlier undo
    // whose copy had not finished).
    enum class Copy : std::uint8_t {
        None,
        // An overdub's undo copy: a reached frame holds its content in the loop and its
        // pre-overdub value in the undo buffer.
        Overdub,
        // An undo arrived before that copy finished: reached frames are heard from the undo
        // buffer; the copy goes on filling it and the two buffers swap when it is complete.
        Restore,
    };
    bool reached(std::uint64_t frame) const;
    bool bit(std::uint64_t frame) const { return (in_undo_[frame >> 6] >> (frame & 63)) & 1u; }
    // Sets or clears the bits of the frames already reached by the running copy.
    void mark_reached(bool value);
    void clear_bits();
    void finish_copy();

    Copy copy_ = Copy::None;
    std::uint64_t copy_base_ = 0;
    std::uint64_t copy_done_ = 0;
    std::vector<std::uint64_t> in_undo_;
    bool bits_dirty_ = false;
    std::uint64_t last_copy_frames_ = 0;
};

}  // namespace kestova::platform::audio
