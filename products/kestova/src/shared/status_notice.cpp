/*
 * Cleans text for the status line and holds the one current notice. Setting a notice sends its
 * text through the cleaner, which walks it code point by code point, and overwrites kind and time
 * along with it. Expiry resets only the text, so kind and time mean something only while a text is
 * present.
 */
#include "shared/status_notice.hpp"

#include <utility>

namespace kestova::shared {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool hidden(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The code point at text[i] and its length in bytes; length 1 and no code point for a byte that
// does not start a well-formed sequence (overlong forms, surrogates and values past U+10FFFF too).
std::pair<std::optional<char32_t>, std::size_t> decode(std::string_view text, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = b(i);
    if (lead < 0x80) return {lead, 1};
    std::size_t len = 0;
    char32_t c = 0, min = 0;
    if ((lead & 0xE0) == 0xC0) len = 2, c = lead & 0x1F, min = 0x80;
    else if ((lead & 0xF0) == 0xE0) len = 3, c = lead & 0x0F, min = 0x800;
    else if ((lead & 0xF8) == 0xF0) len = 4, c = lead & 0x07, min = 0x10000;
    else return {std::nullopt, 1};
    if (i + len > text.size()) return {std::nullopt, 1};
    for (std::size_t k = 1; k < len; ++k) {
        // Giving up costs one byte, not the whole sequence: in E2 82 followed by a comma, E2 and
        // 82 are each replaced and the comma survives.
        if ((b(i + k) & 0xC0) != 0x80) return {std::nullopt, 1};
        c = (c << 6) | (b(i + k) & 0x3F);
    }
    // The smallest value per length catches overlong forms: C0 AF decodes to 0x2F, below 0x80.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {std::nullopt, 1};
    return {c, len};
}

}  // namespace

std::string printable_status_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    printable_status_text_into(text, out);
    return out;
}

void printable_status_text_into(std::string_view text, std::string& out) {
    // The text must not view this same string, which is emptied before the text is read.
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        const auto [c, len] = decode(text, i);
        if (!c || hidden(*c)) out.append(kReplacement);
        else out.append(text.substr(i, len));
        i += len;
    }
}

void StatusNotice::set(std::uint8_t kind, std::string_view text, Clock::time_point now) {
    text_ = printable_status_text(text);
    kind_ = kind;
    set_at_ = now;
}

void StatusNotice::expire(Clock::time_point now) {
    if (text_ && kind_ == Info && now - set_at_ > kInfoLifetime) text_.reset();
}

}  // namespace kestova::shared
