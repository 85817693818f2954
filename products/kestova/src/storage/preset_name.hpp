// From a rig name typed by the user to the stem of its file in the presets folder.
// Counts and limits are in Unicode scalar values; a byte limit keeps the file names of long
// names in other scripts within what file systems allow.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestova::storage::preset_name {

inline constexpr std::size_t kMaxStemChars = 96;
// File systems allow 255 bytes per name. The rig file adds 14 bytes to the stem, its temporary
// file at most 46 (".kspreset", the process number, the write's number, ".writing").
inline constexpr std::size_t kMaxStemBytes = 200;
inline constexpr std::string_view kUntitled = "Untitled";

// Every character that is not alphanumeric, space, '-', '.' or '_' becomes one '-'.
std::string replace_unsafe_chars(std::string_view name);

// The text without trailing white space (a view into the same text).
std::string_view trim_end(std::string_view text);

// The text without white space at either end (a view into the same text).
std::string_view trim(std::string_view text);

// The name in Unicode normalisation form C (composed accents), so that a name typed with a
// separate combining accent names the same rig as its composed form. Ill-formed UTF-8 becomes
// U+FFFD first.
std::string nfc(std::string_view text);

// The file-safe stem of the name's NFC form: never empty, at most 96 characters and 200 bytes
// (cut between characters), only safe characters.
std::string file_stem(std::string_view name);

// None when file_stem keeps the name (or only composes its accents); otherwise one phrase
// telling what changed.
std::optional<std::string> explain(std::string_view name);

// Full Unicode lower-case mapping of UTF-8 text (invalid bytes become U+FFFD).
std::string to_lower(std::string_view text);

// Number of characters (scalar values) of UTF-8 text.
std::size_t char_count(std::string_view text);

}  // namespace kestova::storage::preset_name
