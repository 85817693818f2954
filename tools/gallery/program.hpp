// The gallery program: command line, headless rendering, dumps and the window.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ecomp/i18n.hpp"
#include "ecomp/theme.hpp"
#include "gallery/pages.hpp"
#include "gallery/shell_page.hpp"
#include "gui_core/context.hpp"

namespace kestova::gallery {

struct Options {
    std::optional<Page> page;
    std::optional<std::string> out;  // PNG file
    bool window = false;
    gui_core::Vec2 size{1180, 760};
    bool size_given = false;                // else the page's own size (the icons page is taller)
    ecomp::ThemeChoice choice{1, 0, 2, 0};  // comfortable, dark, blue
    std::optional<ecomp::Language> lang;
    bool a11y = false;
    bool dump_theme = false;
    bool language = false;
    std::optional<double> time;         // the clock of the first frame, seconds
    std::optional<std::string> hover;   // the label the pointer rests on
    std::optional<std::string> script;  // a harness line script, run frame by frame
    bool dump_shapes = false;
    bool dump_icons = false;
    ScreenVariant variant = ScreenVariant::Lit;  // the screens page's look
    ShellOptions shell;                          // the shell page's menu, dialog, confirmation and view
    bool shell_given = false;                    // any of the shell page's options
};

// The options, or the error text for the user.
std::variant<Options, std::string> parse_command_line(std::span<const std::string_view> args);
std::string usage();

struct Rendered {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // premultiplied, top row first
    std::vector<gui_core::AccessNode> accessibility;
};
// Two frames at time 0 through the CPU renderer (the second sees the first's layout), in the
// given interface language (English when none).
Rendered render_headless(Page page, gui_core::Vec2 size, ecomp::ThemeChoice choice,
                         std::optional<ecomp::Language> language = std::nullopt);
bool write_png(const std::string& path, const Rendered& image);

// One JSON object per line: role, name, value, toggled, bounds [x0, y0, x1, y1]; records of
// layout areas without a role, name or value are left out.
std::string accessibility_json_lines(const std::vector<gui_core::AccessNode>& nodes);
// The eight light/dark x accent themes, their fourteen colours and three flags.
std::string theme_dump_json(ecomp::ThemeChoice base);

// The interface language the environment asks for, as the program would resolve it at start-up.
std::string_view language_from_environment();

// Pages through the kit's harness: a fixed clock from --time, the pointer resting on --hover,
// a --script with each frame's control reports and late key probe on stdout, --dump-shapes.
// The exit status (2 for a bad script line or an unknown label).
int run_session(const Options& o);
// One line per shape of the frame: kind, rect (or vertex count) and colours in hex.
std::string shapes_text(const std::vector<gui_core::ClippedShape>& shapes);

int run(int argc, char** argv);

}  // namespace kestova::gallery
