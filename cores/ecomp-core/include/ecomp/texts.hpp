// The kit's own words (placeholders, button labels, empty-list messages), one table per language,
// looked up by dotted keys: the active language's table, then English, then the key itself.
#pragma once

#include <span>
#include <string_view>

#include "ecomp/i18n.hpp"
#include "gui_core/context.hpp"

namespace ecomp {

struct TextEntry {
    std::string_view key;
    std::string_view text;
};

using TextTable = std::span<const TextEntry>;

struct LanguageTable {
    TextTable table;
    Language language = Language::English;
};

// Built on the fly whenever a widget needs a text; owns nothing and allocates nothing.
struct Translator {
    TextTable english;
    std::span<const LanguageTable> others;
    Language active = Language::English;

    // The kit's tables for a language.
    static Translator for_language(Language active);
    // The kit's tables for the context's active language.
    static Translator for_context(const gui_core::Context& ctx);

    std::string_view text(std::string_view key) const;
};

namespace texts {
// Every language's table, English first, then zh-CN, zh-Hant, ja, ko, de, fr, es, pt, ru.
TextTable english_table();
std::span<const LanguageTable> other_tables();
}  // namespace texts

}  // namespace ecomp
