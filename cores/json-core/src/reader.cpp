/*
 * Parses JSON text into a Value tree by recursive descent. The function parse checks the size,
 * runs one Parser over the text and turns a ParseFailure thrown at any depth into an Error.
 * Inside, parse_value looks at one byte to pick the routine for the value, and arrays and objects
 * call it again for their contents. All routines share one cursor with its line data: each starts
 * on the first byte of its token and leaves the cursor just past the last one. Positions in the
 * tree and in messages are derived from that cursor, so they must be taken before it moves on.
 */
#include "json_core/reader.hpp"

#include "json_core/utf8.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace json_core {

std::string position_suffix(Position at) {
    return " at line " + std::to_string(at.line) + " column " + std::to_string(at.column);
}

namespace {

// Carries a finished message out of the recursion. It stays inside this file: parse catches it,
// and callers see only a Result.
struct ParseFailure {
    std::string message;
};

// glibc's strtod in the "C" locale, for the rare numbers from_chars reports out of range.
double strtod_c(const std::string& text, bool& overflow) {
    // strtod follows the process locale, where the decimal mark may be a comma, hence a fixed "C"
    // locale. It is created on first use, kept for the life of the process and shared by later
    // calls.
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    double v = c_locale ? strtod_l(text.c_str(), nullptr, c_locale) : std::strtod(text.c_str(), nullptr);
    // Only overflow is flagged. A number too small for a double comes back as zero or a subnormal
    // and is accepted: 1e-400 reads as 0, while 1e400 is refused.
    overflow = std::isinf(v);
    return v;
}

// Good for one text and one run, since nothing resets the cursor. It holds a view, so the text
// must stay alive until parse_document returns; the tree itself owns its strings.
class Parser {
public:
    Parser(std::string_view text, const ParseOptions& options) : s_(text), options_(options) {}

    Value parse_document() {
        skip_ws();
        // Depth counts the containers around a value, so the outermost value has 0 and an
        // outermost array enters at 1. With max_depth 128, 128 nested arrays pass and the 129th
        // fails; with 0 only scalars pass.
        Value v = parse_value(0);
        skip_ws();
        // A second value is refused here: "1 2" fails at column 3.
        if (i_ < s_.size()) fail_here("trailing characters");
        return v;
    }

private:
    // The byte at the cursor, not yet consumed. Columns count bytes, so a two-byte character
    // advances the column by two.
    Position here() const { return Position{line_, static_cast<std::uint32_t>(i_ - line_start_ + 1)}; }
    // The position of the byte just read (or of the last byte at the end of the text).
    Position last() const {
        std::size_t at = i_ == 0 ? 0 : i_ - 1;
        if (at < line_start_) return Position{line_, 1};
        return Position{line_, static_cast<std::uint32_t>(at - line_start_ + 1)};
    }
    [[noreturn]] void fail_at_pos(Position p, const std::string& message) {
        throw ParseFailure{message + position_suffix(p)};
    }
    [[noreturn]] void fail_here(const std::string& message) { fail_at_pos(here(), message); }
    // Uses last() since no byte exists at the cursor; the message points at the final byte of the
    // text.
    [[noreturn]] void fail_eof(const char* what) { fail_at_pos(last(), std::string("EOF while parsing ") + what); }

    bool at_end() const { return i_ >= s_.size(); }
    // No bounds check: callers make sure that at_end() is false first.
    unsigned char peek() const { return static_cast<unsigned char>(s_[i_]); }

