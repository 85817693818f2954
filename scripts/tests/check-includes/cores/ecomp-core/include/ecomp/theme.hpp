#pragma once
// The kit on the GUI library below it (allowed).

#include "gui_core/ui.hpp"
