/*
 * Turns a typed rig name into a file-safe stem, explains to the user what changed, and lower-cases
 * names for comparison. A stem is made in a fixed order: compose accents, replace unsafe
 * characters, trim, cut to the character and byte limits, trim again. Each step walks the text
 * through one UTF-8 decoder that keeps byte offsets, so cuts and copies fall on character
 * boundaries. The explanation runs the same steps and then works out which of them altered the
 * name.
 */
#include "storage/preset_name.hpp"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include <memory>
#include <vector>

namespace kestova::storage::preset_name {
namespace {

struct Char {
    UChar32 cp;
    std::size_t begin;  // byte offset of the character
    std::size_t end;
};

// Decodes UTF-8; an ill-formed sequence is one character U+FFFD (which is unsafe).
std::vector<Char> decode(std::string_view text) {
    std::vector<Char> out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t n = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < n) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c < 0) c = 0xFFFD;
        out.push_back({c, static_cast<std::size_t>(start), static_cast<std::size_t>(i)});
    }
    return out;
}

void append_utf8(std::string& out, UChar32 c) {
    char buf[4];
    int32_t len = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buf), len, 4, c, error);
    if (!error) out.append(buf, static_cast<std::size_t>(len));
}

// Letters and numbers of any script pass. A lone combining accent such as U+0301 is neither, so it
// counts as unsafe.
bool is_safe(UChar32 c) {
    if (c == U' ' || c == U'-' || c == U'.' || c == U'_') return true;
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    const int8_t type = u_charType(c);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_white(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

// Ill-formed sequences become U+FFFD, which the caller's rules treat like any unsafe character.
std::string well_formed(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (const Char& ch : decode(text)) append_utf8(clean, ch.cp);
    return clean;
}

struct Stem {
    std::string text;
    bool cut_for_bytes = false;  // the byte limit, not the character limit, ended it
};

Stem make_stem(std::string_view name) {
    // Composing must come first: "e" followed by U+0301 becomes one safe letter, while replacing
    // first would turn the accent into "-". Replacing before trimming also means that a leading
    // tab becomes "-" and stays; only plain spaces are left to trim.
    const std::string replaced = replace_unsafe_chars(nfc(name));
    // This view and the later cut point into the local string above, so the result is copied out
    // before returning.
    const std::string_view trimmed = trim(replaced);
    const auto chars = decode(trimmed);
    std::size_t end = trimmed.size();
    bool cut_for_bytes = false;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        // Tested before the byte limit, so when both are reached at the same character the cut
        // counts as one for characters.
        if (i == kMaxStemChars) {
            end = chars[i].begin;
            break;
        }
        // With three-byte characters, the 67th would end at byte 201, so the stem ends after 66
        // characters, at byte 198.
        if (chars[i].end > kMaxStemBytes) {  // never inside a character
            end = chars[i].begin;
            cut_for_bytes = true;
            break;
        }
    }
    // The cut can land just after a space, which would leave the stem ending in white space, hence
    // the second trim.
    const std::string_view cut = trim_end(trimmed.substr(0, end));
    if (cut.empty()) return {std::string(kUntitled), false};
    return {std::string(cut), cut_for_bytes};
}

}  // namespace

std::string nfc(std::string_view text) {
    std::string clean = well_formed(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || normalizer == nullptr) return clean;
    if (normalizer->isNormalizedUTF8(clean, status) && U_SUCCESS(status)) return clean;
    // ICU calls do nothing when handed a failed status, so an error from the check above must be
    // cleared before normalising.
    status = U_ZERO_ERROR;
    std::string out;
    icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(clean.size()));
    normalizer->normalizeUTF8(0, clean, sink, nullptr, status);
    if (U_FAILURE(status)) return clean;
    return out;
}

std::size_t char_count(std::string_view text) { return decode(text).size(); }

std::string replace_unsafe_chars(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (const Char& ch : decode(name)) {
        if (is_safe(ch.cp)) out.append(name.substr(ch.begin, ch.end - ch.begin));
        else out.push_back('-');
    }
    return out;
}

std::string_view trim_end(std::string_view text) {
    const auto chars = decode(text);
    std::size_t end = text.size();
    // Walks back from the end, moving the cut to the start of each white character until another
    // kind is met.
    for (auto it = chars.rbegin(); it != chars.rend() && is_white(it->cp); ++it) end = it->begin;
    return text.substr(0, end);
}

static std::string_view trim_start(std::string_view text) {
    for (const Char& ch : decode(text))
        if (!is_white(ch.cp)) return text.substr(ch.begin);
    return {};
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::string file_stem(std::string_view name) { return make_stem(name).text; }

std::optional<std::string> explain(std::string_view name) {
    const Stem stem = make_stem(name);
    // A name that differs from its stem only by the form of its accents looks the same.
    const std::string normalised = nfc(name);
    if (stem.text == name || stem.text == normalised) return std::nullopt;
    // Collects each unsafe character once, in order of appearance: "a/b/c:d" gives the phrase:
    // with /: replaced by "-".
    std::string replaced;
    std::vector<UChar32> seen;
    const auto chars = decode(normalised);
    for (const Char& ch : chars) {
        if (is_safe(ch.cp)) continue;
        bool repeat = false;
        for (UChar32 s : seen) repeat = repeat || s == ch.cp;
        if (repeat) continue;
        seen.push_back(ch.cp);
        append_utf8(replaced, ch.cp);
    }
    if (!replaced.empty()) return "with " + replaced + " replaced by \"-\"";
    // The byte limit allows a varying number of characters, so the count is taken from the
    // finished stem.
    if (stem.cut_for_bytes) return "shortened to " + std::to_string(char_count(stem.text)) + " characters";
    if (chars.size() > kMaxStemChars) return "shortened to " + std::to_string(kMaxStemChars) + " characters";
    return std::string("without the spaces at either end");
}

std::string to_lower(std::string_view text) {
    // Make the input well-formed first so that the case mapper never fails on it.
    const std::string clean = well_formed(text);

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status), ucasemap_close);
    if (U_FAILURE(status)) return clean;
    // Lower-casing can lengthen text: U+0130 takes two bytes and maps to three. The spare room
    // usually avoids a second pass.
    std::string out(clean.size() * 3 + 4, '\0');
    status = U_ZERO_ERROR;
    int32_t len = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), clean.data(),
                                       static_cast<int32_t>(clean.size()), &status);
    // On overflow ICU still returns the full length needed, so one retry with exactly that size is
    // enough. A missing terminator is only a warning, not a failure.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<std::size_t>(len), '\0');
        status = U_ZERO_ERROR;
        len =
            ucasemap_utf8ToLower(map.get(), out.data(), len, clean.data(), static_cast<int32_t>(clean.size()), &status);
    }
    if (U_FAILURE(status)) return clean;
    out.resize(static_cast<std::size_t>(len));
    return out;
}

}  // namespace kestova::storage::preset_name
