// The window-independent steps of bringing the application object up: the settings as found on
// disk (an unreadable file is set aside and the defaults apply) and the first start of the
// composed object.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/standalone/app.hpp"
#include "app/standalone/installer.hpp"
#include "storage/stored_settings.hpp"

namespace kestova::app::standalone {

struct LoadedSettings {
    storage::StoredSettings settings;
    // Why the file was set aside, when it was.
    std::optional<std::string> rejected;
    // The error notice the window starts with when the file could not be used: it says whether
    // the old file was kept beside the new one or this launch simply starts from defaults.
    std::optional<std::string> notice;
};

// settings.json of the data directory; a file that cannot be read or is rejected is moved to
// settings.rejected.json and the defaults (48000 Hz, 256 frames) apply.
LoadedSettings load_settings_or_defaults();
LoadedSettings load_settings_or_defaults_in(const std::filesystem::path& directory);

// The parts of the standalone program: the audio host's engine over the same shared controls as
// the application, the system's device listing left for App::list_start_devices (a listing that
// fails gives two empty lists, its error dropped) and the settings as found.
AppParts standalone_parts(LoadedSettings settings, std::function<void()> repaint);

// The system's device names, or the listing's failure text.
DeviceListing list_system_devices(bool check_rates = false);

// When the audio engine of the first start comes up: at once, or left to the caller (the window
// starts it once its first frame is shown, so the window does not wait for the device and the
// chain).
enum class AudioStart { Now, Later };

// After composition: a note of the bundle installer becomes the error notice, the rig loaded
// last is restored, the audio engine starts (with AudioStart::Now) and the status pass runs once.
void start_app(App& app, const installer::InstallResult& installed, AudioStart audio = AudioStart::Now);

}  // namespace kestova::app::standalone
