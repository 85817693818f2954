/*
 * Each process call takes at most one command, moves the state machine, mixes the loop into the
 * block in place and publishes the result for the UI. Undo rests on a second pair of buffers that
 * is filled a block at a time, so the current content of a frame may lie in either pair and
 * playback goes through read to find it. Within a block the order matters: command, seam, undo
 * copy, then playback or recording, then the fading tail. Stopping and clearing render their
 * fade-out beforehand, so the loop itself can change at once.
 */
#include "platform/audio/looper.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace kestova::platform::audio {

namespace {

constexpr float kLoopClamp = 1.8f;

float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// Smoothstep: the share of the new side at position t of a fade, with no corner at either end.
float smooth(double t) {
    const auto x = static_cast<float>(std::clamp(t, 0.0, 1.0));
    return x * x * (3.0f - 2.0f * x);
}

// The product is rounded down: 44100 Hz gives 176.4, so 176 frames.
std::uint64_t fade_for(float rate) {
    const double raw = std::floor(static_cast<double>(rate) * 0.004);
    return std::max<std::uint64_t>(static_cast<std::uint64_t>(std::max(raw, 0.0)), 8);
}

// Room for 45 seconds, capped at kMaxCapacity. 48000 Hz gives 2160000 frames, exactly the cap; at
// 96000 Hz the cap leaves 22.5 seconds.
std::uint64_t capacity_for(std::uint32_t rate) {
    const std::uint64_t r = std::max<std::uint32_t>(rate, 8000);
    return std::min<std::uint64_t>(r * 45, Looper::kMaxCapacity);
}

}  // namespace

Looper::Looper(std::uint32_t sample_rate, std::shared_ptr<LooperShared> shared)
    : shared_(std::move(shared)),
      capacity_(capacity_for(sample_rate)),
      rate_(static_cast<float>(std::max<std::uint32_t>(sample_rate, 8000))) {
    for (auto& b : buffers_) b.assign(capacity_, 0.0f);
    fade_frames_ = fade_for(rate_);
    // Marks the fade-in as done; close_loop and a start from Stopped set it to 0 to begin one.
    play_in_ = fade_frames_;
    tail_l_.assign(fade_frames_, 0.0f);
    tail_r_.assign(fade_frames_, 0.0f);
    // One bit per frame, 64 to a word; the extra word covers a capacity that is not a multiple of
    // 64.
    in_undo_.assign(capacity_ / 64 + 1, 0);
    // The loop and undo roles are held as pointers, so a finished undo can swap them without
    // moving samples on the audio thread.
    loop_l_ = buffers_[0].data();
    loop_r_ = buffers_[1].data();
    undo_l_ = buffers_[2].data();
    undo_r_ = buffers_[3].data();
}

// Must run before position_ or length_ is reset, since it reads the loop from the current
// position. The samples are copied out with their gain applied, so the tail survives a new
// recording over the same buffers. When nothing was playing it returns and leaves an earlier tail
// to finish.
void Looper::start_tail() {
    if (length_ == 0 || (state_ != LooperState::Playing && state_ != LooperState::Overdubbing)) return;
    const auto frames = static_cast<double>(fade_frames_);
    std::uint64_t at = position_;
    for (std::uint64_t k = 0; k < fade_frames_; ++k) {
        // Still fading in when the stop came: the tail starts from where the fade-in stood.
        const float in = smooth(static_cast<double>(std::min(play_in_ + k, fade_frames_)) / frames);
        // Counting from k + 1 brings the gain to exactly 0 on the last tail frame: with 192
        // frames, k = 191 gives 1 - smooth(1) = 0.
        const float g = in * (1.0f - smooth(static_cast<double>(k + 1) / frames));
        tail_l_[k] = read(loop_l_, undo_l_, at) * g;
        tail_r_[k] = read(loop_r_, undo_r_, at) * g;
        if (++at >= length_) at = 0;
    }
    tail_at_ = 0;
    tail_length_ = fade_frames_;
}

// Call it once per frame and use the result for both channels, because each call steps the fade.
// The first gain is smooth(0) = 0.
float Looper::next_play_gain() {
    if (play_in_ >= fade_frames_) return 1.0f;
    return smooth(static_cast<double>(play_in_++) / static_cast<double>(fade_frames_));
}

