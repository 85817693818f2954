// The gallery program: command line, headless rendering to PNG, dumps and the window.
#include "gallery/program.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>

#include <stb_image_write.h>

#include "ecomp/fonts.hpp"
#include "gallery/controls.hpp"
#include "ecomp/style.hpp"
#include "ecomp/window_chrome.hpp"
#include "gallery/kit_pages.hpp"
#include "ecomp/icons.hpp"
#include "gui_core/containers.hpp"
#include "gui_core/headless.hpp"
#include "gui_shell/shell.hpp"
#include "json_core/writer.hpp"
#include "raster_core/renderer.hpp"
#include "ui/testkit/frame_cycle.hpp"

namespace kestova::gallery {

namespace {

// Runs the gallery from the command line. The arguments become either a full set of options or one
// error text, and nothing is drawn until they have passed every check. Dumps are printed first,
// then a page is rendered without a window, either by a session or by render_headless, and last a
// window may open on the same page. Pictures go to a PNG file, while records, dumps and what the
// window's controls did go to standard output. Both ways of drawing install fonts and language
// before their first frame.
bool parse_size(std::string_view text, gui_core::Vec2& out) {
    const auto x = text.find('x');
    if (x == std::string_view::npos) return false;
    unsigned w = 0, h = 0;
    const auto a = std::from_chars(text.data(), text.data() + x, w);
    const auto b = std::from_chars(text.data() + x + 1, text.data() + text.size(), h);
    // Both numbers must use up their whole side, so "640x480px" and "640x" fail. Parsing into
    // unsigned values refuses a minus sign, and a number too large for the type is an error as
    // well.
    if (a.ec != std::errc{} || a.ptr != text.data() + x || b.ec != std::errc{} || b.ptr != text.data() + text.size())
        return false;
    // The range is checked on the integers, and out is written only after every test has passed,
    // so a failed parse leaves the caller's size alone.
    if (w < 64 || h < 64 || w > 8192 || h > 8192) return false;
    out = {static_cast<float>(w), static_cast<float>(h)};
    return true;
}

bool parse_choice(std::string_view text, ecomp::ThemeChoice& out) {
    // from_chars takes no 0x prefix in base 16, so it is removed here. "0x" alone is too short to
    // be stripped and then fails at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    // Eight hex digits are the most that fit 32 bits; "0x00020001" is eight digits once the prefix
    // is gone.
    if (text.empty() || text.size() > 8) return false;
    std::uint32_t bits = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), bits, 16);
    if (r.ec != std::errc{} || r.ptr != text.data() + text.size()) return false;
    out = ecomp::ThemeChoice::from_bits(bits);
    return true;
}

const char* role_name(gui_core::AccessRole r) {
    switch (r) {
        case gui_core::AccessRole::Unknown: return "unknown";
        case gui_core::AccessRole::Label: return "label";
        case gui_core::AccessRole::TextInput: return "text_input";
        case gui_core::AccessRole::Button: return "button";
        case gui_core::AccessRole::CheckBox: return "check_box";
        case gui_core::AccessRole::RadioButton: return "radio_button";
        case gui_core::AccessRole::ComboBox: return "combo_box";
        case gui_core::AccessRole::Slider: return "slider";
        case gui_core::AccessRole::ProgressIndicator: return "progress_indicator";
        case gui_core::AccessRole::Window: return "window";
        case gui_core::AccessRole::Group: return "group";
    }
    // Covers a role value outside the enumerators, so the dump still gets a string.
    return "unknown";
}

void quoted_or_null(std::string& out, const std::optional<std::string>& s) {
    // null stands for a missing string and also for one that append_quoted turns down, which keeps
    // the surrounding object complete in both cases.
    if (!s || !json_core::append_quoted(out, *s)) out += "null";
}

}  // namespace

