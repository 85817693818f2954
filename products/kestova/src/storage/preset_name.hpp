// From a rig name typed by the user to the stem of its file in the presets folder.
// Counts and limits are in Unicode scalar values, never bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestova::storage::preset_name {

inline constexpr std::size_t kMaxStemChars = 96;
inline constexpr std::string_view kUntitled = "Untitled";

// Every character that is not alphanumeric, space, '-', '.' or '_' becomes one '-'.
std::string replace_unsafe_chars(std::string_view name);

// The text without trailing white space (a view into the same text).
std::string_view trim_end(std::string_view text);

// The text without white space at either end (a view into the same text).
std::string_view trim(std::string_view text);

// The file-safe stem: never empty, at most 96 characters, only safe characters.
std::string file_stem(std::string_view name);

// None when file_stem keeps the name; otherwise one phrase telling what changed.
std::optional<std::string> explain(std::string_view name);

// Full Unicode lower-case mapping of UTF-8 text (invalid bytes become U+FFFD).
std::string to_lower(std::string_view text);

// Number of characters (scalar values) of UTF-8 text.
std::size_t char_count(std::string_view text);

}  // namespace kestova::storage::preset_name