    void skip_ws() {
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++i_;
            } else if (c == '\n') {
                ++i_;
                // The only place where lines are counted. That is enough because a raw line feed
                // inside a string is refused and no other token can contain one. A carriage return
                // does not start a line, so CR LF counts once.
                ++line_;
                line_start_ = i_;
            } else {
                break;
            }
        }
    }

    // Expects white space to be skipped already, so that start is the first byte of the value.
    Value parse_value(std::size_t depth) {
        if (at_end()) fail_eof("a value");
        Value v;
        v.start = here();
        switch (peek()) {
            case 'n':
                literal("null");
                v.kind = Value::Kind::Null;
                break;
            case 't':
                literal("true");
                v.kind = Value::Kind::Bool;
                v.boolean = true;
                break;
            case 'f':
                literal("false");
                v.kind = Value::Kind::Bool;
                v.boolean = false;
                break;
            case '"':
                v.kind = Value::Kind::String;
                v.text = parse_string();
                break;
            case '[': parse_array(v, depth + 1); break;
            case '{': parse_object(v, depth + 1); break;
            default:
                // parse_number relies on this test: it reads the first byte without checking for
                // the end.
                if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
                    parse_number(v);
                } else {
                    fail_here("expected value");
                }
        }
        // The cursor is just past the value and white space is not yet skipped, so last() is the
        // value's final byte, such as a closing quote or bracket.
        v.end = last();
        return v;
    }

    // Does not look at what follows the word. "nullx" passes here and fails in the caller, which
    // finds neither white space, a separator nor the end.
    void literal(std::string_view word) {
        for (char c : word) {
            if (at_end()) fail_eof("a value");
            if (s_[i_] != c) fail_here("expected ident");
            ++i_;
        }
    }

    void enter(std::size_t depth) {
        // Called before the bracket is consumed and before any element is parsed, so the message
        // points at the bracket and the recursion stops at the limit.
        if (depth > options_.max_depth) fail_here("recursion limit exceeded");
    }

    void parse_array(Value& v, std::size_t depth) {
        enter(depth);
        v.kind = Value::Kind::Array;
        ++i_;  // '['
        skip_ws();
        if (at_end()) fail_eof("a list");
        // The empty array is settled before the loop, where a closing bracket is accepted only
        // after an element.
        if (peek() == ']') {
            ++i_;
            return;
        }
        while (true) {
            // Passes the array's own depth; parse_value adds one if the element is itself a
            // container.
            v.items.push_back(parse_value(depth));
            skip_ws();
            if (at_end()) fail_eof("a list");
            if (peek() == ',') {
                ++i_;
                skip_ws();
                if (at_end()) fail_eof("a value");
                // Without this test "[1,]" would fail as "expected value"; here it gets its own
                // message, at column 4.
                if (peek() == ']') fail_here("trailing comma");
                continue;
            }
            if (peek() == ']') {
                ++i_;
                return;
            }
            fail_here("expected `,` or `]`");
        }
    }

    void parse_object(Value& v, std::size_t depth) {
        enter(depth);
        v.kind = Value::Kind::Object;
        ++i_;  // '{'
        skip_ws();
        if (at_end()) fail_eof("an object");
        if (peek() == '}') {
            ++i_;
            return;
        }
        while (true) {
            if (at_end()) fail_eof("an object");
            if (peek() != '"') fail_here("key must be a string");
            Member m;
            m.key = parse_string();
            // Must directly follow parse_string, while the byte before the cursor is still the
            // key's closing quotation mark.
            m.key_end = last();
            skip_ws();
            if (at_end()) fail_eof("an object");
            if (peek() != ':') fail_here("expected `:`");
            ++i_;
            skip_ws();
            m.value = parse_value(depth);
            // Appended without looking for an equal key, which keeps duplicates and source order
            // for the decoder to judge.
            v.members.push_back(std::move(m));
            skip_ws();
            if (at_end()) fail_eof("an object");
            if (peek() == ',') {
                ++i_;
                skip_ws();
                if (at_end()) fail_eof("an object");
                if (peek() == '}') fail_here("trailing comma");
                continue;
            }
            if (peek() == '}') {
                ++i_;
                return;
            }
            fail_here("expected `,` or `}`");
        }
    }

    // Reads exactly four digits in either case, so the result is at most 0xFFFF. On a bad digit
    // the cursor still stands on it, and that is the reported position.
    unsigned hex4() {
        unsigned code = 0;
        for (int k = 0; k < 4; ++k) {
            if (at_end()) fail_eof("a string");
            unsigned char c = peek();
            unsigned d;
            if (c >= '0' && c <= '9') {
                d = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                d = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                d = c - 'A' + 10;
            } else {
                fail_here("invalid escape");
            }
            code = code * 16 + d;
            ++i_;
        }
        return code;
    }

    // Expects a code point up to 0x10FFFF that is not a surrogate; parse_string ensures both. For
    // 0xE9 the top bits give 0xC0 | 3 = 0xC3 and the low six give 0x80 | 0x29 = 0xA9.
    static void append_utf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // One UTF-8 sequence starting at i_, copied; rejects overlong forms, surrogates and values
    // beyond U+10FFFF.
    void copy_utf8(std::string& out) {
        const std::size_t len = utf8_sequence(s_, i_);
        if (len == 0) fail_here("invalid unicode code point");
        out.append(s_.data() + i_, len);
        // Steps over the whole sequence, so the loop in parse_string next sees the start of a
        // character and not a continuation byte.
        i_ += len;
    }

    std::string parse_string() {
        ++i_;  // opening quote
        std::string out;
        while (true) {
            if (at_end()) fail_eof("a string");
            unsigned char c = peek();
            if (c == '"') {
                ++i_;
                return out;
            }
            if (c == '\\') {
                ++i_;
                if (at_end()) fail_eof("a string");
                char e = s_[i_];
                ++i_;
                switch (e) {
                    case '"': out += '"'; break;
                    case '\\': out += '\\'; break;
                    case '/': out += '/'; break;
                    case 'b': out += '\b'; break;
                    case 'f': out += '\f'; break;
                    case 'n': out += '\n'; break;
                    case 'r': out += '\r'; break;
                    case 't': out += '\t'; break;
                    case 'u': {
                        unsigned cp = hex4();
                        // A value from the second half of a surrogate pair cannot begin a
                        // character. Letting it through would put invalid UTF-8 into the tree.
                        if (cp >= 0xDC00 && cp <= 0xDFFF) fail_at_pos(last(), "lone leading surrogate in hex escape");
                        if (cp >= 0xD800 && cp <= 0xDBFF) {
                            if (s_.size() - i_ < 2 || s_[i_] != '\\' || s_[i_ + 1] != 'u') {
                                fail_at_pos(last(), "unexpected end of hex escape");
                            }
                            i_ += 2;
                            unsigned low = hex4();
                            if (low < 0xDC00 || low > 0xDFFF)
                                fail_at_pos(last(), "lone leading surrogate in hex escape");
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        }
                        append_utf8(out, cp);
                        break;
                    }
                    // The cursor is already past the escape letter, so last() points at that
                    // letter.
                    default: fail_at_pos(last(), "invalid escape");
                }
                continue;
            }
            if (c < 0x20) fail_here("control character (\\u0000-\\u001F) found while parsing a string");
            if (c < 0x80) {
                out += static_cast<char>(c);
                ++i_;
            } else {
                copy_utf8(out);
            }
        }
    }

    // Works in two passes: first the JSON grammar is checked byte by byte, then the same range is
    // converted. The conversion alone would be too lenient, since from_chars also takes "01" and
    // "1.".
    void parse_number(Value& v) {
        v.kind = Value::Kind::Number;
        const std::size_t begin = i_;
        bool negative = false;
        if (peek() == '-') {
            negative = true;
            ++i_;
        }
        auto digit = [&] { return !at_end() && peek() >= '0' && peek() <= '9'; };
        if (!digit()) {
            if (at_end()) fail_eof("a value");
            fail_here("invalid number");
        }
        if (peek() == '0') {
            ++i_;
            // A leading zero must stand alone: "0" and "0.5" pass, "01" fails at its second digit.
            if (digit()) fail_here("invalid number");
        } else {
            while (digit()) ++i_;
        }
        // Cleared by the notation, not the value: 1.0 and 1e2 become Float although both are
        // whole.
        bool integral = true;
        if (!at_end() && peek() == '.') {
            integral = false;
            ++i_;
            if (!digit()) {
                if (at_end()) fail_eof("a value");
                fail_here("invalid number");
            }
            while (digit()) ++i_;
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            integral = false;
            ++i_;
            if (!at_end() && (peek() == '+' || peek() == '-')) ++i_;
            if (!digit()) {
                if (at_end()) fail_eof("a value");
                fail_here("invalid number");
            }
            while (digit()) ++i_;
        }
        const char* first = s_.data() + begin;
        const char* stop = s_.data() + i_;
        if (integral) {
            // The minus sign is part of the range, so -9223372036854775808 still fits exactly.
            // "-0" ends up as Negative with value 0, whereas "-0.0" goes to the double branch and
            // keeps its sign.
            if (negative) {
                std::int64_t n = 0;
                auto r = std::from_chars(first, stop, n);
                if (r.ec == std::errc() && r.ptr == stop) {
                    v.number_kind = Value::NumberKind::Negative;
                    v.negative_value = n;
                    return;
                }
            } else {
                std::uint64_t n = 0;
                auto r = std::from_chars(first, stop, n);
                if (r.ec == std::errc() && r.ptr == stop) {
                    v.number_kind = Value::NumberKind::Unsigned;
                    v.unsigned_value = n;
                    return;
                }
            }
        }
        // Also reached by integers that overflow 64 bits: 18446744073709551615 stays exact above,
        // and 18446744073709551616 becomes a double.
        v.number_kind = Value::NumberKind::Float;
        double d = 0.0;
        auto r = std::from_chars(first, stop, d);
        // from_chars gives the same error for too large and too small and leaves d untouched, so
        // strtod_c converts again to tell them apart. It needs a terminated copy, as the view may
        // run on past the number.
        if (r.ec == std::errc::result_out_of_range) {
            bool overflow = false;
            d = strtod_c(std::string(first, stop), overflow);
            if (overflow) fail_at_pos(last(), "number out of range");
        } else if (r.ec != std::errc() || r.ptr != stop) {
            fail_at_pos(last(), "invalid number");
        }
        v.float_value = d;
    }

    std::string_view s_;
    // A copy, so the parser does not depend on the caller's options object.
    ParseOptions options_;
    std::size_t i_ = 0;
    std::uint32_t line_ = 1;
    // Index of the first byte of the current line; columns are measured from it.
    std::size_t line_start_ = 0;
};

}  // namespace

Result<Value> parse(std::string_view text, const ParseOptions& options) {
    // Refused before any byte is parsed. A text of exactly max_bytes is accepted. The fixed
    // position gives this message the same ending as the others.
    if (text.size() > options.max_bytes) {
        return Error{"the text is too large (" + std::to_string(text.size()) + " bytes, at most " +
                     std::to_string(options.max_bytes) + ")" + position_suffix(Position{1, 1})};
    }
    // Only ParseFailure is turned into an Error; other exceptions, such as std::bad_alloc while
    // the tree grows, pass on to the caller.
    try {
        Parser p(text, options);
        return p.parse_document();
    } catch (const ParseFailure& f) {
        return Error{f.message};
    }
}

}  // namespace json_core
