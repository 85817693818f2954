/*
 * Pins the exact text that the JSON writer and the number formatters produce. The writer tests
 * chain calls that open, fill and close containers, then look for text or an error only at finish.
 * The number tests compare fixed values with their expected text, and the last one sends many
 * float bit patterns through format_f32, parse and read_f32.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "json_core/reader.hpp"
#include "json_core/writer.hpp"

namespace {

TEST(Writer, LayoutOfNestedAndEmptyContainers) {
    json_core::Writer w;
    w.begin_object();
    w.key("a").unsigned_integer(1);
    w.key("list").begin_array().boolean(true).null().begin_object().end_object().end_array();
    w.key("empty").begin_array().end_array();
    w.key("obj").begin_object().key("x").string("y").end_object();
    w.end_object();
    auto text = w.finish();
    // ASSERT ends the test here on an error, so value() is not called on a failed result.
    ASSERT_TRUE(text.ok()) << text.error().message;
    EXPECT_EQ(text.value(),
              "{\n"
              "  \"a\": 1,\n"
              "  \"list\": [\n"
              "    true,\n"
              "    null,\n"
              "    {}\n"
              "  ],\n"
              "  \"empty\": [],\n"
              "  \"obj\": {\n"
              "    \"x\": \"y\"\n"
              "  }\n"
              "}");
}

TEST(Writer, EscapesOnlyTheRequiredCharacters) {
    json_core::Writer w;
    static const char raw[] = "q\" b\\ \b\f\n\r\t \x01\x1f / \xc3\xa9 \xe4\xb8\xad \x7f";
    // sizeof counts the closing zero byte, so one is taken off to keep a NUL out of the written
    // string.
    w.string(std::string_view(raw, sizeof raw - 1));
    auto text = w.finish();
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text.value(), "\"q\\\" b\\\\ \\b\\f\\n\\r\\t \\u0001\\u001f / \xc3\xa9 \xe4\xb8\xad \x7f\"");
}

TEST(Writer, FailsOnInvalidTextAndNonFiniteNumbers) {
    {
        json_core::Writer w;
        // The byte 0xff cannot occur in UTF-8.
        w.begin_object().key("name").string("\xff").end_object();
        EXPECT_FALSE(w.finish().ok());
    }
    {
        json_core::Writer w;
        w.begin_array().number_f32(std::numeric_limits<float>::quiet_NaN()).end_array();
        EXPECT_FALSE(w.finish().ok());
    }
    {
        json_core::Writer w;
        w.begin_array().number_f64(-std::numeric_limits<double>::infinity()).end_array();
        EXPECT_FALSE(w.finish().ok());
    }
    {
        // Every value is fine here; the object left open is what makes finish fail.
        json_core::Writer w;
        w.begin_object();
        EXPECT_FALSE(w.finish().ok());
    }
}

TEST(NumberText, SinglePrecisionLayout) {
    struct Case {
        float value;
        const char* text;
    };
    // The neighbours mark where the layout switches: 1e12 is still written out and 1e13 takes an
    // exponent, as 0.000001 is plain and 1e-7 is not.
    const Case cases[] = {
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {120.0f, "120.0"},
        {-24.0f, "-24.0"},
        {0.35f, "0.35"},
        {0.1f, "0.1"},
        {0.000001f, "0.000001"},
        {0.0000015f, "0.0000015"},
        {1e-7f, "1e-7"},
        {-1.5e-7f, "-1.5e-7"},
        {2.5e13f, "2.5e+13"},
        {1e13f, "1e+13"},
        {1e12f, "1000000000000.0"},
        {16777216.0f, "16777216.0"},
        {8400.0f, "8400.0"},
        {-50.0f, "-50.0"},
        {2.6f, "2.6"},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
    };
    for (const Case& c : cases) EXPECT_EQ(json_core::format_f32(c.value), c.text) << c.text;
}

TEST(NumberText, DoublePrecisionAndPlainForms) {
    // Widening keeps the float's rounding error, so the double needs 16 digits where format_f32
    // gives 0.35.
    EXPECT_EQ(json_core::format_f64(static_cast<double>(0.35f)), "0.3499999940395355");
    EXPECT_EQ(json_core::format_f64(0.1), "0.1");
    EXPECT_EQ(json_core::format_f64(1e300), "1e+300");
    EXPECT_EQ(json_core::format_f64(48000.0), "48000.0");
    EXPECT_EQ(json_core::format_f32_plain(1e-7f), "0.0000001");
    EXPECT_EQ(json_core::format_f32_plain(2.5e13f), "25000000000000.0");
    EXPECT_EQ(json_core::format_f32_plain(0.0f), "0.0");
    EXPECT_EQ(json_core::format_f32_plain(std::numeric_limits<float>::infinity()), "inf");
}

// Every float written reads back as the same bits.
TEST(NumberText, SinglePrecisionRoundTrip) {
    std::uint32_t bits = 0x12345678u;
    for (int i = 0; i < 20000; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, so each run tests the same sequence.
        bits = bits * 1664525u + 1013904223u;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        if (!std::isfinite(f)) continue;
        const std::string text = json_core::format_f32(f);
        auto v = json_core::parse(text);
        ASSERT_TRUE(v.ok()) << text;
        const float back = json_core::read_f32(v.value());
        // Comparing bytes catches a lost sign on zero, which == would accept.
        EXPECT_EQ(std::memcmp(&back, &f, sizeof f), 0) << text;
    }
}

}  // namespace
