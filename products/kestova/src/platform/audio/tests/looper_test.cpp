/*
 * Drives a Looper block by block, with commands left in a LooperShared and taken by the next
 * process call, then checks the state, layers, loop contents and output that result. The early
 * tests use short loops at a low rate so that the expected frames can be worked out by hand. Later
 * ones compare the looper sample for sample with a simple model that copies whole loops, and
 * measure rendered tones for clicks around starts, stops and wraps. Commands must be sent before
 * the block they are meant for, and process overwrites its input with its output.
 */
#include "platform/audio/looper.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "testkit/alloc_counter.hpp"
#include "testkit/clicks.hpp"

using namespace kestova::platform::audio;

namespace {

constexpr std::uint32_t kRate = 8000;

struct LooperTest : ::testing::Test {
    // Must stay declared before looper: members are initialised in declaration order, and looper's
    // initialiser uses it.
    std::shared_ptr<LooperShared> shared = std::make_shared<LooperShared>();
    std::unique_ptr<Looper> looper = std::make_unique<Looper>(kRate, shared);

    // One block of `n` frames of constant input; returns the left output.
    std::vector<float> block(std::size_t n, float in = 0.0f, LooperCommand cmd = LooperCommand::None) {
        // Sent before process, so the command takes effect at this block's first frame: block(64,
        // x, RecordOrOverdub) records all 64 frames.
        if (cmd != LooperCommand::None) shared->send(cmd);
        std::vector<float> l(n, in), r(n, -in);
        looper->process(l, r);
        return l;
    }
    // Records `frames` frames of a ramp and closes the loop.
    void record_ramp(std::size_t frames) {
        shared->send(LooperCommand::RecordOrOverdub);
        std::vector<float> l(frames), r(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            l[i] = 0.001f * static_cast<float>(i % 500);
            r[i] = -l[i];
        }
        looper->process(l, r);
        // An empty block still takes the command, so the loop closes at exactly `frames` frames
        // and no input has yet followed the close.
        block(0, 0.0f, LooperCommand::RecordOrOverdub);
    }
    // Reads through the looper's own accessor, so an undo shows here at once, even while its copy
    // is still under way.
    std::vector<float> loop_left() const {
        std::vector<float> v(looper->length());
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = looper->loop_left(i);
        return v;
    }
};

}  // namespace

TEST_F(LooperTest, TransitionTable) {
    // Each row: the state reached by a set-up sequence, the command, and the state after it.
    using S = LooperState;
    using C = LooperCommand;
    struct Row {
        std::vector<C> setup;
        C command;
        S expected;
        std::uint8_t layers;
    };
    const C rec = C::RecordOrOverdub, play = C::PlayOrStop, undo = C::Undo, clear = C::Clear;
    // Undo takes away only an overdub: it leaves a first recording running with its one layer, and
    // on a stopped loop it drops the second layer without starting playback.
    const std::vector<Row> rows = {
        {{}, rec, S::Recording, 1},
        {{}, play, S::Empty, 0},
        {{}, undo, S::Empty, 0},
        {{}, clear, S::Empty, 0},
        {{rec}, rec, S::Playing, 1},
        {{rec}, play, S::Playing, 1},
        {{rec}, undo, S::Recording, 1},
        {{rec}, clear, S::Empty, 0},
        {{rec, rec}, rec, S::Overdubbing, 2},
        {{rec, rec}, play, S::Stopped, 1},
        {{rec, rec}, undo, S::Playing, 1},
        {{rec, rec}, clear, S::Empty, 0},
        {{rec, rec, rec}, rec, S::Playing, 2},
        {{rec, rec, rec}, play, S::Stopped, 2},
        {{rec, rec, rec}, undo, S::Playing, 1},
        {{rec, rec, rec}, clear, S::Empty, 0},
        {{rec, rec, play}, rec, S::Overdubbing, 2},
        {{rec, rec, play}, play, S::Playing, 1},
        {{rec, rec, play}, undo, S::Stopped, 1},
        {{rec, rec, play}, clear, S::Empty, 0},
        {{rec, rec, rec, play}, undo, S::Stopped, 1},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A fresh pair for each row, so no loop, undo or pending command carries over. The looper
        // has to be rebuilt too, since the old one was given the old shared object.
        shared = std::make_shared<LooperShared>();
        looper = std::make_unique<Looper>(kRate, shared);
        // 100 frames per command keep a set-up recording above the 64-frame minimum. With shorter
        // blocks, {rec, rec} would end in Empty instead of Playing.
        for (C c : rows[i].setup) block(100, 0.1f, c);
        block(100, 0.1f, rows[i].command);
        EXPECT_EQ(looper->state(), rows[i].expected) << "row " << i;
        EXPECT_EQ(shared->current_state(), rows[i].expected) << "row " << i;
        EXPECT_EQ(looper->layers(), rows[i].layers) << "row " << i;
    }
}

