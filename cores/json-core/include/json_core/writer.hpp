#pragma once
// The JSON writer of every file this product writes: two spaces of indentation per level, one
// member or element per line, `"key": value`, line feeds only, "{}" and "[]" when empty, and no
// line break after the last closing bracket.
//
// Numbers: unsigned and signed integers in plain decimal; floats as the shortest digits that read
// back to the same value, positional (with at least one decimal) when the decimal exponent lies
// in -6..12, exponent form otherwise (1e-7, 2.5e+13). Non-finite numbers and strings that are not
// valid UTF-8 make the writer fail.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json_core/result.hpp"
#include "json_core/value.hpp"

namespace json_core {

class Writer {
public:
    Writer& begin_object();
    Writer& end_object();
    Writer& begin_array();
    Writer& end_array();
    // The key of the next member of the current object.
    Writer& key(std::string_view key);

    Writer& null();
    Writer& boolean(bool value);
    Writer& unsigned_integer(std::uint64_t value);
    Writer& signed_integer(std::int64_t value);
    Writer& number_f32(float value);
    Writer& number_f64(double value);
    Writer& string(std::string_view value);

    // The text, or the first failure.
    Result<std::string> finish();

private:
    struct Frame {
        bool object;
        bool has_children;
    };
    void before_value();
    void fail(std::string message);
    void newline_indent(std::size_t depth);

    std::string out_;
    std::vector<Frame> stack_;
    bool pending_key_ = false;
    bool failed_ = false;
    std::string error_;
};

// Writes a whole tree (members in their order, duplicates included).
void write_value(Writer& writer, const Value& value);

// Shortest round-trip text in the layout above; "" for a non-finite value.
std::string format_f32(float value);
std::string format_f64(double value);
// Always positional ("0.0000001", "25000000000000.0"); "inf", "-inf" or "NaN" when not finite.
std::string format_f32_plain(float value);

// The quoted, escaped form of UTF-8 text; false when the text is not valid UTF-8.
bool append_quoted(std::string& out, std::string_view text);
bool is_valid_utf8(std::string_view text);

}  // namespace json_core
