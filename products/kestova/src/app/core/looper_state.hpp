// The looper's commands and states, as the application names them. They live below the platform,
// whose looper on the audio thread speaks the same values.
#pragma once

#include "shared/looper_state.hpp"

namespace kestova::app::core {

using shared::LooperCommand;
using shared::LooperState;

}  // namespace kestova::app::core
