// Everything of the GUI library in one include.
#pragma once

#include "gui_core/containers.hpp"
#include "gui_core/context.hpp"
#include "gui_core/id.hpp"
#include "gui_core/input.hpp"
#include "gui_core/math.hpp"
#include "gui_core/memory_map.hpp"
#include "gui_core/output.hpp"
#include "gui_core/painter.hpp"
#include "gui_core/shapes.hpp"
#include "gui_core/style.hpp"
#include "gui_core/tessellator.hpp"
#include "gui_core/text.hpp"
#include "gui_core/ui.hpp"
