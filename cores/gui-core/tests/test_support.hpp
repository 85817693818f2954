// Shared helpers of the GUI library tests: the built-in fonts and a headless context with them.
#pragma once

#include <string>
#include <vector>

#include "gui_core/gui_core.hpp"
#include "gui_core/headless.hpp"
#include "font_data/embedded.hpp"

namespace gui_test {

inline constexpr std::uint32_t kNotoCjkScFace = font_data::kNotoSansCjkScFace;

inline gui_core::FontData built_in(font_data::Bytes b) { return gui_core::FontData::from_static(b.data(), b.size()); }

// Inter for Latin text, then the CJK face as the fallback of the proportional family.
inline gui_core::FontDefinitions test_fonts() {
    using namespace gui_core;
    FontDefinitions d = FontDefinitions::stock();
    insert_font(d,
                {"inter", built_in(font_data::inter_regular()), {{FontFamily::proportional(), FontPriority::Highest}}});
    insert_font(d, {"inter-semibold",
                    built_in(font_data::inter_semibold()),
                    {{FontFamily::named("emphasis"), FontPriority::Highest}}});
    insert_font(d, {"cjk",
                    built_in(font_data::noto_sans_cjk()).with_index(kNotoCjkScFace),
                    {{FontFamily::proportional(), FontPriority::Lowest},
                     {FontFamily::monospace(), FontPriority::Lowest},
                     {FontFamily::named("emphasis"), FontPriority::Lowest}}});
    return d;
}

inline void install_test_fonts(gui_core::Context& ctx) {
    static const gui_core::FontDefinitions defs = test_fonts();
    ctx.set_fonts(defs);
}

}  // namespace gui_test
