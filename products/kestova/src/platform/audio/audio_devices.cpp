/*
 * Lists the names of the input and output devices and, on request, which of the checked sample
 * rates each one refuses. Inputs are filtered from the host's device list and outputs come from a
 * listing of their own; if either fails, the whole listing is an error. The scan does this once
 * with the rates and passes the result, or the error, through a channel.
 */
#include "platform/audio/audio_devices.hpp"

namespace kestova::platform::audio::audio_devices {

namespace {

// Keeps only refused rates, so an empty result means that the device refused none of them.
std::vector<RateRefusal> refusals_of(const device_core::Device& device, bool input) {
    std::vector<RateRefusal> out;
    for (const std::uint32_t rate : kCheckedRates)
        if (auto why = device.rate_refusal(input, rate)) out.push_back({rate, std::move(*why)});
    return out;
}

// Refusals are kept by name, so of two devices sharing one the first decides. Null and nameless
// devices are skipped, and the default devices are asked separately.
void check_rates(device_core::Host& host, const std::vector<device_core::DevicePtr>& devices, DeviceLists& lists) {
    for (const auto& d : devices) {
        if (!d) continue;
        auto name = d->name();
        if (!name) continue;
        const bool in = device_core::has_input_config(*d), out = device_core::has_output_config(*d);
        if (in && !lists.input_refusals.count(name.value())) lists.input_refusals[name.value()] = refusals_of(*d, true);
        if (out && !lists.output_refusals.count(name.value()))
            lists.output_refusals[name.value()] = refusals_of(*d, false);
    }
    if (auto d = host.default_input_device()) lists.input_refusals[""] = refusals_of(*d, true);
    if (auto d = host.default_output_device()) lists.output_refusals[""] = refusals_of(*d, false);
}

}  // namespace

ListResult list_devices(device_core::Host& host, bool with_rates) {
    auto devices = host.devices();
    if (!devices) return AudioError::device("input device list: " + devices.error());
    DeviceLists lists;
    lists.inputs = device_core::device_names(devices.value(), &device_core::has_input_config);
    auto outputs = device_core::list_output_devices(host);
    if (!outputs.ok()) return AudioError::device("output device list: " + outputs.error().to_string());
    for (auto& e : outputs.value()) lists.outputs.push_back(std::move(e.name));
    if (with_rates) check_rates(host, devices.value(), lists);
    return lists;
}

ListResult list_devices(bool with_rates) { return list_devices(*device_core::default_host(), with_rates); }

void scan_devices(sync_core::Sender<ListResult> sender, RepaintCallback wake) {
    // No wake when the receiver is gone.
    if (sender.send(list_devices(true)) && wake && *wake) (*wake)();
}

}  // namespace kestova::platform::audio::audio_devices
