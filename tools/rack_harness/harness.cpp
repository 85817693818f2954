/*
 * Runs the rack's rail and page around a standalone App whose device listing, saving and desktop
 * dialogs are stubs, either offscreen or in a native window. run() parses the command line and
 * goes headless when an output file, a script or the accessibility records are asked for. Both
 * ways lead to Session::pass(), which shows the App's state through a FrameView, collects the
 * actions the widgets push, and applies them once the frame's last pass is kept. The gui may run a
 * frame in several passes, so work_flags_ and work_queue_ carry the unfinished frame from one pass
 * to the next.
 */
#include "rack_harness/harness.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "app/standalone/host_audio_engine.hpp"
#include "ecomp/fonts.hpp"
#include "ecomp/style.hpp"
#include "ecomp_testkit/harness.hpp"
#include "gui_core/containers.hpp"
#include "gui_shell/shell.hpp"
#include "json_core/writer.hpp"
#include "ui/rack/page/page.hpp"
#include "ui/rails/left_rail.hpp"
#include "ui/testkit/frame_cycle.hpp"

namespace kestova::rack_harness {

namespace fs = std::filesystem;

namespace {

// The fixed meters of --live: a guitar playing at a moderate level.
backend::ChainMeterValues live_meters() {
    backend::ChainMeterValues m;
    m.input_db = -18.0f;
    m.output_db = -12.0f;
    m.output_peak_db = -8.0f;
    m.gain_reduction_db = 3.0f;
    m.gate_reduction = 0.1f;
    m.amp_meter = 0.62f;
    return m;
}

// Accepts one to eight hex digits after an optional 0x, and leaves `out` alone on failure.
// "0x00020001" loses its prefix and gives bits 0x00020001. A bare "0x" keeps its prefix, since the
// size must exceed 2, and then fails because parsing stops at the x.
bool parse_choice(std::string_view text, ecomp::ThemeChoice& out) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    if (text.empty() || text.size() > 8) return false;
    std::uint32_t bits = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), bits, 16);
    // from_chars reports success for a valid start of the text, so the end pointer must be checked
    // too: "12zz" would otherwise pass as 0x12.
    if (r.ec != std::errc{} || r.ptr != text.data() + text.size()) return false;
    out = ecomp::ThemeChoice::from_bits(bits);
    return true;
}

const char* role_text(gui_core::AccessRole r) {
    const auto name = ecomp::testkit::role_name(r);
    return name.empty() ? "unknown" : name.data();
}

}  // namespace

// A data folder of its own for a run that was not given one; removed at the end.
struct Session::DataFolder {
    // Empty when this object made no folder; the destructor then leaves both the disk and the
    // environment alone.
    fs::path path;
    DataFolder() {
        // A variable that is set but empty counts as not given. A folder the caller named is used
        // as it is and is not removed.
        if (const char* given = std::getenv("KESTOVA_DATA_HOME"); given && *given) return;
        // mkdtemp overwrites the X's in place, so the pattern has to be a writable string;
        // afterwards it holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "kestova-rack-harness-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        path = pattern;
        ::setenv("KESTOVA_DATA_HOME", path.c_str(), 1);
    }
    ~DataFolder() {
        if (path.empty()) return;
        // The error_code overload reports a failed removal without throwing, which matters in a
        // destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
        ::unsetenv("KESTOVA_DATA_HOME");
    }
};

std::string usage() {
    return "usage: kestova-rack-harness [--out FILE.png] [--script FILE] [--a11y] [--choice 0xAABBCCDD]\n"
           "                            [--lang CODE] [--live] [--bypass]\n"
           "       without --out, --script or --a11y the rack opens in a window\n";
}

// Gives the options, or the message for the first bad argument, where parsing stops. When an
// option is repeated the last value wins.
std::variant<Options, std::string> parse_command_line(std::span<const std::string_view> args) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        // Takes the argument after the option and moves `i` onto it, so the loop's own step passes
        // over it. For "--out a.png --live", `i` goes from 0 to 1 here and then to 2, which is
        // --live. It gives nothing when the option stands last.
        auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (a == "--out") {
            auto v = value();
            if (!v || v->empty()) return std::string("--out needs a file name");
            o.out = std::string(*v);
        } else if (a == "--script") {
            auto v = value();
            if (!v || v->empty()) return std::string("--script needs a file name");
            o.script = std::string(*v);
        } else if (a == "--a11y") {
            o.a11y = true;
        } else if (a == "--choice") {
            auto v = value();
            if (!v || !parse_choice(*v, o.choice))
                return std::string("--choice needs a 32-bit hexadecimal value such as 0x00020001");
        } else if (a == "--lang") {
            auto v = value();
            if (!v || v->empty()) return std::string("--lang needs a language code");
            o.lang = ecomp::i18n::parse_locale_tag(*v);
            if (!o.lang) return "unknown language \"" + std::string(*v) + "\"";
        } else if (a == "--live") {
            o.live = true;
        } else if (a == "--bypass") {
            o.bypass = true;
        } else {
            return "unknown option \"" + std::string(a) + "\"";
        }
    }
    return o;
}

