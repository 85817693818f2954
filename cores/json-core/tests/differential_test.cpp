// Our reader against nlohmann-json as an independent second parser: on generated documents and
// on random mutations of them, both accept the same texts and read the same values.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "json_core/reader.hpp"
#include "json_core/writer.hpp"

namespace {

using json_core::Value;

// Lets both parsers' results be compared with nlohmann's own equality. That equality compares
// numbers by value across its number types, so 1 and 1.0 count as equal and a difference in number
// kind alone goes unnoticed.
nlohmann::json to_nlohmann(const Value& v) {
    switch (v.kind) {
        case Value::Kind::Null: return nullptr;
        case Value::Kind::Bool: return v.boolean;
        case Value::Kind::Number:
            switch (v.number_kind) {
                case Value::NumberKind::Unsigned: return v.unsigned_value;
                case Value::NumberKind::Negative: return v.negative_value;
                case Value::NumberKind::Float: return v.float_value;
            }
            break;
        case Value::Kind::String: return v.text;
        case Value::Kind::Array: {
            nlohmann::json a = nlohmann::json::array();
            for (const Value& item : v.items) a.push_back(to_nlohmann(item));
            return a;
        }
        case Value::Kind::Object: {
            nlohmann::json o = nlohmann::json::object();
            // Assigning through operator[] merges repeated names the way nlohmann's parser does;
            // without that, documents with duplicates would compare unequal.
            for (const auto& m : v.members) o[m.key] = to_nlohmann(m.value);  // the later key wins
            return o;
        }
    }
    return nullptr;
}

// Writes JSON source text directly instead of building values, so that spellings such as 1E-7,
// escapes and odd spacing reach the parsers. Without mutate, its output is well-formed JSON.
class Generator {
public:
    explicit Generator(std::uint32_t seed) : rng_(seed) {}

    std::string document() {
        std::string out;
        value(out, 0);
        // One document in four gets outer white space, made of the four characters JSON allows.
        if (pick(4) == 0) out = " \n" + out + "\r\n\t";
        return out;
    }

    // Applies one to three single-byte edits in turn, each an insertion, a deletion or a
    // replacement. Many results are broken, but some remain valid, so both verdicts get exercised.
    std::string mutate(std::string text) {
        static const char alphabet[] = "{}[]\",:\\ \n0123456789-+.eEtrufalsn\x01\x7f\xc3\xa9\xed\xff";
        const int edits = 1 + pick(3);
        for (int k = 0; k < edits; ++k) {
            // Deletions can empty a short text such as "0"; position 0 then still allows an
            // insertion, while the other two edits do nothing.
            const std::size_t at = text.empty() ? 0 : pick(static_cast<int>(text.size()));
            // The subtraction leaves out the literal's terminating zero byte.
            const char c = alphabet[pick(sizeof alphabet - 1)];
            switch (pick(3)) {
                case 0: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c); break;
                case 1:
                    if (!text.empty()) text.erase(at, 1);
                    break;
                default:
                    if (!text.empty()) text[at] = c;
            }
        }
        return text;
    }

private:
    // Gives 0 to n - 1, so n must be at least 1. The standard does not fix the distribution's
    // algorithm, so a seed may give other documents with another standard library.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    void ws(std::string& out) {
        // The repeated empty entry makes no space at all the likeliest choice, two in five.
        static const char* spaces[] = {"", "", " ", "\n  ", "\t"};
        out += spaces[pick(5)];
    }

    void string(std::string& out) {
        // Each piece is a whole character or a whole escape, surrogate pair included, so any
        // sequence of them is a valid string body. The count given to pick below must follow the
        // table's length.
        static const char* pieces[] = {
            "a",   "Amp",     " ",       "\\\"",           "\\\\",     "\\/",          "\\n",
            "\\t", "\\u0041", "\\u00e9", "\\ud83c\\udfb8", "\xc3\xa9", "\xe4\xb8\xad", "\xf0\x9f\x8e\xb8",
            "key", "\\u0000"};
        out += '"';
        const int n = pick(5);
        for (int i = 0; i < n; ++i) out += pieces[pick(16)];
        out += '"';
    }

    void number(std::string& out) {
        // Includes values on both sides of integer limits: 18446744073709551615 is the largest
        // 64-bit unsigned value and the next entry is one more. 1e39 overflows a float but not a
        // double, and 1e-400 underflows to zero.
        static const char* numbers[] = {"0",
                                        "-0",
                                        "1",
                                        "-1",
                                        "120",
                                        "0.35",
                                        "-24.0",
                                        "1e39",
                                        "1E-7",
                                        "2.5e+13",
                                        "18446744073709551615",
                                        "18446744073709551616",
                                        "-9223372036854775809",
                                        "123456789012345678901234567890",
                                        "0.1e1",
                                        "1e-400",
                                        "4294967296",
                                        "3.4028235e38"};
        out += numbers[pick(18)];
    }

    void value(std::string& out, int depth) {
        // Containers can start at depths 0 to 4, so at most five nest. That stays far below our
        // reader's nesting limit, which would otherwise show up as a false disagreement.
        const int kind = depth > 4 ? pick(4) : pick(6);
        switch (kind) {
            case 0: out += pick(2) ? "true" : (pick(2) ? "false" : "null"); break;
            case 1:
            case 2: number(out); break;
            case 3: string(out); break;
            case 4: {
                out += '[';
                const int n = pick(4);
                for (int i = 0; i < n; ++i) {
                    if (i) out += ',';
                    ws(out);
                    value(out, depth + 1);
                    ws(out);
                }
                out += ']';
                break;
            }
            default: {
                out += '{';
                const int n = pick(4);
                for (int i = 0; i < n; ++i) {
                    if (i) out += ',';
                    ws(out);
                    // A third of the members share one name, so duplicates are common.
                    if (pick(3) == 0) {
                        out += "\"dup\"";
                    } else {
                        string(out);
                    }
                    ws(out);
                    out += ':';
                    ws(out);
                    value(out, depth + 1);
                }
                ws(out);
                out += '}';
            }
        }
    }

    // Advances with each pick, so a document depends on all picks before it; adding one changes
    // the documents that follow.
    std::mt19937 rng_;
};

