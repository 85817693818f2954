// The application's audio part on the scripted backend: start, apply with fall-back and the
// queued newest request, and the notice texts.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "device_core/fake.hpp"
#include "platform/audio/audio_section.hpp"
#include "testkit/wait.hpp"

namespace kestova::platform::audio {
namespace {

using device_core::ConfigRange;
using device_core::SampleFormat;
using device_core::fake::FakeDevice;
using device_core::fake::FakeHost;

// Every test gets a fresh section on the fake host with its one card. TearDown closes the engine
// while the card and host, which belong to a base class, still exist.
class Section : public ::testing::Test, protected device_core::fake::InstalledOneCard {
protected:
    void TearDown() override { section.close_engine(); }

    // The outcome is stored inside the polling condition, because each one is handed out once:
    // another poll after the wait would ask for the next. An empty result means that none came in
    // time.
    std::optional<AudioSettingsOutcome> wait_poll() {
        std::optional<AudioSettingsOutcome> r;
        ::testkit::wait_until([&] { return (r = section.poll_audio_settings(rack, notice)).has_value(); });
        return r;
    }

    AudioSection section;
    domain::RackState rack;
    shared::StatusNotice notice;
};

// Three starts in a row: one that succeeds at another rate than asked for, one that fails while
// the first engine plays, and one that fails with nothing playing.
TEST_F(Section, StartNoticesAndFailureWhilePlaying) {
    // The device only runs at 44100.
    card->default_output = device_core::OutputConfig{2, 44100, std::nullopt, SampleFormat::F32};
    card->outputs = std::vector<ConfigRange>{ConfigRange{2, 44100, 44100, std::nullopt, SampleFormat::F32}};
    storage::AudioSettings s;
    section.start_audio(s, rack, nullptr, notice);
    ASSERT_TRUE(section.fields().engine);
    EXPECT_EQ(section.fields().engine_counter, 1u);
    EXPECT_EQ(notice.text(), "Card gave 44100 Hz instead of 48000 Hz");
    EXPECT_EQ(notice.kind(), 1);

    storage::AudioSettings bad;
    bad.output = "Elsewhere";
    // The failed start must leave the running engine alone, and the end of the notice tells what
    // is still being played.
    section.start_audio(bad, rack, nullptr, notice);
    EXPECT_EQ(notice.text(),
              "Could not start audio: audio device error: output device not found: Elsewhere; available output "
              "devices: Card — still playing 44100 Hz · 256 frames");
    EXPECT_EQ(notice.kind(), 2);
    EXPECT_TRUE(section.fields().engine);

    // With the engine closed first, the same failure has no running stream to name and leaves no
    // summary behind.
    section.close_engine();
    section.start_audio(bad, rack, nullptr, notice);
    EXPECT_EQ(notice.text(),
              "Could not start audio: audio device error: output device not found: Elsewhere; available output "
              "devices: Card");
    EXPECT_FALSE(section.fields().summary);
}

// A device that runs one period only (a JACK server) sets its own: the setting's size it does
// not follow is no news, a size the user chose is told, as information; a rate it refuses is
// still a warning. What the stream runs at afterwards follows the backend's word, until the
// device goes away.
TEST_F(Section, ADevicesOwnPeriodIsInformationAndTheSummaryFollowsIt) {
    struct Case {
        std::uint32_t device_rate;
        std::uint32_t chosen_frames;  // 0: only started with the settings' size
        std::optional<std::string> notice;
        std::uint8_t kind;
    };
    // The rows combine a matching or differing rate with a default or chosen size. A differing
    // rate makes the notice an Error even when the size differs too; the size alone stays Info.
    // The kind in the first row is not compared, as there is no notice to carry it.
    const Case cases[] = {
        {48000, 0, std::nullopt, shared::StatusNotice::Info},
        {44100, 0, "Card gave 44100 Hz instead of 48000 Hz", shared::StatusNotice::Error},
        {48000, 512, "Card gave 64 frames instead of 512 frames", shared::StatusNotice::Info},
        {44100, 512, "Card gave 44100 Hz · 64 frames instead of 48000 Hz · 512 frames", shared::StatusNotice::Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice.value_or("no notice"));
        // Both ends of the range are 64, so no other size can be had from the card: a chosen 512
        // has to come back as 64.
        const device_core::BufferRange period{64, 64};
        card->default_output = device_core::OutputConfig{2, c.device_rate, period, SampleFormat::F32};
        card->outputs =
            std::vector<ConfigRange>{ConfigRange{2, c.device_rate, c.device_rate, period, SampleFormat::F32}};
        card->inputs = card->outputs;
        host->default_input = nullptr;
        notice.clear();
        section.start_audio({}, rack, nullptr, notice);
        ASSERT_TRUE(section.fields().engine) << notice.text().value_or("");
        // The chosen size goes through apply_audio_settings on a running engine. Its outcome is
        // awaited before the notice is read, since until then the notice holds the interim text.
        if (c.chosen_frames) {
            storage::AudioSettings chosen;
            chosen.buffer_frames = c.chosen_frames;
            ASSERT_TRUE(section.apply_audio_settings(chosen, rack, nullptr, notice));
            ASSERT_TRUE(wait_poll());
            ASSERT_TRUE(section.fields().engine) << notice.text().value_or("");
        }
        EXPECT_EQ(notice.text(), c.notice);
        if (c.notice) {
            EXPECT_EQ(notice.kind(), c.kind);
        }
        section.close_engine();
    }

    // The card still has the set-up of the last case, which is why 44100 Hz and 64 frames are
    // expected here.
    section.start_audio({}, rack, nullptr, notice);
    ASSERT_TRUE(section.fields().engine);
    const auto out = card->last_output();
    ASSERT_TRUE(out->config.state);
    EXPECT_EQ(section.running_summary()->actual_buffer_frames, 64u);
    // Writing to the stream's shared state stands for the backend reporting a new period. The next
    // summary must show it without a restart, with the rate unchanged.
    out->config.state->buffer_frames.store(256);
    EXPECT_EQ(section.running_summary()->actual_buffer_frames, 256u);
    EXPECT_EQ(section.running_summary()->actual_sample_rate, 44100u);
    EXPECT_EQ(section.running_summary()->requested_buffer_frames, 256u);
    EXPECT_FALSE(section.stream_lost());
    // Losing the device is reported only while an engine is there: closing it clears both the lost
    // state and the summary.
    card->unplug();
    EXPECT_TRUE(section.stream_lost());
    section.close_engine();
    EXPECT_FALSE(section.running_summary());
    EXPECT_FALSE(section.stream_lost());
}

TEST_F(Section, ApplyFallsBackToThePreviousSettings) {
    section.start_audio({}, rack, nullptr, notice);
    ASSERT_TRUE(section.fields().engine);
    storage::AudioSettings gone;
    gone.output = "Unplugged";
    EXPECT_TRUE(section.apply_audio_settings(gone, rack, nullptr, notice));
    EXPECT_EQ(notice.text(), "Applying audio settings…");
    // The old engine is already gone when the call returns, so going back to the previous settings
    // means starting an engine again.
    EXPECT_FALSE(section.fields().engine);
    auto outcome = wait_poll();
    ASSERT_TRUE(outcome);
    // The outcome names the settings that were asked for, not the restored ones, and
    // applied_cleanly tells the two endings apart.
    EXPECT_FALSE(outcome->applied_cleanly);
    EXPECT_EQ(outcome->requested.output, "Unplugged");
    ASSERT_TRUE(section.fields().engine);
    EXPECT_EQ(notice.text(),
              "audio stream could not start: audio device error: output device not found: Unplugged; available "
              "output devices: Card. Previous audio settings restored.");
    EXPECT_EQ(notice.kind(), 2);
    // The first start counted 1 and the restored engine 2; the attempt that failed in between is
    // not counted.
    EXPECT_EQ(section.fields().engine_counter, 2u);
}

// Request a is under way when b and c arrive, and only one request can wait, so c takes the place
// of b. The outcomes are 512 and then 1024, and 128 never shows up.
TEST_F(Section, ASecondRequestWhileApplyingIsAppliedAfterwards) {
    section.start_audio({}, rack, nullptr, notice);
    storage::AudioSettings a, b, c;
    a.buffer_frames = 512;
    b.buffer_frames = 128;
    c.buffer_frames = 1024;
    EXPECT_TRUE(section.apply_audio_settings(a, rack, nullptr, notice));
    EXPECT_TRUE(section.apply_audio_settings(b, rack, nullptr, notice));
    EXPECT_TRUE(section.apply_audio_settings(c, rack, nullptr, notice));  // the newest wins
    auto first = wait_poll();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->requested.buffer_frames, 512u);
    // The first outcome does not end the work: the queued request still counts as pending.
    EXPECT_TRUE(section.settings_job_pending());
    auto second = wait_poll();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->requested.buffer_frames, 1024u);
    EXPECT_TRUE(second->applied_cleanly);
    ASSERT_TRUE(section.fields().engine);
    EXPECT_EQ(section.fields().summary->actual_buffer_frames, 1024u);
    EXPECT_EQ(notice.text(), "Audio settings applied");
    EXPECT_FALSE(section.settings_job_pending());

