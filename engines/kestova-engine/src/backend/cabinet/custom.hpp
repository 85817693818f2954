// A custom impulse response together with the convolver built from it. Building one allocates,
// so it is prepared away from the audio thread; installing it in the cabinet only swaps a
// pointer, and the one it replaces travels back to be freed where it was made.
#pragma once

#include <memory>

#include "backend/cabinet/ir.hpp"
#include "fx_core/convolver.hpp"

namespace kestova::backend {

struct CustomCabinet {
    std::shared_ptr<const CabinetIr> ir;
    fx_core::Convolver convolver;
};

// None for a null response. Allocates: never on the audio thread.
std::shared_ptr<CustomCabinet> prepare_custom_cabinet(std::shared_ptr<const CabinetIr> ir);

}  // namespace kestova::backend