void Looper::feed_seam(std::span<const float> left, std::span<const float> right, std::size_t from) {
    const std::size_t n = std::min(left.size(), right.size());
    // The seam's progress is kept in members, so it may span blocks: 192 frames fed by blocks of
    // 128 take 128 frames, then 64.
    for (std::size_t i = from; i < n && seam_at_ < seam_length_; ++i, ++seam_at_) {
        // The loop's end runs on into what followed it, which gives way to the head.
        const float head = smooth(static_cast<double>(seam_at_ + 1) / static_cast<double>(seam_length_ + 1));
        loop_l_[seam_at_] = left[i] + (loop_l_[seam_at_] - left[i]) * head;
        loop_r_[seam_at_] = right[i] + (loop_r_[seam_at_] - right[i]) * head;
    }
}

// Samples are left in the buffers; a length of 0 puts them out of use. The tail is not touched, so
// a clear can still fade out.
void Looper::reset() {
    seam_at_ = seam_length_ = 0;
    layers_ = 0;
    undo_available_ = false;
    state_ = LooperState::Empty;
    length_ = 0;
    position_ = 0;
    copy_ = Copy::None;
    clear_bits();
}

// Measures the distance from the copy's start, wrapping at the loop's end. With length 1000 and
// base 900, frame 50 lies at offset 150 and counts as reached once copy_done_ exceeds 150.
bool Looper::reached(std::uint64_t frame) const {
    const std::uint64_t offset = frame >= copy_base_ ? frame - copy_base_ : frame + length_ - copy_base_;
    return offset < copy_done_;
}

// The flag spares filling the whole bitmap when no bit can be set.
void Looper::clear_bits() {
    if (!bits_dirty_) return;
    std::fill(in_undo_.begin(), in_undo_.end(), 0);
    bits_dirty_ = false;
}

void Looper::mark_reached(bool value) {
    // The reached frames form one run of the loop from copy_base_, possibly wrapping.
    auto mark = [&](std::uint64_t from, std::uint64_t to) {
        // Single bits up to a word boundary, then whole words, then the remaining bits. From 60 to
        // 200 this sets bits 60 to 63, words 1 and 2, then bits 192 to 199.
        while (from < to && (from & 63) != 0) {
            if (value) in_undo_[from >> 6] |= std::uint64_t{1} << (from & 63);
            else in_undo_[from >> 6] &= ~(std::uint64_t{1} << (from & 63));
            ++from;
        }
        const std::uint64_t whole_end = to & ~std::uint64_t{63};
        if (from < whole_end) {
            std::fill(in_undo_.begin() + static_cast<std::ptrdiff_t>(from >> 6),
                      in_undo_.begin() + static_cast<std::ptrdiff_t>(whole_end >> 6), value ? ~std::uint64_t{0} : 0);
            from = whole_end;
        }
        for (; from < to; ++from) {
            if (value) in_undo_[from >> 6] |= std::uint64_t{1} << (from & 63);
            else in_undo_[from >> 6] &= ~(std::uint64_t{1} << (from & 63));
        }
    };
    // Splits a wrapping run in two: length 1000, base 900 and 300 frames done mark 900 to 999,
    // then 0 to 199.
    const std::uint64_t first = std::min(copy_done_, length_ - copy_base_);
    mark(copy_base_, copy_base_ + first);
    mark(0, copy_done_ - first);
    if (value && copy_done_ > 0) bits_dirty_ = true;
}

void Looper::advance_copy(std::uint64_t frames) {
    if (copy_ == Copy::None) return;
    const std::uint64_t todo = std::min(frames, length_ - copy_done_);
    last_copy_frames_ += todo;
    std::uint64_t at = copy_base_ + copy_done_;
    if (at >= length_) at -= length_;
    for (std::uint64_t k = 0; k < todo; ++k) {
        // A set bit means an earlier unfinished undo left this frame's content in the undo buffer,
        // so copying from the loop would overwrite it with the discarded layer.
        const bool held_in_undo = bits_dirty_ && bit(at);
        if (copy_ == Copy::Overdub) {
            // Afterwards both buffers hold the frame's content: the loop to play and overdub,
            // the undo buffer as the pre-overdub value.
            if (held_in_undo) {
                loop_l_[at] = undo_l_[at];
                loop_r_[at] = undo_r_[at];
            } else {
                undo_l_[at] = loop_l_[at];
                undo_r_[at] = loop_r_[at];
            }
        } else if (!held_in_undo) {
            undo_l_[at] = loop_l_[at];
            undo_r_[at] = loop_r_[at];
        }
        if (++at >= length_) at = 0;
    }
    copy_done_ += todo;
    if (copy_done_ >= length_) finish_copy();
}

