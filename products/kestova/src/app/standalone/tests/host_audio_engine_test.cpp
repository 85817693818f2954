// The application's engine adapter over the real engine handle on the scripted device host.
#include "app/standalone/host_audio_engine.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "app/standalone/app.hpp"
#include "app/standalone/startup.hpp"
#include "device_core/fake.hpp"
#include "testkit/wait.hpp"

namespace {

using namespace kestova;
using device_core::fake::FakeDevice;
using device_core::fake::FakeHost;
using kestova::app::standalone::HostAudioEngine;

// Base classes are built before members, so the one-card device host is in place when the engine
// member is created.
class HostAudioEngineTest : public ::testing::Test, protected device_core::fake::InstalledOneCard {
protected:
    // Members are destroyed in reverse order, so without this the engine would outlive the rack
    // and notice that were passed to it.
    void TearDown() override { engine.reset(); }

    // Polls until the settings worker has an answer. The lambda stores each poll's result in the
    // outer variable, so the reply that ends the wait is the one returned. The result is empty if
    // the wait ends without a reply, hence the assertions at the callers.
    std::optional<app::standalone::AudioSettingsReply> wait_reply() {
        std::optional<app::standalone::AudioSettingsReply> reply;
        ::testkit::wait_until([&] { return (reply = engine->poll_settings(rack, notice)).has_value(); });
        return reply;
    }

    std::unique_ptr<HostAudioEngine> engine =
        std::make_unique<HostAudioEngine>(platform::audio::EngineControls::create(), nullptr);
    domain::RackState rack;
    shared::StatusNotice notice;
};

TEST_F(HostAudioEngineTest, StartsAppliesAndRestores) {
    storage::AudioSettings settings;
    engine->start(settings, rack, notice);
    ASSERT_TRUE(engine->running()) << notice.text().value_or("");
    ASSERT_TRUE(engine->stream());
    EXPECT_EQ(engine->stream()->device_text, "Card");
    EXPECT_EQ(engine->stream()->buffer_frames, 256u);
    EXPECT_TRUE(engine->meters());

    storage::AudioSettings bigger = settings;
    bigger.buffer_frames = 512;
    // True means only that the request was accepted. The outcome arrives later through
    // poll_settings, and until then the change counts as in flight.
    ASSERT_TRUE(engine->apply_settings(bigger, rack, notice));
    EXPECT_TRUE(engine->settings_in_flight());
    EXPECT_EQ(*notice.text(), "Applying audio settings…");
    auto reply = wait_reply();
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->took_effect) << notice.text().value_or("");
    EXPECT_EQ(*notice.text(), "Audio settings applied");
    ASSERT_TRUE(engine->running());
    EXPECT_EQ(engine->stream()->settings, bigger);
    EXPECT_TRUE(engine->meters());

    // A device that is not there: the previous settings come back.
    storage::AudioSettings missing = bigger;
    // Built from the 512-frame settings, so what comes back after the failure can be told apart
    // from the 256 frames of the first start.
    missing.output = "No Such Card";
    ASSERT_TRUE(engine->apply_settings(missing, rack, notice));
    reply = wait_reply();
    ASSERT_TRUE(reply);
    // The reply reports failure although the engine is running again, so took_effect speaks of the
    // requested settings and not of whether there is sound.
    EXPECT_FALSE(reply->took_effect);
    EXPECT_TRUE(notice.is_error());
    // The worker's text is the start error as the engine gives it.
    EXPECT_EQ(*notice.text(),
              "audio stream could not start: audio device error: output device not found: No Such Card; "
              "available output devices: Card. Previous audio settings restored.");
    ASSERT_TRUE(engine->running());
    EXPECT_EQ(engine->stream()->settings, bigger);
}

// What the application shows of the stream follows what the backend says it runs at now; once
// the device is gone, the meters the stream left are not shown.
TEST_F(HostAudioEngineTest, TheStreamShownFollowsTheBackendAndLosingItSilencesTheMeters) {
    engine->start(storage::AudioSettings{}, rack, notice);
    ASSERT_TRUE(engine->running()) << notice.text().value_or("");
    const auto out = card->last_output();
    ASSERT_TRUE(out && out->config.state);
    // Plays the part of a backend that changes its buffer size while running. The stream read
    // afterwards must show 64 frames, while its settings keep the 256 that were asked for.
    out->config.state->buffer_frames.store(64);
    ASSERT_TRUE(engine->stream());
    EXPECT_EQ(engine->stream()->buffer_frames, 64u);
    EXPECT_EQ(engine->stream()->settings.buffer_frames, 256u);
    // Latency follows the live size: 64 frames at 48000 per second last 1.3333 ms, where the
    // requested 256 would give 5.3333 ms.
    EXPECT_NEAR(engine->stream()->latency_ms(), 1.3333f, 1e-3f);

    EXPECT_TRUE(engine->meters());
    EXPECT_FALSE(engine->stream_lost());
    card->unplug();
    EXPECT_TRUE(engine->stream_lost());
    EXPECT_FALSE(engine->meters());
    // Losing the device does not end the running state. Callers have to ask stream_lost() to learn
    // of it.
    EXPECT_TRUE(engine->running());
}

