#pragma once
// The one error type of the rig model and its storage. Every variant holds plain values and owned
// text only, so an error can be moved to another thread, stored, or turned into text later.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

namespace kestova::domain {

// The word between "could not " and the path in an Io error's display text.
enum class IoOperation : std::uint8_t {
    Read,    // "read": a preset file or the settings file (also settings JSON the reader rejects)
    Create,  // "create": the data directory, the presets folder, an atomic write's parent folder
    Save,    // "save": an atomic write's temporary file or its rename over the target
    Move,    // "move": moving the settings file aside as the rejected file
    List,    // "list": listing the presets folder
    Open,    // "open": the bank lock file; starting the file explorer on the presets folder
    Lock,    // "lock": taking the bank lock
    Delete,  // "delete": deleting a user rig file
    Encode,  // "encode": the JSON encoder failing (detail is the encoder's message)
};

std::string_view io_operation_word(IoOperation operation);

// Path bytes as display text: invalid UTF-8 sequences become U+FFFD.
std::string path_display_text(const std::filesystem::path& path);
// The system's description of an error number with the number itself, e.g.
// "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

class RackError {
public:
    struct UnknownModule {
        std::string module_id;
        friend bool operator==(const UnknownModule&, const UnknownModule&) = default;
    };
    struct UnknownControl {
        std::string module_id;
        std::string control_id;
        friend bool operator==(const UnknownControl&, const UnknownControl&) = default;
    };
    struct PresetSchema {
        std::uint32_t found = 0;
        std::uint32_t expected = 1;
        friend bool operator==(const PresetSchema&, const PresetSchema&) = default;
    };
    struct SettingsSchema {
        std::uint32_t found = 0;
        std::uint32_t expected = 1;
        friend bool operator==(const SettingsSchema&, const SettingsSchema&) = default;
    };
    struct InvalidRackJson {
        std::string path;
        std::string detail;  // the JSON reader's message
        friend bool operator==(const InvalidRackJson&, const InvalidRackJson&) = default;
    };
    struct Io {
        std::string path;
        std::string detail;
        IoOperation operation = IoOperation::Read;
        friend bool operator==(const Io&, const Io&) = default;
    };

    using Variant = std::variant<UnknownModule, UnknownControl, PresetSchema, SettingsSchema, InvalidRackJson, Io>;

    RackError(UnknownModule v) : value_(std::move(v)) {}
    RackError(UnknownControl v) : value_(std::move(v)) {}
    RackError(PresetSchema v) : value_(v) {}
    RackError(SettingsSchema v) : value_(v) {}
    RackError(InvalidRackJson v) : value_(std::move(v)) {}
    RackError(Io v) : value_(std::move(v)) {}

    // A file-system failure: the path and the error number are turned into text at once.
    static RackError io(IoOperation operation, const std::filesystem::path& path, int error_number);
    static RackError io(IoOperation operation, const std::filesystem::path& path, const std::error_code& error);
    // An Io error with a detail text of its own (encoder failures, settings JSON rejected).
    static RackError io_with_detail(IoOperation operation, const std::filesystem::path& path, std::string detail);
    static RackError unknown_module(std::string module_id);
    static RackError unknown_control(std::string module_id, std::string control_id);
    static RackError preset_schema(std::uint32_t found);
    static RackError settings_schema(std::uint32_t found);
    static RackError invalid_rack_json(const std::filesystem::path& path, std::string detail);

    const Variant& value() const { return value_; }
    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&value_);
    }
    template <class T>
    bool is() const {
        return std::holds_alternative<T>(value_);
    }

    // The full sentence naming the file and the operation.
    std::string fmt() const;
    // The shorter text for status notices: an Io error's detail alone, "not valid preset JSON: "
    // and the reader's message for rejected preset JSON, the display text otherwise.
    std::string user_message() const;

    friend bool operator==(const RackError&, const RackError&) = default;

private:
    Variant value_;
};

}  // namespace kestova::domain
