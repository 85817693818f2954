// The application's engine adapter over the real engine handle on the scripted device host.
#include "app/host_audio_engine.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "device_core/fake.hpp"

namespace {

using namespace kestova;
using kestova::app::HostAudioEngine;
using device_core::fake::FakeDevice;
using device_core::fake::FakeHost;

// Every test here runs against one scripted card that serves as the listed device and as both the
// default input and output. The engine member is built with the fixture, before SetUp installs the
// host, so a test must reach start() before device work is expected.
class HostAudioEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host = std::make_shared<FakeHost>();
    card = FakeDevice::stereo("Card");
    host->list = {card};
    host->default_input = card;
    host->default_output = card;
    device_core::set_default_host(host);
  }
  void TearDown() override {
    // The engine goes first, so that its shutdown still finds the scripted host installed; only
    // then is the default host cleared.
    engine.reset();
    device_core::set_default_host(nullptr);
  }

  // Settings are applied in the background, so the result has to be polled for. The loop makes up
  // to 1000 tries with 5 ms sleeps, about five seconds, and an empty result means that no reply
  // came in that time.
  std::optional<app::AudioSettingsReply> wait_reply() {
    for (int i = 0; i < 1000; ++i) {
      if (auto reply = engine->poll_settings(rack, notice)) return reply;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
  }

  std::shared_ptr<FakeHost> host;
  std::shared_ptr<FakeDevice> card;
  std::unique_ptr<HostAudioEngine> engine = std::make_unique<HostAudioEngine>(
      platform::audio::EngineControls::create(), nullptr);
  domain::RackState rack;
  storage::StatusNotice notice;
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
  ASSERT_TRUE(engine->apply_settings(bigger, rack, notice));
  // Accepting a request only starts it: the outcome is known once wait_reply has polled a reply.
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
  // Built on the 512-frame settings rather than the defaults, so the last check can tell a restore
  // of the previous settings from a fall back to 256 frames.
  missing.output = "No Such Card";
  ASSERT_TRUE(engine->apply_settings(missing, rack, notice));
  reply = wait_reply();
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->took_effect);
  EXPECT_TRUE(notice.is_error());
  const std::string text = *notice.text();
  // rfind with position 0 can match only at the start, so this is a prefix test; the
  // device-specific reason after it stays free.
  EXPECT_EQ(text.rfind("Could not start audio: ", 0), 0u) << text;
  EXPECT_NE(text.find(". Previous audio settings restored."), std::string::npos) << text;
  ASSERT_TRUE(engine->running());
  EXPECT_EQ(engine->stream()->settings, bigger);
}

TEST_F(HostAudioEngineTest, FailedFirstStartIsAnAudioErrorNotice) {
  storage::AudioSettings settings;
  settings.output = "No Such Card";
  engine->start(settings, rack, notice);
  EXPECT_FALSE(engine->running());
  EXPECT_EQ(notice.kind(), storage::StatusNotice::AudioError);
  EXPECT_EQ(notice.text()->rfind("Could not start audio: ", 0), 0u) << *notice.text();
  // Nothing ran before this start, so the notice must not speak of audio that goes on.
  EXPECT_EQ(notice.text()->find("still playing"), std::string::npos);
}

TEST_F(HostAudioEngineTest, EndingWhileSettingsAreAppliedWaitsForTheWorker) {
  storage::AudioSettings settings;
  engine->start(settings, rack, notice);
  ASSERT_TRUE(engine->running());
  settings.buffer_frames = 128;
  ASSERT_TRUE(engine->apply_settings(settings, rack, notice));
  // A second request while one is in flight is accepted without a second worker.
  EXPECT_TRUE(engine->apply_settings(settings, rack, notice));
  // No poll comes before this, so the destructor meets a request whose reply was never collected.
  // Returning from it without a hang or crash is what the test checks.
  engine.reset();
  SUCCEED();
}

}  // namespace