TEST_F(LooperTest, UnknownCommandsAreIgnoredAndTakenOnce) {
    // Stored directly, past send, to put a value there that the looper doesn't handle. It must
    // still be reset to 0, or it would stay pending.
    shared->command.store(9);
    block(10);
    EXPECT_EQ(looper->state(), LooperState::Empty);
    EXPECT_EQ(shared->command.load(), 0);
    block(10, 0.1f, LooperCommand::RecordOrOverdub);
    // If the record command were taken a second time here, it would close the 10-frame recording,
    // which is too short to keep, and the state would be Empty.
    block(10, 0.1f);
    EXPECT_EQ(looper->state(), LooperState::Recording);
}

TEST_F(LooperTest, SixtyThreeFramesAreDiscarded) {
    block(63, 0.5f, LooperCommand::RecordOrOverdub);
    // The command applies before this block's 10 frames. If they were recorded first, the loop
    // would have 73 frames and be kept.
    block(10, 0.5f, LooperCommand::PlayOrStop);
    EXPECT_EQ(looper->state(), LooperState::Empty);
    EXPECT_EQ(looper->layers(), 0);
    EXPECT_EQ(looper->length(), 0u);

    block(64, 0.5f, LooperCommand::RecordOrOverdub);
    block(0, 0.5f, LooperCommand::PlayOrStop);
    EXPECT_EQ(looper->state(), LooperState::Playing);
    EXPECT_EQ(looper->length(), 64u);
}

TEST_F(LooperTest, TheInputAfterTheCloseRunsIntoTheHeadOverAnEighthOfAShortLoop) {
    block(100, 1.0f, LooperCommand::RecordOrOverdub);
    // Closes on an empty block, so the 0.5 input of the next block is the first sound after the
    // end and becomes the seam.
    block(0, 0.0f, LooperCommand::RecordOrOverdub);
    ASSERT_EQ(looper->length(), 100u);
    block(30, 0.5f);
    const auto loop = loop_left();
    // The head starts as what followed the end and gives way to the recording over 12 frames
    // (100 / 8); the end itself is not faded, so the wrap leaves no dip.
    EXPECT_NEAR(loop[0], 0.5f, 0.01f);
    for (int j = 1; j < 12; ++j) {
        EXPECT_GT(loop[j], loop[j - 1]);
        EXPECT_LT(loop[j], 1.0f);
    }
    EXPECT_FLOAT_EQ(loop[12], 1.0f);
    EXPECT_FLOAT_EQ(loop[99], 1.0f);
}

