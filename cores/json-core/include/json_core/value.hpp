#pragma once
// The document tree produced by the reader. Object members keep their source order, duplicates
// included, so that each file format decides itself whether a repeated key is an error or the later
// one wins. Every value knows where it starts and ends in the text.

#include <cstdint>
#include <string>
#include <vector>

namespace json_core {

// 1-based line and byte column.
struct Position {
    std::uint32_t line = 1;
    std::uint32_t column = 1;
    friend bool operator==(const Position&, const Position&) = default;
};

struct Member;

class Value {
public:
    enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };
    // Integers without fraction or exponent that fit 64 bits are kept exactly; every other number
    // is the nearest double.
    enum class NumberKind : std::uint8_t { Unsigned, Negative, Float };

    Kind kind = Kind::Null;
    NumberKind number_kind = NumberKind::Unsigned;
    bool boolean = false;
    std::uint64_t unsigned_value = 0;  // NumberKind::Unsigned
    std::int64_t negative_value = 0;   // NumberKind::Negative (always < 0, or -0 as 0)
    double float_value = 0.0;          // NumberKind::Float
    std::string text;                  // Kind::String, decoded UTF-8
    std::vector<Value> items;          // Kind::Array
    std::vector<Member> members;       // Kind::Object, source order, duplicates kept
    Position start;                    // first byte of the value
    Position end;                      // last byte of the value

    bool is_null() const { return kind == Kind::Null; }
    bool is_object() const { return kind == Kind::Object; }
    bool is_array() const { return kind == Kind::Array; }
    bool is_string() const { return kind == Kind::String; }
    bool is_number() const { return kind == Kind::Number; }
    bool is_bool() const { return kind == Kind::Bool; }
};

struct Member {
    std::string key;
    Position key_end;  // the closing quotation mark of the key
    Value value;
};

}  // namespace json_core
