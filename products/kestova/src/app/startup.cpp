#include "app/startup.hpp"

#include "storage/settings_store.hpp"

namespace kestova::app {

LoadedSettings load_settings_or_defaults() {
  auto loaded = storage::settings_store::load();
  if (loaded.ok()) return LoadedSettings{std::move(loaded).value(), std::nullopt};
  LoadedSettings out{storage::StoredSettings::make_default(), loaded.error().fmt()};
  // Keep the unreadable file for the user instead of overwriting it with the next save.
  (void)storage::settings_store::reject_file();
  return out;
}

void start_app(App& app, const std::optional<std::string>& installer_note) {
  if (installer_note) app.state.notice.set_error(*installer_note);
  app.restore_last_rig();
  app.start_requested_audio();
  app.update_status();
}

}  // namespace kestova::app