// The loop holds 2160000 frames at both high rates: 45 s at 48000 Hz and 22.5 s at 96000 Hz. At
// 8000 Hz 45 s is 360000 frames, and a lower rate gets no less.
TEST(LooperCapacity, AutoClosesAtCapacityAndTakesTheSeamFromTheRestOfTheBlock) {
    for (std::uint32_t rate : {48000u, 96000u}) {
        auto shared = std::make_shared<LooperShared>();
        Looper looper(rate, shared);
        EXPECT_EQ(looper.capacity(), 2160000u);
        shared->send(LooperCommand::RecordOrOverdub);
        std::vector<float> l(1024, 0.5f), r(1024, 0.5f);
        std::uint64_t fed = 0;
        // 2109 blocks of 1024 give 2159616 frames, so the next block reaches capacity after 384
        // frames. Its other 640 are enough for the seam at either rate: 192 frames at 48000 Hz,
        // 384 at 96000 Hz.
        while (looper.state() != LooperState::Playing) {
            // process works in place, so the constant input has to be written again before each
            // call.
            std::fill(l.begin(), l.end(), 0.5f);
            looper.process(l, r);
            fed += 1024;
            // Ends the test if the looper never closes by itself, which would otherwise make this
            // loop endless.
            ASSERT_LE(fed, 2200000u);
        }
        EXPECT_EQ(looper.length(), 2160000u);
        EXPECT_EQ(looper.fade_frames(), rate / 250u);  // 4 ms: 192 frames at 48000 Hz
        // The steady input runs on after the close, so neither end of the loop dips.
        for (std::uint64_t i : {std::uint64_t{0}, looper.fade_frames() / 2, std::uint64_t{2160000 - 1}})
            EXPECT_FLOAT_EQ(looper.loop_left(i), 0.5f) << i;
        // The rest of the block that hit capacity passed unchanged.
        EXPECT_EQ(l.back(), 0.5f);
        EXPECT_NEAR(shared->loop_seconds.load(), 2160000.0f / static_cast<float>(rate), 1e-4);
    }
    auto shared = std::make_shared<LooperShared>();
    EXPECT_EQ(Looper(8000, shared).capacity(), 360000u);
    EXPECT_EQ(Looper(4000, shared).capacity(), 360000u);
}

TEST_F(LooperTest, PlaysUnderTheInputAtTheLevelAndClampsSums) {
    // The fade of an 80-frame loop is an eighth of it, 10 frames, so frame 40 lies clear of both
    // the seam and the fade-in.
    block(80, 1.0f, LooperCommand::RecordOrOverdub);
    block(0, 0.0f, LooperCommand::RecordOrOverdub);
    shared->level.store(2.0f);  // used as 1.5
    const auto out = block(80, 0.5f);
    EXPECT_FLOAT_EQ(out[40], 1.8f);  // 1.0 * 1.5 + 0.5 = 2.0, clamped
    EXPECT_FLOAT_EQ(out[0], 0.5f);   // faded start
    shared->level.store(0.5f);
    // The second pass is past the fade-in: 1.0 * 0.5 + 0.25 = 0.75.
    EXPECT_FLOAT_EQ(block(80, 0.25f)[40], 0.75f);
    EXPECT_FLOAT_EQ(shared->progress.load(), 0.0f);  // 160 frames of an 80-frame loop: back at 0
}

TEST_F(LooperTest, OverdubThenUndoRestoresTheLoop) {
    record_ramp(4000);
    const auto before = loop_left();
    // Overdub over the whole loop (the undo copy completes within it), then undo.
    block(4000, 1.0f, LooperCommand::RecordOrOverdub);
    EXPECT_EQ(looper->layers(), 2);
    EXPECT_NE(loop_left(), before);
    // The ramp is 0 at frame 1000 (1000 % 500), so the overdub of 1.0 makes it 1.0, below the
    // clamp.
    EXPECT_FLOAT_EQ(looper->loop_left(1000), std::min(before[1000] + 1.0f, 1.8f));
    block(16, 0.0f, LooperCommand::Undo);
    EXPECT_EQ(looper->state(), LooperState::Playing);
    EXPECT_EQ(looper->layers(), 1);
    // Compared exactly, since undo has to bring back saved samples. Subtracting the overdub again
    // would leave rounding errors.
    EXPECT_EQ(loop_left(), before);
    block(16, 0.0f, LooperCommand::Undo);  // a second undo does nothing
    EXPECT_EQ(loop_left(), before);
    EXPECT_EQ(looper->layers(), 1);
}