    // Asking again for what is being applied drops the request queued before it.
    EXPECT_TRUE(section.apply_audio_settings(a, rack, nullptr, notice));
    EXPECT_TRUE(section.apply_audio_settings(b, rack, nullptr, notice));
    EXPECT_TRUE(section.apply_audio_settings(a, rack, nullptr, notice));
    // One outcome of 512 with nothing pending afterwards shows that b was dropped and that a was
    // not applied twice.
    auto only = wait_poll();
    ASSERT_TRUE(only);
    EXPECT_EQ(only->requested.buffer_frames, 512u);
    EXPECT_FALSE(section.settings_job_pending());
}

// The section is held by pointer so that it can be destroyed in the middle of an apply, while the
// card outlives it and its streams can still be looked at.
TEST_F(Section, EndingWhileSettingsAreAppliedStopsTheWorkersEngine) {
    auto owned = std::make_unique<AudioSection>();
    owned->start_audio({}, rack, nullptr, notice);
    ASSERT_TRUE(owned->fields().engine);
    storage::AudioSettings s;
    s.buffer_frames = 128;
    ASSERT_TRUE(owned->apply_audio_settings(s, rack, nullptr, notice));
    owned.reset();
    // The worker's new engine was handed back and dropped: no stream of the card is still alive.
    for (const auto& stream : card->streams()) {
        // Each stream's alive flag is read under that stream's own mutex.
        std::lock_guard lock(stream->mutex);
        EXPECT_FALSE(stream->alive);
    }
}