// The folder is made in the initialiser list, so KESTOVA_DATA_HOME is settled before the body
// builds the App.
Session::Session(const Options& options) : folder_(std::make_unique<DataFolder>()), live_(options.live) {
    app::standalone::AppParts parts;
    parts.engine =
        std::make_unique<app::standalone::HostAudioEngine>(parts.controls, platform::audio::make_repaint_callback({}));
    // The stubs from here on keep a run apart from the user's machine: the device lists are empty,
    // saving returns a default result without writing, and the file dialogs give no path.
    parts.device_lister = [] { return app::standalone::DeviceListing(shared::DeviceLists{}); };
    parts.save = [](const storage::StoredSettings&) { return storage::settings_store::WriteResult(); };
    parts.desktop.pick_ir_file = [] { return std::optional<fs::path>(); };
    parts.desktop.import_dialog = [] { return std::optional<fs::path>(); };
    parts.desktop.export_dialog = [](std::string_view) { return std::optional<fs::path>(); };
    parts.desktop.open_folder = [] { return result_core::Result<void, domain::RackError>(); };
    parts.desktop.take_folder_error = [] { return std::optional<std::string>(); };
    app_ = std::make_unique<app::standalone::App>(std::move(parts));
    // This toggle goes straight to the App, before an on_actions callback can be set, so it does
    // not appear among the logged actions.
    if (options.bypass) app_->apply_actions(std::vector<app::core::Action>{app::core::Action::ToggleBypass{}});
}

Session::~Session() {
    // The App goes first, while its data folder and the environment variable still exist.
    app_.reset();
    folder_.reset();
}

// audio_problem is a string_view of the App's own text, so a FrameView must not outlive a change
// to the App. pass() keeps its view in an inner block that ends before the actions are applied.
app::core::FrameView Session::view() const {
    // With --live the meters are the fixed ones and both engine and input are reported as present,
    // whatever the engine does. Otherwise the meters hold their defaults, the input is absent and
    // the engine answers for itself.
    const app::standalone::App& a = *app_;
    app::core::FrameView v{
        .rack = a.rig.current(),
        .rig_name = a.rig.name(),
        .rig_list = a.rig.rig_list(),
        .requested_audio = a.audio.requested,
        .devices = a.audio.device_lists,
        .status_line = a.state.status_line,
        .tuner_reading = a.audio.tuner.displayed(),
        .audio_problem =
            a.audio.audio_problem_text ? std::optional<std::string_view>(*a.audio.audio_problem_text) : std::nullopt,
        .theme_choice = a.state.theme,
        .meters = live_ ? live_meters() : backend::ChainMeterValues{},
        .unsaved = a.rig.is_dirty(),
        .bypass = a.state.bypass,
        .engine_running = live_ || a.audio.engine->running(),
        .input_available = live_,
        .undo_available = a.rig.can_undo(),
        .redo_available = a.rig.can_redo(),
        .rig_source = a.rig.source(),
    };
    return v;
}