std::string usage() {
    return "usage: kestova-gallery --page PAGE --out FILE.png [--size WxH] [--choice 0xAABBCCDD] [--lang CODE]\n"
           "       kestova-gallery --page PAGE --window [--size WxH] [--choice 0xAABBCCDD] [--lang CODE]\n"
           "       kestova-gallery --page PAGE --a11y [--size WxH] [--choice 0xAABBCCDD] [--lang CODE]\n"
           "         any of these also with [--time T] [--hover LABEL] [--script FILE] [--dump-shapes]\n"
           "       kestova-gallery --dump-theme [--choice 0xAABBCCDD]\n"
           "       kestova-gallery --dump-icons\n"
           "       kestova-gallery --language\n"
           "pages: theme, text, icons, chrome, rows, macro, status, buttons, chips, meters, dials, segmented, "
           "tooltips, oled, stomp, screens, fields, selects, dialogs, alerts, chain, menus, shell\n"
           "       the screens page also with [--variant lit|dark|preview]\n"
           "       the shell page also with [--hosted] [--menu rig|edit|view|help]\n"
           "         [--open about|settings|tuner|save-rig]\n"
           "         [--confirm replace|delete|discard|quit-user|quit-factory] [--rig NAME]\n"
           "         [--view looper=STATE,PROGRESS] [--view recording=SECONDS] [--view tuner=HZ,CENTS]\n"
           "         [--view tempo=BPM] [--view live=0|1] [--view dirty=0|1] [--view bypass=0|1]\n"
           "         [--view audio=RATE,FRAMES]\n";
}

// Stops at the first error and returns its text; otherwise returns the options. Rules that involve
// more than one option wait until after the loop, so options can come in any order. A repeated
// option replaces the earlier value, except --view, whose settings are applied one after another
// to the same state.
std::variant<Options, std::string> parse_command_line(std::span<const std::string_view> args) {
    Options o;
    bool rig_given = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        auto value = [&]() -> std::optional<std::string_view> {
            // Advances the loop's own index, so the value is not read again as an option. The next
            // argument is taken as it stands, even if it begins with dashes.
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (a == "--page") {
            auto v = value();
            if (!v) return std::string("--page needs a page name");
            o.page = page_from_name(*v);
            if (!o.page)
                return "unknown page \"" + std::string(*v) +
                       "\" (pages: theme, text, icons, chrome, rows, macro, status, buttons, chips, meters, dials, "
                       "segmented, tooltips, oled, stomp, screens, fields, selects, dialogs, alerts, chain, menus, "
                       "shell)";
        } else if (a == "--out") {
            auto v = value();
            if (!v || v->empty()) return std::string("--out needs a file name");
            o.out = std::string(*v);
        } else if (a == "--size") {
            auto v = value();
            if (!v || !parse_size(*v, o.size)) return std::string("--size needs WIDTHxHEIGHT, each 64 to 8192");
            o.size_given = true;
        } else if (a == "--choice") {
            auto v = value();
            if (!v || !parse_choice(*v, o.choice))
                return std::string("--choice needs a 32-bit hexadecimal value such as 0x00020001");
        } else if (a == "--lang") {
            auto v = value();
            if (!v || v->empty()) return std::string("--lang needs a language code");
            o.lang = ecomp::i18n::parse_locale_tag(*v);
            if (!o.lang)
                return "unknown language \"" + std::string(*v) + "\" (en, zh-CN, zh-Hant, ja, ko, de, fr, es, pt, ru)";
        } else if (a == "--window") {
            o.window = true;
        } else if (a == "--a11y") {
            o.a11y = true;
        } else if (a == "--dump-theme") {
            o.dump_theme = true;
        } else if (a == "--language") {
            o.language = true;
        } else if (a == "--time") {
            auto v = value();
            // -1 marks a missing or unreadable number, so one range test below handles these along
            // with real negative input.
            double t = -1;
            if (v) {
                const auto r = std::from_chars(v->data(), v->data() + v->size(), t);
                if (r.ec != std::errc{} || r.ptr != v->data() + v->size()) t = -1;
            }
            // Written as a negated range so that NaN, which from_chars accepts and for which every
            // comparison is false, is refused too. Infinity fails the upper bound.
            if (!(t >= 0 && t < 1e9)) return std::string("--time needs seconds, 0 or more");
            o.time = t;
        } else if (a == "--hover") {
            auto v = value();
            if (!v || v->empty()) return std::string("--hover needs a control's label");
            o.hover = std::string(*v);
        } else if (a == "--script") {
            auto v = value();
            if (!v || v->empty()) return std::string("--script needs a file name");
            o.script = std::string(*v);
        } else if (a == "--dump-shapes") {
            o.dump_shapes = true;
        } else if (a == "--variant") {
            auto v = value();
            const auto variant = v ? screen_variant_from_name(*v) : std::nullopt;
            if (!variant) return std::string("--variant needs lit, dark or preview");
            o.variant = *variant;
        } else if (a == "--dump-icons") {
            o.dump_icons = true;
        } else if (a == "--hosted") {
            o.shell.hosted = true;
            o.shell_given = true;
        } else if (a == "--menu") {
            auto v = value();
            const auto menu = v ? shell_menu_from_name(*v) : std::nullopt;
            if (!menu) return std::string("--menu needs rig, edit, view or help");
            o.shell.menu = *menu;
            o.shell_given = true;
        } else if (a == "--open") {
            auto v = value();
            const auto dialog = v ? shell_dialog_from_name(*v) : std::nullopt;
            if (!dialog) return std::string("--open needs about, settings, tuner or save-rig");
            o.shell.open = *dialog;
            o.shell_given = true;
        } else if (a == "--confirm") {
            auto v = value();
            const auto variant = v ? confirm_variant_from_name(*v) : std::nullopt;
            if (!variant) return std::string("--confirm needs replace, delete, discard, quit-user or quit-factory");
            o.shell.confirm = *variant;
            o.shell_given = true;
        } else if (a == "--rig") {
            auto v = value();
            if (!v || v->empty()) return std::string("--rig needs a rig name");
            o.shell.confirm_rig = std::string(*v);
            rig_given = true;
            o.shell_given = true;
        } else if (a == "--view") {
            auto v = value();
            if (!v) return std::string("--view needs NAME=VALUE");
            // The helper returns an error text or nothing, and that text becomes the result of the
            // whole parse.
            if (auto err = apply_view_setting(*v, o.shell.view)) return *err;
            o.shell_given = true;
        } else {
            return "unknown option \"" + std::string(a) + "\"";
        }
    }
    // --time and --hover are left out because they only modify another output: a page with --hover
    // alone still counts as nothing to do.
    const bool page_output = o.out || o.window || o.a11y || o.script || o.dump_shapes;
    if (!o.dump_theme && !o.language && !o.dump_icons && !page_output) return std::string("nothing to do");
    // Done after the loop so that a --size given before --page is not overwritten by the page's
    // default.
    if (o.page && !o.size_given) o.size = default_page_size(*o.page);
    if (page_output && !o.page) return std::string("--out, --window, --a11y, --script and --dump-shapes need --page");
    // An empty page compares unequal to Page::Shell, so this also catches shell options given with
    // a dump and no page at all.
    if (o.shell_given && o.page != Page::Shell)
        return std::string("--hosted, --menu, --open, --confirm, --rig and --view need --page shell");
    if (rig_given && !o.shell.confirm) return std::string("--rig needs --confirm");
    // Copied last, so --choice reaches the shell page wherever it stood among the arguments.
    o.shell.choice = o.choice;
    return o;
}

