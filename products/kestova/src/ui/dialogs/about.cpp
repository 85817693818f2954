/*
 * Draws the contents of the About dialog in Chinese or English, from top to bottom: a framed pair
 * of build rows, a paragraph on the modules, an optional framed folder section and a closing
 * paragraph. about_body packs the inputs into a callable for the dialog shell, which then runs
 * about_text to lay everything out. Nothing here opens a folder itself; a click on the folder
 * button is pushed to the action queue.
 */
#include "ui/dialogs/about.hpp"

#include "ecomp/button.hpp"
#include "ecomp/fonts.hpp"
#include "ecomp/rows.hpp"
#include "ecomp/style.hpp"
#include "gui_core/containers.hpp"
#include "kestova/version.hpp"
#include "ui/widgets/section_frame.hpp"

namespace kestova::ui::dialogs {

using gui_core::Ui;

void about_build_rows(Ui& ui) {
    const bool zh = chinese_active(ui.ctx());
    // Width and spacing are set on the Ui passed in, so about_text hands over the frame's inner Ui
    // rather than its own.
    ui.set_width(ui.available_width());
    ui.spacing_mut().item_spacing.y = 8.0f;
    ecomp::panel::value_row(ui, zh ? "版本" : "Version", kProjectVersion, false, false);
    ecomp::panel::value_row(ui, zh ? "构建" : "Build", zh ? "官方发行版" : "Packaged direct build", false, false);
}

void about_paragraph(Ui& ui, std::string_view text) {
    // The gap comes before the text, so a paragraph stands clear of whatever was drawn above it.
    ui.add_space(8.0f);
    ui.label_with(text, gui_core::FontId::proportional(11.5f), ecomp::theme::current(ui).muted, true);
}

void about_folder_button(Ui& ui, app::core::ActionQueue& queue) {
    const bool zh = chinese_active(ui.ctx());
    if (ecomp::Button(zh ? "打开目录" : "Open folder")
            .kind(ecomp::ButtonKind::Ghost)
            .size(ecomp::SizeClass::ByDensity)
            .leading_icon(ecomp::icons::folder_open)
            .show(ui)
            .clicked())
        queue.push(app::core::Action::OpenPresetsFolder{});
}

void about_folder_section(Ui& ui, std::string_view presets_folder, app::core::ActionQueue& queue) {
    const bool zh = chinese_active(ui.ctx());
    const ecomp::Theme theme = ecomp::theme::current(ui);
    ui.set_width(ui.available_width());
    ui.spacing_mut().item_spacing.y = 8.0f;
    ui.label_with(zh ? "预设目录" : "Folder",
                  gui_core::FontId{13.0f, gui_core::FontFamily::named(ecomp::fonts::kEmphasisFamily)}, theme.text,
                  false);
    ui.label_with(presets_folder, gui_core::FontId::proportional(11.0f), theme.text, true);
    // The row is at least 30 high but grows with the style: an interact height of 24 gives 30, and
    // 40 gives 40.
    const float h = std::max(30.0f, ui.spacing().interact_size.y);
    ui.allocate_ui_with_layout({ui.available_width(), h}, gui_core::Layout::left_to_right(gui_core::Align::Center),
                               [&](Ui& row) { about_folder_button(row, queue); });
}

void about_text(Ui& ui, std::string_view presets_folder, const app::core::UiHostPolicy& host,
                app::core::ActionQueue& queue) {
    const bool zh = chinese_active(ui.ctx());
    widgets::section_frame(ui, [](Ui& inner) { about_build_rows(inner); });
    about_paragraph(
        ui, zh ? "16 个可拖拽排序的吉他效果模块：噪声门、压缩器、变调器、清音激励、过载/法兹、4 倍超采样电子管箱头、"
                 "模拟采集、8 段均衡、箱体 IR 卷积（支持自定义 WAV "
                 "IR）、激励器、合唱、移相、颤音、立体声延迟、混响与峰值限制器。"
               : "Sixteen drag-and-drop guitar modules: Noise Gate, Compressor, Pitch/Drop Shifter, Clean Boost, "
                 "Overdrive/Fuzz, 4× Oversampled 5-Stage Tube Amp Head, Analog Capture, 8-Band Studio EQ, "
                 "Partitioned Cabinet IR Convolver (with Custom WAV IR loader), Exciter, Chorus, Phaser, "
                 "Tremolo, Stereo Delay, Cathedral/Shimmer Reverb, True Limiter.");
    // With no folder to show, the gap, the frame and the button are all left out.
    if (!presets_folder.empty()) {
        ui.add_space(8.0f);
        widgets::section_frame(ui, [&](Ui& inner) { about_folder_section(inner, presets_folder, queue); });
    }
    // Both branches below assign a string literal, which has static storage, so the view is still
    // valid when the paragraph is drawn.
    std::string_view closing;
    if (host.rigs_kept_in_project)
        closing = zh ? "独立版与本 VST3 插件共享同一套 16 模块吉他 DSP 引擎与共享音色库。"
                     : "The standalone app and this VST3 plugin render the exact same 16-module guitar DSP engine. "
                       "The host keeps this rig inside the project; the standalone app saves rigs in its folder.";
    else
        closing = zh ? "独立版与 VST3 插件共享同一套 16 模块吉他 DSP 引擎与上方目录中的自定义音色。"
                     : "The standalone app and the VST3 plugin render the exact same 16-module guitar DSP engine. "
                       "The plugin stores it in the host project; the standalone app keeps rigs in the folder above.";
    about_paragraph(ui, closing);
}

Body about_body(std::string_view presets_folder, const app::core::UiHostPolicy& host, app::core::ActionQueue& queue) {
    // The host policy is copied into the callable, but the folder is held as a view and the queue
    // by reference, so both the characters and the queue must still exist when the body runs.
    return [presets_folder, host, &queue](Ui& ui) { about_text(ui, presets_folder, host, queue); };
}

}  // namespace kestova::ui::dialogs
