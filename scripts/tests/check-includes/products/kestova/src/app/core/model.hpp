#pragma once
// The application's model naming the kit (forbidden though the kit stands lower) and storage.

#include "ecomp/theme.hpp"
#include "storage/bank.hpp"
