// The engine's life on the scripted backend: device choice, capture, the output worker's
// fallbacks, the callback adapter's chunking and formats, and what the start reports.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "device_core/fake.hpp"
#include "platform/audio/engine_handle.hpp"
#include "platform/audio/input/capture.hpp"
#include "platform/audio/output_adapter.hpp"
#include "testkit/alloc_counter.hpp"

namespace kestova::platform::audio {
namespace {

using device_core::ConfigRange;
using device_core::SampleFormat;
using device_core::fake::FakeDevice;
using device_core::fake::FakeHost;

// Fixes how fill_chunks cuts one host buffer into render calls. Buffer lengths count interleaved
// samples, while the expected calls count frames, so 600 samples on two channels are 300 frames.
TEST(OutputChunks, RenderCallsPerHostBuffer) {
    struct Case {
        std::size_t channels, samples, chunk;
        std::vector<std::size_t> calls;
    };
    // With a chunk of 256, 300 frames give calls of 256 and 44. Seven stereo samples hold 3 whole
    // frames and one sample over. In the last two cases the chunk is longer than the frame limit
    // passed to fill_chunks, so 1500 frames become 1024 and 476.
    const Case cases[] = {
        {2, 2 * 1024, 256, {256, 256, 256, 256}},
        {2, 2 * 300, 256, {256, 44}},
        {2, 7, 256, {3}},
        {1, 300, 512, {300}},
        // A device whose buffers exceed the renderer's block: sub-blocks, no silent tail.
        {2, 2 * 2048, 2048, {1024, 1024}},
        {2, 2 * 1500, 1500, {1024, 476}},
    };
    for (const auto& c : cases) {
        std::vector<float> left(c.chunk), right(c.chunk);
        // 9.0 is a value the renderer below does not produce, so a sample that fill_chunks leaves
        // unwritten fails the checks.
        std::vector<float> out(c.samples, 9.0f);
        std::vector<std::size_t> calls;
        output_adapter::fill_chunks(out.data(), out.size(), c.channels, c.chunk, std::span<float>(left),
                                    std::span<float>(right), RenderState::kMaxFrames,
                                    [&](std::span<float> l, std::span<float> r) {
                                        calls.push_back(l.size());
                                        std::fill(l.begin(), l.end(), 0.25f);
                                        std::fill(r.begin(), r.end(), -0.25f);
                                    });
        EXPECT_EQ(calls, c.calls) << c.samples << "/" << c.chunk;
        const std::size_t whole = c.samples - c.samples % c.channels;
        for (std::size_t i = 0; i < whole; ++i) {
            // Stereo output alternates left and right. One channel gets both sides folded
            // together, and 0.25 with -0.25 cancels to 0.
            const float want = c.channels == 1 ? 0.0f : (i % 2 == 0 ? 0.25f : -0.25f);
            ASSERT_EQ(out[i], want) << i;
        }
        // Samples after the last whole frame must be written as silence: of 7 stereo samples,
        // index 6 is expected to be 0.
        for (std::size_t i = whole; i < c.samples; ++i) EXPECT_EQ(out[i], 0.0f);
    }
}

// The render callback does nothing here, so what comes out is what left and right already held.
TEST(OutputChunks, SixChannelsGetSilenceBeyondTheSecondAndU16Offsets) {
    std::vector<float> left(4, 0.5f), right(4, -0.5f);
    std::vector<std::uint16_t> out(6 * 4);
    output_adapter::fill_chunks(out.data(), out.size(), 6, 4, std::span<float>(left), std::span<float>(right), 1024,
                                [](std::span<float>, std::span<float>) {});
    // Unsigned samples have their midpoint at 32768: 0.5 becomes 32768 + 16384 = 49152, and -0.5
    // becomes 32768 - 16384 = 16384. The channels after the second sit at the midpoint itself,
    // which is silence in this format.
    EXPECT_EQ(out[0], 49152);
    EXPECT_EQ(out[1], 16384);
    for (int j = 2; j < 6; ++j) EXPECT_EQ(out[j], 32768);
}

TEST(OutputAdapterSlot, ASecondStreamPlaysSilence) {
    auto slot = std::make_shared<AdapterSlot>();
    // The slot is marked as taken before this state's first callback, which puts the state in the
    // place of a second stream on the same slot.
    slot->taken = 1;
    OutputCallbackState state;
    state.slot = slot;
    // The buffers start at a non-silent value, so the callback has to write silence and not merely
    // return. Silence depends on the format: 32768 for unsigned samples, 0 for floats.
    std::vector<std::uint16_t> u16(64, 1);
    output_adapter::on_output(state, u16.data(), u16.size());
    for (auto v : u16) ASSERT_EQ(v, 32768);
    std::vector<float> f32(64, 1.0f);
    output_adapter::on_output(state, f32.data(), f32.size());
    for (auto v : f32) ASSERT_EQ(v, 0.0f);
}

// One state is fed four times with different channel counts and sample formats, and the ring is
// read once at the end, so the order of the six results matters too. The last argument of on_input
// counts samples, not frames.
TEST(CaptureInput, FoldsToMonoInBatches) {
    auto ends = sync_core::SpscRing<float>::create(1024);
    capture::InputState st{ends.producer, 2};
    const std::int16_t stereo[] = {16384, -16384, 16384, 16384};
    capture::on_input(st, stereo, 4);
    st.channels = 1;
    const std::int16_t mono[] = {16384};
    capture::on_input(st, mono, 1);
    const std::uint16_t u[] = {32768, 0};
    capture::on_input(st, u, 2);
    st.channels = 4;
    const float quad[] = {0.2f, 0.4f, 0.9f, 0.9f};
    capture::on_input(st, quad, 4);
    float got[6] = {};
    ASSERT_EQ(ends.consumer.pop_slice(std::span<float>(got, 6)), 6u);
    // The stereo frames average to (0.5 - 0.5) / 2 = 0 and (0.5 + 0.5) / 2 = 0.5, and the mono
    // sample stays 0.5. Unsigned 32768 and 0 become 0 and -1. Of four channels only the first two
    // count: (0.2 + 0.4) / 2 = 0.3.
    EXPECT_FLOAT_EQ(got[0], 0.0f);
    EXPECT_FLOAT_EQ(got[1], 0.5f);
    EXPECT_FLOAT_EQ(got[2], 0.5f);
    EXPECT_FLOAT_EQ(got[3], 0.0f);
    EXPECT_FLOAT_EQ(got[4], -1.0f);
    EXPECT_FLOAT_EQ(got[5], 0.3f);

    // 301 samples on a stereo device: 150 frames, the odd sample ignored.
    st.channels = 2;
    std::vector<float> buf(301, 0.1f);
    capture::on_input(st, buf.data(), buf.size());
    EXPECT_EQ(ends.consumer.available(), 150u);
    ends.consumer.discard_all();

    // Ring 100 from full: a batch of 128 keeps 100.
    auto small = sync_core::SpscRing<float>::create(256);
    // 156 of 256 places are filled, which leaves 100. Of the 128 samples pushed next, 100 fit and
    // 28 are lost, and the ring ends exactly full.
    std::vector<float> fill(156, 0.0f);
    small.producer.push_slice(fill);
    capture::InputState s2{small.producer, 1};
    std::vector<float> batch(128, 0.5f);
    capture::on_input(s2, batch.data(), batch.size());
    EXPECT_EQ(small.consumer.available(), 256u);
}

// Of a stereo input whose backend tells which channels have a source, an unwired channel is left
// out of the fold; with both or neither wired, both count.
TEST(CaptureInput, LeavesAnUnwiredChannelOutOfTheFold) {
    struct Case {
        std::uint32_t wired;
        float expected;
    };
    // Bit 0 stands for the first channel and bit 1 for the second. Both together give (0.6 + 0.1)
    // / 2 = 0.35, one alone gives its own sample undivided. Higher bits have no say on a stereo
    // input: 0b101 gives the same 0.6 as 0b01.
    const Case cases[] = {{0b11, 0.35f}, {0b01, 0.6f}, {0b10, 0.1f}, {0b00, 0.35f}, {~0u, 0.35f}, {0b101, 0.6f}};
    for (const Case& c : cases) {
        auto ends = sync_core::SpscRing<float>::create(64);
        auto sources = std::make_shared<device_core::StreamState>();
        sources->connected.store(c.wired);
        capture::InputState st{ends.producer, 2, sources};
        const float frame[] = {0.6f, 0.1f};
        capture::on_input(st, frame, 2);
        float got = 0;
        ASSERT_EQ(ends.consumer.pop_slice(std::span<float>(&got, 1)), 1u) << c.wired;
        EXPECT_FLOAT_EQ(got, c.expected) << "wired " << c.wired;
    }
}

// A fake host installed for the test's lifetime.
class FakeEngine : public ::testing::Test, protected device_core::fake::InstalledOneCard {
protected:
    StartResult start(storage::AudioSettings s) {
        return EngineHandle::start(s, domain::RackState{}, nullptr, 1, nullptr, controls);
    }
    // A start that succeeded has no error to read, so it yields a marker text. A test that expects
    // a failure then shows a plain mismatch.
    static std::string error_of(const StartResult& r) {
        return !r.ok() ? r.error().to_string() : std::string("<started>");
    }

