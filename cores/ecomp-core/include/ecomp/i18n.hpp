// The interface language of one GUI context: start-up resolution from the saved choice or the
// user's preferred languages, the user's choice, and locale-tag parsing.
//
// Locale texts come from the environment, the window system and a saved file: they are
// untrusted bytes, classified by ASCII rules only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gui_core/context.hpp"
#include "gui_core/id.hpp"
#include "gui_core/memory_map.hpp"

namespace ecomp {

// Stored as one byte; values 0..9 are languages, 10 means not set.
enum class Language : std::uint8_t {
    English = 0,
    ChineseSimplified = 1,
    ChineseTraditional = 2,
    Japanese = 3,
    Korean = 4,
    German = 5,
    French = 6,
    Spanish = 7,
    Portuguese = 8,
    Russian = 9,
    None = 10,
};

inline constexpr std::size_t kLanguageCount = 10;

// A language value the tables know (0..9).
constexpr bool is_known(Language l) { return static_cast<std::uint8_t>(l) < kLanguageCount; }

namespace i18n {

inline constexpr std::string_view kSelectionKey = "ecomp.language.selection";
inline constexpr std::string_view kActiveKey = "ecomp.language.active";

// "en", "zh-CN", "zh-Hant", "ja", "ko", "de", "fr", "es", "pt", "ru"; none outside 0..9.
std::optional<std::string_view> language_code(Language l);

// The language a locale tag names: "de_DE@euro", "zh-Hant-TW", "C.UTF-8"...; none when the tag is
// malformed or names a language without tables.
std::optional<Language> parse_locale_tag(std::string_view tag);

// The user's preferred languages, most wanted first: LANGUAGE (a ':' list), else the first
// non-empty of LC_ALL, LC_MESSAGES and LANG; then the window system's list, when there is a window.
std::vector<std::string> os_preferred_languages(std::span<const std::string> window_locales = {});

// Start-up: the saved choice when it parses, else the first preferred language that parses,
// else English, becomes active. Does not write the saved choice.
void resolve_language(gui_core::Context& ctx, std::span<const std::string> window_locales = {});

// The user's choice: saved and active at once, with a repaint. A value outside 0..9 changes nothing.
void set_language(gui_core::Context& ctx, Language language);

// The active language; English before resolution and for a stored value outside 0..9.
Language ui_language(const gui_core::Context& ctx);

// Whether the interface is in Chinese (Simplified or Traditional: the code begins with "zh"), for
// texts that come in English and Chinese only.
bool chinese_active(const gui_core::Context& ctx);

// Saves the language's code (persisted) and makes it active (temporary). Outside 0..9: nothing.
void store_selection(gui_core::Context& ctx, Language language);
std::optional<std::string> load_selection(gui_core::Context& ctx);
// The stored active value as it is; None when absent.
Language load_active_language(const gui_core::Context& ctx);

}  // namespace i18n

namespace widget_state {
// Stores a language under an id in the temporary part of the memory.
void insert_language(gui_core::IdTypeMap& memory, gui_core::Id id, Language language);
}  // namespace widget_state

}  // namespace ecomp
