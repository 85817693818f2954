// Text lookup in the kit's tables.
#include "ecomp/texts.hpp"

namespace ecomp {

namespace {
// Linear scan; comparing lengths first keeps it to a few hundred cheap comparisons.
const TextEntry* find(TextTable table, std::string_view key) {
    for (const TextEntry& e : table)
        if (e.key.size() == key.size() && e.key == key) return &e;
    return nullptr;
}
}  // namespace

Translator Translator::for_language(Language active) {
    return Translator{texts::english_table(), texts::other_tables(), active};
}

Translator Translator::for_context(const gui_core::Context& ctx) { return for_language(i18n::ui_language(ctx)); }

std::string_view Translator::text(std::string_view key) const {
    if (active != Language::English) {
        for (const LanguageTable& t : others) {
            if (t.language != active) continue;
            if (const TextEntry* e = find(t.table, key); e && !e->text.empty()) return e->text;
            break;
        }
    }
    if (const TextEntry* e = find(english, key)) return e->text;
    return key;
}

}  // namespace ecomp