    EngineControls controls = EngineControls::create();
};

// Asks for 22050 Hz and 100 frames and expects the stream to be opened with 48000 Hz and 256
// frames, the values the summary and the latency then follow.
TEST_F(FakeEngine, RequestIsNormalisedAndPlaysWithoutAllocating) {
    storage::AudioSettings s;
    s.sample_rate = 22050;
    s.buffer_frames = 100;
    auto r = start(s);
    ASSERT_TRUE(r.ok()) << error_of(r);
    auto& engine = r.value();
    auto out = card->last_output();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->config.sample_rate, 48000u);
    EXPECT_EQ(out->config.fixed_frames, 256u);
    EXPECT_EQ(engine.summary().actual_buffer_frames, 256u);
    EXPECT_EQ(engine.summary().device_name, "Card");
    EXPECT_FALSE(engine.input_missing());
    // 256 frames / 48000 Hz = 5.3333 ms.
    EXPECT_NEAR(latency_ms(engine.summary()), 5.3333f, 1e-3f);

    // Input through capture into the chain and out; the callbacks allocate nothing.
    auto in = card->last_input();
    ASSERT_TRUE(in);
    std::vector<float> input(512), output(512);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = 0.3f * std::sin(0.05f * static_cast<float>(i));
    // This first block is pumped before the allocation counter exists, so work done once by the
    // first callback is not counted. The input and output buffers are made earlier for the same
    // reason.
    ASSERT_TRUE(FakeDevice::pump(*out, output.data(), output.size()));  // hand-over
    double energy = 0;
    {
        testkit::ThreadAllocCounter counter;
        for (int k = 0; k < 200; ++k) {
            // Input goes before output in each round, so that captured samples are waiting when
            // the output callback runs.
            FakeDevice::pump(*in, input.data(), input.size());
            FakeDevice::pump(*out, output.data(), output.size());
            for (float v : output) {
                ASSERT_TRUE(std::isfinite(v));
                energy += double(v) * v;
            }
        }
        EXPECT_TRUE(counter.stats().clean());
    }
    // Finite samples alone would also pass for pure silence; the summed energy shows that
    // something was played.
    EXPECT_GT(energy, 0.0);

