#pragma once
// The platform reaching up into the application (forbidden) and down into storage (allowed).

#include "app/core/model.hpp"
#include "storage/bank.hpp"