// Runs one pass of a frame. The first pass copies the App's flags, later passes go on from what
// the previous one left, and the App changes just once, after the pass that is kept.
void Session::pass(gui_core::Ui& root) {
    gui_core::Context& ctx = root.ctx();
    if (ctx.current_pass_index() == 0) {
        work_flags_ = app_->state.ui_flags;
        // The result is dropped: this empties the queue, so nothing left from an earlier frame is
        // applied in this one.
        work_queue_.take();
        frame_open_ = true;
    }
    // A later pass without a first one has no flags to work from, so it draws nothing.
    if (!frame_open_) return;
    app::core::UiFlags flags = work_flags_;
    // Actions pushed in a discarded pass stay in the queue and are applied together with those of
    // the kept pass.
    app::core::ActionQueue queue = std::move(work_queue_);
    work_queue_ = {};
    {
        const app::core::FrameView v = view();
        const ecomp::Theme t = ecomp::theme::current(root);
        root.painter().rect_filled(ctx.screen_rect(), gui_core::CornerRadius::same(0), t.background);
        const gui_core::Rect screen = ctx.screen_rect();
        // The window shell clears the text-entry flag before it lays out the rails.
        flags.text_field_focused = false;
        // The rail takes a fixed width at the left and the page gets the rest, less 10 points on
        // each side: a main area from (200, 0) to (1180, 800) gives the page (210, 10) to (1170,
        // 790).
        const gui_core::Rect rail{screen.min, {screen.min.x + kRailWidth, screen.max.y}};
        const gui_core::Rect main{{rail.max.x, screen.min.y}, screen.max};
        gui_core::UiBuilder rb;
        rb.max_rect = rail;
        gui_core::Ui rail_ui = root.new_child(rb.with_id_salt(gui_core::Id::make("ks-left-rail")));
        ui::rails::show_left_rail(rail_ui, v, flags, queue);
        gui_core::UiBuilder pb;
        pb.max_rect =
            gui_core::Rect{{main.min.x + 10.0f, main.min.y + 10.0f}, {main.max.x - 10.0f, main.max.y - 10.0f}};
        gui_core::Ui page_ui = root.new_child(pb.with_id_salt(gui_core::Id::make("ks-main-pane")));
        // At 1180 the window's studio rail holds the output section, so the page shows none of its own.
        ui::rack::page::show(page_ui, v, flags, false, queue);
    }
    // The window's Space shortcut: bypass, unless a text field, dialog or popup holds the keys.
    const bool blocked = flags.audio_settings_open || flags.about_open || flags.save_dialog_open ||
                         !flags.pending_dialog.is_none() || ctx.any_popup_open() || flags.text_field_focused;
    // This has to follow the rail and the page, since text_field_focused was cleared before them
    // and counts only once they have run. When blocked, the key is not consumed.
    if (!blocked && ctx.input_mut([](gui_core::InputState& in) {
            return in.consume_key(gui_core::Modifiers::none(), gui_core::Key::Space);
        }))
        queue.push(app::core::Action::ToggleBypass{});
    work_flags_ = flags;
    work_queue_ = std::move(queue);
    // The frame stays open here, so the next pass picks up the flags and queue just stored.
    if (ctx.will_discard()) return;
    frame_open_ = false;
    // The flags go back before the actions are applied; the other way round, they would overwrite
    // any change an action makes to ui_flags.
    app_->state.ui_flags = std::move(work_flags_);
    work_flags_ = {};
    const std::vector<app::core::Action> actions = work_queue_.take();
    // The callback sees the actions before they take effect, with the number of the frame that
    // produced them.
    if (on_actions_) on_actions_(ctx.frame_nr(), actions);
    app_->apply_actions(actions);
}

// Writes one JSON object a line, so a reader can parse the output line by line. Bounds are left,
// top, right, bottom; a widget's centre is the mean of the first and third, and of the second and
// fourth.
std::string accessibility_json_lines(const std::vector<gui_core::AccessNode>& nodes) {
    std::string out;
    auto quoted = [&](const std::optional<std::string>& s) {
        if (!s || !json_core::append_quoted(out, *s)) out += "null";
    };
    for (const auto& n : nodes) {
        // A node with no role, name or value tells a reader nothing and is left out.
        if (n.role == gui_core::AccessRole::Unknown && !n.name && !n.value) continue;
        out += "{\"role\":\"";
        out += role_text(n.role);
        out += "\",\"name\":";
        quoted(n.name);
        out += ",\"value\":";
        quoted(n.value);
        out += ",\"toggled\":";
        // null marks a widget without a toggle state; a state other than True is written as false.
        if (!n.toggled) out += "null";
        else out += *n.toggled == gui_core::Toggled::True ? "true" : "false";
        out += ",\"disabled\":";
        out += n.disabled ? "true" : "false";
        out += ",\"bounds\":[";
        const float b[4] = {n.bounds.min.x, n.bounds.min.y, n.bounds.max.x, n.bounds.max.y};
        for (int i = 0; i < 4; ++i) {
            if (i) out += ',';
            const std::string num = json_core::format_f32(b[i]);
            // A number that formats to nothing becomes null, which keeps the line valid JSON.
            out += num.empty() ? "null" : num;
        }
        out += "]}\n";
    }
    return out;
}

std::string action_lines(std::uint64_t frame, const std::vector<app::core::Action>& actions) {
    std::string out;
    for (const auto& a : actions) out += std::to_string(frame) + " " + ui::testkit::action_text(a) + "\n";
    return out;
}