TEST_F(Section, CustomResponseIsPreparedAgainForANewRate) {
    std::vector<std::uint32_t> prepared;
    // The original response has 64 samples and the prepared one 70, so the length alone tells
    // which of them the section holds.
    auto ir = std::make_shared<const backend::CabinetIr>(backend::CabinetIr{std::vector<float>(64, 0.1f), "Room"});
    section.set_custom_ir("Room", ir, 44100, [&](std::uint32_t rate) {
        prepared.push_back(rate);
        return std::make_shared<const backend::CabinetIr>(backend::CabinetIr{std::vector<float>(70, 0.1f), "Room"});
    });
    section.start_audio({}, rack, nullptr, notice);
    ASSERT_TRUE(section.fields().engine);
    // The response was given for 44100 and the stream runs at 48000, so starting asks for it once
    // at the new rate.
    EXPECT_EQ(prepared, (std::vector<std::uint32_t>{48000}));
    storage::AudioSettings s;
    s.buffer_frames = 512;  // same rate: nothing to prepare
    section.apply_audio_settings(s, rack, nullptr, notice);
    ASSERT_TRUE(wait_poll());
    EXPECT_EQ(prepared.size(), 1u);
    EXPECT_EQ(section.fields().custom_ir->samples.size(), 70u);

    // The 512 frames stay set, so the rate is the only change from the settings before, and it
    // alone causes the second preparation.
    s.sample_rate = 96000;
    section.apply_audio_settings(s, rack, nullptr, notice);
    ASSERT_TRUE(wait_poll());
    ASSERT_TRUE(section.fields().engine);
    EXPECT_EQ(section.fields().summary->actual_sample_rate, 96000u);
    EXPECT_EQ(prepared, (std::vector<std::uint32_t>{48000, 96000}));
}

}  // namespace
}  // namespace kestova::platform::audio

#include "platform/audio/audio_devices.hpp"

namespace kestova::platform::audio {
namespace {

// The host lists B, Mic, A and a second B. Inputs keep that order and the repeated name, without
// A; outputs name B once and leave out Mic, which was given inputs only.
TEST(DeviceLists, InputsInHostOrderOutputsDefaultFirst) {
    FakeHost host;
    auto mic = std::make_shared<FakeDevice>("Mic");
    mic->inputs = std::vector<ConfigRange>{ConfigRange{}};
    auto b = FakeDevice::stereo("B");
    auto a = FakeDevice::stereo("A", false);
    host.list = {b, mic, a, FakeDevice::stereo("B")};
    host.default_output = b;
    auto r = audio_devices::list_devices(host);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value().inputs, (std::vector<std::string>{"B", "Mic", "B"}));
    EXPECT_EQ(r.value().outputs, (std::vector<std::string>{"B", "A"}));
    host.fail_devices = "no server";
    EXPECT_EQ(audio_devices::list_devices(host).error().to_string(),
              "audio device reported: input device list: no server");

    // Room for one result lets the scanning thread send and finish before anything receives, so it
    // can be joined first.
    auto [tx, rx] = sync_core::make_channel<audio_devices::ListResult>(1);
    host.fail_devices.reset();
    // The host lives on the stack, so the shared pointer gets a deleter that does nothing, and the
    // default host is reset before the test returns.
    device_core::set_default_host(std::shared_ptr<FakeHost>(&host, [](FakeHost*) {}));
    int woken = 0;
    // Joining before woken is read makes a plain int enough for the count.
    std::thread(audio_devices::scan_devices, std::move(tx), make_repaint_callback([&] { ++woken; })).join();
    device_core::set_default_host(nullptr);
    auto got = rx.recv();
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->ok());
    EXPECT_EQ(woken, 1);
}

}  // namespace
}  // namespace kestova::platform::audio
