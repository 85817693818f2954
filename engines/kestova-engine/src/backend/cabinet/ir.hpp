// A custom cabinet impulse response handed to the engine: mono samples already at the engine's
// rate and level-normalised, shared read-only between the UI and audio threads.
#pragma once

#include <string>
#include <vector>

namespace kestova::backend {

struct CabinetIr {
    std::vector<float> samples;
    std::string name;
};

}  // namespace kestova::backend