namespace {

// Returns 0 on success, 1 when a file cannot be read or written, and 2 when the script fails. A
// script error ends the run before the records and the picture are produced.
int run_headless(const Options& o) {
    ecomp::testkit::Harness h(ecomp::testkit::ThemeSetup{}, kFrameSize);
    h.set_choice(o.choice);
    if (o.lang) ecomp::i18n::set_language(h.ctx(), *o.lang);
    Session session(o);
    session.on_actions([&](std::uint64_t frame, const std::vector<app::core::Action>& actions) {
        // Actions are printed just for a script run, so the other modes keep them out of standard
        // output.
        if (o.script) std::cout << action_lines(frame, actions);
    });
    h.set_ui([&](gui_core::Ui& root) { session.pass(root); });
    h.frames(2);  // the second frame sees the first one's layout
    if (o.script) {
        std::ifstream in(*o.script);
        if (!in) {
            std::cerr << "kestova-rack-harness: cannot read " << *o.script << "\n";
            return 1;
        }
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (auto err = ecomp::testkit::run_script(h, text)) {
            std::cerr << "kestova-rack-harness: " << *o.script << ":" << err->line << ": " << err->message << "\n";
            return 2;
        }
        // Actions are applied at the end of a frame, so one more frame is needed before the
        // records and the picture show what the script's last ones did.
        h.frame();
    }
    if (o.a11y) std::cout << accessibility_json_lines(h.records());
    if (o.out) {
        if (!ecomp::testkit::write_png(*o.out, h.render())) {
            std::cerr << "kestova-rack-harness: could not write " << *o.out << "\n";
            return 1;
        }
    }
    std::cout.flush();
    return 0;
}

class RackWindow : public gui_shell::App {
public:
    RackWindow(const Options& o) : session_(o), choice_(o.choice), print_records_(o.a11y) {
        session_.on_actions([](std::uint64_t frame, const std::vector<app::core::Action>& actions) {
            // Flushed at once, so a process reading the output sees an action as soon as its frame
            // ends.
            std::cout << action_lines(frame, actions) << std::flush;
        });
    }
    void ui(gui_core::Ui& root) override {
        // The choice is applied in each pass and before the session, which reads the current theme
        // for its background.
        ecomp::theme::apply_choice(choice_, root);
        session_.pass(root);
        if (root.ctx().will_discard() || !print_records_) return;
        // The power switches as the first kept frame laid them out, in window points, so a test
        // driving the window from outside knows where they are.
        print_records_ = false;
        std::vector<gui_core::AccessNode> nodes;
        for (const auto& m : domain::MODULE_CATALOGUE)
            if (auto n = root.ctx().accessibility_record(
                    gui_core::Id::make("ecomp-stomp-switch").with("ks-stomp").with(static_cast<std::uint64_t>(m.kind))))
                nodes.push_back(*n);
        std::cout << accessibility_json_lines(nodes) << std::flush;
    }
    bool persist_gui_memory() const override { return false; }

private:
    Session session_;
    ecomp::ThemeChoice choice_;
    bool print_records_;
};

}  // namespace

// Returns 2 for a bad command line and 1 when the window could not be run; a headless run gives
// its own code. argc must be at least 1, since the program name is skipped.
int run(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    auto parsed = parse_command_line(args);
    if (auto* err = std::get_if<std::string>(&parsed)) {
        std::cerr << "kestova-rack-harness: " << *err << "\n" << usage();
        return 2;
    }
    // `o` refers into `parsed`, which lives until run() returns and so covers the window's
    // callback that captures it.
    const Options& o = std::get<Options>(parsed);
    if (o.out || o.script || o.a11y) return run_headless(o);
    gui_shell::NativeOptions native;
    native.viewport.title = "Kestova rack";
    native.viewport.inner_size = kFrameSize;
    native.app_id = "org.kestova.rack-harness";
    auto ran = gui_shell::run_native("kestova-rack-harness", std::move(native), [&](gui_shell::CreationContext& cc) {
        ecomp::fonts::install(cc.ctx);
        ecomp::i18n::resolve_language(cc.ctx, cc.preferred_locales);
        // --lang comes after the system's preferred locales are resolved, so it overrides them.
        if (o.lang) ecomp::i18n::set_language(cc.ctx, *o.lang);
        if (o.a11y) cc.ctx.set_accessibility_enabled(true);
        return std::make_unique<RackWindow>(o);
    });
    if (!ran) {
        std::cerr << "kestova-rack-harness: " << ran.error() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace kestova::rack_harness