// Draws the page twice in a context of its own and returns the second frame's pixels and records.
// The page gets a second pass with whatever the first one laid out or loaded, which is why the
// first frame's result is dropped.
Rendered render_headless(Page page, gui_core::Vec2 size, ecomp::ThemeChoice choice,
                         std::optional<ecomp::Language> language) {
    gui_core::HeadlessContext h(size);
    // Has to be on before the frames run, as the records returned at the end are collected while
    // the page is drawn.
    h.ctx().set_accessibility_enabled(true);
    ecomp::fonts::install(h.ctx());
    if (language) ecomp::i18n::set_language(h.ctx(), *language);
    const auto w = static_cast<std::uint64_t>(size.x), hgt = static_cast<std::uint64_t>(size.y);
    raster_core::Renderer renderer(false);
    auto frame = [&] {
        gui_core::HeadlessFrame f = h.run([&](gui_core::Ui& ui) { show_page(ui, page, choice); });
        // The first frame is rendered too, although its picture is not kept: textures arrive as
        // changes since the frame before, so a renderer that skipped one would lack what it
        // brought, such as glyphs.
        renderer.render_tiled(w, hgt, f.frame.primitives, f.frame.textures_delta, f.frame.pixels_per_point);
        return f;
    };
    frame();
    gui_core::HeadlessFrame last = frame();
    Rendered out;
    out.width = static_cast<std::uint32_t>(w);
    out.height = static_cast<std::uint32_t>(hgt);
    out.rgba.resize(w * hgt * 4);
    const auto& px = renderer.frame();
    // Each pixel is one integer with red in the lowest byte, and shifting gives the same bytes on
    // any machine: 0xFF0080FF becomes FF 80 00 FF, an opaque orange. The loop is bounded by both
    // buffers, and bytes without a pixel stay zero from the resize.
    for (std::size_t i = 0; i < px.size() && 4 * i + 3 < out.rgba.size(); ++i)
        for (int c = 0; c < 4; ++c) out.rgba[4 * i + c] = static_cast<std::uint8_t>(px[i] >> (8 * c));
    out.accessibility = std::move(last.output.accessibility);
    return out;
}

