// Locale-tag parsing, the user's preferred languages from the environment, start-up resolution
// and the user's choice.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "ecomp/i18n.hpp"
#include "gui_core/headless.hpp"

using namespace ecomp;
using gui_core::HeadlessContext;
using gui_core::Id;

namespace {

// Locale tags are parsed into languages, the environment and the window's locales are gathered
// into an ordered list of preferences, and the first accepted one becomes the active language
// unless the user has saved a choice. The tests follow that path from the parser, through the
// list, to the state kept in a context's memory. That state has two entries: the selection, a
// persisted code string, and the active language, which is not saved and has to be resolved again
// in a new context. Tests that depend on locale variables use the Environment fixture, because
// those variables are shared by the whole process.
constexpr auto En = Language::English;
constexpr auto Hans = Language::ChineseSimplified;
constexpr auto Hant = Language::ChineseTraditional;

TEST(LocaleTags, Table) {
    struct Case {
        const char* tag;
        std::optional<Language> expected;
    };
    // The Chinese rows show the order of precedence: a script decides before a region, so
    // zh-Hant-CN is traditional and zh-Hans-TW simplified, and only without a script does TW, HK
    // or MO give traditional. A script other than these two rejects the tag. A subtag may have
    // eight characters but not nine, and an empty subtag, as in "en-" or "en--US", rejects the
    // whole tag.
    const Case cases[] = {
        {"C", En},
        {"POSIX", En},
        {"c", En},
        {"posix", En},
        {"C.UTF-8", En},
        {"C@euro", En},
        {"  C  ", En},
        {"en_US.UTF-8", En},
        {"en", En},
        {"EN-gb", En},
        {"de_DE@euro", Language::German},
        {"fr-CA", Language::French},
        {"ja_JP", Language::Japanese},
        {"ko-KR", Language::Korean},
        {"es-419", Language::Spanish},
        {"pt_BR", Language::Portuguese},
        {"ru_RU.KOI8-R", Language::Russian},
        {" \tde \n", Language::German},
        {"zh_TW", Hant},
        {"zh-HK", Hant},
        {"zh-MO", Hant},
        {"zh-Hant", Hant},
        {"zh-Hant-CN", Hant},
        {"zh-yue-HK", Hant},
        {"zh_TW.UTF-8", Hant},
        {"zh", Hans},
        {"zh-CN", Hans},
        {"zh-SG", Hans},
        {"zh-Hans-TW", Hans},
        {"zh-Hans", Hans},
        {"zh-cmn-yue-wuu-TW", Hant},
        {"zh-cmn-yue-wuu-hak-TW", Hans},  // at most three extended subtags are skipped
        {"zh-419", Hans},
        {"zh-12ab", Hans},
        {"zh-pinyin", Hans},
        {"zh-Latn", std::nullopt},
        {"zh-Cyrl-CN", std::nullopt},
        {"it-IT", std::nullopt},
        {"english", std::nullopt},
        {"e", std::nullopt},
        {"en-", std::nullopt},
        {"-en", std::nullopt},
        {"en--US", std::nullopt},
        {"en US", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {".UTF-8", std::nullopt},
        {"en-abcdefghi", std::nullopt},
        {"en-abcdefgh", En},
        {"e1", std::nullopt},
        {"en_US:de", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(i18n::parse_locale_tag(c.tag), c.expected) << '"' << c.tag << '"';
}

// Some literals are split in two because d and e are hex digits: written in one piece, "\xA0de"
// would be read as a single longer escape. The string with an embedded NUL is given its length of
// 5, since without it the tag would end at "en" and be accepted.
TEST(LocaleTags, HostileBytesAreRejected) {
    // Bytes at or above 0x80 are never letters, spaces or separators, whatever the C library's locale.
    const std::string tags[] = {
        "d\xC3\xA9",
        "\xC2\xA0"
        "de",
        "de\xC2\xA0",
        "zh-\xE6\xB1\x89",
        "\xFF",
        "en-\x80",
        std::string("en\0US", 5),
        "\xE2\x80\x83"
        "en",  // em space
    };
    for (const std::string& t : tags) EXPECT_EQ(i18n::parse_locale_tag(t), std::nullopt) << t;
}

TEST(LocaleTags, HugeTagIsRejectedAtOnce) {
    // Grows by three characters a turn from "en" until it has at least 100,000: 2 + 3 * 33,333 =
    // 100,001.
    const std::string subtags = [] {
        std::string s = "en";
        while (s.size() < 100'000) s += "-ab";
        return s;
    }();
    const std::string one_long(100'000, 'a');
    const std::string spaces = std::string(50'000, ' ') + "de" + std::string(50'000, ' ');
    // Started after the three long strings are built, so the limit covers the four parses and
    // little else.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(i18n::parse_locale_tag(one_long), std::nullopt);
    EXPECT_EQ(i18n::parse_locale_tag(subtags), En);  // well-formed, just long
    EXPECT_EQ(i18n::parse_locale_tag(std::string(100'000, '-')), std::nullopt);
    EXPECT_EQ(i18n::parse_locale_tag(spaces), Language::German);
    // Linear work: a scan that went back over the text for every subtag would take seconds here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(LanguageCodes, KnownValuesOnly) {
    EXPECT_EQ(i18n::language_code(En), "en");
    EXPECT_EQ(i18n::language_code(Hans), "zh-CN");
    EXPECT_EQ(i18n::language_code(Hant), "zh-Hant");
    EXPECT_EQ(i18n::language_code(Language::Russian), "ru");
    // Neither the None value nor a number outside the enum has a code, so callers must check the
    // result before using it.
    EXPECT_EQ(i18n::language_code(Language::None), std::nullopt);
    EXPECT_EQ(i18n::language_code(static_cast<Language>(200)), std::nullopt);
    // Every code parses back to its own language.
    for (std::uint8_t v = 0; v < kLanguageCount; ++v) {
        // The loop relies on the languages being numbered from 0 without gaps up to
        // kLanguageCount. A new language needs both a code and a tag that the parser accepts, or
        // this fails.
        const auto l = static_cast<Language>(v);
        EXPECT_EQ(i18n::parse_locale_tag(*i18n::language_code(l)), l);
    }
}

// The test sets the locale variables itself and puts back what was there.
class Environment : public ::testing::Test {
protected:
    // Every variable a test here sets must be in this list, because only these are cleared before
    // the test and restored after it.
    static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    void SetUp() override {
        for (const char* n : kNames) {
            const char* v = std::getenv(n);
            // An unset variable is kept as nullopt and an empty one as an empty string, so
            // TearDown can put back exactly the one or the other.
            saved_.emplace_back(n, v ? std::optional<std::string>(v) : std::nullopt);
            ::unsetenv(n);
        }
    }
    void TearDown() override {
        for (const auto& [n, v] : saved_) {
            if (v) ::setenv(n.c_str(), v->c_str(), 1);
            else ::unsetenv(n.c_str());
        }
    }
    static void set(const char* name, const char* value) { ::setenv(name, value, 1); }
    // Resolves on the fixture's own context, so calls in one test build on each other: a choice
    // saved earlier still counts, and a later call replaces the active language of the one before.
    Language resolved(std::span<const std::string> window = {}) {
        i18n::resolve_language(h.ctx(), window);
        return i18n::ui_language(h.ctx());
    }

    HeadlessContext h;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(Environment, PreferredLanguagesOrder) {
    // SetUp has removed all four variables, so the list starts out empty whatever the machine is
    // set to.
    EXPECT_TRUE(i18n::os_preferred_languages().empty());
    set("LANG", "de_DE.UTF-8");
    set("LC_MESSAGES", "");
    // An empty LC_MESSAGES counts as unset and LANG is used. From here each variable set overrides
    // the ones before it: LC_MESSAGES over LANG, then LC_ALL over both.
    EXPECT_EQ(i18n::os_preferred_languages(), std::vector<std::string>{"de_DE.UTF-8"});
    set("LC_MESSAGES", "fr_FR");
    EXPECT_EQ(i18n::os_preferred_languages(), std::vector<std::string>{"fr_FR"});
    set("LC_ALL", "ko_KR");
    EXPECT_EQ(i18n::os_preferred_languages(), std::vector<std::string>{"ko_KR"});
    set("LANGUAGE", "it::ja:");
    const std::vector<std::string> window = {"pt-BR", "", "en-US"};
    // LANGUAGE gives "it" and "ja", with its empty entries dropped, and the window's locales
    // follow, also without their empty one. LC_ALL is still ko_KR but does not appear, as LANGUAGE
    // takes its place.
    EXPECT_EQ(i18n::os_preferred_languages(window), (std::vector<std::string>{"it", "ja", "pt-BR", "en-US"}));
    set("LANGUAGE", ":");  // a list without names counts as unset
    EXPECT_EQ(i18n::os_preferred_languages(), std::vector<std::string>{"ko_KR"});
}

TEST_F(Environment, FirstAcceptedPreferredLanguageWins) {
    set("LANGUAGE", "it:ja");
    set("LANG", "de_DE.UTF-8");
    // Italian is not a language of the kit, so the second name is taken, and LANG is not reached.
    EXPECT_EQ(resolved(), Language::Japanese);
}

TEST_F(Environment, WindowLocalesFollowTheEnvironment) {
    set("LANG", "it_IT.UTF-8");
    // Neither it_IT nor nl-NL is accepted, so the search gets as far as zh-TW, the last entry.
    const std::vector<std::string> window = {"nl-NL", "zh-TW"};
    EXPECT_EQ(resolved(window), Hant);
    set("LANG", "es_ES.UTF-8");
    // Resolving again replaces the traditional Chinese found above, since that was never stored as
    // the user's choice.
    EXPECT_EQ(resolved(window), Language::Spanish);
}

TEST_F(Environment, NothingAcceptedGivesEnglish) {
    set("LANGUAGE", "it:nl");
    set("LANG", "sv_SE");
    EXPECT_EQ(resolved(), En);
    EXPECT_EQ(i18n::load_active_language(h.ctx()), En);  // stored as English, not as none
    ::unsetenv("LANGUAGE");
    ::unsetenv("LANG");
    EXPECT_EQ(resolved(), En);
}

TEST_F(Environment, SavedChoiceWinsAndIsNotRewritten) {
    set("LANGUAGE", "ja");
    // Writes the entry directly, as a choice made in an earlier session would be found. LANGUAGE
    // asks for Japanese and must lose to it.
    h.ctx().data_mut(
        [](gui_core::IdTypeMap& m) { m.insert_persisted<std::string>(Id::make(i18n::kSelectionKey), "zh-Hant"); });
    EXPECT_EQ(resolved(), Hant);
    EXPECT_EQ(i18n::load_selection(h.ctx()), "zh-Hant");
}

TEST_F(Environment, ChoiceSurvivesASavedMemory) {
    set("LANG", "en_US.UTF-8");
    HeadlessContext first;
    // Korean differs from the English that LANG gives, so the last check can only pass through the
    // restored choice.
    i18n::set_language(first.ctx(), Language::Korean);
    const std::string bytes = first.ctx().data([](const gui_core::IdTypeMap& m) { return m.save(); });

    // A new context whose shell restored the memory: the choice is still in stored form.
    ASSERT_TRUE(h.ctx().data_mut([&](gui_core::IdTypeMap& m) { return m.load(bytes); }));
    EXPECT_EQ(i18n::ui_language(h.ctx()), En);  // the active language is never saved
    EXPECT_EQ(resolved(), Language::Korean);
}

TEST_F(Environment, BadSavedChoiceIsSkipped) {
    set("LANGUAGE", "fr");
    // Each value overwrites the one before under the same key. "zh-Latn" is a well-formed tag but
    // has a script that is not accepted, so it is skipped like the others and LANGUAGE decides.
    for (const char* bad : {"klingon", "", "zh-Latn", "d\xC3\xA9"}) {
        h.ctx().data_mut(
            [&](gui_core::IdTypeMap& m) { m.insert_persisted<std::string>(Id::make(i18n::kSelectionKey), bad); });
        EXPECT_EQ(resolved(), Language::French) << bad;
    }
}

TEST(Selection, EnglishBeforeResolution) {
    HeadlessContext h;
    EXPECT_EQ(i18n::ui_language(h.ctx()), En);
    // ui_language turns a missing active language into English, while load_active_language reports
    // it as None, so code can still tell that nothing has been resolved.
    EXPECT_EQ(i18n::load_active_language(h.ctx()), Language::None);
    EXPECT_EQ(i18n::load_selection(h.ctx()), std::nullopt);
}

TEST(Selection, SetLanguageStoresCodeAndActiveAndRepaints) {
    HeadlessContext h;
    const auto f = h.run_ctx([](gui_core::Context& c) { i18n::set_language(c, Language::German); });
    // A delay of 0 asks for the next frame at once, so the new language shows without waiting for
    // input.
    EXPECT_EQ(f.output.repaint_delay, 0.0);
    EXPECT_EQ(i18n::ui_language(h.ctx()), Language::German);
    EXPECT_EQ(i18n::load_selection(h.ctx()), "de");
    const bool persisted =
        h.ctx().data([](const gui_core::IdTypeMap& m) { return m.save().find("de") != std::string::npos; });
    EXPECT_TRUE(persisted);
}

TEST(Selection, ValueOutsideTheTablesChangesNothing) {
    HeadlessContext h;
    i18n::set_language(h.ctx(), Language::Japanese);
    h.run_ctx([](gui_core::Context&) {});  // takes the choice's repaint
    for (std::uint8_t v : {10, 11, 200, 255}) {
        const auto f = h.run_ctx([&](gui_core::Context& c) { i18n::set_language(c, static_cast<Language>(v)); });
        // An infinite delay means that no repaint was asked for: the value was refused before
        // anything was stored.
        EXPECT_EQ(f.output.repaint_delay, std::numeric_limits<float>::infinity()) << int(v);
        EXPECT_EQ(i18n::ui_language(h.ctx()), Language::Japanese) << int(v);
        EXPECT_EQ(i18n::load_selection(h.ctx()), "ja") << int(v);
    }
}

TEST(Selection, ChineseActiveForBothChineseScriptsOnly) {
    HeadlessContext h;
    EXPECT_FALSE(i18n::chinese_active(h.ctx()));  // English before resolution
    const struct {
        Language language;
        bool chinese;
    } cases[] = {{Language::ChineseSimplified, true},
                 {Language::ChineseTraditional, true},
                 {En, false},
                 {Language::Japanese, false},
                 {Language::Korean, false},
                 {Language::Russian, false}};
    for (const auto& c : cases) {
        // The same context is used throughout, so each turn also shows that the answer follows a
        // change of language in both directions.
        i18n::set_language(h.ctx(), c.language);
        EXPECT_EQ(i18n::chinese_active(h.ctx()), c.chinese) << int(c.language);
    }
}

TEST(Selection, StoredValueOutsideTheTablesReadsAsEnglish) {
    HeadlessContext h;
    for (std::uint8_t v : {10, 11, 255}) {
        h.ctx().data_mut([&](gui_core::IdTypeMap& m) {
            // Goes around set_language, which would refuse these values, and puts them straight
            // into the active entry. ui_language must then fall back to English, while
            // load_active_language hands back the raw number.
            widget_state::insert_language(m, Id::make(i18n::kActiveKey), static_cast<Language>(v));
        });
        EXPECT_EQ(i18n::ui_language(h.ctx()), En) << int(v);
        EXPECT_EQ(static_cast<int>(i18n::load_active_language(h.ctx())), v);
    }
}

}  // namespace
