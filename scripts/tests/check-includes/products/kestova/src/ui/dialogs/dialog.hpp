#pragma once
// A dialog that uses a widget from below it (allowed) and a panel beside it (forbidden).

#include "ui/panels/panel.hpp"
#include "ui/widgets/button.hpp"
