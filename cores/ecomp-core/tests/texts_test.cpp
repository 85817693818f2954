// The kit's text tables and their lookup.
#include <gtest/gtest.h>

#include <set>

#include "ecomp/texts.hpp"
#include "gui_core/headless.hpp"

using namespace ecomp;

namespace {

// Keeps the shipped text tables in step with each other and checks how a translator resolves a
// key. English is the reference: each other table must have its keys at the same positions, with
// no empty text. A lookup goes from the chosen language to English and finally to the key itself,
// which is tried with small tables made up for the purpose. The last test takes the language from
// a context.
TEST(TextTables, AllTablesHoldTheSameKeysInTheSameOrder) {
    const TextTable en = texts::english_table();
    // The count is pinned, so adding or removing a text means changing this number as well as all
    // the language tables.
    ASSERT_EQ(en.size(), 121u);
    std::set<std::string_view> keys;
    for (const TextEntry& e : en) {
        // The insertion reports false for a key that is already in the set, which exposes
        // duplicates.
        EXPECT_TRUE(keys.insert(e.key).second) << "twice: " << e.key;
        for (char c : e.key) EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '.' || c == '_') << e.key;
        EXPECT_FALSE(e.text.empty()) << e.key;
    }
    const auto others = texts::other_tables();
    // English is handed out separately, hence one less than the number of languages. Stopping here
    // also keeps the loop from reading past the end of the order list below.
    ASSERT_EQ(others.size(), kLanguageCount - 1);
    const Language order[] = {Language::ChineseSimplified,
                              Language::ChineseTraditional,
                              Language::Japanese,
                              Language::Korean,
                              Language::German,
                              Language::French,
                              Language::Spanish,
                              Language::Portuguese,
                              Language::Russian};
    for (std::size_t t = 0; t < others.size(); ++t) {
        EXPECT_EQ(others[t].language, order[t]);
        // The sizes must match before the inner loop uses one index for both tables.
        ASSERT_EQ(others[t].table.size(), en.size());
        for (std::size_t i = 0; i < en.size(); ++i) {
            // Comparing by position catches a key that exists but sits in a different place.
            EXPECT_EQ(others[t].table[i].key, en[i].key) << t << ' ' << i;
            EXPECT_FALSE(others[t].table[i].text.empty()) << t << ' ' << en[i].key;
        }
    }
}

TEST(TextTables, LookedUpTextsInEveryLanguage) {
    struct Row {
        Language language;
        const char* prompt;
        const char* empty;
        const char* clear;
    };
    const Row rows[] = {
        {Language::English, "Select…", "No matching options", "Clear search"},
        {Language::ChineseSimplified, "请选择…", "没有匹配的选项", "清除搜索"},
        {Language::ChineseTraditional, "請選擇…", "沒有符合的選項", "清除搜尋"},
        {Language::Japanese, "選択…", "一致する選択肢がありません", "検索をクリア"},
        {Language::Korean, "선택…", "일치하는 항목이 없습니다", "검색 지우기"},
        {Language::German, "Auswählen…", "Keine passenden Optionen", "Suche löschen"},
        {Language::French, "Sélectionner…", "Aucune option correspondante", "Effacer la recherche"},
        {Language::Spanish, "Seleccionar…", "No hay opciones coincidentes", "Borrar búsqueda"},
        {Language::Portuguese, "Selecionar…", "Nenhuma opção correspondente", "Limpar pesquisa"},
        {Language::Russian, "Выбрать…", "Нет подходящих вариантов", "Очистить поиск"},
    };
    // Three keys per language are compared with literal texts, which catches a table filed under
    // the wrong language; the check on keys alone would not notice that.
    for (const Row& r : rows) {
        const Translator t = Translator::for_language(r.language);
        EXPECT_EQ(t.text("select.prompt"), r.prompt);
        EXPECT_EQ(t.text("select.empty"), r.empty);
        EXPECT_EQ(t.text("search.clear"), r.clear);
    }
}

TEST(Translator, FallsBackToEnglishThenToTheKey) {
    static constexpr TextEntry kEnglish[] = {{"a.one", "One"}, {"a.two", "Two"}};
    static constexpr TextEntry kGerman[] = {{"a.one", "Eins"}, {"a.two", ""}};
    static constexpr TextEntry kFrench[] = {{"a.two", "Deux"}};
    // German appears twice on purpose. The second entry holds "Deux" for a.two, so a lookup that
    // went on past the first German table would return that instead of the English text.
    static const LanguageTable kOthers[] = {
        {kGerman, Language::German}, {kFrench, Language::French}, {kFrench, Language::German}};
    const Translator de{kEnglish, kOthers, Language::German};
    EXPECT_EQ(de.text("a.one"), "Eins");
    EXPECT_EQ(de.text("a.two"), "Two");  // empty text: English; only the first German table is searched
    // In no table at all, so the key comes back and a missing text shows up on screen by its name.
    EXPECT_EQ(de.text("a.three"), "a.three");
    const Translator ja{kEnglish, kOthers, Language::Japanese};  // no table: English
    EXPECT_EQ(ja.text("a.one"), "One");
    EXPECT_EQ(Translator::for_language(Language::German).text("no.such.key"), "no.such.key");
    // A value outside the enumeration has no table and ends up in English like any other language
    // without one.
    EXPECT_EQ(Translator::for_language(static_cast<Language>(99)).text("select.prompt"), "Select…");
}

TEST(Translator, ContextLanguageIsUsed) {
    gui_core::HeadlessContext h;
    // No language has been set on this context yet, so English is the answer.
    EXPECT_EQ(Translator::for_context(h.ctx()).text("select.prompt"), "Select…");
    i18n::set_language(h.ctx(), Language::ChineseTraditional);
    EXPECT_EQ(Translator::for_context(h.ctx()).text("select.prompt"), "請選擇…");
    // Setting it a second time shows that a translator made afterwards picks up the latest
    // language, not the first.
    i18n::set_language(h.ctx(), Language::German);
    EXPECT_EQ(Translator::for_context(h.ctx()).text("select.prompt"), "Auswählen…");
}

}  // namespace
