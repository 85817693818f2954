/*
 * Turns the flat rig list, the search text and the category chip into the two lists the browser
 * draws. rig_sections runs both filters and then picks what the user section shows. The forms that
 * return a value only make an empty result and call the form that fills one. Results are pointers
 * into the caller's span, so they hold only while its rigs stay in place.
 */
#include "ui/rails/filters.hpp"

#include <algorithm>

#include "app/core/ui_flags.hpp"
#include "domain/factory_rigs.hpp"
#include "storage/preset_name.hpp"

namespace kestova::ui::rails {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// Narrows the view from both ends, so the result still points into the caller's text and inner
// spaces stay: "  big lead " gives "big lead".
std::string_view trimmed_search(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

bool rig_search_matches(std::string_view rig_name, std::string_view search) {
    const std::string_view needle = trimmed_search(search);
    if (needle.empty()) return true;
    using storage::preset_name::to_lower;
    // Both sides are lower-cased, so "LEAD" finds "Big Lead"; the match may start anywhere in the
    // name.
    return to_lower(rig_name).find(to_lower(needle)) != std::string::npos;
}

void filter_user_rigs(std::span<const app::core::RigEntry> rigs, std::string_view search,
                      std::vector<const app::core::RigEntry*>& out) {
    out.clear();
    for (const app::core::RigEntry& e : rigs)
        if (e.bank == domain::RigBank::User && rig_search_matches(e.name, search)) out.push_back(&e);
}

std::vector<const app::core::RigEntry*> filter_user_rigs(std::span<const app::core::RigEntry> rigs,
                                                         std::string_view search) {
    std::vector<const app::core::RigEntry*> out;
    filter_user_rigs(rigs, search, out);
    return out;
}

void filter_factory_rigs(std::span<const app::core::RigEntry> rigs, std::string_view search, std::uint8_t category,
                         std::vector<const app::core::RigEntry*>& out) {
    out.clear();
    for (const app::core::RigEntry& e : rigs) {
        if (e.bank != domain::RigBank::Factory || !rig_search_matches(e.name, search)) continue;
        // The category is worked out from the rig's name, and only after the bank and the search
        // have passed.
        if (category != app::core::kAllRigCategories &&
            static_cast<std::uint8_t>(domain::rig_category_of_rig_name(e.name)) != category)
            continue;
        out.push_back(&e);
    }
}

std::vector<const app::core::RigEntry*> filter_factory_rigs(std::span<const app::core::RigEntry> rigs,
                                                            std::string_view search, std::uint8_t category) {
    std::vector<const app::core::RigEntry*> out;
    filter_factory_rigs(rigs, search, category, out);
    return out;
}

std::uint8_t category_after_click(std::uint8_t filter, std::uint8_t chip) {
    // With category 2 selected, a click on 4 gives 4, and another click on 2 gives All.
    if (chip == app::core::kAllRigCategories || chip == filter) return app::core::kAllRigCategories;
    return chip;
}

RigSections rig_sections(std::span<const app::core::RigEntry> rigs, std::string_view search, std::uint8_t category) {
    RigSections s;
    rig_sections(rigs, search, category, s);
    return s;
}

void rig_sections(std::span<const app::core::RigEntry> rigs, std::string_view search, std::uint8_t category,
                  RigSections& s) {
    // The category is not applied to user rigs, so their rows stay when a factory category is
    // chosen.
    filter_user_rigs(rigs, search, s.user);
    filter_factory_rigs(rigs, search, category, s.factory);
    s.user_section = UserSection::Hidden;
    // Looks at the unfiltered list: a search that hides the saved rigs must not claim that none
    // are saved.
    const bool any_user = std::any_of(rigs.begin(), rigs.end(),
                                      [](const app::core::RigEntry& e) { return e.bank == domain::RigBank::User; });
    if (!s.user.empty()) {
        s.user_section = UserSection::Rows;
    } else if (!any_user && trimmed_search(search).empty() && category == app::core::kAllRigCategories) {
        s.user_section = UserSection::NoneYet;
    }
    s.no_match = s.user.empty() && s.factory.empty();
}

}  // namespace kestova::ui::rails
