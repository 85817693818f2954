// The gallery: golden images of both pages in both palettes, the accessibility records, the
// theme dump read back by an independent JSON parser, and the program's command line.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
// Compiled once: a test file compiled after this one in the same batch includes only the header.
#undef STB_IMAGE_IMPLEMENTATION

#include "ecomp_testkit/golden_image.hpp"
#include "ecomp/icons.hpp"
#include "gallery/program.hpp"
#include "testkit/spawn.hpp"

namespace fs = std::filesystem;
using kestova::gallery::Page;

namespace {

// The first field is the comfortable density, the third the appearance: 1 for light, 2 for dark.
// The remaining two, reduced motion and accent, are left at 0.
constexpr ecomp::ThemeChoice kLight{1, 0, 1, 0};
constexpr ecomp::ThemeChoice kDark{1, 0, 2, 0};

using testkit::slurp;

// The page as the kit's image, compared with its golden.
void expect_matches_golden(const kestova::gallery::Rendered& page, const std::string& name) {
    // Packs the rendered page into the image type the comparison takes; the pixels come straight
    // from memory, with no PNG in between.
    const ecomp::testkit::Image image{page.width, page.height, page.rgba};
    ecomp::testkit::expect_matches_golden(image, KESTOVA_TEST_DATA_DIR, name, KESTOVA_BUILD_DIR);
}

// Renders in this process, unlike the tests further down that start the program. The size is fixed
// at 1180 by 760, so the goldens hold for that size only.
TEST(GalleryGolden, BothPagesInBothPalettes) {
    struct Case {
        Page page;
        ecomp::ThemeChoice choice;
        const char* name;
    };
    for (const Case& c : {Case{Page::Theme, kLight, "theme_light"}, Case{Page::Theme, kDark, "theme_dark"},
                          Case{Page::Text, kLight, "text_light"}, Case{Page::Text, kDark, "text_dark"}}) {
        expect_matches_golden(kestova::gallery::render_headless(c.page, {1180, 760}, c.choice), c.name);
    }
}

// The icon sheet: every icon with its id at five sizes in the light and dark palettes and in
// a translucent colour. Looked at against each icon's description before it was checked in.
TEST(GalleryGolden, IconSheet) {
    // The sheet is far taller than a window, so it is asked for its own size; a fixed 760 would
    // cut off most icons.
    const gui_core::Vec2 size = kestova::gallery::default_page_size(Page::Icons);
    expect_matches_golden(kestova::gallery::render_headless(Page::Icons, size, kLight), "icons");
}

// Walks the records line by line, counts them by role and compares the totals at the end. The
// counts catch a swatch or button that is missing, the checks in the loop one that is badly
// described.
TEST(GalleryAccessibility, TheThemePageDescribesEverySwatchAndButton) {
    const auto r = kestova::gallery::render_headless(Page::Theme, {1180, 760}, kDark);
    const auto lines = kestova::gallery::accessibility_json_lines(r.accessibility);
    std::size_t groups = 0, swatches = 0, buttons = 0, active = 0;
    std::size_t start = 0;
    const gui_core::Context ctx;
    // The same theme derived here on its own, light with accent 2, so the colour on the page is
    // compared with a computed value and not a copied one.
    const ecomp::Theme light_amber = ecomp::Theme::from_choice({1, 0, 1, 2}, ctx);
    bool saw_amber_surface = false;
    while (start < lines.size()) {
        const std::size_t end = lines.find('\n', start);
        // Each record must end with a newline. Without this check a missing one would make end + 1
        // wrap to 0 and the loop would begin again from the top.
        ASSERT_NE(end, std::string::npos);
        const auto j = nlohmann::json::parse(lines.substr(start, end - start));
        start = end + 1;
        // All four keys must be there even when their value is null. This comes before the reads
        // below because operator[] on a non-const object adds a missing key instead of failing.
        ASSERT_TRUE(j.contains("role") && j.contains("name") && j.contains("value") && j.contains("toggled"));
        ASSERT_EQ(j["bounds"].size(), 4u);
        // The bounds run left, top, right, bottom; a record with no width would fail here.
        EXPECT_LT(j["bounds"][0].get<float>(), j["bounds"][2].get<float>());
        const std::string role = j["role"];
        if (role == "group") ++groups;
        if (role == "label") {
            ++swatches;
            if (j["name"] == "Light \u00B7 Amber accent_surface") {
                saw_amber_surface = true;
                EXPECT_EQ(j["value"], kestova::gallery::hex_text(light_amber.accent_surface));
            }
        }
        if (role == "button") {
            ++buttons;
            // A null "toggled" is not equal to true, so ordinary buttons are counted but not as
            // active.
            if (j["toggled"] == true) ++active;
        }
    }
    EXPECT_EQ(groups, 8u);
    // Eight themes with 14 colours each make 112 swatches; the buttons come to 8 * 17 = 136, of
    // which 16 are active.
    EXPECT_EQ(swatches, 8u * 14);
    EXPECT_EQ(buttons, 8u * (5 * 3 + 2));  // rest, hover, pressed; active for Secondary and Ghost
    EXPECT_EQ(active, 8u * 2);
    // The colour is compared only if its label turns up, so this flag makes a renamed or missing
    // label fail as well.
    EXPECT_TRUE(saw_amber_surface);
}

// The argument supplies density and reduced motion, which must be the same in all eight entries;
// appearance and accent are what vary between them.
TEST(GalleryThemeDump, EightThemesReadBackAsDerived) {
    const auto dump = nlohmann::json::parse(kestova::gallery::theme_dump_json({0, 1, 0, 0}));
    ASSERT_EQ(dump.size(), 8u);
    const gui_core::Context ctx;
    for (const auto& t : dump) {
        // The choice is written as hexadecimal text. Read back to bits, it gives the theme to
        // derive again, so each entry is tested against its own choice.
        const auto choice = ecomp::ThemeChoice::from_bits(std::stoul(t["choice"].get<std::string>(), nullptr, 16));
        EXPECT_EQ(choice.comfortable, 0);
        EXPECT_EQ(choice.reduced_motion, 1);
        const ecomp::Theme theme = ecomp::Theme::from_choice(choice, ctx);
        EXPECT_EQ(t["background"], kestova::gallery::hex_text(theme.background));
        EXPECT_EQ(t["accent_surface"], kestova::gallery::hex_text(theme.accent_surface));
        EXPECT_EQ(t["dark"], theme.dark);
        EXPECT_EQ(t["reduced_motion"], true);
        EXPECT_EQ(t["comfortable"], false);
        // Twenty keys in all. A field added to the dump has to be counted here too.
        EXPECT_EQ(t.size(), 3u + 14u + 3u);
    }
    // The order is part of the test: light themes come first, and the last entry is dark with the
    // Graphite accent.
    EXPECT_EQ(dump[0]["appearance"], "light");
    EXPECT_EQ(dump[7]["appearance"], "dark");
    EXPECT_EQ(dump[7]["accent_name"], "Graphite");
}

TEST(GalleryCommandLine, ParsesAndRejects) {
    using kestova::gallery::Options;
    // Gives either the options or an error text, which is why the checks below ask which
    // alternative the variant holds.
    auto parse = [](std::vector<std::string_view> args) { return kestova::gallery::parse_command_line(args); };
    auto ok =
        parse({"--page", "text", "--out", "x.png", "--size", "640x480", "--choice", "0x03010100", "--lang", "zh-CN"});
    ASSERT_TRUE(std::holds_alternative<Options>(ok));
    const Options& o = std::get<Options>(ok);
    EXPECT_EQ(o.page, Page::Text);
    EXPECT_EQ(o.size, (gui_core::Vec2{640, 480}));
    // The bytes of 0x03010100 are read from the lowest up: 00, 01, 01, 03. That gives compact
    // density, reduced motion, light and accent 3.
    EXPECT_EQ(o.choice, (ecomp::ThemeChoice{0, 1, 1, 3}));
    EXPECT_EQ(o.lang, ecomp::Language::ChineseSimplified);
    EXPECT_EQ(std::get<Options>(parse({"--page", "theme", "--a11y"})).size, (gui_core::Vec2{1180, 760}));
    // The icon sheet is drawn at its own height unless a size is asked for.
    EXPECT_EQ(std::get<Options>(parse({"--page", "icons", "--a11y"})).size,
              kestova::gallery::default_page_size(Page::Icons));
    // Makes sure that the icon sheet's size really differs from the usual 760, so the check above
    // means something.
    EXPECT_GT(kestova::gallery::default_page_size(Page::Icons).y, 4000.0f);
    EXPECT_EQ(std::get<Options>(parse({"--page", "icons", "--a11y", "--size", "800x600"})).size,
              (gui_core::Vec2{800, 600}));
    EXPECT_TRUE(std::get<Options>(parse({"--dump-icons"})).dump_icons);
    // Each entry breaks one rule: no page, a flag without its value, a size with one number, too
    // small, too large or followed by a stray letter, a choice beyond 32 bits or not a number, an
    // unknown flag, page or language.
    const std::vector<std::vector<std::string_view>> bad = {
        {},
        {"--page", "no-such-page", "--out", "x.png"},
        {"--page"},
        {"--out", "x.png"},
        {"--page", "theme", "--out", "x.png", "--size", "1180"},
        {"--page", "theme", "--out", "x.png", "--size", "10x10"},
        {"--page", "theme", "--out", "x.png", "--size", "99999x100"},
        {"--page", "theme", "--out", "x.png", "--size", "100x100y"},
        {"--page", "theme", "--out", "x.png", "--choice", "0x123456789"},
        {"--page", "theme", "--out", "x.png", "--choice", "blue"},
        {"--page", "theme", "--out", "x.png", "--frobnicate"},
        {"--page", "text", "--out", "x.png", "--lang", "xx-YY"},
        {"--page", "text", "--out", "x.png", "--lang"},
    };
    // A refusal is the string alternative. The number of arguments is printed with a failure to
    // help find the entry.
    for (const auto& args : bad) EXPECT_TRUE(std::holds_alternative<std::string>(parse(args))) << args.size();
}

// Base for the tests that start the built program. Each test gets an empty directory of its own,
// which is removed afterwards.
class GalleryProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's files.
        dir_ = fs::temp_directory_path() / ("kestova-gallery-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so leftovers of an earlier run that never reached
        // TearDown are cleared first.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    using Outcome = testkit::Ran;
    // Runs a program with the arguments, its output captured.
    Outcome spawn(const std::vector<std::string>& cmd) {
        const Outcome r = testkit::run_to_end(cmd, testkit::environment_with({}), dir_);
        // ADD_FAILURE records the failure and goes on, which a function that returns a value
        // needs; FAIL would return nothing.
        if (!r.started) ADD_FAILURE() << "could not start " << cmd[0];
        return r;
    }
    static std::string program() { return std::string(KESTOVA_BUILD_DIR) + "/kestova-gallery"; }
    fs::path dir_;
};

// The PNG has the asked size, and no font file is opened while the page is drawn: the fonts
// are part of the program.
TEST_F(GalleryProgram, WritesThePageWithoutReadingAFontFile) {
    const std::string png = (dir_ / "text.png").string();
    const std::string trace = (dir_ / "trace").string();
    // strace follows child processes too and records just open and openat calls in the trace file.
    // It passes on the program's exit status, so the check below is about the page and not the
    // tool.
    const Outcome r = spawn({"strace", "-f", "-qq", "-e", "trace=open,openat", "-o", trace, program(), "--page", "text",
                             "--lang", "zh-CN", "--size", "640x400", "--out", png});
    ASSERT_EQ(r.status, 0) << r.err;
    int w = 0, h = 0, n = 0;
    // Reads only the image's header, which is enough for its size.
    ASSERT_TRUE(stbi_info(png.c_str(), &w, &h, &n)) << png;
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 400);
    const std::string opened = slurp(trace);
    EXPECT_NE(opened.find("text.png"), std::string::npos);  // the trace saw the program's files
    for (const char* ext : {".otf", ".ttf", ".ttc", "/fonts/"}) EXPECT_EQ(opened.find(ext), std::string::npos) << ext;
}

