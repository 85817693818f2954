// The status line's one message, as the application names it. It lives below the platform,
// whose audio section reports into it too.
#pragma once

#include "shared/status_notice.hpp"

namespace kestova::app::core {

using shared::printable_status_text;
using shared::StatusNotice;

}  // namespace kestova::app::core