    card->unplug();
    EXPECT_EQ(device_core::stream_error_text(engine.stream_status()), "audio output device is no longer available");
}

// The steps share one card and one settings object, so each fault is cleared before the next is
// set. Otherwise an earlier fault could end the start first and give the wrong message.
TEST_F(FakeEngine, StartFailures) {
    storage::AudioSettings s;
    s.output = "Nope";
    EXPECT_EQ(error_of(start(s)),
              "audio stream could not start: audio device error: output device not found: Nope; available output "
              "devices: Card");
    s.output.reset();
    // An input name that matches nothing is reported without the "audio stream could not start"
    // prefix that the unknown output gets.
    s.input = "Guitar";
    EXPECT_EQ(error_of(start(s)), "no audio device matches `Guitar`");
    s.input.reset();
    // fail_build refuses the attempt with a fixed buffer and the one with the default buffer
    // alike, which is why the message carries both reasons.
    card->fail_build = "busy";
    EXPECT_EQ(error_of(start(s)),
              "audio stream could not start: audio stream error: output stream failed with fixed buffer (audio stream "
              "error: busy); default buffer also failed: audio stream error: busy");
    card->fail_build.reset();
    card->fail_play = "gone";
    EXPECT_EQ(error_of(start(s)),
              "audio stream could not start: audio stream error: could not start the output stream: gone");
    card->fail_play.reset();
    card->default_output.reset();
    EXPECT_EQ(error_of(start(s)),
              "audio stream could not start: audio device error: could not read the default output format: no default "
              "format");
}

TEST_F(FakeEngine, FixedBufferRefusedFallsBackAndReportsTheHostBuffer) {
    // Only builds that ask for a fixed size are refused, so the second attempt, without one,
    // succeeds. The summary keeps both numbers apart: 256 frames requested, 1024 given by the
    // host.
    card->fail_fixed_build = "no fixed buffers";
    card->host_default_frames = 1024;
    auto r = start({});
    ASSERT_TRUE(r.ok()) << error_of(r);
    EXPECT_EQ(card->last_output()->config.fixed_frames, std::nullopt);
    EXPECT_EQ(r.value().summary().actual_buffer_frames, 1024u);
    EXPECT_EQ(r.value().summary().requested_buffer_frames, 256u);
}

// When no input is named, a capture side that cannot be had does not stop the start: the engine
// plays and input_missing() tells of it.
TEST_F(FakeEngine, MissingDefaultInputStartsWithoutCapture) {
    struct Case {
        const char* what;
        std::function<void(FakeHost&, FakeDevice&)> script;
    };
    const Case cases[] = {
        {"no default input", [](FakeHost& h, FakeDevice&) { h.default_input = nullptr; }},
        {"input play fails", [](FakeHost&, FakeDevice& d) { d.fail_input_play = "device busy"; }},
        {"only six channels",
         [](FakeHost&, FakeDevice& d) {
             d.inputs = std::vector<ConfigRange>{ConfigRange{6, 8000, 96000, std::nullopt, SampleFormat::F32}};
         }},
    };
    for (const auto& c : cases) {
        // The scripts change the installed host and card, so each case starts from a new
        // installation. The script has to run before start(), which reads what it set.
        install_again();
        c.script(*host, *card);
        auto r = start({});
        ASSERT_TRUE(r.ok()) << c.what << ": " << error_of(r);
        EXPECT_TRUE(r.value().input_missing()) << c.what;
    }
    // A named input whose stream cannot start is an error.
    install_again();
    card->fail_input_play = "device busy";
    storage::AudioSettings s;
    // The same failure as in the second case above, but now the input is asked for by name, and
    // that alone turns a missing input into an error.
    s.input = "Card";
    EXPECT_EQ(error_of(start(s)), "audio stream could not start: input start: device busy");
}

TEST_F(FakeEngine, DroppingTheHandleDropsTheStream) {
    auto r = start({});
    ASSERT_TRUE(r.ok()) << error_of(r);
    // The stream is fetched while the handle still exists, so that its state can be looked at
    // after the handle is gone.
    auto out = card->last_output();
    { auto gone = std::move(r.value()); }
    // The alive flag is read under the stream's own mutex.
    std::lock_guard lock(out->mutex);
    EXPECT_FALSE(out->alive);
}

}  // namespace
}  // namespace kestova::platform::audio

