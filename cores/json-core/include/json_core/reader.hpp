#pragma once
// The JSON reader: text to a Value tree, and the helpers that file formats use to turn a tree into
// their records with positioned messages ("missing field `name` at line 3 column 1").
//
// Imported files come from anywhere: the reader refuses texts longer than max_bytes and nesting
// deeper than max_depth with a message, and its recursion is bounded by max_depth.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "json_core/result.hpp"
#include "json_core/value.hpp"

namespace json_core {

struct ParseOptions {
    std::size_t max_depth = 128;
    std::size_t max_bytes = std::size_t{1} << 20;
};

// Exactly one value, optionally surrounded by space, tab, line feed and carriage return.
// A byte-order mark is not white space.
Result<Value> parse(std::string_view text, const ParseOptions& options = {});

// Thrown by the decoding helpers below; the message already carries the position.
class DecodeError : public std::runtime_error {
public:
    explicit DecodeError(const std::string& message) : std::runtime_error(message) {}
};

// " at line L column C".
std::string position_suffix(Position at);
[[noreturn]] void fail_at(Position at, const std::string& message);

// "invalid type: string \"x\", expected <expected>" at the end of the value.
[[noreturn]] void fail_type(const Value& value, std::string_view expected);

// Scalars. Each throws DecodeError on a value of another type or out of range.
std::uint32_t read_u32(const Value& value);
// Any number, narrowed to single precision; beyond the single-precision range it becomes an
// infinity of the number's sign.
float read_f32(const Value& value);
bool read_bool(const Value& value);
const std::string& read_string(const Value& value);
// None for null, otherwise read_string.
std::optional<std::string> read_optional_string(const Value& value);

// The members of an object in source order (a map: duplicates are for the caller to resolve).
const std::vector<Member>& read_map(const Value& value);
// The elements of an array.
const std::vector<Value>& read_seq(const Value& value);

// Narrowing with IEEE round-to-nearest; out-of-range values give an infinity, never undefined
// behaviour.
float narrow_to_f32(double value);

enum class FieldRule : std::uint8_t {
    Required,   // must be present
    Optional,   // may be missing; the field decoder treats null as none
    Defaulted,  // may be missing; a present value must have the field's type
};

struct Field {
    std::string_view key;
    FieldRule rule;
};

// A record given as an object with its keys in any order, or as an array of its values in
// declaration order. on_field(index, value) runs for each given field in source order. Failures:
// "unknown field `k`, expected ...", "duplicate field `k`", "missing field `k`" (first missing
// required field in declaration order), "invalid length N, expected struct <name> with M elements"
// (N: position of the first missing required value of a short array, or the length of a long one),
// and a type error for anything that is neither object nor array.
void read_record(const Value& value, std::string_view record_name, std::span<const Field> fields,
                 const std::function<void(std::size_t, const Value&)>& on_field);

// Parses the text and runs the decoder on the tree; a DecodeError becomes the error.
template <class T, class Decoder>
Result<T> decode_text(std::string_view text, Decoder&& decoder, const ParseOptions& options = {}) {
    auto tree = parse(text, options);
    if (!tree) return std::move(tree).error();
    try {
        return T(decoder(tree.value()));
    } catch (const DecodeError& e) {
        return Error{e.what()};
    }
}

}  // namespace json_core
