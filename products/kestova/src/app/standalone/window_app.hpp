// The application object with its GUI context: construction (the GUI memory cleared, the
// language resolved, the settings found, the parts composed, the installer's note, the fonts and
// the product's theme, the last rig and the first status pass), the per-frame logic and the
// layout passes that hand the window shell a view and apply the frame's actions once, after the
// frame's last pass. The audio engine starts in the frame after the first one: the window shows
// itself ("Starting audio") without waiting for the device, the chain and the demo riffs. UI
// thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/standalone/app.hpp"
#include "app/standalone/window_frame.hpp"
#include "app/standalone/repaint.hpp"
#include "app/standalone/startup.hpp"
#include "ui/a11y/ui_dump.hpp"
#include "app/core/ui_flags.hpp"
#include "gui_core/context.hpp"
#include "gui_core/ui.hpp"

namespace kestova::app::standalone {

// Built on the application model's vocabulary.
using core::Action;
using core::UiWorkArea;

// What construction takes from the system; tests replace the parts that touch it.
struct StartOptions {
    std::function<LoadedSettings()> load_settings = load_settings_or_defaults;
    // The composed object's parts from the settings found and the repaint callable.
    std::function<AppParts(LoadedSettings, std::function<void()>)> make_parts = standalone_parts;
    // The bundle installer, run again at construction; its note becomes the error notice.
    std::function<installer::InstallResult()> installer;
    std::vector<std::string> preferred_locales;
    // KESTOVA_UI_DUMP: the folder accessibility.json is kept current in.
    std::optional<std::filesystem::path> ui_dump;

    // The standalone program's: the packaged installer and the dump folder from the environment.
    static StartOptions standalone();
};

class WindowApp {
public:
    // `wake` asks the window for a frame; it must be callable from any thread.
    WindowApp(gui_core::Context ctx, std::function<void()> wake, StartOptions options);
    // Ends the parts in order: the rig, the audio control with its engine, the application state
    // with its settings writer, then the work area and the repaint source.
    ~WindowApp();
    // The same ending, now, for a window that is already gone (the display went away): the take
    // is finalised and the settings writer writes what it holds. No hook may run afterwards.
    void end_now();
    WindowApp(const WindowApp&) = delete;
    WindowApp& operator=(const WindowApp&) = delete;

    // Once per frame, before the layout passes: close guard, tuner, status pass, window title.
    void logic(gui_core::Context& ctx);
    // Once per layout pass.
    void ui(gui_core::Ui& root);
    // Before a frame that only a wake-up asked for (the engine's meters, a worker's news): runs
    // the tuner and the status pass as a frame's logic would and answers whether the frame would
    // show anything the last one did not. A frame the window asked for itself is always wanted.
    bool frame_wanted();

    App& app() { return *app_; }
    const App& app() const { return *app_; }
    RepaintHandle repaint_handle() const { return repaint_.handle(); }

private:
    void finish_frame(gui_core::Context& ctx, std::vector<Action> actions);

    RepaintSource repaint_;
    UiWorkArea work_;
    std::unique_ptr<ui::a11y::UiDump> dump_;
    FrameScratch scratch_;
    std::unique_ptr<App> app_;
    // The first frame's passes are done (the shell shows it before it runs the next frame), and
    // whether the audio of the first start is still to be started.
    bool first_frame_done_ = false;
    bool audio_to_start_ = true;
    // What the last finished frame showed (once one has), what a frame would show now, and
    // whether the last frame asked for the next one itself.
    ShownState shown_;
    ShownState now_shown_;
    bool has_shown_ = false;
    bool next_frame_asked_ = false;
    // The rig name and unsaved mark the window title was last made from.
    std::string titled_name_;
    bool titled_unsaved_ = false;
    bool titled_ = false;
};

}  // namespace kestova::app::standalone
