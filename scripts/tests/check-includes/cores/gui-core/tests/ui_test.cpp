// A test of the GUI library on the kit's fixture (allowed: a fixture) and the kit (forbidden).
#include "ecomp/theme.hpp"
#include "ecomp_testkit/harness.hpp"
#include "gui_core/ui.hpp"
