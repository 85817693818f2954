/*
 * Checks that a Result reports the side it was built from and hands that side back, by reference
 * or by move. Reading the wrong side must throw, and the void form must tell success from an
 * error.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "result_core/result.hpp"

namespace {

using result_core::Result;

TEST(Result, HoldsTheValueOrTheErrorItWasMadeFrom) {
    Result<int, std::string> good = 7;
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(good.value(), 7);
    EXPECT_THROW((void)good.error(), std::bad_variant_access);

    // The std::string is spelled out because a bare literal would need two user-defined
    // conversions, which this form of initialisation does not allow.
    Result<int, std::string> bad = std::string("no such file");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "no such file");
    EXPECT_THROW((void)bad.value(), std::bad_variant_access);
}

TEST(Result, SameValueAndErrorTypeIsToldApartByItsFactory) {
    // With equal types the converting error constructor is disabled, so plain text is a value.
    Result<std::string, std::string> name = std::string("system:playback_1");
    auto failed = Result<std::string, std::string>::failure("server is gone");
    ASSERT_TRUE(name.ok());
    EXPECT_EQ(*name, "system:playback_1");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "server is gone");
}

TEST(Result, MovesTheValueOut) {
    Result<std::string, int> r = std::string(64, 'x');
    // Moving r selects the overload of value() that returns an rvalue.
    std::string taken = std::move(r).value();
    EXPECT_EQ(taken.size(), 64u);
}

TEST(Result, VoidFormIsSuccessOrAnError) {
    Result<void, std::string> done = Result<void, std::string>::success();
    EXPECT_TRUE(done.ok());
    Result<void, std::string> failed = Result<void, std::string>::failure("could not connect");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "could not connect");
}

}  // namespace
