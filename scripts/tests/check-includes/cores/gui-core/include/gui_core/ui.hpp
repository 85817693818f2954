#pragma once
// The GUI library reaching up into the kit's fixture (forbidden outside its tests).

#include "ecomp_testkit/harness.hpp"
