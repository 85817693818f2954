/*
 * Turns parts of a parsed Value tree into plain C++ values, or throws a DecodeError that names
 * what was found, what was expected and where. A file format calls read_record for an object or
 * array, and its callback passes each member to a scalar reader such as read_u32 or to a nested
 * read_record. The private helpers only build message text, and each failure raised here goes
 * through fail_at. Nothing is kept between calls, but several readers return references into the
 * tree, so the tree must outlive them.
 */
#include <cmath>
#include <limits>

#include "json_core/reader.hpp"
#include "json_core/writer.hpp"

namespace json_core {

// The position is joined to the text before the throw, so what() is already the complete message
// that decode_text copies into its Error.
void fail_at(Position at, const std::string& message) { throw DecodeError(message + position_suffix(at)); }

namespace {

// Words the "found" half of a message. Both integer kinds read as "integer", so the value from
// "-0" appears as integer `0`, while 1.5 appears as floating point `1.5`.
std::string describe(const Value& v) {
    switch (v.kind) {
        case Value::Kind::Null: return "null";
        case Value::Kind::Bool: return v.boolean ? "boolean `true`" : "boolean `false`";
        case Value::Kind::Number:
            switch (v.number_kind) {
                case Value::NumberKind::Unsigned: return "integer `" + std::to_string(v.unsigned_value) + "`";
                case Value::NumberKind::Negative: return "integer `" + std::to_string(v.negative_value) + "`";
                case Value::NumberKind::Float: return "floating point `" + format_f64(v.float_value) + "`";
            }
            break;
        case Value::Kind::String: {
            std::string quoted;
            // Quoting escapes control characters and quotation marks, so the value cannot break up
            // the message. Text from the reader is valid UTF-8, which append_quoted needs to
            // succeed.
            append_quoted(quoted, v.text);
            return "string " + quoted;
        }
        case Value::Kind::Array: return "sequence";
        case Value::Kind::Object: return "map";
    }
    return "value";
}

// The wording depends on the count: `a` alone, then `a` or `b`, and from three keys on, one of
// `a`, `b`, `c`. The order is that of the fields span.
std::string expected_keys(std::span<const Field> fields) {
    if (fields.empty()) return "there are no fields";
    auto quoted = [](std::string_view k) {
        std::string q;
        q.reserve(k.size() + 2);
        q += '`';
        q.append(k);
        q += '`';
        return q;
    };
    if (fields.size() == 1) return quoted(fields[0].key);
    if (fields.size() == 2) return quoted(fields[0].key) + " or " + quoted(fields[1].key);
    std::string out = "one of ";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ", ";
        out += quoted(fields[i].key);
    }
    return out;
}

// For a value of the right type but outside the range; fail_type covers a wrong type.
[[noreturn]] void fail_value(const Value& v, std::string_view expected) {
    fail_at(v.end, "invalid value: " + describe(v) + ", expected " + std::string(expected));
}

// The bound max is inclusive. For read_u32, 4294967295 passes and 4294967296 is an invalid value,
// but 1.0 is an invalid type, because a number with a fraction or exponent is a Float even when it
// is whole. Integers too big for 64 bits arrive as Float too and get the type message.
std::uint64_t read_unsigned(const Value& v, std::uint64_t max, std::string_view expected) {
    if (!v.is_number()) fail_type(v, expected);
    switch (v.number_kind) {
        case Value::NumberKind::Unsigned:
            if (v.unsigned_value > max) fail_value(v, expected);
            return v.unsigned_value;
        case Value::NumberKind::Negative:
            // The reader stores "-0" as Negative with value 0, which counts as zero here; -1 is
            // refused.
            if (v.negative_value != 0) fail_value(v, expected);
            return 0;
        case Value::NumberKind::Float: break;
    }
    fail_type(v, expected);
}

}  // namespace

void fail_type(const Value& value, std::string_view expected) {
    fail_at(value.end, "invalid type: " + describe(value) + ", expected " + std::string(expected));
}

