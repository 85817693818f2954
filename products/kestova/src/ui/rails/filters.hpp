// What the rig browser lists: the search match, the user and factory rig lists after search and
// category filter, the category chips' clicks, and which of the two sections show.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "app/core/rig.hpp"

namespace kestova::ui::rails {

// The search text without white space at either end; empty matches every rig.
std::string_view trimmed_search(std::string_view search);
// The trimmed search text, lower-cased, is part of the lower-cased name.
bool rig_search_matches(std::string_view rig_name, std::string_view search);

// User rigs that match the search, in list order.
std::vector<const app::core::RigEntry*> filter_user_rigs(std::span<const app::core::RigEntry> rigs,
                                                         std::string_view search);
// The same, into `out` (cleared first): a list refilled every frame keeps its storage.
void filter_user_rigs(std::span<const app::core::RigEntry> rigs, std::string_view search,
                      std::vector<const app::core::RigEntry*>& out);
// Factory rigs that match the search and the category filter (6 = all), in list order.
std::vector<const app::core::RigEntry*> filter_factory_rigs(std::span<const app::core::RigEntry> rigs,
                                                            std::string_view search, std::uint8_t category);
void filter_factory_rigs(std::span<const app::core::RigEntry> rigs, std::string_view search, std::uint8_t category,
                         std::vector<const app::core::RigEntry*>& out);

// The filter after a click on a chip: the All chip (6) always gives All; a category chip gives
// its category, or All again when it was the one selected.
std::uint8_t category_after_click(std::uint8_t filter, std::uint8_t chip);

// The user section: its filtered rows, the "none yet" note, or nothing.
enum class UserSection : std::uint8_t { Rows, NoneYet, Hidden };

struct RigSections {
    std::vector<const app::core::RigEntry*> user;
    std::vector<const app::core::RigEntry*> factory;
    UserSection user_section = UserSection::Hidden;
    bool no_match = false;  // neither list has an entry: the "No rig matches" note instead
};

RigSections rig_sections(std::span<const app::core::RigEntry> rigs, std::string_view search, std::uint8_t category);
// The same, into `sections`, whose lists keep their storage from the last call.
void rig_sections(std::span<const app::core::RigEntry> rigs, std::string_view search, std::uint8_t category,
                  RigSections& sections);

}  // namespace kestova::ui::rails
