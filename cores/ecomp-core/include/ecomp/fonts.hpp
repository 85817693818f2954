// The kit's type: Inter for Latin text in three weights, Noto Sans CJK SC for Chinese, Japanese
// and Korean, all built into the program, and the text styles that use them.
#pragma once

#include "gui_core/context.hpp"
#include "gui_core/style.hpp"
#include "gui_core/text.hpp"

namespace ecomp::fonts {

inline constexpr const char* kButtonFamily = "ecomp-button";
inline constexpr const char* kEmphasisFamily = "ecomp-emphasis";
inline constexpr const char* kInterRegular = "ecomp-inter-regular";
inline constexpr const char* kInterEmphasis = "ecomp-inter-emphasis";
inline constexpr const char* kInterButton = "ecomp-inter-button";
inline constexpr const char* kUiFallbackPrefix = "ecomp-ui-fallback-";
inline constexpr const char* kCjk = "ecomp-cjk";

// Adds the kit's fonts to the context's font system and points the Button and Heading text
// styles of its dark and light styles at the weighted families. Once per context.
void install(gui_core::Context& ctx);
// The built-in Inter face nearest to the weight (400, 500 and 600 exist; no optical sizes).
gui_core::FontData inter_font(float weight);
// Button text in "ecomp-button", Heading text in "ecomp-emphasis", sizes kept; a text style the
// table lacks stays missing.
void assign_text_style_families(gui_core::Style& style);
// Noto Sans CJK SC as the last fallback of every family the kit uses.
void add_cjk_fallback(gui_core::Context& ctx);

}  // namespace ecomp::fonts
