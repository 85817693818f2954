/*
 * Pins down the reader's behaviour with fixed texts: the values and positions it stores, the exact
 * wording and place of its errors, and its limits on nesting and size. Further tests cover
 * rounding doubles to floats and decoding a value tree into a struct, where a field table, a
 * callback and the error messages depend on the same field order. The error tables compare whole
 * messages, so any change of wording or column shows up here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "json_core/reader.hpp"

namespace {

using json_core::Value;

// Lines and columns count from 1, and an end position names the last character itself. The array
// opens at column 8 and is 12 characters long, so it ends at column 19.
TEST(Reader, KeepsMembersInOrderWithDuplicatesAndPositions) {
    auto v = json_core::parse("{\n  \"b\": 1,\n  \"a\": [true, null],\n  \"b\": \"x\"\n}\n");
    ASSERT_TRUE(v.ok()) << v.error().message;
    const Value& root = v.value();
    ASSERT_EQ(root.members.size(), 3u);
    EXPECT_EQ(root.members[0].key, "b");
    EXPECT_EQ(root.members[1].key, "a");
    EXPECT_EQ(root.members[2].key, "b");
    EXPECT_EQ(root.members[2].value.text, "x");
    EXPECT_EQ(root.members[1].value.start, (json_core::Position{3, 8}));
    EXPECT_EQ(root.members[1].value.end, (json_core::Position{3, 19}));
    EXPECT_EQ(root.end, (json_core::Position{5, 1}));
}

// The first two items are the extreme 64-bit values, which a double could not tell from their
// neighbours. One past the unsigned maximum falls back to Float, and 1e2 is Float though its value
// is whole, because the spelling decides.
TEST(Reader, NumbersKeepIntegersExact) {
    auto v = json_core::parse("[18446744073709551615, -9223372036854775808, 18446744073709551616, 1.5, -0, 1e2]");
    ASSERT_TRUE(v.ok());
    const auto& items = v.value().items;
    EXPECT_EQ(items[0].number_kind, Value::NumberKind::Unsigned);
    EXPECT_EQ(items[0].unsigned_value, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(items[1].number_kind, Value::NumberKind::Negative);
    EXPECT_EQ(items[1].negative_value, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(items[2].number_kind, Value::NumberKind::Float);
    EXPECT_EQ(items[3].float_value, 1.5);
    EXPECT_EQ(items[5].number_kind, Value::NumberKind::Float);
}

TEST(Reader, DecodesEscapesAndUnicode) {
    // The raw literal leaves the escapes for the parser to decode. The last two form a surrogate
    // pair: 0xd83c and 0xdfb8 combine to U+1F3B8, four bytes in UTF-8.
    auto v = json_core::parse(R"("a\"\\\/\b\f\n\r\t\u00e9\u4e2d\ud83c\udfb8")");
    ASSERT_TRUE(v.ok()) << v.error().message;
    EXPECT_EQ(v.value().text, "a\"\\/\b\f\n\r\t\xc3\xa9\xe4\xb8\xad\xf0\x9f\x8e\xb8");
}

TEST(Reader, RejectsMalformedTextWithPositions) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Text that ends too early is reported at its last character, so "1." gives column 2, and the
    // empty text gives column 1. Other errors point at the offending character: in "01" that is
    // the second digit. The texts are C strings, so a case cannot contain a zero byte.
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 1"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"{}\n\n  }", "trailing characters at line 3 column 3"},
        {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"01", "invalid number at line 1 column 2"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1e400", "number out of range at line 1 column 5"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"\\x\"", "invalid escape at line 1 column 3"},
        {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 7"},
        {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\xc3\"", "invalid unicode code point at line 1 column 2"},
        {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 2"},
        {"\"\xc0\xaf\"", "invalid unicode code point at line 1 column 2"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"nul1", "expected ident at line 1 column 4"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
    };
    for (const Case& c : cases) {
        auto v = json_core::parse(c.text);
        // Stops the whole test at the first text wrongly accepted, since there would be no error
        // to read.
        ASSERT_FALSE(v.ok()) << c.text;
        EXPECT_EQ(v.error().message, c.message) << c.text;
    }
}

TEST(Reader, AcceptsSurroundingWhiteSpaceOnly) {
    EXPECT_TRUE(json_core::parse(" \t\r\n{}\n").ok());
    EXPECT_TRUE(json_core::parse("1e-400").ok());  // underflow is zero, not an error
    // Form feed is not JSON white space, though isspace in C accepts it.
    EXPECT_FALSE(json_core::parse("{}\f").ok());
}

// 128 levels are the most accepted; the error for 129 points at the bracket that goes one too
// deep.
TEST(Reader, LimitsNestingAndSize) {
    const std::string ok = std::string(128, '[') + std::string(128, ']');
    EXPECT_TRUE(json_core::parse(ok).ok());
    const std::string deep = std::string(129, '[') + std::string(129, ']');
    auto v = json_core::parse(deep);
    ASSERT_FALSE(v.ok());
    EXPECT_EQ(v.error().message, "recursion limit exceeded at line 1 column 129");

    // A hostile file of a million brackets is refused, never a stack overflow.
    const std::string hostile(1000000, '{');
    EXPECT_FALSE(json_core::parse(hostile).ok());
    json_core::ParseOptions small;
    // The text below is 13 bytes long, so it exceeds this limit although it is valid JSON.
    small.max_bytes = 10;
    auto big = json_core::parse("[1,2,3,4,5,6]", small);
    ASSERT_FALSE(big.ok());
    EXPECT_NE(big.error().message.find("too large"), std::string::npos);
}

// Narrowing rounds to the nearest float and reports no error, whether the value overflows or
// underflows.
TEST(Narrowing, OutOfRangeBecomesInfinity) {
    EXPECT_EQ(json_core::narrow_to_f32(1e39), std::numeric_limits<float>::infinity());
    EXPECT_EQ(json_core::narrow_to_f32(-1e39), -std::numeric_limits<float>::infinity());
    // This decimal lies slightly above the largest float, about 3.40282347e38, and must round back
    // down to it.
    EXPECT_EQ(json_core::narrow_to_f32(3.4028235e38), std::numeric_limits<float>::max());
    // Just above the largest float but nearer to it than to the next power of two.
    EXPECT_EQ(json_core::narrow_to_f32(0x1.fffffefp+127), std::numeric_limits<float>::max());
    // Exactly halfway between the largest float and 2 to the 128th; the tie goes to the even side,
    // which is infinity.
    EXPECT_EQ(json_core::narrow_to_f32(0x1.ffffffp+127), std::numeric_limits<float>::infinity());
    EXPECT_EQ(json_core::narrow_to_f32(1e-50), 0.0f);
    auto v = json_core::parse("1e39");
    ASSERT_TRUE(v.ok());
    // The reader accepts 1e39 because it fits a double; it becomes infinite when read as a float.
    // Code that needs a finite value must check after reading.
    EXPECT_TRUE(std::isinf(json_core::read_f32(v.value())));
}

// A small record with each kind of field, decoded through read_record.
struct Sample {
    std::uint32_t id = 0;
    std::optional<std::string> label;
    // Stays at 1.0 when the text has no gain, because the callback is then not run for it.
    float gain = 1.0f;
};

// The order carries meaning: it gives the index passed to the callback, the element order when a
// record is written as an array, and the list of names in the unknown-field message.
constexpr json_core::Field kSampleFields[] = {
    {"id", json_core::FieldRule::Required},
    {"label", json_core::FieldRule::Optional},
    {"gain", json_core::FieldRule::Defaulted},
};

// Parses the text, then builds a Sample from the root value. The read functions return plain
// values, so a mismatch inside the callback comes out as the error of the returned Result.
json_core::Result<Sample> decode_sample(std::string_view text) {
    return json_core::decode_text<Sample>(text, [](const Value& v) {
        Sample s;
        json_core::read_record(v, "Sample", kSampleFields, [&](std::size_t i, const Value& f) {
            // The case numbers are indexes into kSampleFields; reordering the table without
            // changing them would put values into the wrong members.
            switch (i) {
                case 0: s.id = json_core::read_u32(f); break;
                case 1: s.label = json_core::read_optional_string(f); break;
                case 2: s.gain = json_core::read_f32(f); break;
            }
        });
        return s;
    });
}

TEST(Records, DecodeTable) {
    struct Case {
        const char* text;
        const char* error;  // nullptr: accepted
        std::uint32_t id;
        float gain;
    };
    // Most errors point at the end of what they concern: a missing field at the closing brace, an
    // unknown or duplicate one at its key's last quote. An array may stop early once `id` is
    // given, so [5] keeps the default gain. Whole numbers are accepted for a float, but 1.0 is
    // refused for an integer, and null suits the optional label but not the defaulted gain.
    const Case cases[] = {
        {R"({"id": 3})", nullptr, 3, 1.0f},
        {R"({"gain": 2, "id": 4, "label": null})", nullptr, 4, 2.0f},
        {R"([5])", nullptr, 5, 1.0f},
        {R"([5, "x", 0.5])", nullptr, 5, 0.5f},
        {R"({"label": "x"})", "missing field `id` at line 1 column 14", 0, 0},
        {R"({"id": 1, "extra": 2})", "unknown field `extra`, expected one of `id`, `label`, `gain` at line 1 column 17",
         0, 0},
        {R"({"id": 1, "id": 2})", "duplicate field `id` at line 1 column 14", 0, 0},
        {R"([])", "invalid length 0, expected struct Sample with 3 elements at line 1 column 2", 0, 0},
        {R"([1, null, 2, 3])", "invalid length 4, expected struct Sample with 3 elements at line 1 column 15", 0, 0},
        {R"({"id": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 9", 0, 0},
        {R"({"id": 4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 17", 0, 0},
        {R"({"id": 1.0})", "invalid type: floating point `1.0`, expected u32 at line 1 column 10", 0, 0},
        {R"({"id": 1, "gain": null})", "invalid type: null, expected f32 at line 1 column 22", 0, 0},
        {R"("id")", "invalid type: string \"id\", expected struct Sample at line 1 column 4", 0, 0},
        {R"({"id": 1} {})", "trailing characters at line 1 column 11", 0, 0},
    };
    for (const Case& c : cases) {
        auto r = decode_sample(c.text);
        // The id and gain columns count just for accepted texts; rows with an error fill them with
        // zeros.
        if (c.error == nullptr) {
            ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().message;
            EXPECT_EQ(r.value().id, c.id) << c.text;
            EXPECT_EQ(r.value().gain, c.gain) << c.text;
        } else {
            ASSERT_FALSE(r.ok()) << c.text;
            EXPECT_EQ(r.error().message, c.error) << c.text;
        }
    }
}

}  // namespace