// After an overdub's copy the loop already holds the current content, so no swap is needed. Either
// way one buffer pair now holds everything, and the bits lose their meaning.
void Looper::finish_copy() {
    if (copy_ == Copy::Restore) {
        // The undo buffer now holds the whole loop as it was before the overdub.
        std::swap(loop_l_, undo_l_);
        std::swap(loop_r_, undo_r_);
    }
    copy_ = Copy::None;
    clear_bits();
}

void Looper::start_overdub() {
    // Carry over where the current content of each not yet reached frame lies, then start a
    // new copy at the overdub's first frame.
    if (copy_ == Copy::Overdub) {
        mark_reached(false);  // reached frames hold their content in the loop
    } else if (copy_ == Copy::Restore) {
        mark_reached(true);  // reached frames hold their content in the undo buffer
    }
    copy_ = Copy::Overdub;
    // The new run may replace the old one only after mark_reached, which works from the old base
    // and count. The previous pre-overdub values are given up here, so there is one level of undo.
    copy_base_ = position_;
    copy_done_ = 0;
    undo_available_ = true;
    if (layers_ < 255) ++layers_;
    state_ = LooperState::Overdubbing;
}

// Moves no samples, whatever the loop's length. With the copy still running, reached frames have
// their old value in the undo buffer and the others were not overdubbed yet, so changing the
// copy's mode is enough. Otherwise the undo buffer is complete and the pointers swap.
void Looper::restore() {
    if (!undo_available_ || length_ == 0) return;
    if (copy_ == Copy::Overdub) {
        copy_ = Copy::Restore;
    } else {
        std::swap(loop_l_, undo_l_);
        std::swap(loop_r_, undo_r_);
    }
    undo_available_ = false;
    // The first recording counts as layer 1 and cannot be undone: one overdub makes 2, and its
    // undo returns to 1.
    layers_ = static_cast<std::uint8_t>(std::max<int>(layers_ - 1, 1));
    if (state_ == LooperState::Overdubbing) state_ = LooperState::Playing;
}

void Looper::apply_command(std::uint8_t command) {
    switch (command) {
        case 1:  // record or overdub
            switch (state_) {
                case LooperState::Empty:
                    reset();
                    layers_ = 1;
                    state_ = LooperState::Recording;
                    break;
                case LooperState::Recording: close_loop(); break;
                case LooperState::Playing:
                    if (length_ > 0) start_overdub();
                    break;
                // Ends the layer but not its undo copy, which goes on during playback.
                case LooperState::Overdubbing: state_ = LooperState::Playing; break;
                case LooperState::Stopped:
                    if (length_ > 0) {
                        position_ = 0;
                        play_in_ = 0;
                        start_overdub();
                    }
                    break;
            }
            break;
        case 2:  // play or stop
            switch (state_) {
                case LooperState::Empty: break;
                case LooperState::Recording: close_loop(); break;
                case LooperState::Playing:
                case LooperState::Overdubbing:
                    // The tail has to be taken before position_ goes back to 0, or it would fade
                    // out the loop's head instead of what was sounding.
                    start_tail();
                    position_ = 0;
                    state_ = LooperState::Stopped;
                    break;
                case LooperState::Stopped:
                    if (length_ > 0) {
                        position_ = 0;
                        play_in_ = 0;
                        state_ = LooperState::Playing;
                    }
                    break;
            }
            break;
        case 3:  // undo the last overdub
            if (state_ != LooperState::Empty && state_ != LooperState::Recording) restore();
            break;
        case 4:
            // Comes before reset, which sets the length to 0 and would leave nothing to fade. A
            // recording in progress is dropped without a tail.
            start_tail();
            reset();
            break;
        default: break;
    }
}

void Looper::close_loop() {
    // A recording of fewer than 64 frames is discarded and the looper is empty again.
    if (length_ < kMinLoopFrames) {
        state_ = LooperState::Empty;
        layers_ = 0;
        length_ = 0;
        position_ = 0;
        return;
    }
    // Fading the loop's ends to silence would leave a dip at every wrap. Instead the input that
    // follows the close (what the end runs on into) is crossfaded into the head over the next
    // frames, and playback itself fades in.
    seam_at_ = 0;
    // With a fade of 192 frames, a loop of 800 gets a seam of 100; from 1536 frames on the full
    // fade is used.
    seam_length_ = std::min<std::uint64_t>(fade_frames_, length_ / 8);
    play_in_ = 0;
    position_ = 0;
    state_ = LooperState::Playing;
}

