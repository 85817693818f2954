/*
 * Runs the renderer one block at a time on the test thread, without an audio device. Harness
 * builds an EngineSeed, hands it to prepare and keeps the opposite end of each ring and mailbox,
 * playing the part of the UI. A test pushes input into the capture ring, sets controls or
 * publishes racks and impulse responses, then calls render, which picks these up within the block.
 * What happened is read from the tap ring (the signal before the chain), the recorder ring (the
 * output) and the accessors of the state. Several tests also count heap calls, because render must
 * do its work without allocating or freeing.
 */
#include "platform/audio/renderer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "backend/render/riff.hpp"
#include "platform/audio/recorder.hpp"
#include "testkit/alloc_counter.hpp"

using namespace kestova;
using namespace kestova::platform::audio;

namespace {

// Everything the UI side keeps of one renderer.
struct Harness {
    // Holds pointers to shared atomics, so the copy placed in the seed and this one are the same
    // controls; a store made here after prepare still reaches the renderer.
    EngineControls controls = EngineControls::create();
    RackMailboxSender racks;
    IrMailboxSender irs;
    // The three ring ends face the renderer: capture is written by the test as live input, tap and
    // recorded are read to see what the renderer passed on.
    sync_core::RingProducer<float> capture;
    sync_core::RingConsumer<float> tap;
    sync_core::RingConsumer<float> recorded;
    std::shared_ptr<std::atomic<bool>> recording = std::make_shared<std::atomic<bool>>(false);
    // Filled by the meters_sender callback while prepare runs, not by the constructor itself.
    std::shared_ptr<backend::ChainMeters> meters;
    int repaints = 0;
    std::vector<renderer::PrepareStage> stages;
    // Declared last and so destroyed first, while the members its callbacks refer to still exist.
    std::unique_ptr<RenderState> state;

    // With `riffs`, the demo riffs are rendered after the build, as the output worker does once
    // its stream plays; without, they are still to come.
    explicit Harness(std::uint32_t rate, bool with_repaint = true, domain::RackState rack = {}, bool riffs = true) {
        // The callbacks made here and in make_seed capture this, so a Harness must stay at the
        // address where it was built.
        EngineSeed seed = make_seed(rate, with_repaint, rack);
        auto result = renderer::prepare(
            [this](renderer::PrepareStage s) {
                stages.push_back(s);
                return true;
            },
            std::move(seed));
        state = std::move(result).value();
        // Runs to the end on the test thread: riff 0 is the chosen one and the null callback means
        // that nothing can stop it.
        if (riffs) renderer::render_riffs(*state->riff_bank(), rate, 0, nullptr);
    }

    // Creates new rings and mailboxes on every call and replaces the ends held by the Harness.
    // After a second call the members belong to the new seed and no longer reach the state built
    // from the first.
    EngineSeed make_seed(std::uint32_t rate, bool with_repaint, const domain::RackState& rack) {
        auto rm = make_rack_mailbox();
        auto im = make_ir_mailbox();
        auto cap = sync_core::SpscRing<float>::create(8192);
        auto tp = sync_core::SpscRing<float>::create(32768);
        auto rec = sync_core::SpscRing<float>::create(Recorder::kRingSlots);
        racks = std::move(rm.sender);
        irs = std::move(im.sender);
        capture = std::move(cap.producer);
        tap = std::move(tp.consumer);
        recorded = std::move(rec.consumer);
        EngineSeed seed;
        seed.meters_sender = [this](std::shared_ptr<backend::ChainMeters> m) { meters = std::move(m); };
        seed.rack = rack;
        seed.rack_mailbox = std::move(rm.receiver);
        seed.ir_mailbox = std::move(im.receiver);
        seed.capture = std::move(cap.consumer);
        seed.tap = std::move(tp.producer);
        seed.controls = controls;
        seed.recording = recording;
        seed.recorder_ring = std::move(rec.producer);
        // Without this the seed keeps its default, empty repaint callback.
        if (with_repaint) seed.repaint = make_repaint_callback([this] { ++repaints; });
        seed.stream_sample_rate = rate;
        return seed;
    }

    // Empties the ring, so each call returns only what was rendered since the previous one.
    std::vector<float> tapped() {
        std::vector<float> v;
        tap.drain_into(v);
        return v;
    }
    // Both channels get the same length and start at 9.0, a level that stands out if render leaves
    // a sample unwritten.
    void render(std::size_t frames, std::vector<float>* left_out = nullptr) {
        std::vector<float> l(frames, 9.0f), r(frames, 9.0f);
        renderer::render(*state, l, r);
        if (left_out) *left_out = l;
    }
};

}  // namespace