TEST_F(LooperTest, UndoRightAfterAShortOverdubSoundsLikeTheOldLoopAtOnce) {
    record_ramp(4000);
    const auto before = loop_left();
    // The undo that follows comes while most of the 4000 frames are still uncopied, as a callback
    // copies no more than its block.
    block(500, 0.7f, LooperCommand::RecordOrOverdub);  // overdub frames 0..499 only
    block(100, 0.0f, LooperCommand::Undo);
    EXPECT_EQ(loop_left(), before);  // heard at once, while the copy still finishes
    // Playback after the undo is the old loop under silence.
    shared->level.store(1.0f);
    for (int b = 0; b < 10; ++b) {
        // Read before process, which advances it: this is the loop frame heard first in the block.
        // The first block starts at 600, after 500 overdubbed and 100 undone frames.
        const std::uint64_t at = looper->position();
        const auto out = block(64, 0.0f);
        for (int i = 0; i < 64; ++i) ASSERT_FLOAT_EQ(out[i], before[(at + i) % 4000]);
    }
    block(4000, 0.0f);  // lets the copy finish
    EXPECT_EQ(loop_left(), before);
    // A new overdub and its undo after that behave as usual.
    block(4000, 0.3f, LooperCommand::RecordOrOverdub);
    // The overdub ran once round the whole loop, across the wrap, so a single frame is enough to
    // take the undo and show the old loop everywhere.
    block(1, 0.0f, LooperCommand::Undo);
    EXPECT_EQ(loop_left(), before);
}

TEST_F(LooperTest, StartingAnOverdubCopiesNoMoreThanABlockPerCallback) {
    // The fixture's rate would close the loop at 360000 frames. At 48000 Hz the 2001 blocks,
    // 2049024 frames, fit below capacity.
    shared = std::make_shared<LooperShared>();
    looper = std::make_unique<Looper>(48000, shared);
    block(1024, 0.2f, LooperCommand::RecordOrOverdub);
    for (int i = 0; i < 2000; ++i) block(1024, 0.2f);  // about 43 s
    block(0, 0.0f, LooperCommand::RecordOrOverdub);
    const std::uint64_t length = looper->length();
    ASSERT_GT(length, 2000000u);
    // Overdubs from playing first, then from stopped. The undo at the end of the first pass leaves
    // the looper playing, so PlayOrStop stops it.
    for (LooperCommand start : {LooperCommand::RecordOrOverdub, LooperCommand::PlayOrStop}) {
        if (start == LooperCommand::PlayOrStop) block(64, 0.0f, start);  // stop, then overdub from 0
        std::uint64_t copied = 0;
        block(64, 0.1f, LooperCommand::RecordOrOverdub);
        EXPECT_LE(looper->last_copy_frames(), 64u);
        copied += looper->last_copy_frames();
        while (copied < length) {
            block(64, 0.1f);
            ASSERT_LE(looper->last_copy_frames(), 64u);
            // Every block must make progress until the whole loop is saved, or the while loop
            // would not end.
            ASSERT_GT(looper->last_copy_frames(), 0u);
            copied += looper->last_copy_frames();
        }
        block(64, 0.1f);
        EXPECT_EQ(looper->last_copy_frames(), 0u);
        block(64, 0.0f, LooperCommand::Undo);
        // With the copy complete, taking the undo must not cost another one in this callback.
        EXPECT_EQ(looper->last_copy_frames(), 0u);
        EXPECT_FLOAT_EQ(looper->loop_left(length / 2), 0.2f);
    }
}

