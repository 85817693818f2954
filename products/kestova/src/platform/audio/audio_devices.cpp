#include "platform/audio/audio_devices.hpp"

namespace kestova::platform::audio::audio_devices {

ListResult list_devices(device_core::Host& host) {
    auto devices = host.devices();
    if (!devices) return AudioError::device("input device list: " + devices.error());
    DeviceLists lists;
    lists.inputs = device_core::device_names(devices.value(), &device_core::has_input_config);
    auto outputs = device_core::list_output_devices(host);
    if (outputs.index() == 1) return AudioError::device("output device list: " + std::get<1>(outputs).to_string());
    for (auto& e : std::get<0>(outputs)) lists.outputs.push_back(std::move(e.name));
    return lists;
}

ListResult list_devices() { return list_devices(*device_core::default_host()); }

void scan_devices(Sender<ListResult> sender, RepaintCallback wake) {
    if (sender.send(list_devices()) && wake && *wake) (*wake)();
}

}  // namespace kestova::platform::audio::audio_devices