TEST(RendererHelpers, ThresholdsAndMeterSteps) {
    // The rate is cut to whole kilohertz before it is multiplied: 44100 gives 44 * 33 = 1452, not
    // 1455. A rate of 500 gives 0, which is raised to 1 so that the threshold is never zero.
    EXPECT_EQ(renderer::frames_for_33ms(500), 1u);
    EXPECT_EQ(renderer::frames_for_250ms(500), 1u);
    EXPECT_EQ(renderer::frames_for_33ms(48000), 1584u);
    EXPECT_EQ(renderer::frames_for_250ms(48000), 12000u);
    EXPECT_EQ(renderer::frames_for_33ms(44100), 1452u);
    // Steps are half units, rounded with halves away from zero: 1.24 doubles to 2.48 and gives 2,
    // 1.25 doubles to 2.5 and gives 3, -1.25 gives -3. NaN counts as 0, and values beyond the
    // 32-bit range stop at its ends, since converting them directly would be undefined.
    EXPECT_EQ(renderer::meter_step(1.24f), 2);
    EXPECT_EQ(renderer::meter_step(1.26f), 3);
    EXPECT_EQ(renderer::meter_step(1.25f), 3);
    EXPECT_EQ(renderer::meter_step(-1.25f), -3);
    EXPECT_EQ(renderer::meter_step(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(renderer::meter_step(3e9f), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(renderer::meter_step(-std::numeric_limits<float>::infinity()), std::numeric_limits<std::int32_t>::min());
}

TEST(Renderer, PrepareReportsTwiceAndHandsOutTheMetersWithoutTheRiffs) {
    Harness h(8000, true, {}, false);
    ASSERT_NE(h.state, nullptr);
    EXPECT_EQ(h.stages, (std::vector<renderer::PrepareStage>{renderer::PrepareStage::Preparing,
                                                             renderer::PrepareStage::Prepared}));
    EXPECT_EQ(h.meters, h.state->meters());
    // The riff fade lasts 18 ms, which is 144 frames at 8000, so the gain moves by 1/144 per
    // frame.
    EXPECT_FLOAT_EQ(h.state->riff_step(), 1.0f / (8000 * 0.018f));
    // The build leaves the riffs to the output worker: none is there yet.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(h.state->riff(i).empty()) << i;
    EXPECT_FALSE(h.state->riff_bank()->complete());

    // Rendered later, the chosen riff first and then the others in order; a stop between two
    // riffs leaves the rest out.
    std::vector<std::array<bool, 4>> seen;
    // The callback is asked before each riff and records which ones are ready. With riff 2 chosen,
    // the second call sees only 2 and the third sees 0 and 2. That third call returns false, so
    // riffs 1 and 3 are left out.
    renderer::render_riffs(*h.state->riff_bank(), 8000, 2, [&] {
        const RiffBank& bank = *h.state->riff_bank();
        seen.push_back({bank.ready(0), bank.ready(1), bank.ready(2), bank.ready(3)});
        return seen.size() < 3;
    });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1], (std::array<bool, 4>{false, false, true, false}));
    EXPECT_EQ(seen[2], (std::array<bool, 4>{true, false, true, false}));
    // A choice of 9 matches none of the four riffs, yet the call must still fill in the missing
    // ones and complete the bank.
    renderer::render_riffs(*h.state->riff_bank(), 8000, 9, nullptr);
    EXPECT_TRUE(h.state->riff_bank()->complete());
    for (std::size_t i = 0; i < 4; ++i) {
        const auto riff = static_cast<backend::riff::DemoRiff>(i);
        ASSERT_EQ(h.state->riff(i).size(), backend::riff::riff_length(riff, 8000));
        EXPECT_EQ(std::vector<float>(h.state->riff(i).begin(), h.state->riff(i).end()),
                  backend::riff::render_riff(riff, 8000))
            << i;
    }
}

TEST(Renderer, ARiffAskedForBeforeItIsRenderedFadesInFromItsStartOnceItArrives) {
    Harness h(8000, true, {}, false);
    h.controls.riff_choice->store(1);
    h.controls.riff_playing->store(true);
    const std::vector<float> live(256, 0.25f);
    h.capture.push_slice(live);
    h.render(256);
    // Nothing to play yet: the live input passes, the fade has not begun.
    for (const float v : h.tapped()) ASSERT_EQ(v, 0.25f);
    // The gain and the position must not move while the riff is missing; otherwise it would later
    // come in partly faded up, or past its beginning.
    EXPECT_EQ(h.state->riff_gain(), 0.0f);
    EXPECT_EQ(h.state->riff_position(), 0u);

    // The worker publishes it while the stream plays: the next block takes it up with no
    // allocation, from its first sample.
    std::thread worker([&] { renderer::render_riffs(*h.state->riff_bank(), 8000, 1, [] { return true; }); });
    // Joining first means the riff is completely published before the next block, so the outcome
    // does not depend on timing.
    worker.join();
    const auto riff = h.state->riff(1);
    ASSERT_FALSE(riff.empty());
    std::vector<float> l(512, 9.0f), r(512, 9.0f);
    {
        // Counts for this thread while in scope. The buffers are created outside the scope so that
        // only render is measured.
        testkit::ThreadAllocCounter counter;
        renderer::render(*h.state, l, r);
        EXPECT_TRUE(counter.stats().clean()) << counter.stats().allocations << " allocations";
    }
    const auto in = h.tapped();
    // The fade follows a raised cosine of the gain. The first frame already uses one step, 1/144,
    // which gives a weight of about 0.00012. No live input was pushed for this block, so the riff
    // is the whole signal.
    const float w = 0.5f - 0.5f * std::cos(3.14159265f * h.state->riff_step());
    EXPECT_NEAR(in[0], riff[0] * w, 1e-7f);
    // Turns the step back into a length, 144 frames. Adding a rounded 1/144 that many times need
    // not land exactly on 1, so the comparison starts a frame later.
    const std::size_t fade = static_cast<std::size_t>(std::lround(1.0f / h.state->riff_step()));
    for (std::size_t i = fade + 1; i < 512; ++i) ASSERT_FLOAT_EQ(in[i], riff[i]) << i;
}

TEST(Renderer, PrepareFailsWhenNobodyWaits) {
    for (int refuse_at : {0, 1}) {
        Harness ui(8000);
        std::shared_ptr<backend::ChainMeters> sent;
        EngineSeed seed = ui.make_seed(8000, false, {});
        seed.meters_sender = [&](std::shared_ptr<backend::ChainMeters> m) { sent = std::move(m); };
        int calls = 0;
        // Returns false on the call whose number equals refuse_at: 0 refuses the Preparing report,
        // 1 the Prepared one.
        auto result = renderer::prepare([&](renderer::PrepareStage) { return calls++ != refuse_at; }, std::move(seed));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), "output startup is no longer being awaited");
        // Places the handover of the meters between the two reports: refused at the first, nothing
        // was sent; refused at the second, the meters are already out although prepare fails.
        EXPECT_EQ(sent != nullptr, refuse_at == 1);
    }
}