// Asserts agreement, not acceptance: a text both parsers refuse passes.
void expect_same_verdict(const std::string& text) {
    auto ours = json_core::parse(text);
    bool theirs_ok = true;
    nlohmann::json theirs;
    // The base exception type is needed, because nlohmann reports bad syntax as parse_error but a
    // number too large for a double as out_of_range.
    try {
        theirs = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception&) {
        theirs_ok = false;
    }
    // nlohmann-json skips a leading byte-order mark; our formats do not.
    const bool bom = text.rfind("\xef\xbb\xbf", 0) == 0;
    if (ours.ok()) {
        // Leaves this helper before a missing result is compared; the caller's loop goes on.
        ASSERT_TRUE(theirs_ok) << "only we accept: " << text;
        EXPECT_EQ(to_nlohmann(ours.value()), theirs) << text;
    } else if (!bom) {
        EXPECT_FALSE(theirs_ok) << "only nlohmann accepts: " << text << " -- " << ours.error().message;
    }
}

TEST(Differential, GeneratedDocumentsAgree) {
    Generator gen(1234);
    for (int i = 0; i < 3000; ++i) expect_same_verdict(gen.document());
}

TEST(Differential, MutatedDocumentsAgree) {
    Generator gen(98765);
    for (int i = 0; i < 20000; ++i) expect_same_verdict(gen.mutate(gen.document()));
}

// Writes each parsed tree and reads it back.
TEST(Differential, WriterOutputReadsBackEqual) {
    Generator gen(42);
    for (int i = 0; i < 2000; ++i) {
        auto ours = json_core::parse(gen.document());
        if (!ours.ok()) continue;
        json_core::Writer w;
        json_core::write_value(w, ours.value());
        auto text = w.finish();
        ASSERT_TRUE(text.ok()) << text.error().message;
        auto again = json_core::parse(text.value());
        ASSERT_TRUE(again.ok()) << text.value();
        EXPECT_EQ(to_nlohmann(again.value()), to_nlohmann(ours.value()));
        // A second parser reads the written text too, so an error shared by our writer and reader
        // cannot cancel itself out.
        EXPECT_EQ(nlohmann::json::parse(text.value()), to_nlohmann(ours.value()));
    }
}

}  // namespace
