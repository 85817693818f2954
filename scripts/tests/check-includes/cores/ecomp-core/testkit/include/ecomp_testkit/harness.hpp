#pragma once
// The kit's test fixture.

#include "ecomp/theme.hpp"