TEST_F(GalleryProgram, LanguageFromTheEnvironment) {
    struct Case {
        std::vector<std::string> env;
        const char* expected;
    };
    // "LANGUAGE" is a list that goes before the other variables: "it:ja" skips Italian and settles
    // on Japanese although LANG says German. An empty LC_ALL counts as unset, so LC_MESSAGES
    // decides. The C locale and no variables at all both give English.
    const Case cases[] = {
        {{"LANGUAGE=zh_TW:en"}, "zh-Hant\n"},
        {{"LANG=C.UTF-8"}, "en\n"},
        {{}, "en\n"},
        {{"LANGUAGE=it:ja", "LANG=de_DE.UTF-8"}, "ja\n"},
        {{"LC_ALL=", "LC_MESSAGES=fr_FR.UTF-8", "LANG=de_DE"}, "fr\n"},
    };
    for (const Case& c : cases) {
        // env -i starts from an empty environment, so the language of the machine running the
        // tests cannot leak in.
        std::vector<std::string> cmd{"env", "-i"};
        cmd.insert(cmd.end(), c.env.begin(), c.env.end());
        cmd.push_back(program());
        cmd.push_back("--language");
        const Outcome r = spawn(cmd);
        EXPECT_EQ(r.status, 0) << r.err;
        // The first case value may be missing, as in the case with no variables, so it is printed
        // only when there is one.
        EXPECT_EQ(r.out, c.expected) << (c.env.empty() ? "" : c.env[0]);
    }
}

