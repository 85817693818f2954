/*
 * Checks how a preset's name, as typed, becomes the stem of a file name, and how the change is
 * explained to the user. One table runs each name through file_stem and explain together, so the
 * stem and its phrase cannot drift apart. The other tests take the steps by themselves: counting
 * characters, composing to normal form C, trimming the end and lowering case. Nothing here touches
 * the disk.
 */
#include "storage/preset_name.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace kestova::storage;

namespace {
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}
// The number is the limit, not the length of the result: 95 letters followed by " more" end as 95
// letters, because the cut leaves a space at the end, and the phrase still says 96.
const std::string kShortened = "shortened to 96 characters";
const std::string kTrimmed = "without the spaces at either end";
}  // namespace

TEST(PresetName, StemAndExplanationTable) {
    struct Case {
        std::string name;
        std::string stem;
        std::optional<std::string> phrase;
    };
    const std::string letters96 = repeat("a", 96);
    // Two limits apply, 96 characters and 200 bytes. At three bytes each, 66 characters take 198
    // bytes and a 67th would make 201; at four bytes each, 50 take exactly 200. A replaced
    // character is listed once, and its phrase wins over the shortening one.
    const Case cases[] = {
        {"AC/DC: Back?", "AC-DC- Back-", "with /:? replaced by \"-\""},
        {"a/b/c", "a-b-c", "with / replaced by \"-\""},
        {"  Clean  ", "Clean", kTrimmed},
        {"    ", "Untitled", kTrimmed},
        {"", "Untitled", kTrimmed},
        {"Clean", "Clean", std::nullopt},
        {"Rig 2.0_final-b", "Rig 2.0_final-b", std::nullopt},
        {"Ölgötz 音色", "Ölgötz 音色", std::nullopt},
        {"x²½Ⅻ", "x²½Ⅻ", std::nullopt},  // numeric categories No and Nl stay
        {"Lead\tTone", "Lead-Tone", "with \t replaced by \"-\""},
        {repeat("b", 100), repeat("b", 96), kShortened},
        {repeat("c", 96) + "/" + "ddd", repeat("c", 96), "with / replaced by \"-\""},
        {letters96 + " z", letters96, kShortened},
        {repeat("e", 95) + " more", repeat("e", 95), kShortened},
        {" " + letters96 + " ", letters96, kShortened},
        // Long names in other scripts end at 200 bytes, between two characters.
        {repeat("音", 96), repeat("音", 66), "shortened to 66 characters"},
        {repeat("a", 1) + repeat("日", 95), repeat("a", 1) + repeat("日", 66), "shortened to 67 characters"},
        {repeat("𠀋", 95), repeat("𠀋", 50), "shortened to 50 characters"},
        {repeat("日", 60) + "/", repeat("日", 60) + "-", "with / replaced by \"-\""},
        // A combining accent is composed with its letter before anything is replaced.
        {"Cafe\u0301", "Caf\u00e9", std::nullopt},
        {"Cafe\u0301/", "Caf\u00e9-", "with / replaced by \"-\""},
        {"A\u030a\u0301", "\u01fa", std::nullopt},
        {"../../etc/passwd", "..-..-etc-passwd", "with / replaced by \"-\""},
        {"$(rm -rf ~)\n'\"", "--rm -rf -----", "with $(~)\n'\" replaced by \"-\""},
        {"Rock 🎸", "Rock -", "with 🎸 replaced by \"-\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(preset_name::file_stem(c.name), c.stem);
        // nullopt means there is nothing to explain, even where an accent was composed.
        EXPECT_EQ(preset_name::explain(c.name), c.phrase);
    }
}

TEST(PresetName, StemNeverLeavesTheFolderAndCountsCharacters) {
    for (const std::string name : {"..", ".", "/", "a/../../b", "\\..\\", "\xff\xfe bad utf8"}) {
        const std::string stem = preset_name::file_stem(name);
        EXPECT_EQ(stem.find('/'), std::string::npos) << name;
        EXPECT_EQ(stem.find('\\'), std::string::npos) << name;
        EXPECT_FALSE(stem.empty());
    }
    // ".." alone stays a name made of dots; with the extension appended it is a plain file name.
    EXPECT_EQ(preset_name::file_stem(".."), "..");
    // Characters, not bytes: these 96 take 288 bytes.
    EXPECT_EQ(preset_name::char_count(repeat("音", 96)), 96u);
    EXPECT_EQ(preset_name::file_stem(repeat("音", 100)), repeat("音", 66));
    // 120 ASCII characters meet the character limit first, and 96 of them are 48 pairs.
    EXPECT_EQ(preset_name::file_stem(repeat("ab", 60)), repeat("ab", 48));
}

TEST(PresetName, NormalFormC) {
    EXPECT_EQ(preset_name::nfc("Cafe\u0301"), "Caf\u00e9");
    EXPECT_EQ(preset_name::nfc("Caf\u00e9"), "Caf\u00e9");
    EXPECT_EQ(preset_name::nfc("\u1100\u1161"), "\uac00");  // Hangul jamo compose too
    EXPECT_EQ(preset_name::nfc("a\xff"), "a\ufffd");        // ill-formed bytes
    EXPECT_EQ(preset_name::nfc(""), "");
}

TEST(PresetName, TrimEndAndLowerCase) {
    // The no-break space counts as a space too; the next line shows that leading spaces stay.
    EXPECT_EQ(preset_name::trim_end("Clean \t\u00a0"), "Clean");
    EXPECT_EQ(preset_name::trim_end(" a b "), " a b");
    EXPECT_EQ(preset_name::to_lower("ÖLGÖTZ Ж ABC"), "ölgötz ж abc");
    EXPECT_EQ(preset_name::to_lower("İ"), "i\u0307");  // full mapping, not one-to-one
}
