// The device names the audio settings offer, and the scan thread that lists them off the UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "result_core/result.hpp"
#include "shared/device_lists.hpp"
#include "device_core/choice.hpp"
#include "platform/audio/audio_error.hpp"
#include "sync_core/channel.hpp"
#include "platform/audio/engine_controls.hpp"

namespace kestova::platform::audio::audio_devices {

// The sample rates the audio settings offer, checked per device when a listing asks for it.
inline constexpr std::array<std::uint32_t, 5> kCheckedRates = {44100, 48000, 88200, 96000, 192000};

using shared::RateRefusal;
using shared::RateRefusals;

using shared::DeviceLists;

using ListResult = result_core::Result<DeviceLists, AudioError>;

// With `check_rates`, every device is asked about kCheckedRates too (slower: each answer may
// open the device).
ListResult list_devices(bool check_rates = false);
ListResult list_devices(device_core::Host& host, bool check_rates = false);

// The body of the (unnamed) scan thread: lists once (checking the rates), sends the result and
// wakes the UI when the receiving end still exists.
void scan_devices(sync_core::Sender<ListResult> sender, RepaintCallback wake);

}  // namespace kestova::platform::audio::audio_devices