// The text page shows the kit's three texts in all ten languages and marks the active one.
TEST_F(GalleryProgram, TheTextPageMarksTheChosenLanguage) {
    const Outcome r = spawn({program(), "--page", "text", "--lang", "zh-CN", "--a11y"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::size_t kit_texts = 0, active = 0;
    std::string prompt;
    std::size_t start = 0;
    while (start < r.out.size()) {
        const std::size_t end = r.out.find('\n', start);
        const auto j = nlohmann::json::parse(r.out.substr(start, end - start));
        start = end + 1;
        // The name can be null, and reading null as a string would throw.
        const std::string name = j["name"].is_string() ? j["name"].get<std::string>() : "";
        // Keeps only the kit's own texts, named by language and key as in "zh-CN select.prompt";
        // the page's other records are passed over.
        if (name.find(" select.") == std::string::npos && name.find(" search.clear") == std::string::npos) continue;
        ++kit_texts;
        if (j["toggled"] == true) {
            ++active;
            // Six characters cover the language tag and the space after it, so a longer tag that
            // merely starts the same way does not match.
            EXPECT_EQ(name.substr(0, 6), "zh-CN ");
        }
        if (name == "zh-CN select.prompt") prompt = j["value"];
        if (name == "ru search.clear") {
            EXPECT_EQ(j["value"], "Очистить поиск");
        }
    }
    // Ten languages with three texts each. Three active ones, together with the check in the loop,
    // mean that exactly the texts of the chosen language are marked.
    EXPECT_EQ(kit_texts, 30u);
    EXPECT_EQ(active, 3u);
    // Compared after the loop, so a missing prompt leaves the string empty and fails.
    EXPECT_EQ(prompt, "请选择…");
}

// One JSON line per icon, read back by an independent parser: its name and its shapes in
// paint order at 20 pixels, opaque.
TEST_F(GalleryProgram, DumpsEveryIconsShapes) {
    const Outcome r = spawn({program(), "--dump-icons"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::size_t start = 0;
    // Counts the lines; each record's id must equal it, so the icons have to come in order, with
    // no gap or repeat.
    int id = 0;
    while (start < r.out.size()) {
        const std::size_t end = r.out.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        const auto j = nlohmann::json::parse(r.out.substr(start, end - start));
        start = end + 1;
        EXPECT_EQ(j["id"], id);
        EXPECT_EQ(j["name"], std::string(ecomp::icons::icon_name(static_cast<ecomp::icons::IconId>(id))));
        // An icon without shapes would be drawn as nothing.
        ASSERT_FALSE(j["shapes"].empty()) << id;
        for (const auto& shape : j["shapes"]) {
            const std::string kind = shape["kind"];
            EXPECT_TRUE(kind == "path" || kind == "circle" || kind == "rect") << id << " " << kind;
            EXPECT_TRUE(shape["closed"].is_boolean() && shape["filled"].is_boolean() && shape["stroked"].is_boolean());
            EXPECT_NE(shape["filled"].get<bool>(), shape["stroked"].get<bool>()) << id;  // no icon shape has both
            // A stroked shape must have a width of 1.42 at this size, a filled one exactly 0.
            EXPECT_EQ(shape["stroke_width"].get<float>(), shape["stroked"].get<bool>() ? 1.42f : 0.0f) << id;
            for (const auto& p : shape["points"]) {
                ASSERT_EQ(p.size(), 2u);
                EXPECT_GE(p[0].get<float>(), -1.0f);
                EXPECT_LE(p[0].get<float>(), 21.0f) << id;  // within the 20 pixel square and its stroke
            }
        }
        ++id;
    }
    // The number of icons. A new icon changes it here and in the next test.
    EXPECT_EQ(id, 230);
}

// With --a11y the icons page names every icon once, its id as the value.
TEST_F(GalleryProgram, TheIconsPageNamesEveryIcon) {
    const Outcome r = spawn({program(), "--page", "icons", "--a11y"});
    ASSERT_EQ(r.status, 0) << r.err;
    // One counter for each id, raised when its record is found.
    std::vector<int> seen(230, 0);
    std::size_t start = 0;
    while (start < r.out.size()) {
        const std::size_t end = r.out.find('\n', start);
        const auto j = nlohmann::json::parse(r.out.substr(start, end - start));
        start = end + 1;
        // Other records on the page, such as those without a text value, are passed over before
        // the value is read as a number.
        if (j["role"] != "label" || !j["value"].is_string()) continue;
        const int id = std::stoi(j["value"].get<std::string>());
        // These two must stop the test, because the id is used as an index below.
        ASSERT_GE(id, 0);
        ASSERT_LT(id, 230);
        EXPECT_EQ(j["name"], std::string(ecomp::icons::icon_name(static_cast<ecomp::icons::IconId>(id))));
        ++seen[id];
    }
    // Exactly one for each id, so an icon left out fails just as one named twice does.
    for (int id = 0; id < 230; ++id) EXPECT_EQ(seen[id], 1) << id;
}

// Status 2 means the arguments were wrong and brings the usage text; status 1 means they were fine
// but the work failed, here because the folder of the output file does not exist.
TEST_F(GalleryProgram, ReportsBadArgumentsWithUsage) {
    const Outcome r = spawn({program(), "--page", "knobs", "--out", (dir_ / "x.png").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("unknown page \"knobs\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("usage: kestova-gallery"), std::string::npos);
    const Outcome unwritable = spawn({program(), "--page", "theme", "--out", (dir_ / "missing" / "x.png").string()});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("could not write"), std::string::npos);
}

}  // namespace
