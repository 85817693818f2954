// Language resolution, the user's choice and locale-tag parsing.
#include "ecomp/i18n.hpp"

#include <array>
#include <cstdlib>

#include "gui_core/text.hpp"

namespace ecomp {

using gui_core::Context;
using gui_core::Id;
using gui_core::IdTypeMap;

namespace {

// Indexed by the Language value, so the order must match the enum. Each code must also be readable
// by parse_locale_tag, since store_selection saves it and resolve_language parses it back:
// "zh-Hant" returns as ChineseTraditional and "zh-CN" as ChineseSimplified.
constexpr std::array<std::string_view, kLanguageCount> kCodes = {"en", "zh-CN", "zh-Hant", "ja", "ko",
                                                                 "de", "fr",    "es",      "pt", "ru"};

// ASCII classification only: locale text is untrusted and may hold any byte.
constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
constexpr bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// Only s is folded; the second argument must already be lower case or nothing will match.
bool equals_ignoring_case(std::string_view s, std::string_view lower) {
    if (s.size() != lower.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (to_lower(s[i]) != lower[i]) return false;
    return true;
}

// Accepts lower-case letters only, so callers pass text that is already lowered. An empty view
// counts as true.
bool all_letters(std::string_view s) {
    for (char c : s)
        if (!is_lower(c)) return false;
    return true;
}

// The subtag after "zh" and its extended-language subtags decides the script.
std::optional<Language> chinese(std::span<const std::string_view> rest) {
    // Skips at most three extended-language subtags: in "zh-yue-hk" it passes "yue" and lets "hk"
    // choose Traditional.
    std::size_t i = 0;
    while (i < rest.size() && i < 3 && rest[i].size() == 3 && all_letters(rest[i])) ++i;
    // Nothing follows, as in "zh" or "zh-cmn", so Simplified is the default.
    if (i == rest.size()) return Language::ChineseSimplified;
    const std::string_view next = rest[i];
    if (next.size() == 2)
        return next == "tw" || next == "hk" || next == "mo" ? Language::ChineseTraditional
                                                            : Language::ChineseSimplified;
    // A script stands before the region and settles the matter: "zh-hans-hk" is Simplified
    // although "hk" alone would give Traditional. Four characters with a digit are no script and
    // fall through to the default.
    if (next.size() == 4) {
        if (next == "hant") return Language::ChineseTraditional;
        if (next == "hans") return Language::ChineseSimplified;
        if (all_letters(next)) return std::nullopt;  // a script without tables
    }
    return Language::ChineseSimplified;
}

// Splits a colon-separated list in order and drops empty names: "de::fr:" gives "de" and "fr".
void add_list(std::vector<std::string>& out, std::string_view list) {
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        const std::string_view name = list.substr(0, colon);
        if (!name.empty()) out.emplace_back(name);
        // Must come before the removal below: npos + 1 wraps to 0, so nothing would be removed and
        // the loop would never end.
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
}

// Unset and empty variables look alike to the caller. The view points into the environment, so
// callers copy it into a string at once.
std::string_view env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string_view(v) : std::string_view();
}

Id selection_id() { return Id::make(i18n::kSelectionKey); }
Id active_id() { return Id::make(i18n::kActiveKey); }

}  // namespace

namespace i18n {

std::optional<std::string_view> language_code(Language l) {
    if (!is_known(l)) return std::nullopt;
    return kCodes[static_cast<std::uint8_t>(l)];
}

// Reads both POSIX names and hyphenated tags. "de_DE.UTF-8@euro" is cut to "de_DE", split into
// "de" and "de", and gives German. Malformed tags and languages without tables give nullopt, which
// lets resolve_language try the next name.
std::optional<Language> parse_locale_tag(std::string_view tag) {
    tag = trim(tag);
    tag = trim(tag.substr(0, tag.find_first_of("@.")));
    // Handled here because "c" and "posix" would fail the two-letter test below; "C.UTF-8" arrives
    // as "C".
    if (equals_ignoring_case(tag, "c") || equals_ignoring_case(tag, "posix")) return Language::English;

    // Subtags: 1 to 8 ASCII letters or digits, separated by single '-' or '_'.
    std::vector<std::string_view> subtags;
    // Sized once and never resized, because the subtags are views into this buffer.
    std::string lowered(tag.size(), '\0');
    std::size_t begin = 0;
    // Runs one step past the end, where a made-up '-' closes the last subtag.
    for (std::size_t i = 0; i <= tag.size(); ++i) {
        const bool end = i == tag.size();
        const char c = end ? '-' : tag[i];
        if (c == '-' || c == '_') {
            const std::size_t len = i - begin;
            // Length 0 covers an empty tag, a leading or trailing separator and a doubled one, so
            // subtags holds at least one entry after the loop.
            if (len < 1 || len > 8) return std::nullopt;
            subtags.emplace_back(lowered.data() + begin, len);
            begin = i + 1;
            continue;
        }
        const char l = to_lower(c);
        if (!is_lower(l) && !is_digit(l)) return std::nullopt;
        if (i - begin >= 8) return std::nullopt;
        lowered[i] = l;
    }

    const std::string_view first = subtags.front();
    if (first.size() != 2 || !all_letters(first)) return std::nullopt;
    struct Entry {
        std::string_view subtag;
        Language language;
    };
    static constexpr Entry kPrimary[] = {
        {"en", Language::English}, {"ja", Language::Japanese}, {"ko", Language::Korean},     {"de", Language::German},
        {"fr", Language::French},  {"es", Language::Spanish},  {"pt", Language::Portuguese}, {"ru", Language::Russian},
    };
    // Later subtags do not matter here, so "pt-BR" and "pt-PT" both give Portuguese, but they had
    // to be well formed to get this far.
    for (const Entry& e : kPrimary)
        if (first == e.subtag) return e.language;
    if (first == "zh") return chinese(std::span<const std::string_view>(subtags).subspan(1));
    return std::nullopt;
}

// Candidates in order of preference. LANGUAGE may hold several names; only if it yields none does
// the first non-empty of LC_ALL, LC_MESSAGES and LANG count. The window's locales follow in either
// case, and duplicates stay.
std::vector<std::string> os_preferred_languages(std::span<const std::string> window_locales) {
    std::vector<std::string> out;
    add_list(out, env("LANGUAGE"));
    if (out.empty()) {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const std::string_view v = env(name);
            if (!v.empty()) {
                out.emplace_back(v);
                break;
            }
        }
    }
    for (const std::string& l : window_locales)
        if (!l.empty()) out.push_back(l);
    return out;
}

namespace {
// Texts wrap by the line-break rules of the language they are shown in.
void wrap_by_language(Context& ctx, Language language) {
    if (const auto code = language_code(language)) ctx.fonts().set_language(*code);
}
}  // namespace

// A saved choice comes first, then the system's names, then English; a saved text that no longer
// parses is treated as no choice. The result is stored only as the active language, so without a
// user's choice the system setting is consulted again at the next call.
void resolve_language(Context& ctx, std::span<const std::string> window_locales) {
    std::optional<Language> chosen;
    if (const auto saved = load_selection(ctx)) chosen = parse_locale_tag(*saved);
    if (!chosen) {
        for (const std::string& name : os_preferred_languages(window_locales)) {
            chosen = parse_locale_tag(name);
            if (chosen) break;
        }
    }
    const Language active = chosen.value_or(Language::English);
    ctx.data_mut([&](IdTypeMap& m) { widget_state::insert_language(m, active_id(), active); });
    wrap_by_language(ctx, active);
}

// The test comes first so that an unknown value changes nothing and asks for no repaint.
void set_language(Context& ctx, Language language) {
    if (!is_known(language)) return;
    store_selection(ctx, language);
    ctx.request_repaint();
}

Language ui_language(const Context& ctx) {
    const Language l = load_active_language(ctx);
    return is_known(l) ? l : Language::English;
}

bool chinese_active(const Context& ctx) {
    const auto code = language_code(ui_language(ctx));
    return code && code->starts_with("zh");
}

// Writes the persisted code and the active language in one access, so the choice takes effect now
// and is there for resolve_language later. The text form keeps the saved value independent of the
// enum's numbering.
void store_selection(Context& ctx, Language language) {
    const auto code = language_code(language);
    if (!code) return;
    ctx.data_mut([&](IdTypeMap& m) {
        m.insert_persisted<std::string>(selection_id(), std::string(*code));
        widget_state::insert_language(m, active_id(), language);
    });
    wrap_by_language(ctx, language);
}

std::optional<std::string> load_selection(Context& ctx) {
    return ctx.data_mut([](IdTypeMap& m) { return m.get_persisted<std::string>(selection_id()); });
}

// None means that no language has been resolved yet; ui_language turns it into English.
Language load_active_language(const Context& ctx) {
    return ctx.data([](const IdTypeMap& m) { return m.get_temp<Language>(active_id()).value_or(Language::None); });
}

}  // namespace i18n

namespace widget_state {
void insert_language(IdTypeMap& memory, Id id, Language language) { memory.insert_temp<Language>(id, language); }
}  // namespace widget_state

}  // namespace ecomp
