/*
 * Builds indented JSON text in memory and turns floats into the shortest digits that read back as
 * the same value. Each value method first calls before_value, which places the comma and line
 * break or uses up the waiting key, guided by a stack of open containers. Misuse or an unwritable
 * value does not stop the calls: it records an error, which finish returns in place of the text.
 * write_value makes the same calls from a parsed tree.
 */
#include "json_core/writer.hpp"

#include "json_core/utf8.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace json_core {

namespace {

// The point belongs after the first digit: 120 is "12" with exponent 2, and 0.35 is "35" with
// exponent -1. The separate sign lets -0.0 keep its minus.
struct Digits {
    bool negative = false;
    std::string digits;  // significant digits, no point
    int exponent = 0;    // decimal exponent of the first digit
};

// std::to_chars in scientific form without a precision gives the shortest round-trip digits.
template <class F>
Digits shortest_digits(F value) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
    Digits d;
    std::size_t i = 0;
    if (!s.empty() && s[0] == '-') {
        d.negative = true;
        i = 1;
    }
    for (; i < s.size() && s[i] != 'e'; ++i) {
        if (s[i] != '.') d.digits += s[i];
    }
    // atoi takes the sign and padding that to_chars writes, so "+02" becomes 2.
    if (i < s.size()) d.exponent = std::atoi(std::string(s.substr(i + 1)).c_str());
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

// Writes no exponent and puts a digit on both sides of the point. "12" with exponent 2 is padded
// to 120.0, "125" with exponent 1 splits into 12.5, and "12" with exponent -4 gets three zeros
// after the point, 0.00012.
std::string positional(const Digits& d) {
    std::string out = d.negative ? "-" : "";
    if (d.digits == "0") return out + "0.0";
    if (d.exponent >= 0) {
        const std::size_t int_len = static_cast<std::size_t>(d.exponent) + 1;
        if (d.digits.size() <= int_len) {
            out += d.digits;
            out.append(int_len - d.digits.size(), '0');
            out += ".0";
        } else {
            out += d.digits.substr(0, int_len);
            out += '.';
            out += d.digits.substr(int_len);
        }
    } else {
        out += "0.";
        out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
        out += d.digits;
    }
    return out;
}

// 1e12 is written out as 1000000000000.0, while 2.5e13 gives 2.5e+13 and 1e-7 stays 1e-7. Either
// form has a point or an `e`, so a float is not read back as an integer.
std::string laid_out(const Digits& d) {
    if (d.digits == "0" || (d.exponent >= -6 && d.exponent <= 12)) return positional(d);
    std::string out = d.negative ? "-" : "";
    out += d.digits[0];
    if (d.digits.size() > 1) {
        out += '.';
        out += d.digits.substr(1);
    }
    out += 'e';
    out += d.exponent < 0 ? '-' : '+';
    out += std::to_string(std::abs(d.exponent));
    return out;
}

}  // namespace

// Returns an empty string for infinity and NaN. Working on the float itself matters: 0.1f gives
// 0.1, but widened to double it would give 0.10000000149011612.
std::string format_f32(float value) {
    if (!std::isfinite(value)) return {};
    return laid_out(shortest_digits(value));
}

std::string format_f64(double value) {
    if (!std::isfinite(value)) return {};
    return laid_out(shortest_digits(value));
}

// Spells out finite values whatever their exponent, so the largest float takes 39 integer digits.
// The names for non-finite values are not JSON.
std::string format_f32_plain(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    return positional(shortest_digits(value));
}

// utf8_sequence gives the length of the sequence at i, or 0 for a malformed one, so each step
// moves forward.
bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8_sequence(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// Malformed bytes are copied one at a time and turn the result false; the closing quote is still
// written, so the caller must check the result.
bool append_quoted(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    bool valid = true;
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        // Where plain char is signed, a byte from 0x80 up would be negative and pass for a control
        // character.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            std::size_t n = utf8_sequence(text, i);
            if (n == 0) {
                valid = false;
                n = 1;
            }
            out.append(text.data() + i, n);
            i += n;
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 0xF];
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
    return valid;
}

// Keeps the first message, since later failures may merely follow from it.
void Writer::fail(std::string message) {
    if (!failed_) {
        failed_ = true;
        error_ = std::move(message);
    }
}

void Writer::newline_indent(std::size_t depth) {
    out_ += '\n';
    out_.append(depth * 2, ' ');
}

