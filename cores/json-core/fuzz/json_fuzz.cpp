// libFuzzer target: the reader on arbitrary bytes. It may refuse a text but never crash, and
// what it accepts the writer must write and the reader read back to the same tree.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "json_core/reader.hpp"
#include "json_core/writer.hpp"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

std::pair<bool, std::uint64_t> integer_key(const json_core::Value& v) {
    if (v.number_kind == json_core::Value::NumberKind::Negative && v.negative_value != 0) {
        return {true, static_cast<std::uint64_t>(v.negative_value)};
    }
    return {false, v.number_kind == json_core::Value::NumberKind::Unsigned ? v.unsigned_value : 0};
}

bool same(const json_core::Value& a, const json_core::Value& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case json_core::Value::Kind::Null: return true;
        case json_core::Value::Kind::Bool: return a.boolean == b.boolean;
        case json_core::Value::Kind::Number:
            if ((a.number_kind == json_core::Value::NumberKind::Float) !=
                (b.number_kind == json_core::Value::NumberKind::Float)) {
                return false;
            }
            if (a.number_kind == json_core::Value::NumberKind::Float) return a.float_value == b.float_value;
            // "-0" is written as "0".
            return integer_key(a) == integer_key(b);
        case json_core::Value::Kind::String: return a.text == b.text;
        case json_core::Value::Kind::Array:
            if (a.items.size() != b.items.size()) return false;
            for (std::size_t i = 0; i < a.items.size(); ++i) {
                if (!same(a.items[i], b.items[i])) return false;
            }
            return true;
        case json_core::Value::Kind::Object:
            if (a.members.size() != b.members.size()) return false;
            for (std::size_t i = 0; i < a.members.size(); ++i) {
                if (a.members[i].key != b.members[i].key || !same(a.members[i].value, b.members[i].value)) return false;
            }
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto tree = json_core::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!tree.ok()) return 0;
    json_core::Writer writer;
    json_core::write_value(writer, tree.value());
    auto text = writer.finish();
    check(text.ok());
    // Writing adds one level of indentation per level but never nesting, so it reads back.
    auto again = json_core::parse(text.value(), json_core::ParseOptions{128, text.value().size()});
    check(again.ok() && same(again.value(), tree.value()));
    return 0;
}
