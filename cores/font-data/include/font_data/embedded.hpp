// The font files built into the program (see this folder's CMakeLists.txt). Each accessor is
// inline and names only its own symbol, so a binary carries just the fonts it uses.
#pragma once

#include <cstdint>
#include <span>

#define FONT_DATA_DECLARE(name)                                                             \
    extern "C" __attribute__((visibility("hidden"))) const std::uint8_t font_data_##name[]; \
    extern "C" __attribute__((visibility("hidden"))) const std::uint64_t font_data_##name##_size;

FONT_DATA_DECLARE(inter_regular)
FONT_DATA_DECLARE(inter_medium)
FONT_DATA_DECLARE(inter_semibold)
FONT_DATA_DECLARE(noto_sans_cjk)
FONT_DATA_DECLARE(dejavu_sans)
FONT_DATA_DECLARE(dejavu_sans_mono)
#undef FONT_DATA_DECLARE

namespace font_data {

using Bytes = std::span<const std::uint8_t>;

// Inter 3.019, static instances (the variable font with optical sizes is not packaged).
inline Bytes inter_regular() { return {font_data_inter_regular, font_data_inter_regular_size}; }
inline Bytes inter_medium() { return {font_data_inter_medium, font_data_inter_medium_size}; }
inline Bytes inter_semibold() { return {font_data_inter_semibold, font_data_inter_semibold_size}; }
// The Noto Sans CJK collection; Simplified Chinese is the face below.
inline Bytes noto_sans_cjk() { return {font_data_noto_sans_cjk, font_data_noto_sans_cjk_size}; }
inline constexpr std::uint32_t kNotoSansCjkScFace = 2;
// The GUI library's stock proportional and monospace fonts.
inline Bytes dejavu_sans() { return {font_data_dejavu_sans, font_data_dejavu_sans_size}; }
inline Bytes dejavu_sans_mono() { return {font_data_dejavu_sans_mono, font_data_dejavu_sans_mono_size}; }

}  // namespace font_data
