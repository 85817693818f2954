// The font files built into the program (see this folder's CMakeLists.txt). Each accessor is
// inline and names only its own symbol, so a binary carries just the fonts it uses.
#pragma once

#include <cstdint>
#include <span>

#define ECOMP_FONTS_DECLARE(name)                                                            \
    extern "C" __attribute__((visibility("hidden"))) const std::uint8_t ecomp_font_##name[]; \
    extern "C" __attribute__((visibility("hidden"))) const std::uint64_t ecomp_font_##name##_size;

ECOMP_FONTS_DECLARE(inter_regular)
ECOMP_FONTS_DECLARE(inter_medium)
ECOMP_FONTS_DECLARE(inter_semibold)
ECOMP_FONTS_DECLARE(noto_sans_cjk)
ECOMP_FONTS_DECLARE(dejavu_sans)
ECOMP_FONTS_DECLARE(dejavu_sans_mono)
#undef ECOMP_FONTS_DECLARE

namespace ecomp_fonts {

using Bytes = std::span<const std::uint8_t>;

// Inter 3.019, static instances (the variable font with optical sizes is not packaged).
inline Bytes inter_regular() { return {ecomp_font_inter_regular, ecomp_font_inter_regular_size}; }
inline Bytes inter_medium() { return {ecomp_font_inter_medium, ecomp_font_inter_medium_size}; }
inline Bytes inter_semibold() { return {ecomp_font_inter_semibold, ecomp_font_inter_semibold_size}; }
// The Noto Sans CJK collection; Simplified Chinese is the face below.
inline Bytes noto_sans_cjk() { return {ecomp_font_noto_sans_cjk, ecomp_font_noto_sans_cjk_size}; }
inline constexpr std::uint32_t kNotoSansCjkScFace = 2;
// The GUI library's stock proportional and monospace fonts.
inline Bytes dejavu_sans() { return {ecomp_font_dejavu_sans, ecomp_font_dejavu_sans_size}; }
inline Bytes dejavu_sans_mono() { return {ecomp_font_dejavu_sans_mono, ecomp_font_dejavu_sans_mono_size}; }

}  // namespace ecomp_fonts
