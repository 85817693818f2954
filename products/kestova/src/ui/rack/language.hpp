// The rack editor's product texts come in English and Simplified Chinese; the active interface
// language decides which one is drawn.
#pragma once

#include <string_view>

#include "ecomp/i18n.hpp"
#include "gui_core/context.hpp"

namespace kestova::ui::rack {

inline bool chinese(const gui_core::Context& ctx) {
    const auto code = ecomp::i18n::language_code(ecomp::i18n::ui_language(ctx));
    return code && code->starts_with("zh");
}

// The English or the Chinese form.
inline std::string_view tr(bool zh, std::string_view english, std::string_view chinese_text) {
    return zh ? chinese_text : english;
}

}  // namespace kestova::ui::rack