TEST_F(LooperTest, PlayStopRewindsAndOverdubFromStopStartsAtTheLoopStart) {
    record_ramp(400);
    block(100, 0.0f);
    EXPECT_EQ(looper->position(), 100u);
    block(10, 0.0f, LooperCommand::PlayOrStop);
    EXPECT_EQ(looper->state(), LooperState::Stopped);
    EXPECT_EQ(looper->position(), 0u);
    // The stopping block has already used 10 frames of the fade, so a further full fade length
    // surely ends it, and the next block can be compared exactly.
    block(looper->fade_frames(), 0.25f);    // the loop fades out
    EXPECT_EQ(block(10, 0.25f)[5], 0.25f);  // stopped: passes unchanged
    block(10, 0.0f, LooperCommand::PlayOrStop);
    EXPECT_EQ(looper->position(), 10u);
    block(10, 0.0f, LooperCommand::PlayOrStop);
    block(10, 0.5f, LooperCommand::RecordOrOverdub);
    EXPECT_EQ(looper->state(), LooperState::Overdubbing);
    // Ten frames from the loop start. Resuming where the stop came would give 20.
    EXPECT_EQ(looper->position(), 10u);
}

TEST_F(LooperTest, ClearWhileRecordingDiscardsWithoutFading) {
    // 500 frames are long enough to keep, so the Empty state below comes from Clear and not from
    // the minimum length.
    block(500, 0.5f, LooperCommand::RecordOrOverdub);
    block(10, 0.5f, LooperCommand::Clear);
    EXPECT_EQ(looper->state(), LooperState::Empty);
    EXPECT_EQ(looper->length(), 0u);
    EXPECT_EQ(looper->layers(), 0);
    EXPECT_EQ(shared->loop_seconds.load(), 0.0f);
}

TEST_F(LooperTest, ProcessAllocatesNothing) {
    std::vector<float> l(256, 0.3f), r(256, 0.3f);
    // Created after the buffers, so their own allocations are not counted.
    testkit::ThreadAllocCounter counter;
    for (auto c :
         {LooperCommand::RecordOrOverdub, LooperCommand::None, LooperCommand::RecordOrOverdub,
          LooperCommand::RecordOrOverdub, LooperCommand::Undo, LooperCommand::PlayOrStop, LooperCommand::Clear}) {
        shared->send(c);
        looper->process(l, r);
        // Each command gets two calls: one that takes it and one that runs on in the state it led
        // to.
        looper->process(l, r);
    }
    EXPECT_TRUE(counter.stats().clean());
}

namespace {

// The plain form of the looper after recording: every overdub start and undo copies the whole
// loop at once. The looper under test must sound exactly like it.
struct PlainLooper {
    // The undo buffers mean something only while undo_available is set. They hold one level, which
    // the next overdub overwrites.
    std::vector<float> loop_l, loop_r, undo_l, undo_r;
    std::size_t length = 0, position = 0;
    LooperState state = LooperState::Playing;
    bool undo_available = false;
    int layers = 1;
    // Playback fades in from each start (the loop was just closed) and out after each stop.
    std::size_t fade = 0, play_in = 0;
    // What is still to be heard of the loop after a stop, before the level is applied. tail_at is
    // the next frame of it and carries over from block to block.
    std::vector<float> tail_l, tail_r;
    std::size_t tail_at = 0;

    // Rises from 0 to 1 with flat ends: 0.25 gives 0.15625 and 0.5 gives 0.5. Outputs are compared
    // exactly, so the types and order of operations here matter.
    static float smooth(double t) {
        const auto x = static_cast<float>(std::clamp(t, 0.0, 1.0));
        return x * x * (3.0f - 2.0f * x);
    }
    // Advances the fade-in, so it must be called once per played frame. The first frame after a
    // start has gain 0.
    float play_gain() {
        if (play_in >= fade) return 1.0f;
        return smooth(static_cast<double>(play_in++) / static_cast<double>(fade));
    }
    void stop() {
        tail_l.assign(fade, 0.0f);
        tail_r.assign(fade, 0.0f);
        for (std::size_t k = 0; k < fade; ++k) {
            // Carries on a fade-in that the stop interrupts. Starting the tail at full gain
            // instead would make the sound jump.
            const float in = smooth(static_cast<double>(std::min(play_in + k, fade)) / static_cast<double>(fade));
            // k + 1 makes the last tail frame exactly 0, so nothing is cut off when the tail ends.
            const float g = in * (1.0f - smooth(static_cast<double>(k + 1) / static_cast<double>(fade)));
            tail_l[k] = loop_l[(position + k) % length] * g;
            tail_r[k] = loop_r[(position + k) % length] * g;
        }
        tail_at = 0;
        // Only after the tail is taken, which reads the loop from the old position.
        position = 0;
        state = LooperState::Stopped;
    }