// Must run before a new container is pushed, because it looks at the parent's frame. In an object,
// key has already written the comma and indentation, so just the pending key is cleared.
void Writer::before_value() {
    if (stack_.empty()) {
        if (!out_.empty()) fail("a second top-level value");
        return;
    }
    Frame& top = stack_.back();
    if (top.object) {
        if (!pending_key_) fail("an object member without a key");
        pending_key_ = false;
        return;
    }
    if (top.has_children) out_ += ',';
    top.has_children = true;
    newline_indent(stack_.size());
}

Writer& Writer::key(std::string_view key) {
    // Also refuses a second key while the first still waits for its value. Duplicate names are not
    // checked.
    if (stack_.empty() || !stack_.back().object || pending_key_) {
        fail("a key outside an object");
        return *this;
    }
    Frame& top = stack_.back();
    if (top.has_children) out_ += ',';
    top.has_children = true;
    newline_indent(stack_.size());
    if (!append_quoted(out_, key)) fail("a key that is not valid UTF-8");
    out_ += ": ";
    pending_key_ = true;
    return *this;
}

Writer& Writer::begin_object() {
    before_value();
    out_ += '{';
    stack_.push_back(Frame{true, false});
    return *this;
}

Writer& Writer::begin_array() {
    before_value();
    out_ += '[';
    stack_.push_back(Frame{false, false});
    return *this;
}

Writer& Writer::end_object() {
    if (stack_.empty() || !stack_.back().object || pending_key_) {
        fail("an unbalanced end of object");
        return *this;
    }
    // Read before the pop removes the frame. An empty object stays `{}`; otherwise the brace is
    // indented at the parent's depth.
    const bool had = stack_.back().has_children;
    stack_.pop_back();
    if (had) newline_indent(stack_.size());
    out_ += '}';
    return *this;
}

Writer& Writer::end_array() {
    // No pending key can exist here, as begin_array cleared it through before_value.
    if (stack_.empty() || stack_.back().object) {
        fail("an unbalanced end of array");
        return *this;
    }
    const bool had = stack_.back().has_children;
    stack_.pop_back();
    if (had) newline_indent(stack_.size());
    out_ += ']';
    return *this;
}

Writer& Writer::null() {
    before_value();
    out_ += "null";
    return *this;
}

Writer& Writer::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
    return *this;
}

Writer& Writer::unsigned_integer(std::uint64_t value) {
    before_value();
    out_ += std::to_string(value);
    return *this;
}

Writer& Writer::signed_integer(std::int64_t value) {
    before_value();
    out_ += std::to_string(value);
    return *this;
}

Writer& Writer::number_f32(float value) {
    before_value();
    if (!std::isfinite(value)) {
        fail("cannot write a non-finite number");
        // Keeps the text well formed while later calls go on; finish will not return it.
        out_ += "null";
        return *this;
    }
    out_ += format_f32(value);
    return *this;
}

Writer& Writer::number_f64(double value) {
    before_value();
    if (!std::isfinite(value)) {
        fail("cannot write a non-finite number");
        out_ += "null";
        return *this;
    }
    out_ += format_f64(value);
    return *this;
}

Writer& Writer::string(std::string_view value) {
    before_value();
    if (!append_quoted(out_, value)) fail("cannot write a string that is not valid UTF-8");
    return *this;
}

// Call once: success moves the text out of the writer. An unclosed container or no value at all
// counts as incomplete.
Result<std::string> Writer::finish() {
    if (!failed_ && (!stack_.empty() || out_.empty())) fail("an incomplete document");
    if (failed_) return Error{error_};
    return std::move(out_);
}

// Recurses once per nesting level and writes members in stored order, duplicates included.
void write_value(Writer& writer, const Value& value) {
    switch (value.kind) {
        case Value::Kind::Null: writer.null(); break;
        case Value::Kind::Bool: writer.boolean(value.boolean); break;
        case Value::Kind::Number:
            switch (value.number_kind) {
                case Value::NumberKind::Unsigned: writer.unsigned_integer(value.unsigned_value); break;
                case Value::NumberKind::Negative: writer.signed_integer(value.negative_value); break;
                case Value::NumberKind::Float: writer.number_f64(value.float_value); break;
            }
            break;
        case Value::Kind::String: writer.string(value.text); break;
        case Value::Kind::Array:
            writer.begin_array();
            for (const Value& item : value.items) write_value(writer, item);
            writer.end_array();
            break;
        case Value::Kind::Object:
            writer.begin_object();
            for (const Member& m : value.members) {
                writer.key(m.key);
                write_value(writer, m.value);
            }
            writer.end_object();
            break;
    }
}

}  // namespace json_core
