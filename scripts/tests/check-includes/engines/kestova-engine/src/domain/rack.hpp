#pragma once
// The rack reaching up into the chain (forbidden).

#include "backend/chain.hpp"