TEST_F(HostAudioEngineTest, FailedFirstStartIsAnAudioErrorNotice) {
    storage::AudioSettings settings;
    settings.output = "No Such Card";
    engine->start(settings, rack, notice);
    EXPECT_FALSE(engine->running());
    EXPECT_EQ(notice.kind(), shared::StatusNotice::AudioError);
    EXPECT_EQ(notice.text()->rfind("Could not start audio: ", 0), 0u) << *notice.text();
    // There was no earlier stream to fall back on, so the text must not claim that one goes on.
    EXPECT_EQ(notice.text()->find("still playing"), std::string::npos);
}

TEST_F(HostAudioEngineTest, TheStandaloneAppSharesItsControlsWithTheEngine) {
    // The data folder variable is set before the app is composed and cleared only after it is
    // destroyed, so it covers the app's whole life.
    const auto home = std::filesystem::temp_directory_path() / ("kestova-host-engine-" + std::to_string(::getpid()));
    ::setenv("KESTOVA_DATA_HOME", home.c_str(), 1);
    // Held by pointer so that the app can be destroyed before its data folder is removed.
    auto composed_app = std::make_unique<app::standalone::App>(
        app::standalone::standalone_parts(app::standalone::LoadedSettings{}, [] {}));
    app::standalone::App& composed = *composed_app;
    // Composing opens no device: the listing waits for the first audio start.
    EXPECT_TRUE(composed.audio.device_lists.outputs.empty());
    composed.list_start_devices();
    EXPECT_EQ(composed.audio.device_lists.outputs, std::vector<std::string>{"Card"});
    EXPECT_EQ(composed.audio.device_lists.inputs, std::vector<std::string>{"Card"});
    ASSERT_TRUE(composed.audio.device_lister);
    // The lister hands back a fresh result and leaves the app's stored lists as they were, which
    // the check for empty refusals below relies on.
    const auto listed = composed.audio.device_lister();
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(listed.value().inputs, composed.audio.device_lists.inputs);
    EXPECT_EQ(listed.value().outputs, composed.audio.device_lists.outputs);
    // The settings' scan also asks each device about the offered rates; the start-up listing does not.
    EXPECT_TRUE(listed.value().output_refusals.count("Card"));
    EXPECT_TRUE(listed.value().input_refusals.count(""));
    EXPECT_TRUE(composed.audio.device_lists.output_refusals.empty());

    composed.start_requested_audio();
    ASSERT_TRUE(composed.audio.engine->running()) << composed.state.notice.text().value_or("");
    // The cast to a reference throws if the app was composed with another kind of engine, which
    // fails the test.
    auto& host_engine = dynamic_cast<HostAudioEngine&>(*composed.audio.engine);
    // Compares the pointers and not the flags, so both sides must hold the same object. Equal
    // values in two separate flags would not pass.
    EXPECT_EQ(host_engine.controls().bypass, composed.audio.controls.bypass);
    // The toggle goes through the app, and its effect is then read on the engine's side of the
    // shared flag.
    composed.apply_actions(std::vector<app::core::Action>{app::core::Action::ToggleBypass{}});
    EXPECT_TRUE(host_engine.controls().bypass->load());
    composed_app.reset();
    ::unsetenv("KESTOVA_DATA_HOME");
    std::filesystem::remove_all(home);
}

TEST_F(HostAudioEngineTest, EndingWhileSettingsAreAppliedWaitsForTheWorker) {
    storage::AudioSettings settings;
    engine->start(settings, rack, notice);
    ASSERT_TRUE(engine->running());
    settings.buffer_frames = 128;
    ASSERT_TRUE(engine->apply_settings(settings, rack, notice));
    // A second request while one is in flight is accepted without a second worker.
    EXPECT_TRUE(engine->apply_settings(settings, rack, notice));
    // No reply has been polled for, so the engine is destroyed with the change still pending.
    engine.reset();
    // The worker's engine was stopped before the adapter went away.
    for (const auto& stream : card->streams()) {
        // The flag is read under the stream's own mutex. The loop covers each stream the card
        // lists, whether it came from the first start or from the change.
        std::lock_guard lock(stream->mutex);
        EXPECT_FALSE(stream->alive);
    }
}

}  // namespace
