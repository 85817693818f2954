#include "app/standalone/window_app.hpp"

#include <cstdlib>

#include "app/standalone/installer.hpp"
#include "ui/a11y/ui_dump.hpp"
#include "ecomp/fonts.hpp"
#include "ecomp/i18n.hpp"
#include "ecomp/style.hpp"
#include "ui/shell/shell.hpp"
#include "ui/theme/product.hpp"

namespace kestova::app::standalone {

using core::FrameView;
using core::run_layout_pass;
using core::UiFlags;

StartOptions StartOptions::standalone() {
    StartOptions o;
    o.installer = [] { return installer::install_packaged_vst3("kestova", "Kestova"); };
    if (const char* dump = std::getenv("KESTOVA_UI_DUMP"); dump && *dump) o.ui_dump = std::filesystem::path(dump);
    return o;
}

WindowApp::WindowApp(gui_core::Context ctx, std::function<void()> wake, StartOptions options)
    : repaint_(std::move(wake)) {
    // Nothing of an earlier run's widget state survives: the program keeps none between runs.
    ctx.data_mut([](gui_core::IdTypeMap& d) { d.clear(); });
    ecomp::i18n::resolve_language(ctx, options.preferred_locales);

    LoadedSettings loaded = options.load_settings ? options.load_settings() : LoadedSettings{};
    const std::optional<std::string> settings_notice = loaded.notice;
    const RepaintHandle handle = repaint_.handle();
    app_ = std::make_unique<App>(options.make_parts(std::move(loaded), [handle] { handle.call(); }));
    if (settings_notice) app_->state.notice.set_error(*settings_notice);

    const installer::InstallResult installed = options.installer ? options.installer() : installer::InstallResult{};
    ecomp::fonts::install(ctx);
    const ThemeChoice choice = app_->state.theme;
    ui::theme::palette::install_product_theme(ctx, choice);
    if (options.ui_dump) {
        ctx.set_accessibility_enabled(true);
        dump_ = std::make_unique<ui::a11y::UiDump>(*options.ui_dump);
    }
    start_app(*app_, installed, AudioStart::Later);
}

WindowApp::~WindowApp() { end_now(); }

void WindowApp::end_now() {
    // The object first (its members end rig, audio, state), then the work area, then the waker.
    app_.reset();
    work_ = UiWorkArea{};
    repaint_.disconnect();
}

void WindowApp::logic(gui_core::Context& ctx) {
    App& app = *app_;
    next_frame_asked_ = false;
    if (audio_to_start_ && first_frame_done_) {
        audio_to_start_ = false;
        app.list_start_devices();
        app.start_requested_audio();
    }
    if (ctx.viewport().close_requested && guard_close(app) == CloseAnswer::Cancel)
        ctx.send_viewport_cmd(gui_core::viewport_command::CancelClose{});
    const auto stream = app.audio.engine->stream();
    app.sync_tuner_rate(stream ? stream->sample_rate : app.audio.requested.sample_rate);
    app.feed_tuner();
    app.chinese_texts = ecomp::i18n::chinese_active(ctx);
    app.update_status();
    // The title is made again only when what it shows changed: its text is a new string.
    const std::string& name = app.rig.name();
    const bool unsaved = app.rig.is_dirty();
    if (!titled_ || unsaved != titled_unsaved_ || name != titled_name_) {
        titled_ = true;
        titled_unsaved_ = unsaved;
        titled_name_.assign(name);
        if (auto title = app.state.take_title_change(window_title(name, unsaved)))
            ctx.send_viewport_cmd(gui_core::viewport_command::Title{*title});
    }
}

bool WindowApp::frame_wanted() {
    if (next_frame_asked_ || !has_shown_) return true;
    App& app = *app_;
    app.feed_tuner();
    app.update_status();
    take_shown_state(app, now_shown_);
    return now_shown_ != shown_;
}

void WindowApp::ui(gui_core::Ui& root) {
    App& app = *app_;
    gui_core::Context& ctx = root.ctx();
    // The product palette is laid over the theme on every pass, so it is what every frame shows.
    const ThemeChoice choice = app.state.theme;
    ui::theme::palette::install_product_theme(ctx, choice);
    root.set_style(ctx.style());

    auto finished = run_layout_pass(
        work_, app.state.ui_flags, ctx.current_pass_index(),
        // Two captures at most: the callable then lives inside its std::function, not on the heap.
        [this, &root](UiFlags& flags) {
            const FrameView view = frame_view(*app_, scratch_);
            return ui::shell::show(root, view, flags);
        },
        [&] { return ctx.will_discard(); });
    if (finished) finish_frame(ctx, std::move(*finished));
}

void WindowApp::finish_frame(gui_core::Context& ctx, std::vector<Action> actions) {
    App& app = *app_;
    const bool any = !actions.empty();
    app.apply_actions(actions);
    if (app.state.close_allowed) ctx.send_viewport_cmd(gui_core::viewport_command::Close{});
    app.update_status();
    // The first frame is on its way to the window: the next one starts the audio.
    const bool first = !first_frame_done_;
    first_frame_done_ = true;
    if (any || (first && audio_to_start_)) {
        next_frame_asked_ = true;
        repaint_.handle().call();
    }
    take_shown_state(app, shown_);
    has_shown_ = true;
    if (dump_) {
        if (auto written = dump_->update(ctx.accessibility_records()); !written) {
            // The dump is a tool's view of the window; a folder that cannot be written ends it.
            app.state.notice.set_error("UI dump stopped: " + written.error());
            dump_.reset();
        }
    }
}

}  // namespace kestova::app::standalone