bool write_png(const std::string& path, const Rendered& image) {
    // Four channels with no padding between rows, so the stride is four times the width: 4720
    // bytes for a picture 1180 wide. stb reports failure as 0.
    return stbi_write_png(path.c_str(), static_cast<int>(image.width), static_cast<int>(image.height), 4,
                          image.rgba.data(), static_cast<int>(image.width * 4)) != 0;
}

// Writes one JSON object per line with no array around them, so output can be read line by line;
// no records give an empty string.
std::string accessibility_json_lines(const std::vector<gui_core::AccessNode>& nodes) {
    std::string out;
    for (const auto& n : nodes) {
        // Layout areas leave records of their own that describe nothing.
        if (n.role == gui_core::AccessRole::Unknown && !n.name && !n.value) continue;
        // The fields of the program's own dump: a slider's or dial's value is its number.
        char id[24];
        // Always sixteen digits, and a quoted string, because many JSON readers keep numbers as
        // doubles and would round a 64-bit id. An id of 42 reads "000000000000002a".
        std::snprintf(id, sizeof id, "%016llx", static_cast<unsigned long long>(n.id.value()));
        out += "{\"id\":\"";
        out += id;
        out += "\",\"role\":\"";
        out += role_name(n.role);
        out += "\",\"name\":";
        quoted_or_null(out, n.name);
        out += ",\"value\":";
        const std::string number = n.numeric_value ? json_core::format_f64(*n.numeric_value) : std::string();
        // A text value wins over a number. The number is written bare, without quotes, and a node
        // with neither, or with a number that formats to nothing, gets null.
        if (!n.value && !number.empty()) out += number;
        else quoted_or_null(out, n.value);
        out += ",\"toggled\":";
        // Three different things besides true and false must stay apart: null for a control that
        // has no toggle state, and the quoted "mixed" for one that is partly on.
        if (!n.toggled) out += "null";
        else
            out += *n.toggled == gui_core::Toggled::True    ? "true"
                   : *n.toggled == gui_core::Toggled::False ? "false"
                                                            : "\"mixed\"";
        out += ",\"disabled\":";
        out += n.disabled ? "true" : "false";
        out += ",\"bounds\":[";
        const float b[4] = {n.bounds.min.x, n.bounds.min.y, n.bounds.max.x, n.bounds.max.y};
        for (int i = 0; i < 4; ++i) {
            if (i) out += ',';
            const std::string num = json_core::format_f32(b[i]);
            // A coordinate that format_f32 turns into an empty string becomes null, so the array
            // keeps four entries and the line stays valid JSON.
            out += num.empty() ? "null" : num;
        }
        out += "]}\n";
    }
    return out;
}

