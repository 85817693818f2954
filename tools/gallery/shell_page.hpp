// The gallery's `shell` page: the window's real shell over a fixture view (the default rig, the
// factory rigs and two user rigs, meters at -12 dBFS), with the options that open a menu, a
// dialog or a confirmation and change what the view shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/frame_view.hpp"
#include "app/core/layout_pass.hpp"
#include "app/core/stream.hpp"
#include "app/core/ui_flags.hpp"
#include "ecomp/theme.hpp"
#include "gui_core/ui.hpp"
#include "ui/menus/menu_bar.hpp"
#include "ui/testkit/view_fixture.hpp"

namespace kestova::gallery {

enum class ShellDialog : std::uint8_t { About, Settings, Tuner, SaveRig };
enum class ConfirmVariant : std::uint8_t { Replace, Delete, Discard, QuitUser, QuitFactory };

std::optional<ShellDialog> shell_dialog_from_name(std::string_view name);
std::optional<ConfirmVariant> confirm_variant_from_name(std::string_view name);
std::optional<ui::menus::Menu> shell_menu_from_name(std::string_view name);

// What the fixture's view shows beyond its defaults.
struct ShellViewSettings {
    std::optional<shared::LooperState> looper_state;
    float looper_progress = 0.0f;
    std::optional<float> recording_seconds;  // recording while set
    std::optional<float> tuner_hz;
    float tuner_cents = 0.0f;
    std::optional<float> tempo_bpm;
    bool live = true;  // an engine runs with an input and no audio problem
    bool dirty = false;
    bool bypass = false;  // the whole rig bypassed
    std::uint32_t sample_rate = 48000, buffer_frames = 256;
};

// One "NAME=VALUE" of --view into the settings; the error text for the user otherwise.
std::optional<std::string> apply_view_setting(std::string_view text, ShellViewSettings& settings);

struct ShellOptions {
    bool hosted = false;
    std::optional<ui::menus::Menu> menu;  // opened by a click on its title
    std::optional<ConfirmVariant> confirm;
    std::string confirm_rig = "My Lead";
    std::optional<ShellDialog> open;
    ShellViewSettings view;
    ecomp::ThemeChoice choice{1, 0, 2, 0};
};

// The two user rigs listed after the factory ones.
inline constexpr std::string_view kUserRigs[2] = {"My Lead", "Sunday Crunch"};

// Owns everything the view borrows; the view must not outlive it.
class ShellFixture {
public:
    explicit ShellFixture(const ShellViewSettings& settings = {}, bool hosted = false,
                          ecomp::ThemeChoice choice = {1, 0, 2, 0});
    app::core::FrameView view() const;

private:
    ui::testkit::ViewFixture base_;
    ShellViewSettings settings_;
    ecomp::ThemeChoice choice_;
    app::core::StreamInfo stream_;
    std::string status_line_, audio_status_;
};

// The page as the window draws it: the flags carried from frame to frame, each frame's passes
// through the application's own layout-pass logic, the product palette over the theme.
class ShellPage {
public:
    explicit ShellPage(const ShellOptions& options);

    // One layout pass; the frame's actions are kept once its last pass has run.
    void pass(gui_core::Ui& root);
    // The actions of the frames finished since the last call.
    std::vector<app::core::Action> take_actions();
    const ShellOptions& options() const { return options_; }
    app::core::UiFlags& flags() { return committed_; }

private:
    ShellOptions options_;
    ShellFixture fixture_;
    app::core::UiWorkArea work_;
    app::core::UiFlags committed_;
    std::vector<app::core::Action> finished_;
};

// The page without state for a still image: the shell over the default fixture, no menu open.
void show_shell_still(gui_core::Ui& root, ecomp::ThemeChoice choice);
// The product's theme for the choice on the page's root, as the window lays it every pass.
void lay_product_theme(gui_core::Ui& root, ecomp::ThemeChoice choice);

}  // namespace kestova::gallery
