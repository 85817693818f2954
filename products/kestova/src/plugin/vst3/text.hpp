#pragma once
// Host text fields: String128 (128 UTF-16 units) to and from UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestova::plugin::vst3::text {

// At most 127 units, the rest zero-filled; the text is cut before the first character that does not
// fit whole. Bytes that are not UTF-8 become U+FFFD.
void write_string128(int16_t* out, std::string_view utf8);

// The text up to its zero unit, which must lie within the first 128 units; none when there is no
// terminator or the text holds an unpaired surrogate.
std::optional<std::string> read_string128(const int16_t* in);

}  // namespace kestova::plugin::vst3::text