void Looper::process(std::span<float> left, std::span<float> right) {
    last_copy_frames_ = 0;
    // Taking the command by exchange makes it act once. A second one sent before the next block
    // replaces the first.
    const std::uint8_t command = shared_->command.exchange(0, std::memory_order_acq_rel);
    // A command within the few milliseconds after a close ends the seam where it stands.
    if (command >= 1 && command <= 4) seam_length_ = seam_at_;
    // The old seam is cut before this call because a command that closes a recording sets up a new
    // seam here, which a later cut would cancel.
    apply_command(command);
    const float level = clampf(shared_->level.load(std::memory_order_relaxed), 0.0f, 1.5f);
    const std::size_t n = std::min(left.size(), right.size());
    // Before playback reads the head in this block.
    if (seam_at_ < seam_length_ && state_ != LooperState::Recording) feed_seam(left, right, 0);

    // A block's worth of the undo copy, which keeps it ahead of the overdub's writes.
    advance_copy(n);

    switch (state_) {
        case LooperState::Empty:
        case LooperState::Stopped: break;
        case LooperState::Recording:
            for (std::size_t i = 0; i < n; ++i) {
                // A full buffer closes the loop by itself. The rest of this block feeds the seam,
                // and playback starts with the next block.
                if (position_ >= capacity_) {
                    close_loop();
                    feed_seam(left, right, i);
                    break;
                }
                loop_l_[position_] = left[i];
                loop_r_[position_] = right[i];
                ++position_;
                length_ = position_;
            }
            break;
        case LooperState::Playing:
            if (length_ == 0) break;
            for (std::size_t i = 0; i < n; ++i) {
                const float g = level * next_play_gain();
                left[i] = clampf(read(loop_l_, undo_l_, position_) * g + left[i], -kLoopClamp, kLoopClamp);
                right[i] = clampf(read(loop_r_, undo_r_, position_) * g + right[i], -kLoopClamp, kLoopClamp);
                if (++position_ >= length_) position_ = 0;
            }
            break;
        case LooperState::Overdubbing:
            if (length_ == 0) break;
            for (std::size_t i = 0; i < n; ++i) {
                // Reads the loop buffer directly: the copy started at this overdub's first frame
                // and has already advanced by this block, so the content is here and its old value
                // is saved.
                const float old_l = loop_l_[position_];
                const float old_r = loop_r_[position_];
                // The stored layer takes the old sample without level or fade-in, which shape what
                // is heard and not what is kept.
                loop_l_[position_] = clampf(old_l + left[i], -kLoopClamp, kLoopClamp);
                loop_r_[position_] = clampf(old_r + right[i], -kLoopClamp, kLoopClamp);
                const float g = level * next_play_gain();
                left[i] = clampf(left[i] + old_l * g, -kLoopClamp, kLoopClamp);
                right[i] = clampf(right[i] + old_r * g, -kLoopClamp, kLoopClamp);
                if (++position_ >= length_) position_ = 0;
            }
            break;
    }
    // Mixed in last, so a tail still sounding is not recorded or overdubbed into the loop. Its
    // fade is already in the samples; the level is applied as it stands now.
    for (std::size_t i = 0; i < n && tail_at_ < tail_length_; ++i, ++tail_at_) {
        left[i] = clampf(left[i] + tail_l_[tail_at_] * level, -kLoopClamp, kLoopClamp);
        right[i] = clampf(right[i] + tail_r_[tail_at_] * level, -kLoopClamp, kLoopClamp);
    }
    publish();
}

void Looper::publish() {
    float progress = 0.0f;
    if (state_ == LooperState::Recording) {
        // While recording, progress is the share of the capacity used: 480000 of 2160000 frames
        // gives about 0.22. Later it is the position within the loop.
        progress = static_cast<float>(position_) / static_cast<float>(std::max<std::uint64_t>(capacity_, 1));
    } else if (state_ != LooperState::Empty && length_ > 0) {
        progress = static_cast<float>(position_) / static_cast<float>(length_);
    }
    // The fields are stored one by one, so a reader may see values from different blocks together.
    shared_->state.store(static_cast<std::uint8_t>(state_), std::memory_order_release);
    shared_->progress.store(std::min(progress, 1.0f), std::memory_order_relaxed);
    shared_->loop_seconds.store(std::max(static_cast<float>(length_) / rate_, 0.0f), std::memory_order_relaxed);
    shared_->layers.store(layers_, std::memory_order_relaxed);
}

}  // namespace kestova::platform::audio