namespace kestova::platform::audio {
namespace {

TEST_F(FakeEngine, AnInputThatNeverReportsIsGivenUpAfterTheDeadline) {
    // The input never opens: the start can only end through its deadline.
    card->input_build_hangs = true;
    storage::AudioSettings s;
    // The input is named so that its failure to start counts as an error and is not passed over as
    // a missing default input.
    s.input = "Card";
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(error_of(start(s)), "audio stream could not start: the input did not start within 5000 ms");
    // The elapsed time shows that the error came from waiting out the deadline and not from an
    // early refusal.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(kStartDeadlineMs));
    // Lets the hung build go on. It comes after start() has returned, because releasing it sooner
    // would remove the hang under test.
    card->release_hung_builds();
}

// Here the output hangs and no input is named. The message differs from the input's, though both
// waits last 5000 ms.
TEST_F(FakeEngine, AnOutputStuckAfterPreparingIsGivenUpAfterTheDeadline) {
    // The worker has prepared the engine; opening the device then hangs. Without a deadline the
    // start would wait for it for ever.
    card->output_build_hangs = true;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(error_of(start({})), "audio stream could not start: audio stream start timed out after 5000 ms");
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(kStartDeadlineMs));
    card->release_hung_builds();
}

}  // namespace
}  // namespace kestova::platform::audio

namespace kestova::platform::audio {
namespace {

TEST_F(FakeEngine, UnreadableNameIsReportedAsDefaultAndTheDeviceFormatIsUsed) {
    card->name_.reset();
    // The default format and the one supported range agree on mono, 48000 Hz and unsigned samples,
    // so the engine has no float format to choose and must convert its output.
    card->default_output = device_core::OutputConfig{1, 48000, std::nullopt, SampleFormat::U16};
    card->outputs = std::vector<ConfigRange>{ConfigRange{1, 48000, 48000, std::nullopt, SampleFormat::U16}};
    // Without a default input the engine still starts, and no captured signal can push the output
    // away from the midpoint.
    host->default_input = nullptr;
    auto r = start({});
    ASSERT_TRUE(r.ok()) << error_of(r);
    EXPECT_EQ(r.value().summary().device_name, "default");
    auto out = card->last_output();
    EXPECT_EQ(out->format, SampleFormat::U16);
    // Zero is the lowest unsigned value, 32768 away from silence, so a sample left unwritten falls
    // far outside the tolerance of 64, which is about 0.2 % of full scale.
    std::vector<std::uint16_t> buf(256, 0);
    ASSERT_TRUE(FakeDevice::pump(*out, buf.data(), buf.size()));
    for (auto v : buf) ASSERT_NEAR(v, 32768, 64);  // a quiet mono signal around the unsigned midpoint
}

}  // namespace
}  // namespace kestova::platform::audio
