/*
 * Turns theme bytes into stored names and back, and sends the stored settings to disk by one of
 * two routes. A background save hands the settings to a writer that is created on first use; a
 * direct save ends that writer and then writes on the calling thread. Both routes use the same
 * save function and report failures through the same notice, with errors from the writer itself
 * picked up by the periodic tick.
 */
#include "app/core/app_state.hpp"

#include <array>

namespace kestova::app::core {

namespace {
constexpr std::array<std::string_view, 3> kAppearanceNames{"system", "light", "dark"};
constexpr std::array<std::string_view, 4> kAccentNames{"blue", "teal", "amber", "graphite"};
constexpr std::uint8_t kDefaultAppearance = 2;
constexpr std::uint8_t kDefaultAccent = 1;
}  // namespace

std::string_view appearance_name(std::uint8_t appearance) {
    return kAppearanceNames[appearance < kAppearanceNames.size() ? appearance : kDefaultAppearance];
}

std::string_view accent_name(std::uint8_t accent) {
    return kAccentNames[accent < kAccentNames.size() ? accent : kDefaultAccent];
}

void appearance_names_from_choice(storage::StoredAppearance& stored, ThemeChoice choice) {
    stored.appearance = std::string(appearance_name(choice.appearance));
    stored.accent = std::string(accent_name(choice.accent));
}

ThemeChoice theme_choice_from_stored(const storage::StoredAppearance& stored) {
    ThemeChoice choice;
    choice.comfortable = 1;  // bit 0 set: comfortable
    choice.reduced_motion = 0;
    choice.appearance = kDefaultAppearance;
    choice.accent = kDefaultAccent;
    // "dark" needs no comparison because the default set above already stands for it, as it does
    // for an absent or unknown name.
    if (stored.appearance) {
        if (*stored.appearance == "system") choice.appearance = 0;
        if (*stored.appearance == "light") choice.appearance = 1;
    }
    if (stored.accent) {
        for (std::size_t i = 0; i < kAccentNames.size(); ++i)
            if (*stored.accent == kAccentNames[i]) choice.accent = static_cast<std::uint8_t>(i);
    }
    return choice;
}

void shutdown_writer(std::unique_ptr<storage::SettingsWriter>& slot) {
    if (!slot) return;
    // The slot is emptied before stop runs, so the next save_settings finds no writer and starts a
    // new one.
    std::unique_ptr<storage::SettingsWriter> writer = std::move(slot);
    writer->stop();
}

// An empty save function is replaced by the settings store's own, so save_ can be called without a
// check.
AppState::AppState(storage::StoredSettings stored_settings, ThemeChoice theme_choice, std::string status_line_text,
                   storage::settings_store::SaveFunction save)
    : status_line(std::move(status_line_text)),
      stored(std::move(stored_settings)),
      theme(theme_choice),
      save_(save ? std::move(save)
                 : [](const storage::StoredSettings& s) { return storage::settings_store::save(s); }) {}

AppState::~AppState() { shutdown_writer(settings_writer); }

void AppState::save_settings() {
    if (!settings_writer) settings_writer = std::make_unique<storage::SettingsWriter>(save_);
    if (auto submitted = settings_writer->submit(stored); !submitted) notice.set_error(submitted.error());
}

void AppState::flush_settings() {
    // The writer ends first; otherwise its older snapshot could land on top of the settings saved
    // here.
    shutdown_writer(settings_writer);
    if (auto saved = storage::settings_store::guarded_save(save_, stored); !saved)
        notice.set_error(saved.error().fmt());
}

std::optional<std::string> AppState::take_title_change(std::string_view title) {
    // last_title starts empty, so an empty first title counts as unchanged.
    if (title == last_title) return std::nullopt;
    last_title = std::string(title);
    return last_title;
}

void AppState::tick_notice(shared::StatusNotice::Clock::time_point now) {
    notice.expire(now);
    if (settings_writer) {
        if (auto failure = settings_writer->take_error()) notice.set_error(*failure, now);
    }
}

}  // namespace kestova::app::core
