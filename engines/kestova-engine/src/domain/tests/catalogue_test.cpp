#include "domain/catalogue.hpp"

#include <gtest/gtest.h>

namespace kestova::domain {
namespace {

static_assert(catalogue_control_count() == 95);
static_assert(MODULE_CATALOGUE.size() == MODULE_KIND_COUNT);

TEST(Catalogue, Smoke) {
  EXPECT_EQ(MODULE_CATALOGUE[ModuleKind::Cab].controls[1].format_value(8400.0f), "8.4 kHz");
}

}  // namespace
}  // namespace kestova::domain
