/*
 * Converts between UTF-8 and a host's fixed field of 128 UTF-16 units. Writing decodes one code
 * point at a time and splits those above U+FFFF into surrogate pairs; reading joins the pairs
 * again. Malformed bytes are replaced on the way out, whereas a broken pair on the way in rejects
 * the whole text.
 */
#include "plugin/vst3/text.hpp"

#include <cstring>

#include "gui_core/text.hpp"
#include "json_core/utf8.hpp"

namespace kestova::plugin::vst3::text {
namespace {

// The code point at s[i] and its byte length; U+FFFD and one byte for anything malformed.
std::pair<char32_t, std::size_t> decode_utf8(std::string_view s, std::size_t i) {
    const std::size_t len = json_core::utf8_sequence(s, i);
    // Consuming one byte keeps the caller's loop advancing and lets decoding resume at the next
    // byte.
    if (len == 0) return {0xFFFD, 1};
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (len == 1) return {b0, 1};
    // The lead byte keeps 5, 4 or 3 payload bits for a 2-, 3- or 4-byte sequence.
    char32_t cp = b0 & (0x7Fu >> len);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
    return {cp, len};
}

}  // namespace

void write_string128(int16_t* out, std::string_view utf8) {
    // Zeroing everything first supplies the terminator, since the loop fills units 0 to 126 at
    // most.
    std::memset(out, 0, 128 * sizeof(int16_t));
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto [cp, len] = decode_utf8(utf8, i);
        if (cp >= 0x10000) {
            if (units + 2 > 127) break;
            // U+1F600 leaves 0xF600: its upper bits, 0x3D, give 0xD83D and its low ten, 0x200,
            // give 0xDE00.
            const char32_t v = cp - 0x10000;
            out[units++] = static_cast<int16_t>(static_cast<std::uint16_t>(0xD800 + (v >> 10)));
            out[units++] = static_cast<int16_t>(static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            if (units + 1 > 127) break;
            out[units++] = static_cast<int16_t>(static_cast<std::uint16_t>(cp));
        }
        i += len;
    }
}

std::optional<std::string> read_string128(const int16_t* in) {
    std::size_t n = 0;
    while (n < 128 && in[n] != 0) ++n;
    if (n == 128) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        const auto u = static_cast<std::uint16_t>(in[i]);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= n) return std::nullopt;
            const auto lo = static_cast<std::uint16_t>(in[i + 1]);
            if (lo < 0xDC00 || lo > 0xDFFF) return std::nullopt;
            gui_core::append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (lo - 0xDC00));
            // Skips the low half just consumed; the next turn would otherwise reject it as
            // unpaired.
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        } else {
            gui_core::append_utf8(out, u);
        }
    }
    return out;
}

}  // namespace kestova::plugin::vst3::text