TEST(Renderer, UnequalBuffersProcessTheCommonLengthAndSilenceTheRest) {
    Harness h(8000);
    std::vector<float> l(300, 5.0f), r(200, 5.0f);
    const std::vector<float> in(300, 0.1f);
    h.capture.push_slice(in);
    renderer::render(*h.state, l, r);
    // The shorter buffer sets the length: 200 frames are processed, and the last 100 of the left
    // one become zero instead of keeping the 5.0 they held.
    EXPECT_EQ(h.tapped().size(), 200u);
    for (std::size_t i = 200; i < 300; ++i) ASSERT_EQ(l[i], 0.0f);
    for (float v : r) ASSERT_TRUE(std::isfinite(v));
    // Longer than 1024: only 1024 frames are rendered.
    std::vector<float> big_l(1500, 5.0f), big_r(1500, 5.0f);
    renderer::render(*h.state, big_l, big_r);
    EXPECT_EQ(h.tapped().size(), 1024u);
    EXPECT_EQ(big_l[1024], 0.0f);
    EXPECT_EQ(big_r[1499], 0.0f);
}

TEST(Renderer, MissingInputIsSilenceNeverOldSamples) {
    Harness h(8000);
    const std::vector<float> in(100, 0.5f);
    h.capture.push_slice(in);
    h.render(256);
    const auto tapped = h.tapped();
    ASSERT_EQ(tapped.size(), 256u);
    EXPECT_EQ(tapped[99], 0.5f);
    // Only 100 of 256 samples were available. The rest must be zero, and so must the whole next
    // block, which shows that the input buffer's earlier contents do not come back.
    for (std::size_t i = 100; i < 256; ++i) ASSERT_EQ(tapped[i], 0.0f);
    h.render(256);
    for (float v : h.tapped()) ASSERT_EQ(v, 0.0f);
}

