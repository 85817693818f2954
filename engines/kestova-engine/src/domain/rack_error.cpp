/*
 * Builds the rig model's error values and turns them into text. The factory functions convert
 * paths and system error numbers to owned strings at once, so an error keeps no reference to its
 * inputs. Paths pass through a UTF-8 check that replaces broken bytes, because a file name may
 * hold arbitrary bytes while messages are meant for display. Reading an error later through fmt or
 * user_message only joins the stored pieces.
 */
#include "domain/rack_error.hpp"

#include <cstring>

namespace kestova::domain {

namespace {

struct Utf8Step {
    bool valid;
    std::size_t length;  // bytes consumed; an invalid step covers the longest broken prefix (>= 1)
};

// One step through UTF-8 text. Each broken sequence is consumed as its maximal prefix that could
// still have started a valid sequence, so it becomes exactly one replacement character.
Utf8Step utf8_step(std::string_view s, std::size_t i) {
    // Needs i below s.size(); path_display_text ensures this with its loop condition.
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return {true, 1};
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;  // overlong forms
        if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;  // overlong forms
        if (c == 0xF4) hi = 0x8F;  // beyond U+10FFFF
    } else {
        // Bytes that cannot start a sequence: stray continuation bytes 0x80 to 0xBF, 0xC0 and
        // 0xC1, which could only begin overlong forms, and 0xF5 upwards. One byte is consumed so
        // that the next one gets its own chance to be a start.
        return {false, 1};
    }
    std::size_t k = 1;
    // Stops at the first byte that does not fit or at the end of the text, leaving k as the length
    // of the usable prefix. For E2 82 41, n is 3, 82 fits and 41 does not, so the step is invalid
    // with length 2 and 41 is then read as the letter A.
    for (; k < n && i + k < s.size(); ++k) {
        const auto d = static_cast<unsigned char>(s[i + k]);
        // Only the second byte has a narrowed range. ED A0 80, an encoded surrogate, fails at A0
        // with k still 1, so the three bytes become three replacement characters.
        if (d < (k == 1 ? lo : 0x80) || d > (k == 1 ? hi : 0xBF)) break;
    }
    return {k == n, k};
}

}  // namespace

std::string_view io_operation_word(IoOperation operation) {
    switch (operation) {
        case IoOperation::Read: return "read";
        case IoOperation::Create: return "create";
        case IoOperation::Save: return "save";
        case IoOperation::Move: return "move";
        case IoOperation::List: return "list";
        case IoOperation::Open: return "open";
        case IoOperation::Lock: return "lock";
        case IoOperation::Delete: return "delete";
        case IoOperation::Encode: return "encode";
    }
    // Reached only by a value outside the enumerators. Leaving default out of the switch lets the
    // compiler warn when a new operation has no word.
    return "read";
}

std::string path_display_text(const std::filesystem::path& path) {
    const std::string& raw = path.native();
    std::string out;
    // Only a first guess at the size: U+FFFD takes three bytes in UTF-8 and may stand for a single
    // broken byte, so the result can outgrow the input.
    out.reserve(raw.size());
    std::size_t i = 0;
    while (i < raw.size()) {
        const Utf8Step step = utf8_step(raw, i);
        if (step.valid) {
            out.append(raw, i, step.length);
        } else {
            out += "\uFFFD";
        }
        // The length is at least 1 even for an invalid step, which guarantees that the loop ends.
        i += step.length;
    }
    return out;
}

std::string os_error_text(int error_number) {
    char buf[256];
    // GNU strerror_r returns the message, which may or may not be in buf.
    const char* message = strerror_r(error_number, buf, sizeof buf);
    // Copies the message into an owned string, since it may point into buf, which ends with this
    // call.
    std::string text = message != nullptr ? message : "Unknown error";
    text += " (os error ";
    text += std::to_string(error_number);
    text += ")";
    return text;
}

RackError RackError::io(IoOperation operation, const std::filesystem::path& path, int error_number) {
    // The order follows the struct, path, detail, operation, and not the argument list. Path and
    // detail are both strings, so a swap would compile unnoticed.
    return Io{path_display_text(path), os_error_text(error_number), operation};
}

RackError RackError::io(IoOperation operation, const std::filesystem::path& path, const std::error_code& error) {
    // In these two categories the value is treated as an errno number, so both io overloads give
    // the same text with the number appended. Another category's numbers mean something else, so
    // its own message is used alone.
    if (error.category() == std::system_category() || error.category() == std::generic_category()) {
        return io(operation, path, error.value());
    }
    return Io{path_display_text(path), error.message(), operation};
}

RackError RackError::io_with_detail(IoOperation operation, const std::filesystem::path& path, std::string detail) {
    return Io{path_display_text(path), std::move(detail), operation};
}

RackError RackError::unknown_module(std::string module_id) { return UnknownModule{std::move(module_id)}; }

RackError RackError::unknown_control(std::string module_id, std::string control_id) {
    return UnknownControl{std::move(module_id), std::move(control_id)};
}

// The expected version is a literal that has to stay equal to PRESET_SCHEMA_VERSION, which
// PresetDocument::to_rack_state compares against. A document with version 2 would be reported as
// "(expected 1)".
RackError RackError::preset_schema(std::uint32_t found) { return PresetSchema{found, 1}; }

RackError RackError::settings_schema(std::uint32_t found) { return SettingsSchema{found, 1}; }

RackError RackError::invalid_rack_json(const std::filesystem::path& path, std::string detail) {
    return InvalidRackJson{path_display_text(path), std::move(detail)};
}

std::string RackError::fmt() const {
    // One overload for each alternative of the variant; std::visit does not compile if a new
    // alternative is added without one.
    struct Visitor {
        std::string operator()(const UnknownModule& e) const { return "unknown rack module `" + e.module_id + "`"; }
        std::string operator()(const UnknownControl& e) const {
            return "module `" + e.module_id + "` declares no control `" + e.control_id + "`";
        }
        std::string operator()(const PresetSchema& e) const {
            return "rack preset schema version " + std::to_string(e.found) + " is not supported (expected " +
                   std::to_string(e.expected) + ")";
        }
        std::string operator()(const SettingsSchema& e) const {
            return "settings schema version " + std::to_string(e.found) + " is not supported (expected " +
                   std::to_string(e.expected) + ")";
        }
        std::string operator()(const InvalidRackJson& e) const {
            return "the file is not valid rack JSON: `" + e.path + "`: " + e.detail;
        }
        std::string operator()(const Io& e) const {
            return "could not " + std::string(io_operation_word(e.operation)) + " `" + e.path + "`: " + e.detail;
        }
    };
    return std::visit(Visitor{}, value_);
}

std::string RackError::user_message() const {
    if (const auto* e = get_if<InvalidRackJson>()) return "not valid preset JSON: " + e->detail;
    if (const auto* e = get_if<Io>()) return e->detail;
    // The remaining variants carry no path, so their full sentence is already short enough to show
    // as it is.
    return fmt();
}

}  // namespace kestova::domain