// Lists eight palettes, light before dark, with the base supplying density and motion only; its
// own appearance and accent are replaced in every entry.
std::string theme_dump_json(ecomp::ThemeChoice base) {
    static constexpr std::pair<const char*, gui_core::Color32 ecomp::Theme::*> kFields[14] = {
        {"background", &ecomp::Theme::background}, {"surface", &ecomp::Theme::surface},
        {"raised", &ecomp::Theme::raised},         {"text", &ecomp::Theme::text},
        {"muted", &ecomp::Theme::muted},           {"border", &ecomp::Theme::border},
        {"accent", &ecomp::Theme::accent},         {"accent_strong", &ecomp::Theme::accent_strong},
        {"on_accent", &ecomp::Theme::on_accent},   {"accent_surface", &ecomp::Theme::accent_surface},
        {"subtle", &ecomp::Theme::subtle},         {"danger", &ecomp::Theme::danger},
        {"success", &ecomp::Theme::success},       {"warning", &ecomp::Theme::warning},
    };
    const gui_core::Context ctx;  // light and dark never read it
    json_core::Writer w;
    w.begin_array();
    for (bool dark : {false, true}) {
        for (ecomp::Accent accent :
             {ecomp::Accent::Blue, ecomp::Accent::Teal, ecomp::Accent::Amber, ecomp::Accent::Graphite}) {
            const ecomp::ThemeChoice c = palette_choice(base, dark, accent);
            const ecomp::Theme t = ecomp::Theme::from_choice(c, ctx);
            w.begin_object();
            w.key("appearance").string(dark ? "dark" : "light");
            w.key("accent_name").string(accent_name(accent));
            // Eight digits with the prefix is a form parse_choice accepts, so an entry's value can
            // be passed straight back to --choice.
            w.key("choice").string([&] {
                char buf[16];
                std::snprintf(buf, sizeof buf, "0x%08X", c.bits());
                return std::string(buf);
            }());
            for (const auto& [name, field] : kFields) w.key(name).string(hex_text(t.*field));
            w.key("reduced_motion").boolean(t.reduced_motion);
            w.key("dark").boolean(t.dark);
            w.key("comfortable").boolean(t.comfortable);
            w.end_object();
        }
    }
    w.end_array();
    auto text = w.finish();
    // If the writer reports an error the result is an empty array, so the caller still prints
    // valid JSON.
    return text ? text.value() + "\n" : std::string("[]\n");
}

// Resolves the language in a fresh context, so --lang has no influence on the answer. The returned
// view outlives that context and must not refer to anything it owns.
std::string_view language_from_environment() {
    gui_core::Context ctx;
    ecomp::i18n::resolve_language(ctx);
    return ecomp::i18n::language_code(ecomp::i18n::ui_language(ctx)).value_or("en");
}

namespace {

// Shows one page in a native window and follows one of two paths: shell_ is set for the shell page
// alone, and its presence decides in each pass which path runs.
class GalleryWindow : public gui_shell::App {
public:
    GalleryWindow(Page page, ecomp::ThemeChoice choice, bool print_chrome, const ShellOptions& shell)
        : page_(page), choice_(choice), print_chrome_(print_chrome) {
        if (page == Page::Shell) shell_ = std::make_unique<ShellPage>(shell);
    }
    // The page under the kit's own title bar: the window has no system frame.
    void ui(gui_core::Ui& root) override {
        // Applied here as well as in show_page, because window_frame draws the title bar before
        // the page gets its turn.
        ecomp::theme::apply_choice(choice_, root);
        if (shell_) return shell_pass(root);
        const std::string title = "Kestova gallery \u00B7 " + std::string(page_name(page_));
        window_frame(root, title, [&](gui_core::Ui& area) { show_page(area, page_, choice_); });
        // A pass about to be discarded is run again. Leaving before the reports are taken means
        // they are printed from a pass that counts, and print_chrome_ stays set until then.
        if (root.ctx().will_discard()) return;
        if (print_chrome_) print_chrome(root.ctx());
        // What the controls did, as they did it: the window's only output.
        for (const std::string& line : take_reports(root.ctx())) std::cout << line << "\n";
        // Output to a pipe is buffered, so without the flush a program reading along would get the
        // lines late.
        std::cout.flush();
    }
    bool persist_gui_memory() const override { return false; }

private:
    // The title bar's caption buttons as the first frame laid them out, in window points, so a
    // test driving the window from outside knows where they are.
    void print_chrome(gui_core::Context& ctx) {
        // Cleared before anything else, so the buttons are printed once however many records are
        // found. The lookup needs accessibility switched on, which run does under the same option
        // that sets this flag.
        print_chrome_ = false;
        std::vector<gui_core::AccessNode> nodes;
        for (auto kind : {ecomp::window_chrome::CaptionKind::Minimize, ecomp::window_chrome::CaptionKind::Maximize,
                          ecomp::window_chrome::CaptionKind::Close})
            if (auto n = ctx.accessibility_record(ecomp::window_chrome::caption_button_id(kind))) nodes.push_back(*n);
        std::cout << accessibility_json_lines(nodes) << std::flush;
    }
    // The shell draws its own title bar; what it asks for is printed, and Quit closes the window.
    void shell_pass(gui_core::Ui& root) {
        // Follows the same order as the plain pages: draw, leave if the pass is discarded, and
        // only then take and print the actions.
        shell_->pass(root);
        if (root.ctx().will_discard()) return;
        for (const app::core::Action& a : shell_->take_actions()) {
            std::cout << "action " << ui::testkit::action_text(a) << "\n";
            // The request is printed before the close command is sent, so the quit shows up in the
            // output like the other actions.
            if (a.is<app::core::Action::RequestQuit>())
                root.ctx().send_viewport_cmd(gui_core::viewport_command::Close{});
        }
        std::cout.flush();
    }
    Page page_;
    ecomp::ThemeChoice choice_;
    bool print_chrome_;
    // Null for every page but the shell, which keeps its state here from one pass to the next.
    std::unique_ptr<ShellPage> shell_;
};

}  // namespace

