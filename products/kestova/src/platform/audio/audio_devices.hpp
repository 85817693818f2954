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

#include "device_core/choice.hpp"
#include "platform/audio/audio_error.hpp"
#include "sync_core/channel.hpp"
#include "platform/audio/engine_controls.hpp"

namespace kestova::platform::audio::audio_devices {

// The sample rates the audio settings offer, checked per device when a listing asks for it.
inline constexpr std::array<std::uint32_t, 5> kCheckedRates = {44100, 48000, 88200, 96000, 192000};

// A rate the device's format check refuses, and the check's reason.
struct RateRefusal {
    std::uint32_t rate = 0;
    std::string reason;
    friend bool operator==(const RateRefusal&, const RateRefusal&) = default;
};
using RateRefusals = std::map<std::string, std::vector<RateRefusal>>;

struct DeviceLists {
    std::vector<std::string> inputs;   // enumeration order, as the host gives them
    std::vector<std::string> outputs;  // the default output first, then ascending, each once
    // By device name (the first device of a name, as a stream would open it; "" is the system
    // default device), the checked rates each refuses; empty when the listing checked none.
    RateRefusals input_refusals = {};
    RateRefusals output_refusals = {};
    friend bool operator==(const DeviceLists&, const DeviceLists&) = default;
};

using ListResult = std::variant<DeviceLists, AudioError>;

// With `check_rates`, every device is asked about kCheckedRates too (slower: each answer may
// open the device).
ListResult list_devices(bool check_rates = false);
ListResult list_devices(device_core::Host& host, bool check_rates = false);

// The body of the (unnamed) scan thread: lists once (checking the rates), sends the result and
// wakes the UI when the receiving end still exists.
void scan_devices(sync_core::Sender<ListResult> sender, RepaintCallback wake);

}  // namespace kestova::platform::audio::audio_devices
