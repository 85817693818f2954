/*
 * Turns command-line words into typed shell options and draws the application's shell over made-up
 * state. Names and NAME=VALUE texts are parsed first; a refused one gives none or an error text.
 * ShellFixture then builds from the settings what a running engine would have supplied, and its
 * view() hands that state to ui::shell::show. ShellPage keeps the dialog flags and the collected
 * actions between passes, while show_shell_still draws once with flags it throws away. Both lay
 * the product theme before the shell is drawn.
 */
#include "gallery/shell_page.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "ecomp/style.hpp"
#include "pitch_core/tuner.hpp"
#include "ui/shell/shell.hpp"
#include "ui/theme/product.hpp"

namespace kestova::gallery {

namespace {

using shared::LooperState;

// The numbers of a "A,B" value, each read whole; none when a part does not parse or is not finite.
std::optional<std::vector<float>> numbers(std::string_view text, std::size_t count) {
    // Each round takes the text up to the next comma and then drops it with the comma, so "440,-5"
    // with a count of 2 gives 440 and then -5.
    std::vector<float> out;
    while (out.size() < count) {
        const std::size_t comma = text.find(',');
        const std::string_view part = text.substr(0, comma);
        float v = 0;
        const auto r = std::from_chars(part.data(), part.data() + part.size(), v);
        // from_chars stops quietly at the first character it cannot use, so "12x" is caught by the
        // end pointer, not by the error code. It also accepts "inf" and "nan", which the range
        // checks of the callers are not written for; isfinite keeps them out.
        if (part.empty() || r.ec != std::errc{} || r.ptr != part.data() + part.size() || !std::isfinite(v))
            return std::nullopt;
        out.push_back(v);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    // Too few parts end the loop through the break, as "440" does where two numbers are wanted,
    // and are refused here.
    if (out.size() != count) return std::nullopt;
    return out;
}

std::optional<LooperState> looper_state_from_name(std::string_view name) {
    if (name == "empty") return LooperState::Empty;
    if (name == "recording") return LooperState::Recording;
    if (name == "playing") return LooperState::Playing;
    if (name == "overdubbing") return LooperState::Overdubbing;
    if (name == "stopped") return LooperState::Stopped;
    return std::nullopt;
}

// Just the exact texts "1" and "0" count; "true" or an empty value gives none.
std::optional<bool> flag(std::string_view v) {
    if (v == "1") return true;
    if (v == "0") return false;
    return std::nullopt;
}

// Text beyond 255 bytes is cut by snprintf. The arguments reach a C variadic call, so they must
// match the format: a std::string has to be passed as its c_str().
std::string printf_text(const char* format, auto... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

}  // namespace

// The match is exact and case-sensitive, here and in the two lookups below. None means an unknown
// name and leaves the wording of the error to the caller.
std::optional<ShellDialog> shell_dialog_from_name(std::string_view name) {
    if (name == "about") return ShellDialog::About;
    if (name == "settings") return ShellDialog::Settings;
    if (name == "tuner") return ShellDialog::Tuner;
    if (name == "save-rig") return ShellDialog::SaveRig;
    return std::nullopt;
}

std::optional<ConfirmVariant> confirm_variant_from_name(std::string_view name) {
    if (name == "replace") return ConfirmVariant::Replace;
    if (name == "delete") return ConfirmVariant::Delete;
    if (name == "discard") return ConfirmVariant::Discard;
    if (name == "quit-user") return ConfirmVariant::QuitUser;
    if (name == "quit-factory") return ConfirmVariant::QuitFactory;
    return std::nullopt;
}

std::optional<ui::menus::Menu> shell_menu_from_name(std::string_view name) {
    if (name == "rig") return ui::menus::Menu::Rig;
    if (name == "edit") return ui::menus::Menu::Edit;
    if (name == "view") return ui::menus::Menu::View;
    if (name == "help") return ui::menus::Menu::Help;
    return std::nullopt;
}

// The result is inverted from what one may expect: none means success and a string is the error.
// Each branch checks its whole value before it writes, so a refused text leaves the settings
// unchanged.
std::optional<std::string> apply_view_setting(std::string_view text, ShellViewSettings& s) {
    const std::size_t eq = text.find('=');
    const std::string_view name = text.substr(0, eq);
    // Without a "=" the whole text is the name and the value is empty, so a bare "live" is
    // answered with what that setting needs.
    const std::string_view value = eq == std::string_view::npos ? std::string_view{} : text.substr(eq + 1);
    const std::string bad = "--view " + std::string(name) + " needs ";
    if (name == "looper") {
        const std::size_t comma = value.find(',');
        // "looper=playing,0.25" is split at its first comma: the state comes before it, the
        // progress after it. A state alone, such as "playing", has no progress and is refused.
        const auto state = looper_state_from_name(value.substr(0, comma));
        const auto progress = comma == std::string_view::npos ? std::nullopt : numbers(value.substr(comma + 1), 1);
        if (!state || !progress || (*progress)[0] < 0 || (*progress)[0] > 1)
            return bad + "STATE,PROGRESS (empty, recording, playing, overdubbing or stopped; 0 to 1)";
        s.looper_state = *state;
        s.looper_progress = (*progress)[0];
    } else if (name == "recording") {
        const auto v = numbers(value, 1);
        if (!v || (*v)[0] < 0) return bad + "SECONDS, 0 or more";
        s.recording_seconds = (*v)[0];
    } else if (name == "tuner") {
        const auto v = numbers(value, 2);
        // The tuner's own factory decides whether the frequency is acceptable, so this check
        // agrees with the reading ShellFixture creates later. The cents are tested apart because
        // they are not passed to that factory.
        if (!v || !pitch_core::TunerReading::create((*v)[0], 1.0f) || std::fabs((*v)[1]) > 50)
            return bad + "HZ,CENTS (45 to 1500 Hz; -50 to 50 cents)";
        s.tuner_hz = (*v)[0];
        s.tuner_cents = (*v)[1];
    } else if (name == "tempo") {
        const auto v = numbers(value, 1);
        if (!v || (*v)[0] < 40 || (*v)[0] > 260) return bad + "BPM, 40 to 260";
        s.tempo_bpm = (*v)[0];
    } else if (name == "live" || name == "dirty" || name == "bypass") {
        // The three switches share one parse; the nested conditional below names the chosen member
        // itself, not a copy, so it can be assigned to.
        const auto v = flag(value);
        if (!v) return bad + "0 or 1";
        (name == "live" ? s.live : name == "dirty" ? s.dirty : s.bypass) = *v;
    } else if (name == "audio") {
        const auto v = numbers(value, 2);
        // Comparing with floor refuses fractions such as 44100.5. With the ranges this makes the
        // casts to unsigned exact, since a float holds each whole number up to 384000.
        if (!v || (*v)[0] < 8000 || (*v)[0] > 384000 || (*v)[1] < 16 || (*v)[1] > 8192 ||
            (*v)[0] != std::floor((*v)[0]) || (*v)[1] != std::floor((*v)[1]))
            return bad + "RATE,FRAMES (8000 to 384000 Hz; 16 to 8192 frames)";
        s.sample_rate = static_cast<std::uint32_t>((*v)[0]);
        s.buffer_frames = static_cast<std::uint32_t>((*v)[1]);
    } else {
        return "unknown --view setting \"" + std::string(name) +
               "\" (looper, recording, tuner, tempo, live, dirty, bypass, audio)";
    }
    return std::nullopt;
}

ShellFixture::ShellFixture(const ShellViewSettings& settings, bool hosted, ecomp::ThemeChoice choice)
    : settings_(settings), choice_(choice) {
    // The user rigs are appended, so they follow whatever the base fixture already lists.
    for (std::string_view name : kUserRigs) base_.rig_list.push_back({std::string(name), domain::RigBank::User});
    base_.host = hosted ? app::core::kEditorUiPolicy : app::core::kStandaloneUiPolicy;
    base_.bypass = settings.bypass;
    base_.engine_running = settings.live;
    base_.input_available = settings.live;
    // The problem text goes with the two flags above; together they describe one state, audio that
    // is not running.
    if (!settings.live) base_.audio_problem = "Audio is not running. Choose a device, or try to open it again.";
    base_.meters.input_db = -12.0f;
    base_.meters.output_db = -12.0f;
    base_.meters.output_peak_db = -12.0f;
    if (settings.tempo_bpm) base_.rack.tempo_bpm = *settings.tempo_bpm;
    if (settings.tuner_hz) {
        // The settings can also be filled without apply_view_setting, so the reading is tested
        // again before use. The requested cents then replace those of the reading, so the offset
        // shown need not follow from the frequency.
        base_.tuner_reading = pitch_core::TunerReading::create(*settings.tuner_hz, 1.0f);
        if (base_.tuner_reading) base_.tuner_reading->cents = settings.tuner_cents;
    }
    stream_.device_text = "system";
    // The order matters: the stream first takes the base's requested settings, then the rate and
    // frames are put over them, and the result is copied back below. Requested and running audio
    // thus agree.
    stream_.settings = base_.requested_audio;
    stream_.sample_rate = settings.sample_rate;
    stream_.buffer_frames = settings.buffer_frames;
    stream_.settings.sample_rate = settings.sample_rate;
    stream_.settings.buffer_frames = settings.buffer_frames;
    base_.requested_audio = stream_.settings;
    // Idle wins over recording: with live off, a recording time changes neither this text nor the
    // recording flag in view().
    if (!settings.live) status_line_ = "Audio idle";
    else if (settings.recording_seconds)
        status_line_ =
            printf_text("Recording stereo WAV \u00B7 %.1fs", static_cast<double>(*settings.recording_seconds));
    else
        status_line_ = printf_text("%s \u00B7 %u Hz \u00B7 %u frames", stream_.device_text.c_str(), stream_.sample_rate,
                                   stream_.buffer_frames);
    // The -12 repeats the output meter level set above, so change them together. An idle fixture
    // reports a latency of 0.0 ms instead of asking the stream.
    audio_status_ =
        printf_text("%.0f dB out \u00B7 %.1f ms buffer \u00B7 %s", -12.0,
                    settings.live ? static_cast<double>(stream_.latency_ms()) : 0.0, settings.live ? "live" : "idle");
}

app::core::FrameView ShellFixture::view() const {
    app::core::FrameView v = base_.view();
    v.status_line = status_line_;
    v.audio_status = audio_status_;
    v.presets_folder = "~/.local/share/kestova/presets";
    v.unsaved = settings_.dirty;
    v.theme_choice = ui::theme::palette::app_choice(choice_);
    // The view gets the address of a member, so the fixture must stay in place while the view is
    // used.
    if (settings_.live) v.stream = &stream_;
    if (settings_.recording_seconds && settings_.live) {
        v.recording = true;
        v.recording_seconds = *settings_.recording_seconds;
    }
    // An empty looper gets length 0 and no layers; the other states get length 8 and one layer, so
    // the numbers fit the state. Without a state the base view's looper values stay.
    if (settings_.looper_state) {
        v.looper_state = *settings_.looper_state;
        v.looper_progress = settings_.looper_progress;
        v.looper_length = *settings_.looper_state == LooperState::Empty ? 0.0f : 8.0f;
        v.looper_layers = *settings_.looper_state == LooperState::Empty ? 0 : 1;
        v.looper_level = 0.8f;
    }
    return v;
}

// The theme is installed in the context, then the context's style is given to the root too,
// because the root carries a style of its own that the content is drawn with.
void lay_product_theme(gui_core::Ui& root, ecomp::ThemeChoice choice) {
    ui::theme::palette::install_product_theme(root.ctx(), choice);
    root.set_style(root.ctx().style());
}

namespace {

app::core::PendingDialog pending_for(ConfirmVariant variant, const std::string& rig) {
    switch (variant) {
        case ConfirmVariant::Replace: return app::core::pending::ConfirmReplace{rig};
        case ConfirmVariant::Delete: return app::core::pending::ConfirmDelete{rig};
        case ConfirmVariant::QuitUser: return app::core::pending::UnsavedOnQuit{true};
        case ConfirmVariant::QuitFactory: return app::core::pending::UnsavedOnQuit{false};
        case ConfirmVariant::Discard: {
            // The bank is worked out from the name alone: "My Lead" and "Sunday Crunch" are user
            // rigs, any other name is taken as a factory rig.
            const bool user = rig == kUserRigs[0] || rig == kUserRigs[1];
            return app::core::pending::DiscardAndLoad{rig, user ? domain::RigBank::User : domain::RigBank::Factory,
                                                      rig};
        }
    }
    // Reached only by a value outside the enum, since the five named variants return above.
    return {};
}

}  // namespace

// The requested dialog is opened here and not in pass(), so once it is closed in a later frame it
// stays closed.
ShellPage::ShellPage(const ShellOptions& options)
    : options_(options), fixture_(options.view, options.hosted, options.choice) {
    if (options.confirm) committed_.pending_dialog = pending_for(*options.confirm, options.confirm_rig);
    if (options.open) {
        switch (*options.open) {
            case ShellDialog::About: committed_.about_open = true; break;
            case ShellDialog::Settings: committed_.audio_settings_open = true; break;
            case ShellDialog::Tuner: committed_.tuner_open = true; break;
            case ShellDialog::SaveRig:
                // The save dialog takes three flags: open, keyboard focus on the name field, and a
                // draft name to start from.
                committed_.save_dialog_open = true;
                committed_.focus_name_field = true;
                committed_.rig_name_draft = std::string(app::core::kDefaultRigName);
                break;
        }
    }
}

void ShellPage::pass(gui_core::Ui& root) {
    gui_core::Context& ctx = root.ctx();
    const app::core::FrameView view = fixture_.view();
    lay_product_theme(root, options_.choice);
    // The pass index and will_discard() let the layout logic tell a frame's repeated passes from
    // its last one. The result stays empty until the frame is complete, so a pass that is thrown
    // away does not report its actions.
    auto finished = app::core::run_layout_pass(
        work_, committed_, ctx.current_pass_index(),
        [&](app::core::UiFlags& flags) { return ui::shell::show(root, view, flags); },
        [&] { return ctx.will_discard(); });
    // Appending keeps the actions of several frames in order until take_actions() is called.
    if (finished) finished_.insert(finished_.end(), finished->begin(), finished->end());
}

// The exchange leaves an empty list behind, so each action is handed out once.
std::vector<app::core::Action> ShellPage::take_actions() { return std::exchange(finished_, {}); }

// The flags live for this one call and the returned actions are dropped, so nothing carries over
// between images.
void show_shell_still(gui_core::Ui& root, ecomp::ThemeChoice choice) {
    const ShellFixture fixture({}, false, choice);
    lay_product_theme(root, choice);
    app::core::UiFlags flags;
    (void)ui::shell::show(root, fixture.view(), flags);
}

}  // namespace kestova::gallery
