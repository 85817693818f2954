// The kit's fonts in the GUI library's font system.
#include "ecomp/fonts.hpp"

#include <cmath>
#include <string>

#include "font_data/embedded.hpp"

namespace ecomp::fonts {

using gui_core::FontData;
using gui_core::FontDefinitions;
using gui_core::FontFamily;
using gui_core::FontPriority;

namespace {
// The face index picks one font out of a collection; data holding a single font uses the default
// 0.
FontData built_in(font_data::Bytes b, std::uint32_t face = 0) {
    return FontData::from_static(b.data(), b.size()).with_index(face);
}

FontData cjk_font() { return built_in(font_data::noto_sans_cjk(), font_data::kNotoSansCjkScFace); }

// Lowest priority in all four families keeps the Latin fonts in front, so the CJK font serves the
// characters they lack. The two named families need their own entries because they do not inherit
// from the proportional one.
void insert_cjk(FontDefinitions& defs) {
    gui_core::insert_font(defs, {kCjk,
                                 cjk_font(),
                                 {{FontFamily::proportional(), FontPriority::Lowest},
                                  {FontFamily::monospace(), FontPriority::Lowest},
                                  {FontFamily::named(kButtonFamily), FontPriority::Lowest},
                                  {FontFamily::named(kEmphasisFamily), FontPriority::Lowest}}});
}
}  // namespace

// The limits lie midway between the weights 400, 500 and 600, so a request gets the nearest face:
// 449 is regular, 450 medium and 550 semibold.
FontData inter_font(float weight) {
    if (weight >= 550.0f) return built_in(font_data::inter_semibold());
    if (weight >= 450.0f) return built_in(font_data::inter_medium());
    return built_in(font_data::inter_regular());  // also for NaN
}

// Changes the family alone, so sizes stay as they are, and skips a style that is absent. The named
// families must already be defined in the context, which is why install() sets the fonts before it
// touches the styles.
void assign_text_style_families(gui_core::Style& style) {
    if (auto it = style.text_styles.find(gui_core::TextStyle::button()); it != style.text_styles.end())
        it->second.family = FontFamily::named(kButtonFamily);
    if (auto it = style.text_styles.find(gui_core::TextStyle::heading()); it != style.text_styles.end())
        it->second.family = FontFamily::named(kEmphasisFamily);
}

void install(gui_core::Context& ctx) {
    // All fonts go in as one set of definitions, so the font system loads its faces once.
    FontDefinitions defs = ctx.fonts().definitions();
    gui_core::insert_font(defs,
                          {kInterRegular, inter_font(400), {{FontFamily::proportional(), FontPriority::Highest}}});
    gui_core::insert_font(
        defs, {kInterEmphasis, inter_font(600), {{FontFamily::named(kEmphasisFamily), FontPriority::Highest}}});
    gui_core::insert_font(defs,
                          {kInterButton, inter_font(500), {{FontFamily::named(kButtonFamily), FontPriority::Highest}}});

    // The weighted families get the proportional family's stock fallbacks (symbols and the like).
    const FontDefinitions stock = FontDefinitions::stock();
    // The front entry is tested before use because only the proportional family's list is wanted;
    // with another family in front, no fallbacks are copied.
    if (!stock.families.empty() && stock.families.front().first == FontFamily::proportional()) {
        for (const std::string& name : stock.families.front().second) {
            auto it = stock.font_data.find(name);
            if (it == stock.font_data.end() || !it->second) continue;
            // The prefix gives the copy a name of its own, apart from the stock font's entry in
            // the same definitions.
            gui_core::insert_font(defs, {kUiFallbackPrefix + name,
                                         *it->second,
                                         {{FontFamily::named(kButtonFamily), FontPriority::Lowest},
                                          {FontFamily::named(kEmphasisFamily), FontPriority::Lowest}}});
        }
    }
    // Comes after the stock fallbacks, which have the same priority, so the call order is what
    // ranks the two.
    insert_cjk(defs);
    ctx.set_fonts(std::move(defs));

    // Both themes are updated, so switching between dark and light keeps the button and heading
    // families. The stored style is shared and const, hence the copy that is changed and put back.
    for (gui_core::Theme t : {gui_core::Theme::Dark, gui_core::Theme::Light}) {
        std::shared_ptr<const gui_core::Style> s = ctx.style_of(t);
        if (!s) continue;
        gui_core::Style copy = *s;
        assign_text_style_families(copy);
        ctx.set_style_of(t, std::move(copy));
    }
}

// Adds to the definitions in use without touching the text styles. install() already includes this
// font.
void add_cjk_fallback(gui_core::Context& ctx) {
    FontDefinitions defs = ctx.fonts().definitions();
    insert_cjk(defs);
    ctx.set_fonts(std::move(defs));
}

}  // namespace ecomp::fonts
