// The waiting confirmation as a dialog: its records per variant and language, and the answers
// Enter and Escape give per variant, as actions of the frame cycle.
#include "ui/dialogs/confirm.hpp"

#include <gtest/gtest.h>

#include "ecomp/i18n.hpp"
#include "ui/testkit/frame_cycle.hpp"

namespace kestova::ui::dialogs {
namespace {

using app::core::PendingDialog;
using ecomp::testkit::Harness;
using gui_core::AccessRole;
using gui_core::Key;
using testkit::actions_text;
using testkit::FrameCycle;

// These values are shared by the tables below, which hold pointers to them. The quotation marks
// and the Chinese name check that a rig's name goes into the message unchanged, in either
// language.
const PendingDialog kReplace = PendingDialog::ConfirmReplace{"Lead \"Hot\""};
const PendingDialog kDelete = PendingDialog::ConfirmDelete{"清音"};
// The flag tells whether the voice can be saved under its own name: with true the confirm button
// saves and quits, with false it asks for a save in the bank first.
const PendingDialog kQuitUser = PendingDialog::UnsavedOnQuit{true};
const PendingDialog kQuitFactory = PendingDialog::UnsavedOnQuit{false};
const PendingDialog kLoad = PendingDialog::DiscardAndLoad{"glass", domain::RigBank::User, "Glass Tone"};
const PendingDialog kImportDiscard = PendingDialog::DiscardAndImport{"my lead", {}};
// The incoming name and the existing one differ in case on purpose: the message must name "My
// Lead", the rig that would be replaced, and not "my lead".
const PendingDialog kImportOver = PendingDialog::ImportOverExisting{"my lead", {}, "My Lead"};

// Puts one pending value in the cycle's flags and draws the confirmation from them. The callback
// captures nothing, so what is shown depends on the flags alone.
struct Dialog {
    Harness h{{}, {900, 700}};
    FrameCycle cycle{h};
    explicit Dialog(const PendingDialog& pending) {
        // Set before the first frame runs, so the dialog is up when the constructor returns.
        cycle.committed().pending_dialog = pending;
        cycle.set_show([](gui_core::Ui& ui, app::core::UiFlags& flags) {
            app::core::ActionQueue q;
            confirm(ui.ctx(), flags.pending_dialog, q);
            return q.take();
        });
        h.frames(3);
    }
};

// Checks the text records directly, without drawing, so a wrong word is reported apart from any
// fault in how the dialog behaves.
TEST(ConfirmDialogs, RecordsPerVariantAndLanguage) {
    struct Case {
        const PendingDialog* pending;
        bool zh;
        const char* title;
        const char* message;
        const char* confirm;
        const char* cancel;
        const char* alternative;  // empty: none
        ecomp::Tone tone;
        bool enter_cancels;
    };
    // Enter cancels wherever confirming would overwrite, delete or discard something; it confirms
    // only for the two quit variants, whose main button leads to saving. Deleting alone has the
    // Danger tone. A third button exists just for quitting and for importing over an existing rig,
    // where there is a real second way to go on.
    const Case cases[] = {
        {&kReplace, false, "Replace this rig?", "\u201CLead \"Hot\"\u201D is already in your bank. Saving replaces it.",
         "Replace", "Keep it", "", ecomp::Tone::Warning, true},
        {&kReplace, true, "覆盖已有音色？", "音色库中已存在“Lead \"Hot\"”。继续保存将覆盖它。", "覆盖", "取消", "",
         ecomp::Tone::Warning, true},
        {&kDelete, false, "Delete this rig?", "\u201C清音\u201D will be removed from your bank. This cannot be undone.",
         "Delete", "Keep it", "", ecomp::Tone::Danger, true},
        {&kDelete, true, "删除音色？", "将从音色库永久删除“清音”，此操作无法撤销。", "删除", "取消", "",
         ecomp::Tone::Danger, true},
        {&kQuitUser, false, "Quit with unsaved changes?",
         "This voice has edits that are not saved yet. Quitting now loses them.", "Save and quit", "Keep editing",
         "Quit without saving", ecomp::Tone::Warning, false},
        {&kQuitFactory, false, "Quit with unsaved changes?",
         "This voice cannot be saved under its own name. Save it in your bank first, or quit and lose the edits.",
         "Save it first", "Keep editing", "Quit without saving", ecomp::Tone::Warning, false},
        {&kQuitFactory, true, "保存更改并退出？",
         "原厂音色无法直接覆盖保存。请先另存为自定义音色，或直接退出放弃修改。", "先另存为", "继续编辑",
         "不保存直接退出", ecomp::Tone::Warning, false},
        {&kLoad, false, "Discard these edits?",
         "\u201CGlass Tone\u201D replaces the rack you are editing. Those edits are not saved, and loading is not "
         "undoable.",
         "Load it", "Keep it", "", ecomp::Tone::Warning, true},
        {&kLoad, true, "放弃修改并切换音色？", "加载“Glass Tone”将替换当前未保存的修改，且无法撤销。", "继续加载",
         "取消", "", ecomp::Tone::Warning, true},
        {&kImportDiscard, false, "Discard these edits?",
         "\u201Cmy lead\u201D replaces the rack you are editing. Those edits are not saved, and importing is not "
         "undoable.",
         "Import it", "Keep it", "", ecomp::Tone::Warning, true},
        {&kImportOver, false, "Replace this rig?",
         "\u201CMy Lead\u201D is already in your bank. Importing replaces it, or keeps both under a new name.",
         "Replace", "Cancel", "Keep both", ecomp::Tone::Warning, true},
        {&kImportOver, true, "覆盖已有音色？", "音色库中已存在“My Lead”。导入将覆盖它，或以新名称保留两者。", "覆盖",
         "取消", "保留两者", ecomp::Tone::Warning, true},
    };
    for (const Case& c : cases) {
        const auto t = confirm_texts(*c.pending, c.zh);
        // The record is optional, and the lines below read through it, so a missing one has to end
        // the test here.
        ASSERT_TRUE(t) << c.title;
        EXPECT_EQ(t->title, c.title);
        EXPECT_EQ(t->message, c.message);
        EXPECT_EQ(t->confirm, c.confirm);
        EXPECT_EQ(t->cancel, c.cancel);
        // An absent alternative is compared as empty text, which is how the table writes "no third
        // button".
        EXPECT_EQ(t->alternative.value_or(""), c.alternative);
        EXPECT_EQ(t->tone, c.tone) << c.title;
        EXPECT_EQ(t->enter_cancels, c.enter_cancels) << c.title;
    }
    // A default-built pending value has no record in the first place, which is what lets the
    // dialog stay away when nothing waits.
    EXPECT_FALSE(confirm_texts(PendingDialog{}, false));
}

// Escape gives the same cancel for every variant, so the table lists only Enter's answer. That
// answer must agree with enter_cancels in the records above: true gives CancelPendingDialog, false
// gives AcceptPendingDialog.
TEST(ConfirmDialogs, EnterAndEscapePerVariant) {
    struct Case {
        const PendingDialog* pending;
        const char* enter;
    };
    const Case cases[] = {{&kReplace, "CancelPendingDialog\n"},    {&kDelete, "CancelPendingDialog\n"},
                          {&kLoad, "CancelPendingDialog\n"},       {&kImportDiscard, "CancelPendingDialog\n"},
                          {&kImportOver, "CancelPendingDialog\n"}, {&kQuitUser, "AcceptPendingDialog\n"},
                          {&kQuitFactory, "AcceptPendingDialog\n"}};
    for (const Case& c : cases) {
        // Each key gets a dialog of its own, so the answer to Enter can't affect what Escape
        // finds.
        Dialog enter(*c.pending);
        enter.h.key(Key::Enter);
        EXPECT_EQ(actions_text(enter.cycle.applied()), c.enter);
        Dialog escape(*c.pending);
        escape.h.key(Key::Escape);
        EXPECT_EQ(actions_text(escape.cycle.applied()), "CancelPendingDialog\n");
    }
}

// Covers the answers that the keys can't give: both third buttons, each with an action of its own,
// and the confirm button of a variant where Enter cancels.
TEST(ConfirmDialogs, QuitWithoutSavingAndTraditionalChineseShowsSimplified) {
    Dialog d(kQuitUser);
    ASSERT_TRUE(d.h.click(AccessRole::Button, "Quit without saving"));
    EXPECT_EQ(actions_text(d.cycle.applied()), "QuitWithoutSaving\n");
    Dialog both(kImportOver);
    ASSERT_TRUE(both.h.click(AccessRole::Button, "Keep both"));
    EXPECT_EQ(actions_text(both.cycle.applied()), "KeepBothPendingDialog\n");

    Dialog zh(kDelete);
    // The language changes after the dialog is already up, and the frames that follow redraw it.
    // Traditional Chinese has no texts of its own here, so the Simplified title and button are
    // expected.
    ecomp::i18n::set_language(zh.h.ctx(), ecomp::Language::ChineseTraditional);
    zh.h.frames(2);
    EXPECT_TRUE(zh.h.find("删除音色？"));
    // Clicking the confirm button accepts the deletion, although Enter on this same dialog would
    // cancel it.
    ASSERT_TRUE(zh.h.click(AccessRole::Button, "删除"));
    EXPECT_EQ(actions_text(zh.cycle.applied()), "AcceptPendingDialog\n");
}

// With nothing pending, Escape must not turn into a cancel action, and the empty records show that
// nothing at all was drawn.
TEST(ConfirmDialogs, NothingWaitingShowsNothing) {
    Dialog d(PendingDialog{});
    d.h.key(Key::Escape);
    EXPECT_TRUE(d.cycle.applied().empty());
    EXPECT_TRUE(d.h.records().empty());
}

}  // namespace
}  // namespace kestova::ui::dialogs