// Returns 2 for a bad command line, 1 when the picture can't be written or the window fails, and 0
// otherwise; a session's own nonzero status is passed on unchanged.
int run(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    auto parsed = parse_command_line(args);
    if (auto* err = std::get_if<std::string>(&parsed)) {
        std::cerr << "kestova-gallery: " << *err << "\n" << usage();
        return 2;
    }
    const Options& o = std::get<Options>(parsed);
    // Set apart from the page arguments and before any drawing, since show_page has no parameter
    // that carries the variant.
    set_screen_variant(o.variant);
    if (o.language) std::cout << language_from_environment() << "\n";
    if (o.dump_theme) std::cout << theme_dump_json(o.choice);
    if (o.dump_icons) std::cout << ecomp::icons::dump_icons_json();
    // Control pages go through a session even when no session option is given. The test below also
    // asks for an output without a window, so --window alone starts none.
    const bool session = o.time || o.hover || o.script || o.dump_shapes || (o.page && is_control_page(*o.page));
    if (o.page && session && (o.out || o.a11y || o.script || o.dump_shapes)) {
        // A failed session ends the run here, so no window opens after it.
        if (const int status = run_session(o); status != 0) return status;
    } else if (o.page && (o.out || o.a11y)) {
        const Rendered r = render_headless(*o.page, o.size, o.choice, o.lang);
        // The file comes first: if it can't be written, the records are not printed either.
        if (o.out && !write_png(*o.out, r)) {
            std::cerr << "kestova-gallery: could not write " << *o.out << "\n";
            return 1;
        }
        if (o.a11y) std::cout << accessibility_json_lines(r.accessibility);
    }
    // Not an alternative to the branches above: --out together with --window writes the picture
    // and then opens the window.
    if (o.page && o.window) {
        gui_shell::NativeOptions native;
        native.viewport =
            ecomp::window_chrome::borderless_viewport("Kestova gallery \u00B7 " + std::string(page_name(*o.page)));
        // A sheet taller than a screen scrolls in a window of a screen's height.
        native.viewport.inner_size = o.size_given ? o.size : gui_core::Vec2{o.size.x, std::min(o.size.y, 900.0f)};
        native.app_id = "org.kestova.gallery";
        const Page page = *o.page;
        const ecomp::ThemeChoice choice = o.choice;
        const std::optional<ecomp::Language> lang = o.lang;
        const bool a11y = o.a11y;
        const ShellOptions shell = o.shell;
        auto ran = gui_shell::run_native("kestova-gallery", std::move(native), [&](gui_shell::CreationContext& cc) {
            ecomp::fonts::install(cc.ctx);
            ecomp::i18n::resolve_language(cc.ctx, cc.preferred_locales);
            // Comes after resolve_language, so the language named on the command line wins over
            // the one found from the system's preferences.
            if (lang) ecomp::i18n::set_language(cc.ctx, *lang);
            if (a11y) cc.ctx.set_accessibility_enabled(true);
            return std::make_unique<GalleryWindow>(page, choice, a11y, shell);
        });
        if (!ran) {
            std::cerr << "kestova-gallery: " << ran.error() << "\n";
            return 1;
        }
    }
    return 0;
}

}  // namespace kestova::gallery
