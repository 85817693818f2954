// Shared helpers of the GUI library tests: system fonts as bytes and a headless context with them.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gui_core/gui_core.hpp"
#include "gui_core/headless.hpp"

namespace gui_test {

inline const char* kInterRegular = "/usr/share/fonts/opentype/inter/Inter-Regular.otf";
inline const char* kInterSemiBold = "/usr/share/fonts/opentype/inter/Inter-SemiBold.otf";
inline const char* kNotoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
inline constexpr std::uint32_t kNotoCjkScFace = 2;

inline std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Inter for Latin text, then the CJK face as the fallback of the proportional family.
inline gui_core::FontDefinitions test_fonts() {
    using namespace gui_core;
    FontDefinitions d = FontDefinitions::stock();
    insert_font(d, {"inter", FontData::from_owned(read_file(kInterRegular)), {{FontFamily::proportional(), FontPriority::Highest}}});
    insert_font(d, {"inter-semibold", FontData::from_owned(read_file(kInterSemiBold)), {{FontFamily::named("emphasis"), FontPriority::Highest}}});
    insert_font(d, {"cjk", FontData::from_owned(read_file(kNotoCjk)).with_index(kNotoCjkScFace),
                    {{FontFamily::proportional(), FontPriority::Lowest}, {FontFamily::monospace(), FontPriority::Lowest},
                     {FontFamily::named("emphasis"), FontPriority::Lowest}}});
    return d;
}

inline void install_test_fonts(gui_core::Context& ctx) {
    static const gui_core::FontDefinitions defs = test_fonts();
    ctx.set_fonts(defs);
}

}  // namespace gui_test
