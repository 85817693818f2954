// The device names the audio settings offer, and the scan thread that lists them off the UI thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "device_core/choice.hpp"
#include "platform/audio/audio_error.hpp"
#include "platform/audio/channel.hpp"
#include "platform/audio/engine_controls.hpp"

namespace kestova::platform::audio::audio_devices {

struct DeviceLists {
    std::vector<std::string> inputs;   // enumeration order, as the host gives them
    std::vector<std::string> outputs;  // the default output first, then ascending, each once
    friend bool operator==(const DeviceLists&, const DeviceLists&) = default;
};

using ListResult = std::variant<DeviceLists, AudioError>;

ListResult list_devices();
ListResult list_devices(device_core::Host& host);

// The body of the (unnamed) scan thread: lists once, sends the result and wakes the UI when the
// receiving end still exists.
void scan_devices(Sender<ListResult> sender, RepaintCallback wake);

}  // namespace kestova::platform::audio::audio_devices
