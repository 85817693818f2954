// The rack editor's product texts come in English and Simplified Chinese; the active interface
// language decides which one is drawn.
#pragma once

#include <string_view>

#include "ecomp/i18n.hpp"
#include "gui_core/context.hpp"

namespace kestova::ui::rack {

using ecomp::i18n::chinese_active;

// The English or the Chinese form.
inline std::string_view tr(bool zh, std::string_view english, std::string_view chinese_text) {
    return zh ? chinese_text : english;
}

}  // namespace kestova::ui::rack