    void command(LooperCommand c) {
        using S = LooperState;
        switch (c) {
            case LooperCommand::RecordOrOverdub:
                if (state == S::Playing || state == S::Stopped) {
                    // From stopped, the overdub starts at the loop start with a new fade-in. From
                    // playing, position and fade run on undisturbed.
                    if (state == S::Stopped) {
                        position = 0;
                        play_in = 0;
                    }
                    // Saved before the first overdubbed frame is written, so undo returns to the
                    // loop as it was when this overdub began.
                    undo_l = loop_l;
                    undo_r = loop_r;
                    undo_available = true;
                    layers = std::min(layers + 1, 255);
                    state = S::Overdubbing;
                } else if (state == S::Overdubbing) {
                    state = S::Playing;
                }
                break;
            case LooperCommand::PlayOrStop:
                if (state == S::Playing || state == S::Overdubbing) {
                    stop();
                } else if (state == S::Stopped) {
                    position = 0;
                    play_in = 0;
                    state = S::Playing;
                }
                break;
            case LooperCommand::Undo:
                // The undo is used up, so a second one does nothing. Position stays put, and an
                // overdub in progress turns into playback while a stopped loop stays stopped.
                if (undo_available) {
                    loop_l = undo_l;
                    loop_r = undo_r;
                    undo_available = false;
                    layers = std::max(layers - 1, 1);
                    if (state == S::Overdubbing) state = S::Playing;
                }
                break;
            default: break;
        }
    }
    void process(std::vector<float>& l, std::vector<float>& r, float level) {
        for (std::size_t i = 0; i < l.size(); ++i) {
            if (state == LooperState::Playing) {
                const float g = level * play_gain();
                l[i] = std::clamp(loop_l[position] * g + l[i], -1.8f, 1.8f);
                r[i] = std::clamp(loop_r[position] * g + r[i], -1.8f, 1.8f);
            } else if (state == LooperState::Overdubbing) {
                // The old samples are kept for the output, so the player's input is not heard
                // twice. With 0.5 in the loop, an input of 1.0 and level 0.85, the loop becomes
                // 1.5 and the output 1.425.
                const float ol = loop_l[position], orr = loop_r[position];
                // Must come before l[i] is overwritten with the mix, or the loop's own sound would
                // be recorded into it again.
                loop_l[position] = std::clamp(ol + l[i], -1.8f, 1.8f);
                loop_r[position] = std::clamp(orr + r[i], -1.8f, 1.8f);
                const float g = level * play_gain();
                l[i] = std::clamp(l[i] + ol * g, -1.8f, 1.8f);
                r[i] = std::clamp(r[i] + orr * g, -1.8f, 1.8f);
            } else {
                continue;
            }
            if (++position >= length) position = 0;
        }
        // Added whatever the state is, so a loop restarted during its fade-out sounds together
        // with the old tail.
        for (std::size_t i = 0; i < l.size() && tail_at < tail_l.size(); ++i, ++tail_at) {
            l[i] = std::clamp(l[i] + tail_l[tail_at] * level, -1.8f, 1.8f);
            r[i] = std::clamp(r[i] + tail_r[tail_at] * level, -1.8f, 1.8f);
        }
    }
};

}  // namespace

