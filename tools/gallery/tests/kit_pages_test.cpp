// The chrome, rows, macro and status pages: golden images in both palettes, the records the
// chrome page describes its caption buttons with, and the command line naming the pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "ecomp_testkit/golden_image.hpp"
#include "gallery/program.hpp"

namespace kit_pages_test {

using kestova::gallery::Page;

// The two choices differ only in their third field, 1 for the "_light" images and 2 for the
// "_dark" ones. records() always renders with kDark.
constexpr ecomp::ThemeChoice kLight{1, 0, 1, 0};
constexpr ecomp::ThemeChoice kDark{1, 0, 2, 0};

// The page as the kit's image, compared with its golden.
void expect_matches_golden(const kestova::gallery::Rendered& page, const std::string& name) {
    // The kit compares its own image type, so the size and pixels are handed over field by field.
    const ecomp::testkit::Image image{page.width, page.height, page.rgba};
    ecomp::testkit::expect_matches_golden(image, KESTOVA_TEST_DATA_DIR, name, KESTOVA_BUILD_DIR);
}

TEST(KitPagesGolden, ChromeRowsMacroAndStatusInBothPalettes) {
    // Four pages in two palettes make eight images. Each is named after its page, so Chrome gives
    // "chrome_light" and then "chrome_dark".
    for (Page page : {Page::Chrome, Page::Rows, Page::Macro, Page::Status}) {
        for (bool dark : {false, true}) {
            const std::string name = std::string(kestova::gallery::page_name(page)) + (dark ? "_dark" : "_light");
            // The comparison sits in a helper, so a failure there would not say which of the eight
            // images it was without this trace.
            SCOPED_TRACE(name);
            expect_matches_golden(kestova::gallery::render_headless(page, {1180, 760}, dark ? kDark : kLight), name);
        }
    }
}

// Renders the page without a window and parses its accessibility text, one JSON object per line,
// in the order printed.
std::vector<nlohmann::json> records(Page page) {
    const auto r = kestova::gallery::render_headless(page, {1180, 760}, kDark);
    const std::string lines = kestova::gallery::accessibility_json_lines(r.accessibility);
    std::vector<nlohmann::json> out;
    // Each record must end in a newline, the last one too. For "a\nb\n" the starts are 0 and 2,
    // then 4, which equals the size and ends the loop. An empty text gives no records.
    for (std::size_t start = 0; start < lines.size();) {
        const std::size_t end = lines.find('\n', start);
        out.push_back(nlohmann::json::parse(lines.substr(start, end - start)));
        start = end + 1;
    }
    return out;
}

TEST(KitPagesAccessibility, TheChromePageListsItsCaptionButtons) {
    std::map<std::string, int> buttons;
    // Counted by name, so the order of the pictures on the page does not matter. A name that never
    // occurs reads as 0 below.
    for (const auto& j : records(Page::Chrome))
        if (j["role"] == "button") ++buttons[j["name"].get<std::string>()];
    // Eight still pictures, two of them maximised.
    EXPECT_EQ(buttons["Minimize"], 8);
    EXPECT_EQ(buttons["Close"], 8);
    // A maximised picture offers Restore in place of Maximize, so 6 + 2 again makes eight.
    EXPECT_EQ(buttons["Maximize"], 6);
    EXPECT_EQ(buttons["Restore"], 2);
}

TEST(KitPagesAccessibility, TheOtherPagesDescribeTheirTexts) {
    // The whole text must match, in either the name or the value. The records are const here, so a
    // missing key is not added on lookup: "role", "name" and "value" must be present.
    auto has = [](const std::vector<nlohmann::json>& rs, std::string_view role, std::string_view text) {
        return std::any_of(rs.begin(), rs.end(), [&](const nlohmann::json& j) {
            return j["role"] == role &&
                   ((j["name"].is_string() && j["name"] == text) || (j["value"].is_string() && j["value"] == text));
        });
    };
    const auto rows = records(Page::Rows);
    EXPECT_TRUE(has(rows, "label", "STRASSE"));
    EXPECT_TRUE(has(rows, "combo_box", "Input device"));
    const auto macro = records(Page::Macro);
    EXPECT_TRUE(has(macro, "button", "Crunch"));
    EXPECT_TRUE(has(macro, "label", "Live"));
    const auto status = records(Page::Status);
    EXPECT_TRUE(has(status, "label", "Audio stopped: the device was unplugged"));
    EXPECT_TRUE(has(status, "label", "Starting audio"));
}

TEST(KitPagesCommandLine, ThePagesAreNamed) {
    for (std::string_view name : {"chrome", "rows", "macro", "status"}) {
        const std::array<std::string_view, 3> args{"--page", name, "--a11y"};
        // A round trip: the name is parsed to a page and page_name() must give the same word back.
        // The alternative is asserted first because std::get throws when the result holds
        // something else.
        const auto parsed = kestova::gallery::parse_command_line(args);
        ASSERT_TRUE(std::holds_alternative<kestova::gallery::Options>(parsed)) << name;
        EXPECT_EQ(kestova::gallery::page_name(*std::get<kestova::gallery::Options>(parsed).page), name);
    }
}

}  // namespace kit_pages_test
