// Pages run through the kit's harness: fixed clock, hover, scripts and the shape dump.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <iostream>
#include <sstream>

#include "ecomp/i18n.hpp"
#include "ecomp/menu_navigation.hpp"
#include "ecomp_testkit/harness.hpp"
#include "gallery/controls.hpp"
#include "gallery/program.hpp"
#include "ui/dialogs/shells.hpp"
#include "ui/testkit/frame_cycle.hpp"

namespace kestova::gallery {

namespace {

// Runs one gallery page in a harness with a clock set by the options and writes the results they
// ask for. run_session settles the layout first, because opening a menu and hovering both look up
// controls in a finished frame. Then come the menu, the pointer and the script, each acting on the
// state the previous step left. The PNG, the accessibility lines and the shape dump come last and
// describe that final state. The functions before it turn the painted shapes into text.
std::string number(float v) {
    char buf[32];
    // %g keeps six significant digits and drops trailing zeros: 12.0 prints as 12 and 1234.567 as
    // 1234.57. Very small differences in layout therefore don't show in the dump.
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

std::string rect_text(const gui_core::Rect& r) {
    return number(r.min.x) + " " + number(r.min.y) + " " + number(r.max.x) + " " + number(r.max.y);
}

std::string stroke_text(const gui_core::Stroke& s) {
    // The text starts with its own space, so callers append it directly and an empty stroke leaves
    // no gap in the line.
    if (s.is_empty()) return "";
    return " stroke " + number(s.width) + " " + hex_text(s.color);
}

// One line per shape, each ending in the rectangle it is clipped to.
void shape_lines(const gui_core::Shape& shape, const std::string& clip, std::string& out) {
    std::visit(
        [&](const auto& s) {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, gui_core::RectShape>) {
                out += "rect " + rect_text(s.rect) + " fill " + hex_text(s.fill) + stroke_text(s.stroke);
                if (s.blur_width > 0) out += " blur " + number(s.blur_width);
                out += clip + "\n";
            } else if constexpr (std::is_same_v<T, gui_core::CircleShape>) {
                // Circles, line segments and texts report the bounds of what is painted, not their
                // defining points.
                out += "circle " + rect_text(shape.visual_bounding_rect()) + " fill " + hex_text(s.fill) +
                       stroke_text(s.stroke) + clip + "\n";
            } else if constexpr (std::is_same_v<T, gui_core::LineSegmentShape>) {
                out += "line " + rect_text(shape.visual_bounding_rect()) + stroke_text(s.stroke) + clip + "\n";
            } else if constexpr (std::is_same_v<T, gui_core::PathShape>) {
                // Only the number of points is written, so a path that moves without gaining or
                // losing points gives the same line.
                out += std::string(s.closed ? "closed-path " : "path ") + std::to_string(s.points.size()) +
                       " points fill " + hex_text(s.fill) + stroke_text(s.stroke) + clip + "\n";
            } else if constexpr (std::is_same_v<T, gui_core::TextShape>) {
                // An override colour wins over the fallback. A text without a galley still gets
                // its line, with empty quotes.
                out += "text " + rect_text(shape.visual_bounding_rect()) + " colour " +
                       hex_text(s.override_text_color.value_or(s.fallback_color)) + " \"" +
                       (s.galley ? s.galley->text() : "") + "\"" + clip + "\n";
            } else if constexpr (std::is_same_v<T, gui_core::MeshShape>) {
                out += "mesh " + std::to_string(s.mesh ? s.mesh->vertices.size() : 0) + " vertices" + clip + "\n";
            } else if constexpr (std::is_same_v<T, gui_core::CallbackShape>) {
                out += "callback " + rect_text(s.rect) + clip + "\n";
            } else if constexpr (std::is_same_v<T, std::vector<gui_core::Shape>>) {
                // A group has no line of its own: its members are written in paint order with the
                // group's clip, to any depth.
                for (const auto& inner : s) shape_lines(inner, clip, out);
            }
        },
        shape.v);
}

}  // namespace

std::string shapes_text(const std::vector<gui_core::ClippedShape>& shapes) {
    std::string out;
    for (const auto& cs : shapes) shape_lines(cs.shape, " clip " + rect_text(cs.clip_rect), out);
    return out;
}

int run_session(const Options& o) {
    ecomp::testkit::Harness h({}, o.size);
    h.set_choice(o.choice);
    if (o.lang) ecomp::i18n::set_language(h.ctx(), *o.lang);
    h.set_time(o.time.value_or(0.0));
    // The page must be set by the caller; it is read here without a check.
    const Page page = *o.page;
    const ecomp::ThemeChoice choice = o.choice;
    // The shell page keeps its flags from frame to frame, as the window does.
    std::optional<ShellPage> shell;
    if (page == Page::Shell) {
        shell.emplace(o.shell);
        // The callback holds the shell by reference, so every frame works on the same object and
        // sees the flags left by the one before.
        h.set_ui([&](gui_core::Ui& ui) { shell->pass(ui); });
    } else {
        h.set_ui([&](gui_core::Ui& ui) { show_page(ui, page, choice); });
    }
    // At least two frames: the second sees the layout of the first.
    h.frames(settle_frames(page));
    // Whatever was reported while settling is dropped here, before a script starts printing
    // reports.
    take_reports(h.ctx());
    if (shell && o.shell.menu) {
        // The button is found by its visible label, so the title has to be in the language the
        // context is using.
        const std::string_view title = ui::menus::menu_title(*o.shell.menu, ecomp::i18n::chinese_active(h.ctx()));
        if (!h.click(gui_core::AccessRole::Button, title)) {
            std::cerr << "kestova-gallery: --menu: no menu titled \"" << title << "\"\n";
            return 2;
        }
        // The click changes the layout, so it has to settle again before anything is looked up in
        // the open menu.
        h.frames(settle_frames(page));
    }
    // Discards actions raised so far, leaving the script's output with those of its own frames.
    if (shell) (void)shell->take_actions();

    if (o.hover) {
        const auto node = h.find(*o.hover);
        if (!node) {
            std::cerr << "kestova-gallery: --hover: unknown label \"" << *o.hover << "\"\n";
            return 2;
        }
        // The bounds come from the last frame, so the pointer goes to where the control was just
        // laid out.
        h.move_to(gui_core::center(node->bounds));
        // Long enough for the tooltip delay and every hover easing to settle.
        h.frames(45);
    }

    if (o.script) {
        std::ifstream in(*o.script);
        if (!in) {
            std::cerr << "kestova-gallery: cannot read " << *o.script << "\n";
            return 2;
        }
        std::stringstream text;
        text << in.rdbuf();
        // Installed only now, so the settling and hover frames print nothing. Within a frame the
        // order is reports, then shell actions, then the late probe.
        h.on_frame([&](const gui_core::HeadlessFrame&, const ecomp::testkit::LateProbe& late) {
            const int n = h.frame_count();
            for (const std::string& line : take_reports(h.ctx())) std::cout << "frame " << n << ": " << line << "\n";
            if (shell)
                for (const app::core::Action& a : shell->take_actions())
                    std::cout << "frame " << n << ": action " << ui::testkit::action_text(a) << "\n";
            if (late.any()) std::cout << "frame " << n << ": late " << late.text() << "\n";
        });
        if (const auto err = ecomp::testkit::run_script(h, text.str())) {
            std::cerr << "kestova-gallery: " << *o.script << ":" << err->line << ": " << err->message << "\n";
            return 2;
        }
        // Removes the printing callback, so nothing after the script adds frame lines to stdout.
        h.on_frame({});
    }

    if (o.out) {
        const ecomp::testkit::Image img = h.render();
        if (!ecomp::testkit::write_png(*o.out, img)) {
            std::cerr << "kestova-gallery: could not write " << *o.out << "\n";
            // A failed write ends the run with 1, not the 2 used for bad input, and skips the
            // dumps below.
            return 1;
        }
    }
    if (o.a11y) {
        // A copy, because the records may be reordered below while the harness keeps its own
        // frame.
        std::vector<gui_core::AccessNode> nodes = h.last().output.accessibility;
        // An open menu lies over the window: its rows come after the window's records, in the
        // order a reader meets the layers from the bottom up.
        if (shell && o.shell.menu) {
            const auto title = h.find(gui_core::AccessRole::Button,
                                      ui::menus::menu_title(*o.shell.menu, ecomp::i18n::chinese_active(h.ctx())));
            // The popup's id derives from the id of its title button. Without a title or stored
            // navigation, for instance after a script has changed the view, the records stay in
            // their original order.
            const auto nav =
                title ? ecomp::menu::load_navigation(h.ctx(), gui_core::menu_popup_id(title->id)) : std::nullopt;
            if (nav) {
                auto in_menu = [&](const gui_core::AccessNode& n) {
                    return std::any_of(nav->rows.begin(), nav->rows.end(),
                                       [&](const ecomp::MenuRow& r) { return r.id == n.id.value(); });
                };
                // The stable form keeps the order within both groups: window A, row 1, window B,
                // row 2 becomes A, B, row 1, row 2.
                std::stable_partition(nodes.begin(), nodes.end(), [&](const auto& n) { return !in_menu(n); });
            }
        }
        std::cout << accessibility_json_lines(nodes);
    }
    if (o.dump_shapes) std::cout << shapes_text(h.last().output.shapes);
    return 0;
}

}  // namespace kestova::gallery