TEST_F(LooperTest, OverdubsAndUndosInAnyOrderSoundLikeWholeCopiesWithoutMakingThem) {
    record_ramp(3000);
    PlainLooper plain;
    plain.length = looper->length();
    plain.fade = looper->fade_frames();
    // Taken before any input follows the close. Both loopers then start from the same samples.
    for (std::size_t i = 0; i < plain.length; ++i) {
        plain.loop_l.push_back(looper->loop_left(i));
        plain.loop_r.push_back(looper->loop_right(i));
    }
    // Overdub, undo and overdub again long before an undo copy of the 3000-frame loop could
    // finish, plus stops, restarts and overdubs ended early.
    using C = LooperCommand;
    const C script[] = {C::RecordOrOverdub,
                        C::Undo,
                        C::RecordOrOverdub,
                        C::RecordOrOverdub,
                        C::RecordOrOverdub,
                        C::Undo,
                        C::PlayOrStop,
                        C::RecordOrOverdub,
                        C::Undo,
                        C::RecordOrOverdub,
                        C::PlayOrStop,
                        C::PlayOrStop,
                        C::RecordOrOverdub,
                        C::Undo,
                        C::Undo,
                        C::RecordOrOverdub,
                        C::RecordOrOverdub,
                        C::PlayOrStop,
                        C::RecordOrOverdub,
                        C::Undo};
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat quickly, so they are dropped. The fixed seed
        // gives the same blocks in each run.
        return seed >> 8;
    };
    int block_index = 0;
    for (C c : script) {
        // Four blocks of 16 to 215 frames follow each command, at most 860 frames, so the next
        // command arrives well before 3000 could be copied.
        for (int rep = 0; rep < 4; ++rep, ++block_index) {
            const std::size_t n = 16 + next() % 200;
            std::vector<float> l(n), r(n);
            for (std::size_t i = 0; i < n; ++i) {
                // Made signed before the subtraction, which would wrap around in unsigned
                // arithmetic. The result runs from -1.0 to 1.0.
                l[i] = static_cast<float>(static_cast<int>(next() % 2001) - 1000) / 1000.0f;
                r[i] = -0.5f * l[i];
            }
            auto pl = l, pr = r;
            if (rep == 0) {
                shared->send(c);
                plain.command(c);
            }
            looper->process(l, r);
            // The test sets no level, so this has to match the one LooperShared starts with.
            plain.process(pl, pr, 0.85f);
            ASSERT_EQ(looper->state(), plain.state) << "block " << block_index;
            ASSERT_EQ(looper->layers(), plain.layers) << "block " << block_index;
            // Exact equality, also in the clamped sums: a tolerance could hide a wrong gain step
            // or a frame taken from the wrong copy.
            ASSERT_EQ(l, pl) << "block " << block_index;
            ASSERT_EQ(r, pr) << "block " << block_index;
            ASSERT_LE(looper->last_copy_frames(), n) << "block " << block_index;
        }
    }
    // Also checks frames not played since the last undo, which came at most 860 frames ago.
    for (std::size_t i = 0; i < plain.length; ++i) {
        ASSERT_EQ(looper->loop_left(i), plain.loop_l[i]) << i;
        ASSERT_EQ(looper->loop_right(i), plain.loop_r[i]) << i;
    }
}

