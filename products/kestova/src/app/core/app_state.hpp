// The application's settings as they will be stored, the flags that outlive a frame, the status
// notice and line, and the hand-off of the settings to the disk: in the background through the
// settings writer (theme changes) or at once after stopping it (rigs loaded or saved, audio
// settings that took effect). UI thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/theme_choice.hpp"
#include "app/core/ui_flags.hpp"
#include "storage/settings_store.hpp"
#include "storage/settings_writer.hpp"
#include "shared/status_notice.hpp"
#include "storage/stored_settings.hpp"

namespace kestova::app::core {

inline constexpr std::string_view kStartingAudioText = "Starting audio";

// "system", "light", "dark" by appearance byte; a byte past the table reads as dark.
std::string_view appearance_name(std::uint8_t appearance);
// "blue", "teal", "amber", "graphite" by accent byte; a byte past the table reads as teal.
std::string_view accent_name(std::uint8_t accent);
// Both names of the choice replace what the stored appearance held.
void appearance_names_from_choice(storage::StoredAppearance& stored, ThemeChoice choice);
// The stored names back to a choice: unknown appearance is dark, unknown accent teal;
// comfortable density (bit 0 of the comfortable byte set) and reduced motion off.
ThemeChoice theme_choice_from_stored(const storage::StoredAppearance& stored);

// Ends the writer in the slot (it still writes the snapshot it holds); an empty slot does nothing.
void shutdown_writer(std::unique_ptr<storage::SettingsWriter>& slot);

class AppState {
public:
    AppState(storage::StoredSettings stored, ThemeChoice theme, std::string status_line,
             storage::settings_store::SaveFunction save = {});
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;
    // Stops the writer first, so a background save handed over just before is still written.
    ~AppState();

    // Background save of the stored settings; a failure to hand them over is an error notice.
    void save_settings();
    // Stops the writer and saves now on this thread; a failure is an error notice.
    void flush_settings();
    // The title to send to the window, or none when it equals the last one sent.
    std::optional<std::string> take_title_change(std::string_view title);
    // Drops an expired information notice, then takes one failure of the writer as an error.
    void tick_notice(shared::StatusNotice::Clock::time_point now);

    std::unique_ptr<storage::SettingsWriter> settings_writer;
    UiFlags ui_flags;
    std::string status_line;
    std::string last_title;
    shared::StatusNotice notice;
    storage::StoredSettings stored;
    ThemeChoice theme;
    bool bypass = false;
    bool close_allowed = false;
    bool quit_after_save = false;

private:
    storage::settings_store::SaveFunction save_;
};

}  // namespace kestova::app::core