float narrow_to_f32(double value) {
    // Must come first: comparisons with NaN are false, so it would fall through both tests below
    // and come out as infinity.
    if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
    const double magnitude = std::fabs(value);
    constexpr double largest = static_cast<double>(std::numeric_limits<float>::max());
    // In this range the cast is defined for every value. Beyond it a plain cast would be undefined
    // behaviour, so the result is chosen by hand below.
    if (magnitude <= largest) return static_cast<float>(value);
    // Halfway between the largest float and the next power of two: nearer values round down to
    // the largest float, the rest (ties included, to even) to infinity.
    constexpr double halfway = 0x1.ffffffp+127;
    // The largest float is 2^128 - 2^104 and the next step would be 2^128, so the halfway point is
    // 2^128 - 2^103. Anything below it gives the largest float; 1e39 or an infinite input gives
    // infinity.
    const float result =
        magnitude < halfway ? std::numeric_limits<float>::max() : std::numeric_limits<float>::infinity();
    return value < 0 ? -result : result;
}

std::uint32_t read_u32(const Value& value) {
    return static_cast<std::uint32_t>(read_unsigned(value, 0xFFFFFFFFu, "u32"));
}

// Integers go straight from 64 bits to float, so they are rounded once; a detour through double
// could round twice. Even the largest 64-bit integer is far below the float limit, so only the
// Float branch can give an infinity.
float read_f32(const Value& value) {
    if (!value.is_number()) fail_type(value, "f32");
    switch (value.number_kind) {
        case Value::NumberKind::Unsigned: return static_cast<float>(value.unsigned_value);
        case Value::NumberKind::Negative: return static_cast<float>(value.negative_value);
        case Value::NumberKind::Float: break;
    }
    return narrow_to_f32(value.float_value);
}

bool read_bool(const Value& value) {
    if (!value.is_bool()) fail_type(value, "a boolean");
    return value.boolean;
}

// The reference points into the value, so it must not be used after the tree is gone; read_map and
// read_seq return the same kind of reference.
const std::string& read_string(const Value& value) {
    if (!value.is_string()) fail_type(value, "a string");
    return value.text;
}

std::optional<std::string> read_optional_string(const Value& value) {
    if (value.is_null()) return std::nullopt;
    return read_string(value);
}

const std::vector<Member>& read_map(const Value& value) {
    if (!value.is_object()) fail_type(value, "a map");
    return value.members;
}

const std::vector<Value>& read_seq(const Value& value) {
    if (!value.is_array()) fail_type(value, "a sequence");
    return value.items;
}

// The index given to on_field is the place in the fields span, whichever form the record has.
// Callbacks run while the record is still being checked, so a later failure can leave the caller
// with a half-filled result to discard.
void read_record(const Value& value, std::string_view record_name, std::span<const Field> fields,
                 const std::function<void(std::size_t, const Value&)>& on_field) {
    // Only a length failure needs the record's description.
    auto fail_length = [&](std::size_t length) {
        fail_at(value.end, "invalid length " + std::to_string(length) + ", expected struct " +
                               std::string(record_name) + " with " + std::to_string(fields.size()) + " elements");
    };
    if (value.is_object()) {
        std::vector<bool> seen(fields.size(), false);
        for (const Member& m : value.members) {
            std::size_t index = fields.size();
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].key == m.key) {
                    index = i;
                    break;
                }
            }
            if (index == fields.size()) {
                // Reported at the closing quotation mark of the key, since the key is at fault and
                // not its value.
                fail_at(m.key_end, "unknown field `" + m.key + "`, expected " + expected_keys(fields));
            }
            // Tested before the callback, so a repeated key never overwrites what the first one
            // delivered.
            if (seen[index]) fail_at(m.key_end, "duplicate field `" + m.key + "`");
            seen[index] = true;
            on_field(index, m.value);
        }
        // Runs after the last member, so an unknown or duplicate key is reported ahead of a
        // missing one. Absent Optional and Defaulted fields get no callback, and the caller's
        // initial values stay.
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (!seen[i] && fields[i].rule == FieldRule::Required) {
                fail_at(value.end, "missing field `" + std::string(fields[i].key) + "`");
            }
        }
        return;
    }
    if (value.is_array()) {
        const std::size_t n = value.items.size();
        // An array that is too long is refused before any callback runs.
        if (n > fields.size()) fail_length(n);
        for (std::size_t i = 0; i < n; ++i) on_field(i, value.items[i]);
        // A short array is fine if only non-required fields are cut off. With fields required,
        // optional, required and one element, index 1 is passed over and index 2 fails as "invalid
        // length 2".
        for (std::size_t i = n; i < fields.size(); ++i) {
            if (fields[i].rule == FieldRule::Required) fail_length(i);
        }
        return;
    }
    fail_type(value, "struct " + std::string(record_name));
}

}  // namespace json_core