namespace {

// A player's session with the looper: a steady 110 Hz tone at -10 dBFS played throughout, at
// 48 kHz in 256-frame blocks, each command sent before the block nearest its time.
struct Press {
    double at;
    LooperCommand command;
};

struct Session {
    std::vector<float> left, right;
};

Session play_session(const std::vector<Press>& presses, double seconds) {
    constexpr std::uint32_t rate = 48000;
    constexpr std::size_t frames = 256;
    auto shared = std::make_shared<LooperShared>();
    Looper looper(rate, shared);
    const auto blocks = static_cast<std::size_t>(seconds * rate / frames);
    Session s;
    s.left.resize(blocks * frames);
    s.right.resize(blocks * frames);
    for (std::size_t b = 0; b < blocks; ++b) {
        for (const Press& p : presses) {
            // Rounds to the nearest block: 0.1 s is 18.75 blocks, so the command goes before block
            // 19, at 0.1013 s. Presses should fall in different blocks, as the shared object holds
            // one command.
            if (static_cast<std::size_t>(std::llround(p.at * rate / frames)) == b) shared->send(p.command);
        }
        float* l = s.left.data() + b * frames;
        float* r = s.right.data() + b * frames;
        for (std::size_t i = 0; i < frames; ++i) {
            // Counted from the start of the session, so the tone runs on without a phase jump
            // between blocks, which would itself be a click.
            const double t = static_cast<double>(b * frames + i) / rate;
            // 10^(-10/20) = 0.31622777. The session buffers hold the input here and the output
            // after process.
            l[i] = r[i] = 0.31622777f * static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * 110.0 * t));
        }
        looper.process(std::span<float>(l, frames), std::span<float>(r, frames));
    }
    return s;
}

}  // namespace

// What the looper does to the sound comes in and goes out without a click: its content above 3 kHz
// around each moment stays within 6 dB of the louder steady state around it, or under -60 dBFS.
// A 1.3 s phrase is recorded from 0.1 s, so the loop plays from 1.4 s and wraps at 2.7 s and 4.0 s.
TEST(LooperSound, StartStopClearAndWrapMakeNoClick) {
    using C = LooperCommand;
    const Press record{0.1, C::RecordOrOverdub}, close{1.4, C::RecordOrOverdub};
    struct Moment {
        std::string name;
        std::vector<Press> presses;
        double at;                     // the moment
        double before_from, after_to;  // steady sound before and after it, clear of any wrap
    };
    const std::vector<Moment> moments = {
        {"start at the loop's close", {record, close}, 1.4, 1.0, 1.9},
        {"stop", {record, close, {2.0, C::PlayOrStop}}, 2.0, 1.6, 2.5},
        {"play again from stopped", {record, close, {2.0, C::PlayOrStop}, {2.3, C::PlayOrStop}}, 2.3, 2.1, 2.7},
        {"clear while playing", {record, close, {2.0, C::Clear}}, 2.0, 1.6, 2.5},
        {"clear while overdubbing", {record, close, {1.8, C::RecordOrOverdub}, {2.0, C::Clear}}, 2.0, 1.9, 2.5},
        {"stop while overdubbing", {record, close, {1.8, C::RecordOrOverdub}, {2.0, C::PlayOrStop}}, 2.0, 1.9, 2.5},
        {"wrap", {record, close}, 2.7, 2.2, 3.2},
        {"second wrap", {record, close}, 4.0, 3.5, 4.5},
    };
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.name);
        // The extra 0.1 s keeps the last measured window inside the rendered sound, whose length
        // is rounded down to whole blocks.
        const Session s = play_session(m.presses, m.after_to + 0.1);
        const testkit::HighBand band({&s.left, &s.right}, 48000.0);
        const double before = band.peak_db(m.before_from, m.at - 0.05);
        const double after = band.peak_db(m.at + 0.05, m.after_to);
        // 50 ms on either side takes in the fade and the up to 2.7 ms by which a command is moved
        // to a block boundary. The steady windows leave this stretch out.
        const double moment = band.peak_db(m.at - 0.05, m.at + 0.05);
        std::printf("%-28s %7.1f dBFS  steady before %7.1f  after %7.1f\n", m.name.c_str(), moment, before, after);
        // The fixed floor covers very quiet surroundings: between steady levels of -80 dBFS, a
        // moment at -65 dBFS passes although it is 15 dB louder.
        EXPECT_TRUE(moment <= std::max(before, after) + 6.0 || moment < -60.0)
            << moment << " dBFS, steady " << before << " / " << after;
    }
}