TEST(Renderer, RiffChoiceSevenPlaysRiffThreeAndFadesOutToTheLiveInput) {
    Harness h(8000);
    h.controls.riff_choice->store(7);
    h.controls.riff_playing->store(true);
    // The choice of 7 is beyond the last riff and is limited to 3.
    const std::size_t fade = static_cast<std::size_t>(std::lround(1.0f / h.state->riff_step()));  // 144 frames
    h.render(512);
    const auto in = h.tapped();
    const auto riff3 = h.state->riff(3);
    EXPECT_EQ(h.state->riff_index(), 3u);
    EXPECT_FLOAT_EQ(h.state->riff_gain(), 1.0f);
    for (std::size_t i = fade + 1; i < 512; ++i) ASSERT_FLOAT_EQ(in[i], riff3[i]) << i;
    EXPECT_LT(std::fabs(in[0]), std::fabs(riff3[0]) + 1e-6f);

    // Off at full gain: back to the live input after the fade, within the same block.
    h.controls.riff_playing->store(false);
    const std::vector<float> live(512, 0.25f);
    h.capture.push_slice(live);
    h.render(512);
    const auto out = h.tapped();
    // The fade-out needs 144 of the 512 frames. Once the gain reaches zero the position goes back
    // to 0, which is what lets the next start begin at the first sample.
    EXPECT_EQ(h.state->riff_gain(), 0.0f);
    EXPECT_EQ(h.state->riff_position(), 0u);
    for (std::size_t i = fade + 2; i < 512; ++i) ASSERT_EQ(out[i], 0.25f) << i;

    // The next start begins at the riff's first sample.
    h.controls.riff_playing->store(true);
    h.render(4);
    const auto again = h.tapped();
    const float w = 0.5f - 0.5f * std::cos(3.14159265f * h.state->riff_step());
    EXPECT_NEAR(again[0], riff3[0] * w, 1e-7f);
}

TEST(Renderer, TwoRacksBetweenBlocksApplyOnlyTheSecond) {
    Harness h(8000);
    domain::RackState a, b;
    a.master_level_db = -6.0f;
    b.master_level_db = -12.0f;
    publish_rack(h.racks, a);
    publish_rack(h.racks, b);
    h.render(64);
    // Only the newest rack counts: -12 dB is a factor of about 0.251, where the first rack would
    // have given about 0.501.
    EXPECT_FLOAT_EQ(h.state->chain().gain_target(), std::pow(10.0f, -12.0f / 20.0f));
    // One rack has come back through the return queue, so the sender's side disposes of it and not
    // the render call.
    EXPECT_EQ(h.racks.mailbox().returns().available(), 1u);
}

TEST(Renderer, BypassControlReachesTheChain) {
    Harness h(8000);
    // One short block in each direction is enough, as the control is read during every render
    // call.
    h.controls.bypass->store(true);
    h.render(16);
    EXPECT_TRUE(h.state->chain().host_bypass);
    h.controls.bypass->store(false);
    h.render(16);
    EXPECT_FALSE(h.state->chain().host_bypass);
}

TEST(Renderer, ReplacedImpulseResponsesAreReleasedOnTheUiThread) {
    Harness h(8000);
    auto ir1 = std::make_shared<backend::CabinetIr>(backend::CabinetIr{std::vector<float>(64, 0.1f), "one"});
    auto ir2 = std::make_shared<backend::CabinetIr>(backend::CabinetIr{std::vector<float>(64, 0.2f), "two"});
    // Watches the first response without keeping it alive. The shared pointer itself is moved into
    // the mailbox, so the test no longer holds a reference.
    std::weak_ptr<const backend::CabinetIr> w1 = ir1;
    publish_ir(h.irs, std::move(ir1));
    h.render(64);
    publish_ir(h.irs, std::move(ir2));
    {
        std::vector<float> l(64), r(64);
        testkit::ThreadAllocCounter counter;
        renderer::render(*h.state, l, r);
        EXPECT_EQ(counter.stats().frees, 0u);  // the replaced response travels back instead
    }
    EXPECT_EQ(h.irs.mailbox().returns().available(), 1u);
    // The last reference is dropped here, on the sending side; only then does the weak pointer
    // expire.
    h.irs.free_returned();
    EXPECT_TRUE(w1.expired());
}

