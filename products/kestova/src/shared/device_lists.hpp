// The audio devices as the settings offer them: plain lists the device scan fills and the
// settings body reads.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kestova::shared {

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

}  // namespace kestova::shared
