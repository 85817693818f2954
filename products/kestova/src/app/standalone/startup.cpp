#include "app/standalone/startup.hpp"

#include "app/standalone/host_audio_engine.hpp"
#include "platform/audio/audio_devices.hpp"
#include "platform/audio/repaint_relay.hpp"
#include "storage/settings_store.hpp"

namespace kestova::app::standalone {

LoadedSettings load_settings_or_defaults() {
    return load_settings_or_defaults_in(storage::settings_store::data_home());
}

LoadedSettings load_settings_or_defaults_in(const std::filesystem::path& directory) {
    auto loaded = storage::settings_store::load_from(directory);
    if (loaded.ok()) return LoadedSettings{std::move(loaded).value(), std::nullopt, std::nullopt};
    LoadedSettings out{storage::StoredSettings::make_default(), loaded.error().fmt(), std::nullopt};
    // Keep the unreadable file for the user instead of overwriting it with the next save.
    const auto kept = storage::settings_store::reject_file_in(directory);
    out.notice = "Settings unreadable: " + loaded.error().user_message() +
                 (kept.ok() ? "; the old file is kept as " + kept.value().filename().string()
                            : std::string("; this launch starts from defaults"));
    return out;
}

DeviceListing list_system_devices(bool check_rates) {
    auto listed = platform::audio::audio_devices::list_devices(check_rates);
    if (listed) return std::move(listed).value();
    return DeviceListing::failure(listed.error().to_string());
}

AppParts standalone_parts(LoadedSettings settings, std::function<void()> repaint) {
    AppParts parts;
    parts.stored = std::move(settings.settings);
    // The engine asks for meter repaints from the audio thread: through the relay, which never waits.
    parts.engine =
        std::make_unique<HostAudioEngine>(parts.controls, platform::audio::make_relayed_repaint_callback(repaint));
    parts.start_lister = [] { return list_system_devices(); };
    // The scan behind the settings dialog also asks each device which rates it takes.
    parts.device_lister = [] { return list_system_devices(true); };
    parts.repaint = std::move(repaint);
    return parts;
}

void start_app(App& app, const installer::InstallResult& installed, AudioStart audio) {
    if (!installed) app.state.notice.set_error(installed.error());
    app.restore_last_rig();
    if (audio == AudioStart::Now) app.start_requested_audio();
    app.update_status();
}

}  // namespace kestova::app::standalone
