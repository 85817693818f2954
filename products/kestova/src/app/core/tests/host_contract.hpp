// What both hosts must do alike with the same actions: the dispatcher's rows and the rig
// commands' confirmations, run over the standalone program's target and over the plug-in
// editor's, each with a data folder of its own. Each host's tests include this once, give a
// `HostUnderTest` over their real host and instantiate the suite with it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/action.hpp"
#include "app/core/ui_flags.hpp"
#include "domain/factory_rigs.hpp"
#include "domain/preset/preset_document.hpp"
#include "storage/preset_bank.hpp"

namespace kestova::app::core::testing {

// One host with its rig, driven as a user drives it. A host may run its passes after a frame's
// actions, so what a pass consumes (a focus request, the module to scroll to) is not compared.
class HostUnderTest {
public:
    // The fixture destroys hosts through a pointer to this base, so the destructor has to be
    // virtual.
    virtual ~HostUnderTest() = default;
    // Applies one frame's actions; a file dialog they opened closes and its command follows.
    virtual void act(std::vector<Action> actions) = 0;
    // The rack the host plays now.
    virtual domain::RackState rack() = 0;
    // Makes this rack the one played, as if the user had built it (no rig of the bank).
    virtual void set_rack(const domain::RackState& rack) = 0;
    // The reference is mutable because some rows put the selection in place directly before they
    // act.
    virtual UiFlags& flags() = 0;
    virtual std::string status() = 0;
    // Rows compare this directly with a string. An empty optional equals no string, so it fails an
    // EXPECT_EQ with a name and passes an EXPECT_NE.
    virtual std::optional<std::string> rig_name() = 0;
    virtual bool unsaved() = 0;
    // Counts from zero: after one toggle the A/B row expects 1 together with the text "Slot B".
    virtual std::uint8_t slot() = 0;
    // The file the next import dialog answers with.
    virtual void answer_import(const std::filesystem::path& file) = 0;
    // The user rigs the rigs rail lists, once any listing has answered.
    virtual std::vector<std::string> user_rigs() = 0;
};

// The suite's parameter. Its name goes into both the test's name and the folder's name.
struct HostMaker {
    const char* name;
    // Makes the host over the data folder (KESTOVA_DATA_HOME is set to it already) in `home`.
    std::function<std::unique_ptr<HostUnderTest>(const std::filesystem::path& home)> make;
};

// Has the signature gtest wants of a name generator. The names it returns must be unique within an
// instantiation and hold only ASCII letters, digits and underscores.
inline std::string host_name(const ::testing::TestParamInfo<HostMaker>& info) { return info.param.name; }

// Owns the folder and the host that lives on it. SetUp prepares the folder and the environment
// variable but makes no host; a test gets one from fresh_host(), as often as it needs a new start.
class HostContract : public ::testing::TestWithParam<HostMaker> {
protected:
    void SetUp() override {
        // The process id, the host's name and the test's name keep test programs that run at the
        // same time out of each other's folders.
        home_ = std::filesystem::temp_directory_path() /
                ("kestova-host-contract-" + std::to_string(::getpid()) + "-" + GetParam().name + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a run that ended early may have left a folder of this name.
        std::filesystem::remove_all(home_);
        // The name of a parameterized test holds a slash, so home_ is itself nested and its parent
        // has to be made too.
        std::filesystem::create_directories(home_ / "data");
        ::setenv("KESTOVA_DATA_HOME", (home_ / "data").c_str(), 1);
    }
    void TearDown() override {
        // The host goes first, so that its destructor still finds the variable set and the folder
        // in place.
        host_.reset();
        ::unsetenv("KESTOVA_DATA_HOME");
        std::filesystem::remove_all(home_);
    }
    // Gives each row a new host on an empty data folder, so no row sees rigs that an earlier one
    // saved. The reference holds until the next call, which destroys the host behind it.
    HostUnderTest& fresh_host() {
        host_.reset();
        // The old host is gone by now and cannot write into the folder while it is removed. The
        // new folder has the same path, so the environment variable set in SetUp still fits.
        std::filesystem::remove_all(home_ / "data");
        std::filesystem::create_directories(home_ / "data");
        host_ = GetParam().make(home_);
        return *host_;
    }
    // A preset file outside the bank, as a user offers it for import.
    std::filesystem::path offered(const std::string& name, float tempo) {
        // Dereferenced without a check, so the factory bank must hold a rig of this name.
        domain::RackState rack = *domain::builder::factory_rig("Djent Precision");
        rack.tempo_bpm = tempo;
        // The file's name differs from the name stored in the document. A row that expects
        // "Imported Fresh" from "Fresh offered.kspreset.json" thus shows that the rig is named by
        // the document.
        const std::filesystem::path file = home_ / (name + " offered.kspreset.json");
        // An ASSERT would not compile here, because it returns without a value and this function
        // returns a path.
        EXPECT_TRUE(
            storage::preset_bank::write_document(domain::PresetDocument::from_rack_state(name, rack), file).ok());
        return file;
    }
    // Reads the tempo from the rig's file in the bank, not from the host, to show which rack was
    // really stored. It gives -1 when no listed rig of that name can be read. An EXPECT_NE against
    // 97 also passes on -1, so the rows that use one check the list of user rigs as well.
    static float stored_tempo(const std::string& name) {
        for (const auto& e : storage::preset_bank::list())
            if (e.name == name) {
                auto doc = storage::preset_bank::read_document(e.path);
                if (doc.ok()) return doc.value().to_rack_state().value().tempo_bpm;
            }
        return -1.0f;
    }

    // Holds the data folder and, beside it, the files offered for import, which therefore stay out
    // of the bank.
    std::filesystem::path home_;
    std::unique_ptr<HostUnderTest> host_;
};

// The dispatcher's rows every host answers alike.
TEST_P(HostContract, DispatcherRows) {
    using domain::ModuleKind;
    // One case: prepare the host, run a single frame of actions, then compare. The rows do not
    // build on each other.
    struct Row {
        const char* name;
        // May be null when the host's starting state is what the row needs.
        std::function<void(HostUnderTest&)> setup;
        std::vector<Action> actions;
        // Gets the rack as it was after setup and before the actions, for rows that expect no
        // change.
        std::function<void(HostUnderTest&, const domain::RackState& before)> check;
    };
    // The flags keep the selected module as a plain number. Rows capture this lambda by reference,
    // which holds because both live until the test ends.
    const auto index = [](ModuleKind kind) { return static_cast<std::uint8_t>(kind); };
    const std::vector<Row> rows = {
        {"a tempo past the range is bounded",
         nullptr,
         {Action::SetTempo{500.0f}},
         [](HostUnderTest& h, const domain::RackState&) { EXPECT_EQ(h.rack().tempo_bpm, domain::TEMPO_MAX_BPM); }},
        {"a parameter index past the module's controls is ignored",
         nullptr,
         {Action::SetParameter{ModuleKind::Gate, 99, 1.0f}},
         [](HostUnderTest& h, const domain::RackState& before) { EXPECT_EQ(h.rack(), before); }},
        {"A/B compare plays the other slot",
         nullptr,
         {Action::ToggleCompareAB{}},
         [](HostUnderTest& h, const domain::RackState&) {
             EXPECT_EQ(h.slot(), 1);
             EXPECT_EQ(h.status(), "Comparing Slot B");
         }},
        {"copy to the other slot",
         nullptr,
         {Action::CopyToOtherSlot{}},
         [](HostUnderTest& h, const domain::RackState&) { EXPECT_EQ(h.status(), "Copied Slot A → Slot B"); }},
        {"removing the selected module selects the new first",
         [&](HostUnderTest& h) { h.flags().selected_module = index(ModuleKind::Gate); },
         {Action::RemoveModule{ModuleKind::Gate}},
         [&](HostUnderTest& h, const domain::RackState&) {
             EXPECT_FALSE(h.rack().chain.contains(ModuleKind::Gate));
             // The expected module is read from the chain after the removal, so the row does not
             // depend on the order of the default chain.
             EXPECT_EQ(h.flags().selected_module, index(h.rack().chain.as_slice().front()));
         }},
        {"removing the last module leaves no selection",
         [&](HostUnderTest& h) {
             domain::RackState rack = domain::RackState::make_default();
             rack.chain = domain::ChainOrder::from_kinds({ModuleKind::Amp});
             h.set_rack(rack);
             // Set after the rack, so that nothing set_rack does to the selection can replace it.
             h.flags().selected_module = index(ModuleKind::Amp);
         },
         {Action::RemoveModule{ModuleKind::Amp}},
         [](HostUnderTest& h, const domain::RackState&) {
             // With an empty chain there is no first module to fall back on, so the selection has
             // to become the marker for none.
             EXPECT_EQ(h.flags().selected_module, kNoModule);
             EXPECT_TRUE(h.rack().chain.as_slice().empty());
         }},
        {"adding a module in the chain but off switches it on",
         nullptr,
         {Action::AddModule{ModuleKind::Pitch}},
         [&](HostUnderTest& h, const domain::RackState&) {
             EXPECT_TRUE(h.rack().module(ModuleKind::Pitch).enabled);
             // Adding a module opens its card outright. Switching it on, in the next row, leaves
             // the card following the enabled state instead.
             EXPECT_EQ(h.flags().card_states[domain::to_index(ModuleKind::Pitch)], CardState::Expanded);
         }},
        {"switching a module on lets its card follow it",
         nullptr,
         {Action::SetModuleEnabled{true, ModuleKind::Pitch}},
         [](HostUnderTest& h, const domain::RackState&) {
             EXPECT_TRUE(h.rack().module(ModuleKind::Pitch).enabled);
             EXPECT_EQ(h.flags().card_states[domain::to_index(ModuleKind::Pitch)], CardState::FollowEnabled);
         }},
        {"moving a module selects it",
         nullptr,
         {Action::MoveModule{0, ModuleKind::Amp}},
         [&](HostUnderTest& h, const domain::RackState&) {
             // The 0 in the action is the place in the chain that the module moves to, hence the
             // look at the front.
             EXPECT_EQ(h.rack().chain.as_slice().front(), ModuleKind::Amp);
             EXPECT_EQ(h.flags().selected_module, index(ModuleKind::Amp));
         }},
        {"selecting a module",
         nullptr,
         {Action::SelectModule{ModuleKind::Amp}},
         [&](HostUnderTest& h, const domain::RackState&) {
             EXPECT_EQ(h.flags().selected_module, index(ModuleKind::Amp));
         }},
        {"delete asks first and cancel forgets the question",
         nullptr,
         {Action::RequestDeleteRig{"Crunch"}},
         [](HostUnderTest& h, const domain::RackState&) {
             // The question has to outlast the frame that asked it, since the cancel comes in a
             // frame of its own.
             EXPECT_EQ(h.flags().pending_dialog, PendingDialog(PendingDialog::ConfirmDelete{"Crunch"}));
             h.act({Action::CancelPendingDialog{}});
             EXPECT_TRUE(h.flags().pending_dialog.is_none());
         }},
        {"the save dialog opens and keeps the draft",
         nullptr,
         {Action::OpenSaveRigDialog{}, Action::SetRigNameDraft{"Draft"}},
         [](HostUnderTest& h, const domain::RackState&) {
             EXPECT_TRUE(h.flags().save_dialog_open);
             // The draft was set in the same frame, after the dialog opened, and must not be lost
             // to the opening.
             EXPECT_EQ(h.flags().rig_name_draft, "Draft");
         }},
        {"a factory rig that does not exist loads nothing",
         nullptr,
         {Action::LoadRig{"No Such Rig", domain::RigBank::Factory}},
         [](HostUnderTest& h, const domain::RackState& before) {
             // The whole rack is compared, so a load that changed even one value before failing
             // would show.
             EXPECT_EQ(h.rack(), before);
             EXPECT_TRUE(h.flags().pending_dialog.is_none());
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HostUnderTest& h = fresh_host();
        // Calling an empty std::function throws, so rows without a setup are skipped here.
        if (row.setup) row.setup(h);
        // Taken after setup, so that a rack put in place there does not count as a change made by
        // the actions.
        const domain::RackState before = h.rack();
        h.act(row.actions);
        row.check(h, before);
    }
}

// The rig commands that could lose or overwrite something ask first, with the same outcomes.
TEST_P(HostContract, RigCommandsAskBeforeLosingOrReplacing) {
    using domain::RigBank;
    // These cases need several frames with checks in between, so each row drives the host itself.
    struct Row {
        const char* name;
        std::function<void(HostUnderTest&)> run;
    };
    const std::vector<Row> rows = {
        {"load over edits",
         [](HostUnderTest& h) {
             h.act({Action::LoadRig{"Classic Plexi Crunch", RigBank::Factory}});
             // Loading over a clean rig asks nothing and leaves the host clean. The edit that
             // follows is then the only cause of the question.
             ASSERT_FALSE(h.unsaved());
             h.act({Action::SetTempo{150.0f}});
             ASSERT_TRUE(h.unsaved());
             h.act({Action::LoadRig{"Djent Precision", RigBank::Factory}});
             EXPECT_EQ(h.flags().pending_dialog, PendingDialog(PendingDialog::DiscardAndLoad{
                                                     "Djent Precision", RigBank::Factory, "Djent Precision"}));
             // Asking changes nothing: the old rig keeps its name until the user accepts.
             EXPECT_EQ(h.rig_name(), "Classic Plexi Crunch");
             h.act({Action::CancelPendingDialog{}});
             EXPECT_TRUE(h.unsaved());
             EXPECT_EQ(h.rig_name(), "Classic Plexi Crunch");
             // The cancel kept the edits, so this load asks again. The accept in the same frame
             // answers it, which works only if the question is already pending when the second
             // action runs.
             h.act({Action::LoadRig{"Djent Precision", RigBank::Factory}, Action::AcceptPendingDialog{}});
             EXPECT_EQ(h.rig_name(), "Djent Precision");
             EXPECT_EQ(h.status(), "Loaded Djent Precision");
             EXPECT_FALSE(h.unsaved());
         }},
        {"edit the starting rack, then load",
         [](HostUnderTest& h) {
             // The hosts may start under different names or none, so the name is remembered here
             // and not written out.
             const std::optional<std::string> starting = h.rig_name();
             ASSERT_FALSE(h.unsaved());
             h.act({Action::SetTempo{150.0f}});
             ASSERT_TRUE(h.unsaved());
             h.act({Action::LoadRig{"80s Chorus Clean", RigBank::Factory}});
             EXPECT_EQ(h.flags().pending_dialog, PendingDialog(PendingDialog::DiscardAndLoad{
                                                     "80s Chorus Clean", RigBank::Factory, "80s Chorus Clean"}));
             EXPECT_EQ(h.rig_name(), starting);
             // The edited tempo shows that the rack itself is untouched while the question stands,
             // not just its name.
             EXPECT_EQ(h.rack().tempo_bpm, 150.0f);
             h.act({Action::AcceptPendingDialog{}});
             EXPECT_EQ(h.rig_name(), "80s Chorus Clean");
             EXPECT_FALSE(h.unsaved());
         }},
        {"edit the starting rack, then import",
         [&](HostUnderTest& h) {
             h.act({Action::SetTempo{150.0f}});
             ASSERT_TRUE(h.unsaved());
             // Has to come before the import action, because the file dialog opens and closes
             // within that act().
             h.answer_import(offered("Fresh", 97.0f));
             h.act({Action::ImportRig{}});
             ASSERT_NE(h.flags().pending_dialog.get_if<PendingDialog::DiscardAndImport>(), nullptr);
             EXPECT_EQ(h.rack().tempo_bpm, 150.0f);
             // The import has stored nothing yet, so a cancel at this point would leave the bank
             // as it was.
             EXPECT_TRUE(h.user_rigs().empty());
             h.act({Action::AcceptPendingDialog{}});
             EXPECT_EQ(h.status(), "Imported Fresh");
             EXPECT_FALSE(h.unsaved());
         }},
        {"edit the starting rack, then import over a taken name",
         [&](HostUnderTest& h) {
             // Saved straight into the bank, past the host, so the name is taken while the host
             // stays on its starting rack. Saving through the host would make "Lead" the current
             // rig.
             ASSERT_TRUE(storage::preset_bank::save_user_rig("Lead", domain::RackState::make_default()).ok());
             h.act({Action::SetTempo{150.0f}});
             ASSERT_TRUE(h.unsaved());
             h.answer_import(offered("Lead", 97.0f));
             h.act({Action::ImportRig{}});
             // Two questions are due, and the one about the edits comes first.
             ASSERT_NE(h.flags().pending_dialog.get_if<PendingDialog::DiscardAndImport>(), nullptr);
             h.act({Action::AcceptPendingDialog{}});
             // Accepting the first question brings up the second. The pointer leads into the
             // pending dialog, so its fields are read before the next act() replaces it.
             const auto* over = h.flags().pending_dialog.get_if<PendingDialog::ImportOverExisting>();
             ASSERT_NE(over, nullptr);
             EXPECT_EQ(over->existing, "Lead");
             // Agreeing to discard is not yet the discard: the edited rack plays on until the
             // taken name is settled too.
             EXPECT_EQ(h.rack().tempo_bpm, 150.0f);
             h.act({Action::AcceptPendingDialog{}});
             EXPECT_EQ(h.status(), "Imported Lead");
             // The offered file's tempo marks its rack, so 97 in the bank means that the file
             // replaced the old "Lead".
             EXPECT_EQ(stored_tempo("Lead"), 97.0f);
             EXPECT_FALSE(h.unsaved());
         }},
        {"loads and imports alone never ask",
         [&](HostUnderTest& h) {
             // The first rig comes round again at the end, so going back to a rig played before is
             // covered too. Each load must leave the host clean, or the next one would ask.
             for (const char* rig : {"Funk Glass Squeeze", "80s Chorus Clean", "Funk Glass Squeeze"}) {
                 h.act({Action::LoadRig{rig, RigBank::Factory}});
                 EXPECT_TRUE(h.flags().pending_dialog.is_none()) << rig;
                 EXPECT_EQ(h.rig_name(), rig);
                 EXPECT_FALSE(h.unsaved()) << rig;
             }
             h.answer_import(offered("Fresh", 97.0f));
             h.act({Action::ImportRig{}});
             EXPECT_TRUE(h.flags().pending_dialog.is_none());
             EXPECT_EQ(h.status(), "Imported Fresh");
             EXPECT_FALSE(h.unsaved());
             // An import has to leave the host as clean as a load does, or this load would ask
             // about edits.
             h.act({Action::LoadRig{"80s Chorus Clean", RigBank::Factory}});
             EXPECT_TRUE(h.flags().pending_dialog.is_none());
             EXPECT_FALSE(h.unsaved());
         }},
        {"import over a taken name, keep both",
         [&](HostUnderTest& h) {
             // Saving makes "Lead" the current rig with nothing unsaved, so the import raises only
             // the question about the name.
             h.act({Action::SaveRigAs{"Lead"}});
             ASSERT_EQ(h.rig_name(), "Lead");
             h.answer_import(offered("Lead", 97.0f));
             h.act({Action::ImportRig{}});
             const auto* over = h.flags().pending_dialog.get_if<PendingDialog::ImportOverExisting>();
             ASSERT_NE(over, nullptr);
             EXPECT_EQ(over->name, "Lead");
             // The name is that of the incoming rig and existing that of the rig in the bank. They
             // are the same here because the spelling matches.
             EXPECT_EQ(over->existing, "Lead");
             h.act({Action::KeepBothPendingDialog{}});
             EXPECT_EQ(h.status(), "Imported Lead 2");
             EXPECT_EQ(h.rig_name(), "Lead 2");
             // Both rigs are in the bank, the new one under the first name with a number added.
             EXPECT_EQ(h.user_rigs(), (std::vector<std::string>{"Lead", "Lead 2"}));
             EXPECT_EQ(stored_tempo("Lead 2"), 97.0f);
             // The older rig must keep its own rack, not just its name.
             EXPECT_NE(stored_tempo("Lead"), 97.0f);
         }},
        {"import over a taken name, replace",
         [&](HostUnderTest& h) {
             h.act({Action::SaveRigAs{"Lead"}});
             h.answer_import(offered("Lead", 97.0f));
             h.act({Action::ImportRig{}});
             ASSERT_NE(h.flags().pending_dialog.get_if<PendingDialog::ImportOverExisting>(), nullptr);
             // For this question accepting means replacing. Keeping both and cancelling are
             // actions of their own, tried in the rows around this one.
             h.act({Action::AcceptPendingDialog{}});
             EXPECT_EQ(h.status(), "Imported Lead");
             EXPECT_EQ(h.user_rigs(), std::vector<std::string>{"Lead"});
             EXPECT_EQ(stored_tempo("Lead"), 97.0f);
         }},
        {"import over a taken name, cancel",
         [&](HostUnderTest& h) {
             h.act({Action::SaveRigAs{"Lead"}});
             h.answer_import(offered("Lead", 97.0f));
             h.act({Action::ImportRig{}});
             ASSERT_NE(h.flags().pending_dialog.get_if<PendingDialog::ImportOverExisting>(), nullptr);
             h.act({Action::CancelPendingDialog{}});
             EXPECT_EQ(h.user_rigs(), std::vector<std::string>{"Lead"});
             // A cancel must leave the stored rig's contents alone as well as the list.
             EXPECT_NE(stored_tempo("Lead"), 97.0f);
         }},
        {"import over edits",
         [&](HostUnderTest& h) {
             // Load and edit share a frame and apply in order, so the host ends up on the named
             // rig with an unsaved change.
             h.act({Action::LoadRig{"Classic Plexi Crunch", RigBank::Factory}, Action::SetTempo{150.0f}});
             ASSERT_TRUE(h.unsaved());
             h.answer_import(offered("Fresh", 97.0f));
             h.act({Action::ImportRig{}});
             const auto* discard = h.flags().pending_dialog.get_if<PendingDialog::DiscardAndImport>();
             ASSERT_NE(discard, nullptr);
             EXPECT_EQ(discard->name, "Fresh");
             // Looked at before the accept, to show that the rig enters the bank only once the
             // user has agreed.
             EXPECT_TRUE(h.user_rigs().empty());
             h.act({Action::AcceptPendingDialog{}});
             EXPECT_EQ(h.status(), "Imported Fresh");
             EXPECT_EQ(h.rig_name(), "Fresh");
             EXPECT_FALSE(h.unsaved());
             EXPECT_EQ(h.user_rigs(), std::vector<std::string>{"Fresh"});
         }},
        {"save as over a taken name",
         [](HostUnderTest& h) {
             h.act({Action::SaveRigAs{"Crunch Box"}});
             EXPECT_EQ(h.status(), "Saved Crunch Box");
             h.act({Action::SaveRigAs{"crunch box"}});
             // Names that differ only by case count as the same rig, and the question gives the
             // spelling in the bank, not the one typed.
             EXPECT_EQ(h.flags().pending_dialog, PendingDialog(PendingDialog::ConfirmReplace{"Crunch Box"}));
             h.act({Action::AcceptPendingDialog{}});
             EXPECT_EQ(h.status(), "Saved Crunch Box");
             // The replaced rig keeps its stored spelling, and no second entry appears for "crunch
             // box".
             EXPECT_EQ(h.user_rigs(), std::vector<std::string>{"Crunch Box"});
         }},
        {"delete",
         [](HostUnderTest& h) {
             // The later save decides the current rig, so the host is on "Kept" and the first
             // deletion hits a rig that is not playing.
             h.act({Action::SaveRigAs{"Gone"}, Action::SaveRigAs{"Kept"}});
             h.act({Action::RequestDeleteRig{"Gone"}, Action::AcceptPendingDialog{}});
             EXPECT_EQ(h.status(), "Deleted Gone");
             EXPECT_EQ(h.user_rigs(), std::vector<std::string>{"Kept"});
             // Deleting another rig must not disturb the current one.
             EXPECT_EQ(h.rig_name(), "Kept");
             h.act({Action::RequestDeleteRig{"Kept"}, Action::AcceptPendingDialog{}});
             EXPECT_TRUE(h.user_rigs().empty());
             // This time the current rig itself was deleted. What a host calls its rack afterwards
             // is its own choice, so the row asks only that the old name is gone.
             EXPECT_NE(h.rig_name(), "Kept");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A failed ASSERT leaves only the row's own lambda, so the rows after it still run, each
        // on a new host.
        row.run(fresh_host());
    }
}

}  // namespace kestova::app::core::testing
