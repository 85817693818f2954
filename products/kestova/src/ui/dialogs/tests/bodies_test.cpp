// The About and save-rig bodies inside their dialogs: the factory-name match, the Save button by
// typed name and rig, Enter on blanks, the edited chip, Delete's order, the folder section.
#include <gtest/gtest.h>

#include "kestova/version.hpp"
#include "ui/dialogs/about.hpp"
#include "ui/dialogs/save_rig.hpp"
#include "ui/testkit/frame_cycle.hpp"
#include "ui/testkit/view_fixture.hpp"

namespace kestova::ui::dialogs {
namespace bodies_test {

using app::core::RigEntry;
using domain::RigBank;
using gui_core::AccessRole;
using testkit::actions_text;

// The name lookup and the save-rig views in this file all read this one list. It holds accented
// letters to pin the limit of the case folding, and one user rig whose exact name must still give
// no match.
const std::vector<RigEntry> kRigs = {
    {"Classic Plexi Crunch", RigBank::Factory}, {"Café Ümlaut", RigBank::Factory}, {"My Tone", RigBank::User}};

// The lookup returns a pointer to the entry or null, and what is compared is the stored name, so a
// match typed in another case still gives back the spelling of the list.
TEST(FindRigByName, MatchesFactoryRigsIgnoringAsciiCaseAndBlanks) {
    struct Case {
        const char* typed;
        const char* found;  // nullptr: no match
    };
    // Blanks at both ends are ignored, and they include the ideographic space U+3000 and the
    // no-break space U+00A0, not just space and tab. "CAFé Ümlaut" matches because only C, A and F
    // differ in case; "café ümlaut" fails on its ü against the stored Ü.
    const Case cases[] = {
        {"Classic Plexi Crunch", "Classic Plexi Crunch"},
        {"  classic PLEXI crunch \t", "Classic Plexi Crunch"},
        {"\u3000classic plexi crunch\u00a0", "Classic Plexi Crunch"},
        {"CAFé Ümlaut", "Café Ümlaut"},
        {"café ümlaut", nullptr},  // non-ASCII letters compare exactly
        {"Classic Plexi", nullptr},
        {"my tone", nullptr},
        {"My Tone", nullptr},  // user rigs never match
        {"   ", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const RigEntry* r = find_rig_by_name(kRigs, c.typed);
        if (c.found) {
            // Stops the test on null, since the next line reads through the pointer.
            ASSERT_TRUE(r) << c.typed;
            EXPECT_EQ(r->name, c.found);
        } else {
            EXPECT_FALSE(r) << c.typed;
        }
    }
}

TEST(SaveButtonState, ByTypedNameAndRigSource) {
    const domain::RackState rack = domain::RackState::make_default();
    struct Case {
        std::uint8_t source;
        const char* rig;
        const char* typed;
        const char* label;
        bool enabled;
        SaveAction action;
    };
    // Any typed name that isn't blank means SaveAs, whatever the source. With a blank one, source
    // 1 saves over the current rig, but only if that rig has a name; sources 0 and 2 leave the
    // button disabled with no action. So source 1 with "My Tone" gives "Save", and typing "Other"
    // turns the label into "Save rig".
    const Case cases[] = {
        {0, "Classic Plexi Crunch", " New ", "Save rig", true, SaveAction::SaveAs},
        {0, "Classic Plexi Crunch", "  ", "Save rig", false, SaveAction::None},
        {2, "", "", "Save rig", false, SaveAction::None},
        {1, "My Tone", "", "Save", true, SaveAction::SaveCurrent},
        {1, "", "", "Save", false, SaveAction::None},
        {1, "My Tone", "Other", "Save rig", true, SaveAction::SaveAs},
    };
    for (const Case& c : cases) {
        const SaveView v{c.rig, kRigs, rack, c.source, false};
        const SaveButton b = save_button(v, c.typed, false);
        EXPECT_EQ(b.label, c.label) << c.typed;
        EXPECT_EQ(b.enabled, c.enabled) << c.typed;
        EXPECT_EQ(b.action, c.action) << c.typed;
    }
    // The same state as the SaveCurrent case above with the language argument set, so only the
    // label may change.
    EXPECT_EQ(save_button({"My Tone", kRigs, rack, 1, false}, "", true).label, "保存");
}

// Draws the save-rig dialog from its own fields, which a test changes between frames to alter what
// the next frame shows. The callback captures this object, so it must stay where it was built, and
// the harness is declared before the cycle that is constructed from it.
struct Dialog {
    domain::RackState rack = domain::RackState::make_default();
    std::string rig_name = "My Tone";
    std::uint8_t source = 1;
    bool dirty = false;
    ecomp::testkit::Harness h{{}, {900, 760}};
    testkit::FrameCycle cycle{h};
    Dialog() {
        cycle.set_show([this](gui_core::Ui& ui, app::core::UiFlags& flags) {
            app::core::ActionQueue q;
            // Cleared on each run of the callback, so a focus mark left by an earlier run isn't
            // carried into this one.
            flags.text_field_focused = false;
            save_rig_dialog(ui.ctx(), SaveView{rig_name, kRigs, rack, source, dirty}, flags, q);
            return q.take();
        });
        // The dialog is drawn from the cycle's flags, so it is opened there, and frames run before
        // a test looks for its controls.
        cycle.committed().save_dialog_open = true;
        h.frames(3);
    }
};

// The close has to come before the delete request in the same queue, and the comparison of the
// whole text fixes that order. The later click on Save needs the dialog still drawn after the
// recorded close.
TEST(SaveRigBody, DeleteClosesFirstThenAsksToDelete) {
    Dialog d;
    EXPECT_TRUE(d.h.find("0.0 dB") || d.h.find("+0.0 dB"));
    ASSERT_TRUE(d.h.click(AccessRole::Button, "Delete this rig"));
    EXPECT_EQ(actions_text(d.cycle.applied()), "SetSaveRigDialogOpen false\nRequestDeleteRig \"My Tone\"\n");
    // No name was typed and source is 1, so this button saves the current rig instead of making a
    // new one.
    ASSERT_TRUE(d.h.click(AccessRole::Button, "Save"));
    EXPECT_EQ(actions_text(d.cycle.applied()), "SaveCurrentRig\n");
}

TEST(SaveRigBody, EditedChipOnlyWhenDirtyAndNoDeleteForFactoryRigs) {
    Dialog d;
    EXPECT_FALSE(d.h.find("edited"));
    d.dirty = true;
    d.source = 0;
    d.h.frames(2);
    EXPECT_TRUE(d.h.find("edited"));
    EXPECT_FALSE(d.h.find(AccessRole::Button, "Delete this rig"));
}

TEST(SaveRigBody, TypingPushesTheDraftAndEnterOnBlanksDoesNothing) {
    Dialog d;
    d.source = 0;
    // Typed text goes to the focused field, so the name field is asked to take focus before any
    // text is sent.
    d.cycle.committed().focus_name_field = true;
    d.h.frames(2);
    d.h.text("  ");
    // The draft carries the blanks exactly as typed; they are trimmed only when a save is made.
    EXPECT_EQ(actions_text(d.cycle.applied()), "SetRigNameDraft \"  \"\n");
    d.cycle.committed().rig_name_draft = "  ";
    d.h.frames(1);
    d.h.key(gui_core::Key::Enter);
    d.h.frames(1);
    // Enter may take effect in more than one frame, so the actions of the whole history are
    // searched, not just the latest ones.
    std::string all;
    for (const auto& f : d.cycle.history()) all += actions_text(f);
    EXPECT_EQ(all.find("SaveRigAs"), std::string::npos);

    // The note shows the factory rig's stored spelling, while the save keeps the typed letter case
    // and loses only the outer blanks.
    d.cycle.committed().rig_name_draft = " classic plexi crunch ";
    d.h.frames(2);
    EXPECT_TRUE(
        d.h.find("Classic Plexi Crunch is a factory rig — your save is a second rig under Your Rigs, and "
                 "the factory one stays read-only."));
    ASSERT_TRUE(d.h.click(AccessRole::Button, "Save rig"));
    EXPECT_EQ(actions_text(d.cycle.applied()), "SaveRigAs \"classic plexi crunch\"\n");
}

// Same arrangement for the About dialog: folder starts empty, and hosted picks the policy handed
// to the body on each run.
struct About {
    std::string folder;
    bool hosted = false;
    ecomp::testkit::Harness h{{}, {900, 760}};
    testkit::FrameCycle cycle{h};
    About() {
        cycle.set_show([this](gui_core::Ui& ui, app::core::UiFlags& flags) {
            app::core::ActionQueue q;
            about_modal(ui.ctx(), flags.about_open,
                        about_body(folder, (hosted ? app::core::kEditorUiPolicy : app::core::kStandaloneUiPolicy), q),
                        q);
            return q.take();
        });
        cycle.committed().about_open = true;
        h.frames(3);
    }
};

TEST(AboutBody, FolderSectionOnlyWithAFolder) {
    About a;
    EXPECT_TRUE(a.h.find(kProjectVersion));
    EXPECT_TRUE(a.h.find("Packaged direct build"));
    EXPECT_FALSE(a.h.find(AccessRole::Button, "Open folder"));
    EXPECT_FALSE(a.h.find("Folder"));
    a.folder = "/home/player/.local/share/kestova/presets";
    a.h.frames(2);
    EXPECT_TRUE(a.h.find("Folder"));
    EXPECT_TRUE(a.h.find(a.folder));
    ASSERT_TRUE(a.h.click(AccessRole::Button, "Open folder"));
    EXPECT_EQ(actions_text(a.cycle.applied()), "OpenPresetsFolder\n");
}

// Two equal requests pushed before one take come out as a single action, so two controls may ask
// for the same thing in one frame.
TEST(AboutBody, OpenRequestsInOneFrameQueueOnce) {
    app::core::ActionQueue q;
    q.push(app::core::Action::SetAboutOpen{true});  // the Help menu's row
    q.push(app::core::Action::SetAboutOpen{true});  // the logo
    EXPECT_EQ(actions_text(q.take()), "SetAboutOpen true\n");
}

}  // namespace bodies_test
}  // namespace kestova::ui::dialogs
