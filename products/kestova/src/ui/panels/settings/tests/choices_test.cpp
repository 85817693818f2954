// The settings dialog's selections and texts for requested settings.
#include "ui/panels/settings/choices.hpp"

#include <gtest/gtest.h>

namespace kestova::ui::panels::settings {
namespace {

TEST(SettingsChoices, RateAndBufferIndexes) {
    // Rates missing from kRates select index 1, so 22050 shows as 48000.
    EXPECT_EQ(rate_index(22050), 1u);
    EXPECT_EQ(kRates[rate_index(22050)], 48000u);
    EXPECT_EQ(rate_index(44100), 0u);
    EXPECT_EQ(rate_index(192000), 4u);
    // Sizes missing from the list select index 2 and not the nearest entry: 2048 does not go to
    // 1024 at index 4, nor 32 to 64 at index 0.
    EXPECT_EQ(buffer_index(300), 2u);
    EXPECT_EQ(buffer_index(2048), 2u);
    EXPECT_EQ(buffer_index(32), 2u);
    EXPECT_EQ(buffer_index(0), 2u);
    EXPECT_EQ(buffer_index(64), 0u);
    EXPECT_EQ(buffer_index(1024), 4u);
    EXPECT_EQ(rate_choices()[0], "44100 Hz");
    EXPECT_EQ(buffer_choices()[4], "1024");
}

TEST(SettingsChoices, DeviceIndexes) {
    // Selector entry 0 stands for the default device, so list position i is shown at i + 1. With
    // three devices the valid entries are 0 to 3, and 4 gives nullopt.
    const std::vector<std::string> devices = {"system", "USB Interface", "system"};
    EXPECT_EQ(device_index(std::nullopt, devices), 0u);
    EXPECT_EQ(device_index("system", devices), 1u);  // duplicate names: the first one
    EXPECT_EQ(device_index("USB Interface", devices), 2u);
    EXPECT_EQ(device_index("Unplugged", devices), 0u);  // vanished: the default is shown
    EXPECT_EQ(device_for_index(0, devices), std::nullopt);
    EXPECT_EQ(device_for_index(2, devices), "USB Interface");
    EXPECT_EQ(device_for_index(4, devices), std::nullopt);
}

TEST(SettingsChoices, BufferHintAndStatusLine) {
    storage::AudioSettings s;
    EXPECT_EQ(buffer_hint(s), "5.3 ms at 48000 Hz.");
    s.sample_rate = 192000;
    s.buffer_frames = 64;
    // 64 / 192000 s is 0.333 ms, shown with one decimal.
    EXPECT_EQ(buffer_hint(s), "0.3 ms at 192000 Hz.");

    app::core::StreamInfo stream{"JACK system", storage::AudioSettings{}, 48000, 256};
    EXPECT_EQ(status_text(storage::AudioSettings{}, stream), "JACK system \u00b7 48000 Hz \u00b7 256 frames (5.3 ms)");
    storage::AudioSettings changed;
    // One field that differs from the settings held in the stream is enough to replace the whole
    // status line.
    changed.input = "USB Interface";
    EXPECT_EQ(status_text(changed, stream), "Applying device settings\u2026");
}

TEST(SettingsChoices, AccentOrder) {
    EXPECT_EQ(accent_index(1), 0u);  // teal first
    EXPECT_EQ(accent_index(0), 1u);
    EXPECT_EQ(accent_index(7), 0u);
    EXPECT_EQ(accent_byte(1), 0u);  // Blue
    EXPECT_EQ(accent_byte(0), 1u);
    // accent_byte has to undo accent_index for each of the bytes 0 to 3, although 0 and 1 swap
    // places on the way.
    for (std::uint8_t b = 0; b < 4; ++b) EXPECT_EQ(accent_byte(accent_index(b)), b);
}

}  // namespace
}  // namespace kestova::ui::panels::settings
