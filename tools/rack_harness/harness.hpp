// The rack editor on its own: the left rail area and the rack page for a real application
// object whose engine never starts, whose settings saves and file dialogs are stand-ins, in a
// fresh data folder unless KESTOVA_DATA_HOME names one. Each frame's actions go through the
// application as the window will apply them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/standalone/app.hpp"
#include "app/core/frame_view.hpp"
#include "ecomp/i18n.hpp"
#include "ecomp/theme.hpp"
#include "gui_core/ui.hpp"

namespace kestova::rack_harness {

inline constexpr gui_core::Vec2 kFrameSize{1180, 760};
inline constexpr float kRailWidth = 236.0f;

struct Options {
    std::optional<std::string> out;     // PNG file
    std::optional<std::string> script;  // a line script of gestures, run frame by frame
    bool a11y = false;
    ecomp::ThemeChoice choice{1, 0, 2, 0};  // comfortable, dark, blue
    std::optional<ecomp::Language> lang;
    bool live = false;    // fixed meters and a running engine as the view tells it: screens animate
    bool bypass = false;  // the rig starts bypassed
};

std::variant<Options, std::string> parse_command_line(std::span<const std::string_view> args);
std::string usage();

// The application object and one frame's passes over it.
class Session {
public:
    // Called once per finished frame with its number and the actions it handed over.
    using ActionsFn = std::function<void(std::uint64_t frame, const std::vector<app::core::Action>&)>;

    explicit Session(const Options& options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void on_actions(ActionsFn fn) { on_actions_ = std::move(fn); }
    // One layout pass of the whole frame: the rail area, the page and the window's Space shortcut.
    void pass(gui_core::Ui& root);

    app::standalone::App& app() { return *app_; }
    app::core::FrameView view() const;

private:
    struct DataFolder;
    std::unique_ptr<DataFolder> folder_;
    std::unique_ptr<app::standalone::App> app_;
    ActionsFn on_actions_;
    app::core::UiFlags work_flags_;
    app::core::ActionQueue work_queue_;
    bool frame_open_ = false;
    bool live_ = false;
};

// One JSON object per line: role, name, value, toggled, disabled, bounds.
std::string accessibility_json_lines(const std::vector<gui_core::AccessNode>& nodes);
// "<frame> <action and its fields>" per action.
std::string action_lines(std::uint64_t frame, const std::vector<app::core::Action>& actions);

int run(int argc, char** argv);

}  // namespace kestova::rack_harness