TEST(Renderer, RecorderFeedInterleavesTheOutput) {
    Harness h(8000);
    const std::vector<float> in(300, 0.3f);
    h.capture.push_slice(in);
    h.recording->store(true);
    std::vector<float> l(300), r(300);
    renderer::render(*h.state, l, r);
    std::vector<float> rec(600);
    // 300 stereo frames arrive as 600 samples, left first, and equal the output buffers exactly.
    ASSERT_EQ(h.recorded.pop_slice(rec), 600u);
    for (std::size_t i = 0; i < 300; ++i) {
        ASSERT_EQ(rec[2 * i], l[i]);
        ASSERT_EQ(rec[2 * i + 1], r[i]);
    }
    h.recording->store(false);
    renderer::render(*h.state, l, r);
    // With the flag off a block must add nothing; the ring was emptied by the pop above.
    EXPECT_EQ(h.recorded.available(), 0u);
}

TEST(Renderer, RepaintEvery33msWhileMovingAnd250msWhenSteady) {
    Harness h(48000);
    // Requests come at block ends: six blocks are 1536 frames, below the 1584 of 33 ms, and the
    // seventh makes 1792.
    for (int i = 0; i < 6; ++i) h.render(256);  // 1536 < 1584 frames
    EXPECT_EQ(h.repaints, 0);
    h.render(256);
    EXPECT_EQ(h.repaints, 1);
    // Silence keeps the meters steady: the next request needs 12000 frames.
    for (int i = 0; i < 46; ++i) h.render(256);  // 11776
    EXPECT_EQ(h.repaints, 1);
    // The 47th block since the last request brings the count to 12032, past the 12000 frames of
    // 250 ms.
    h.render(256);
    EXPECT_EQ(h.repaints, 2);
    // A moving signal asks again after 33 ms.
    std::vector<float> loud(256, 0.5f);
    int before = h.repaints;
    for (int i = 0; i < 7; ++i) {
        // The level rises with every block so that the meters keep changing, which makes the
        // shorter threshold apply. Seven blocks are again 1792 frames and give one request.
        loud.assign(256, 0.05f * static_cast<float>(i + 1));
        h.capture.push_slice(loud);
        h.render(256);
    }
    EXPECT_EQ(h.repaints, before + 1);
}

TEST(Renderer, RenderAllocatesAndFreesNothingAcrossEvents) {
    Harness h(48000);
    // A copy of the consumer handle that reads the same ring as h.recorded.
    auto recorder_ring = h.recorded;  // drained by the "recorder" below
    domain::RackState rack;
    std::vector<float> l(256), r(256), in(256, 0.2f), drain;
    testkit::AllocStats total;
    // Renders one block and adds up its heap calls. The input is pushed before the counter starts,
    // and racks and responses are also built outside it, so the totals belong to render alone.
    auto block = [&] {
        h.capture.push_slice(in);
        testkit::ThreadAllocCounter counter;
        renderer::render(*h.state, l, r);
        const auto s = counter.stats();
        total.frees += s.frees;
        total.allocations += s.allocations;  // the response's convolver was built before it was sent
    };
    for (int round = 0; round < 3; ++round) {
        rack.master_level_db = -1.0f * static_cast<float>(round);
        publish_rack(h.racks, rack);
        block();
        publish_ir(h.irs,
                   std::make_shared<backend::CabinetIr>(backend::CabinetIr{std::vector<float>(256, 0.01f), "ir"}));
        block();
        // The riff is on in rounds 0 and 2 and off in round 1, so starting, stopping and
        // restarting are all covered, each time with another choice.
        h.controls.riff_playing->store(round % 2 == 0);
        h.controls.riff_choice->store(static_cast<std::uint8_t>(round + 1));
        block();
        for (auto c : {LooperCommand::RecordOrOverdub, LooperCommand::None, LooperCommand::RecordOrOverdub,
                       LooperCommand::RecordOrOverdub, LooperCommand::Undo, LooperCommand::PlayOrStop}) {
            // Each command gets its own block, so that none is replaced by the next before render
            // has seen it.
            h.controls.looper->send(c);
            block();
        }
        h.recording->store(true);
        block();
        block();
        // Reuses one vector and empties the ring between rounds; it runs outside the counter, so
        // growth of the vector is not held against render.
        recorder_ring.drain_into(drain);
        h.recording->store(false);
        block();
        h.tapped();
    }
    EXPECT_EQ(total.allocations, 0u);
    EXPECT_EQ(total.frees, 0u);
}
