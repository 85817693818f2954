/*
 * Maps the pending dialog to its texts and turns the user's answer into one queued action.
 * confirm_texts picks the wording by variant and language, and confirm feeds it to the kit's
 * dialog, shows it and translates the decision. The answer is not carried out here: the accept and
 * cancel actions carry no data, so whoever handles them has to look at the pending dialog again.
 * Adding a variant means adding its texts, and a branch in confirm if it offers a second answer.
 */
#include "ui/dialogs/confirm.hpp"

#include "ecomp/modal.hpp"
#include "ui/dialogs/shells.hpp"

namespace kestova::ui::dialogs {
namespace {

using app::core::Action;
using app::core::PendingDialog;

// The template's "{}" replaced by the name, exactly as stored.
std::string with_name(std::string_view tmpl, std::string_view name) {
    std::string out(tmpl);
    // Replaces the first "{}" and does not scan the result again, so a rig that is itself named
    // "{}" is inserted literally. A template without the marker comes back unchanged.
    if (const auto at = out.find("{}"); at != std::string::npos) out.replace(at, 2, name);
    return out;
}

}  // namespace

// The initialisers below are positional and follow the field order of ConfirmTexts. The first four
// fields are all strings, so swapping two of them would still compile and show the wrong text.
std::optional<ConfirmTexts> confirm_texts(const PendingDialog& pending, bool zh) {
    using ecomp::Tone;
    if (const auto* d = pending.get_if<PendingDialog::ConfirmReplace>())
        return ConfirmTexts{zh ? "覆盖已有音色？" : "Replace this rig?",
                            with_name(zh ? "音色库中已存在“{}”。继续保存将覆盖它。"
                                         : "\u201C{}\u201D is already in your bank. Saving replaces it.",
                                      d->name),
                            zh ? "覆盖" : "Replace",
                            zh ? "取消" : "Keep it",
                            std::nullopt,
                            Tone::Warning,
                            true};
    // The one variant with the Danger tone; the others use Warning.
    if (const auto* d = pending.get_if<PendingDialog::ConfirmDelete>())
        return ConfirmTexts{zh ? "删除音色？" : "Delete this rig?",
                            with_name(zh ? "将从音色库永久删除“{}”，此操作无法撤销。"
                                         : "\u201C{}\u201D will be removed from your bank. This cannot be undone.",
                                      d->name),
                            zh ? "删除" : "Delete",
                            zh ? "取消" : "Keep it",
                            std::nullopt,
                            Tone::Danger,
                            true};
    if (const auto* d = pending.get_if<PendingDialog::UnsavedOnQuit>()) {
        // Message and confirm label start blank because both depend on user_rig and are filled in
        // below. This is also the one variant that turns enter_cancels off.
        ConfirmTexts t{zh ? "保存更改并退出？" : "Quit with unsaved changes?",
                       "",
                       "",
                       zh ? "继续编辑" : "Keep editing",
                       std::string(zh ? "不保存直接退出" : "Quit without saving"),
                       Tone::Warning,
                       false};
        // The two cases differ in wording but lead to the same accept action, so the handler must
        // make the distinction between saving and saving under a new name itself.
        if (d->user_rig) {
            t.message = zh ? "当前音色有未保存的修改，直接退出将丢失这些更改。"
                           : "This voice has edits that are not saved yet. Quitting now loses them.";
            t.confirm = zh ? "保存并退出" : "Save and quit";
        } else {
            t.message = zh ? "原厂音色无法直接覆盖保存。请先另存为自定义音色，或直接退出放弃修改。"
                           : "This voice cannot be saved under its own name. Save it in your bank first, or quit "
                             "and lose the edits.";
            t.confirm = zh ? "先另存为" : "Save it first";
        }
        return t;
    }
    // Here the shown name comes from display_name, unlike the variants that use name or existing.
    if (const auto* d = pending.get_if<PendingDialog::DiscardAndLoad>())
        return ConfirmTexts{zh ? "放弃修改并切换音色？" : "Discard these edits?",
                            with_name(zh ? "加载“{}”将替换当前未保存的修改，且无法撤销。"
                                         : "\u201C{}\u201D replaces the rack you are editing. Those edits are not "
                                           "saved, and loading is not undoable.",
                                      d->display_name),
                            zh ? "继续加载" : "Load it",
                            zh ? "取消" : "Keep it",
                            std::nullopt,
                            Tone::Warning,
                            true};
    if (const auto* d = pending.get_if<PendingDialog::DiscardAndImport>())
        return ConfirmTexts{zh ? "放弃修改并导入音色？" : "Discard these edits?",
                            with_name(zh ? "导入“{}”将替换当前未保存的修改，且无法撤销。"
                                         : "\u201C{}\u201D replaces the rack you are editing. Those edits are not "
                                           "saved, and importing is not undoable.",
                                      d->name),
                            zh ? "继续导入" : "Import it",
                            zh ? "取消" : "Keep it",
                            std::nullopt,
                            Tone::Warning,
                            true};
    // Names the rig already in the bank. Confirm replaces it, while the alternative keeps both, so
    // this dialog has three answers.
    if (const auto* d = pending.get_if<PendingDialog::ImportOverExisting>())
        return ConfirmTexts{zh ? "覆盖已有音色？" : "Replace this rig?",
                            with_name(zh ? "音色库中已存在“{}”。导入将覆盖它，或以新名称保留两者。"
                                         : "\u201C{}\u201D is already in your bank. Importing replaces it, or keeps "
                                           "both under a new name.",
                                      d->existing),
                            zh ? "覆盖" : "Replace",
                            zh ? "取消" : "Cancel",
                            std::string(zh ? "保留两者" : "Keep both"),
                            Tone::Warning,
                            true};
    return std::nullopt;
}

void confirm(gui_core::Context& ctx, const PendingDialog& pending, app::core::ActionQueue& queue) {
    const std::optional<ConfirmTexts> t = confirm_texts(pending, chinese_active(ctx));
    // No texts means no dialog and no action.
    if (!t) return;
    // The texts stay in t until after show, so they outlive the dialog that is built from them.
    ecomp::ConfirmDialog dialog(gui_core::Id::make(kConfirmId), t->title, t->message);
    dialog.confirm(t->confirm).cancel(t->cancel).tone(t->tone).enter_cancels(t->enter_cancels);
    if (t->alternative) dialog.alternative(*t->alternative);
    switch (dialog.show(ctx)) {
        case ecomp::ConfirmDecision::Confirm: queue.push(Action::AcceptPendingDialog{}); break;
        // Two variants set an alternative: importing over an existing rig and quitting with
        // unsaved edits. The else branch therefore means quitting, and any further variant with an
        // alternative needs its own test here or its second button would push QuitWithoutSaving.
        case ecomp::ConfirmDecision::Alternative:
            if (pending.get_if<PendingDialog::ImportOverExisting>()) queue.push(Action::KeepBothPendingDialog{});
            else queue.push(Action::QuitWithoutSaving{});
            break;
        case ecomp::ConfirmDecision::Cancel: queue.push(Action::CancelPendingDialog{}); break;
        // A frame without an answer pushes nothing, leaving the confirmation pending.
        case ecomp::ConfirmDecision::None: break;
    }
}

}  // namespace kestova::ui::dialogs
