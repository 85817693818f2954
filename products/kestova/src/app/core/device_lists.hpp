// The audio device lists, as the application names them. They live below the platform, whose
// device scan fills them.
#pragma once

#include "shared/device_lists.hpp"

namespace kestova::app::core {

using shared::DeviceLists;
using shared::RateRefusal;
using shared::RateRefusals;

}  // namespace kestova::app::core
