/*
 * Supplies the frames around the tuner, About, settings and save dialogs: titles and subtitles by
 * language, widths, icons, and what happens on closing. Each *_texts function feeds its *_options
 * function, which builds a modal through common, and the show functions run the caller's body
 * inside it. The flags that open a dialog are not changed here; closing is reported by pushing an
 * action, so the dialog goes away once that action has been applied.
 */
#include "ui/dialogs/shells.hpp"

#include "ecomp/i18n.hpp"

namespace kestova::ui::dialogs {

using app::core::Action;
using ecomp::Modal;

namespace {

// The options all four share: whole content-area height, accent tile, closable every way.
Modal common(std::string_view id, float width, ecomp::icons::IconId icon, const DialogTexts& t) {
    // The four callers each pass a different id, which keeps the modals' identities apart.
    return Modal(gui_core::Id::make(id), t.title)
        .subtitle(t.subtitle)
        .close_tooltip(t.close)
        .width(width)
        .icon(icon)
        .tone(ecomp::Tone::Accent)
        .show_close(true)
        .dismiss_on_scrim(true)
        .dismiss_on_escape(true)
        .measure_first(false);
}

}  // namespace

DialogTexts tuner_texts(bool zh) {
    if (zh) return {"吉他半音调音器", "高精度低 B 至高 E 频闪指针与参考定弦", "关闭"};
    return {"Chromatic Guitar Tuner", "Precision low-B to high-E strobe needle & reference tunings", "Close"};
}

DialogTexts about_texts(bool zh) {
    if (zh) return {"Kestova", "16 模块原生吉他音箱、箱体 IR、循环器与 VST3 套件", "关闭"};
    return {"Kestova", "16-module native guitar amp, Cabinet IR, looper & VST3 suite", "Close"};
}

DialogTexts settings_texts(bool zh, const app::core::UiHostPolicy& host) {
    // A host that offers no audio devices gets a subtitle that does not promise audio settings.
    if (!host.audio_devices)
        return zh ? DialogTexts{"设置", "界面外观、语言与版本信息", "关闭"}
                  : DialogTexts{"Settings", "Window appearance, accent and build info", "Close"};
    return zh ? DialogTexts{"设置", "音频接口、采样率、缓冲延迟与外观设置", "关闭"}
              : DialogTexts{"Settings", "Audio interface, clock, buffer latency and appearance", "Close"};
}

// The state uses the same numbers as SaveView::source: 0 for a factory rig, 1 for the user's own.
// Any other value, 2 included, reads as not saved yet. The close text is "Cancel" here, not
// "Close".
DialogTexts save_rig_texts(bool zh, std::uint8_t state) {
    switch (state) {
        case 0:
            return zh ? DialogTexts{"保存音色", "原厂音色（只读）；请输入新名称保存副本", "取消"}
                      : DialogTexts{"Save rig", "Factory rig · read-only; enter a name for your copy", "Cancel"};
        case 1:
            return zh ? DialogTexts{"更新音色", "自定义音色 · 可直接覆盖保存或输入新名称另存", "取消"}
                      : DialogTexts{"Update rig", "Your save · overwrite with Save or enter a new name", "Cancel"};
        default:
            return zh ? DialogTexts{"保存音色", "尚未保存 · 命名后点击保存音色", "取消"}
                      : DialogTexts{"Save rig", "Not saved yet · name this rig and press Save rig", "Cancel"};
    }
}

Modal tuner_options(const DialogTexts& t) {
    return common("kestova-tuner-modal", 410.0f, ecomp::icons::tuning_fork, t);
}
Modal about_options(const DialogTexts& t) { return common("kestova-about", 460.0f, ecomp::icons::flame, t); }
Modal settings_options(const DialogTexts& t) { return common("kestova-settings", 560.0f, ecomp::icons::settings, t); }
Modal save_rig_options(const DialogTexts& t) { return common("kestova-save-voice", 450.0f, ecomp::icons::save, t); }

void tuner_modal(gui_core::Context& ctx, const app::core::UiFlags& flags, const app::core::UiHostPolicy& host,
                 const Body& body, app::core::ActionQueue& queue) {
    // Both conditions are needed: a host without a tuner shows nothing even if the flag is set.
    if (!flags.tuner_open || !host.tuner) return;
    // The temporary texts live until the end of this full expression, which includes the call to
    // show.
    if (tuner_options(tuner_texts(chinese_active(ctx))).show(ctx, body).closed) queue.push(Action::SetTunerOpen{false});
}

void about_modal(gui_core::Context& ctx, bool open, const Body& body, app::core::ActionQueue& queue) {
    if (!open) return;
    if (about_options(about_texts(chinese_active(ctx))).show(ctx, body).closed) queue.push(Action::SetAboutOpen{false});
}

// Clears the caller's open when the modal closes and returns the outcome as well. If it was not
// open, nothing is drawn and the outcome is a default one.
ecomp::ModalOutcome save_rig_modal(gui_core::Context& ctx, bool& open, std::uint8_t rig_state, const Body& body) {
    if (!open) return {};
    const ecomp::ModalOutcome out = save_rig_options(save_rig_texts(chinese_active(ctx), rig_state)).show(ctx, body);
    if (out.closed) open = false;
    return out;
}

// Follows the same contract for open as save_rig_modal; the host policy just selects the subtitle.
ecomp::ModalOutcome settings_modal(gui_core::Context& ctx, bool& open, const app::core::UiHostPolicy& host,
                                   const Body& body) {
    if (!open) return {};
    const ecomp::ModalOutcome out = settings_options(settings_texts(chinese_active(ctx), host)).show(ctx, body);
    if (out.closed) open = false;
    return out;
}

void save_rig_dialog(gui_core::Context& ctx, const app::core::UiFlags& flags, std::uint8_t rig_state, const Body& body,
                     app::core::ActionQueue& queue) {
    // A local copy, because the modal wants a bool it can clear and the flags are const. The
    // stored flag has to be changed by whoever handles the action.
    bool open = flags.save_dialog_open;
    if (!open) return;
    const ecomp::ModalOutcome out = save_rig_modal(ctx, open, rig_state, body);
    // The modal clears open exactly when it reports closed, so the two tests agree.
    if (out.closed || !open) queue.push(Action::SetSaveRigDialogOpen{false});
}

// Here open is a by-value parameter, so clearing it does not reach the caller, and the pushed
// action is what tells the application.
void settings_dialog(gui_core::Context& ctx, bool open, const app::core::UiHostPolicy& host, const Body& body,
                     app::core::ActionQueue& queue) {
    if (!open) return;
    const ecomp::ModalOutcome out = settings_modal(ctx, open, host, body);
    if (out.closed || !open) queue.push(Action::SetAudioSettingsOpen{false});
}

}  // namespace kestova::ui::dialogs
