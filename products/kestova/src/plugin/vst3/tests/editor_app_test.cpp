// The editor application's passes on a real plug-in object, with a data folder of the test's own
// and a stand-in for zenity first on PATH.
#include "app/editor/editor_app.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <utility>

#include "app/core/tests/host_contract.hpp"
#include "domain/catalogue.hpp"
#include "domain/factory_rigs.hpp"
#include "domain/parameter/address.hpp"
#include "domain/preset/preset_document.hpp"
#include "ecomp/fonts.hpp"
#include "gui_core/headless.hpp"
#include "plugin/vst3/component.hpp"
#include "plugin/vst3/tests/host.hpp"
#include "raster_core/renderer.hpp"
#include "storage/preset_bank.hpp"
#include "testkit/wait.hpp"

namespace kestova::plugin::vst3::test {
namespace editor_app_test {

using namespace app::editor;
namespace pending = app::core::pending;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using domain::ModuleKind;
using domain::RackState;

// The real bridge, with every host edit also written down.
class TappedBridge final : public plugin::core::HostBridge {
public:
    explicit TappedBridge(std::shared_ptr<plugin::core::HostBridge> real) : real_(std::move(real)) {}
    plugin::core::PluginSnapshot snapshot() override { return real_->snapshot(); }
    void set_parameter(std::uint16_t id, float v) override {
        edits.push_back(HostEdit::perform(id, v));
        real_->set_parameter(id, v);
    }
    void begin_edit(std::uint16_t id) override {
        edits.push_back(HostEdit::begin(id));
        real_->begin_edit(id);
    }
    void end_edit(std::uint16_t id) override {
        edits.push_back(HostEdit::end(id));
        real_->end_edit(id);
    }
    std::uint64_t attach_count() const override { return real_->attach_count(); }
    void replace_rack(const RackState& rack) override { real_->replace_rack(rack); }
    void set_custom_ir(std::shared_ptr<const backend::CabinetIr> ir,
                       std::shared_ptr<const storage::custom_ir::DecodedIr> source) override {
        real_->set_custom_ir(std::move(ir), std::move(source));
    }
    void mark_project_changed() override { real_->mark_project_changed(); }
    std::size_t begins() const {
        return std::count_if(edits.begin(), edits.end(),
                             [](const HostEdit& e) { return e.kind == HostEdit::Kind::Begin; });
    }
    std::vector<HostEdit> edits;

private:
    std::shared_ptr<plugin::core::HostBridge> real_;
};

// A host's component handler that offers IComponentHandler2 (or not) and counts setDirty(true).
struct DirtyHandler {
    struct Table {
        v3_funknown u;
        v3_component_handler h;
    };
    struct Table2 {
        v3_funknown u;
        v3_component_handler2 h;
    };
    const Table* vtbl;
    struct Second {
        const Table2* vtbl;
        DirtyHandler* owner;
    } second;
    bool offers_second = true;
    int dirty = 0;

    static v3_result V3_API qi(void* self, const v3_tuid iid, void** out) {
        auto* h = static_cast<DirtyHandler*>(self);
        *out = nullptr;
        if (std::memcmp(iid, v3_funknown_iid, 16) == 0 || std::memcmp(iid, v3_component_handler_iid, 16) == 0) *out = h;
        else if (std::memcmp(iid, v3_component_handler2_iid, 16) == 0 && h->offers_second) *out = &h->second;
        return *out ? V3_OK : V3_NO_INTERFACE;
    }
    static v3_result V3_API qi2(void* self, const v3_tuid iid, void** out) {
        return qi(static_cast<Second*>(self)->owner, iid, out);
    }
    static uint32_t V3_API ref(void*) { return 1; }
    static v3_result V3_API edit(void*, v3_param_id) { return V3_OK; }
    static v3_result V3_API perform(void*, v3_param_id, double) { return V3_OK; }
    static v3_result V3_API restart(void*, int32_t) { return V3_OK; }
    static v3_result V3_API set_dirty(void* self, v3_bool state) {
        if (state) ++static_cast<Second*>(self)->owner->dirty;
        return V3_OK;
    }
    static v3_result V3_API no_editor(void*, const char*) { return V3_NOT_IMPLEMENTED; }
    static v3_result V3_API no_group(void*) { return V3_NOT_IMPLEMENTED; }
    static constexpr Table kTable{{&qi, &ref, &ref}, {&edit, &perform, &edit, &restart}};
    static constexpr Table2 kTable2{{&qi2, &ref, &ref}, {&set_dirty, &no_editor, &no_group, &no_group}};

    DirtyHandler() : vtbl(&kTable), second{&kTable2, this} {}
    DirtyHandler(const DirtyHandler&) = delete;
    v3_component_handler** ptr() { return reinterpret_cast<v3_component_handler**>(this); }
};

class EditorAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::temp_directory_path() / ("kestova-editor-app-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home_);
        fs::create_directories(home_ / "bin");
        ::setenv("KESTOVA_DATA_HOME", (home_ / "data").c_str(), 1);
        old_path_ = ::getenv("PATH") ? ::getenv("PATH") : "";
        ::setenv("PATH", ((home_ / "bin").string() + ":" + old_path_).c_str(), 1);
        // zenity answers with the path in answer.txt (a cancel without one) and counts its runs.
        const fs::path exe = home_ / "bin" / "zenity";
        std::ofstream(exe) << "#!/bin/sh\necho run >> '" << (home_ / "runs").string() << "'\nsleep 0.2\n"
                           << "[ -f '" << (home_ / "answer.txt").string() << "' ] || exit 1\ncat '"
                           << (home_ / "answer.txt").string() << "'\n";
        fs::permissions(exe, fs::perms::owner_all);
        void* made = nullptr;
        ASSERT_EQ(plugin::vst3::create_component(v3_component_iid, &made), V3_OK);
        plug_ = std::make_unique<plugin::vst3::test::Instance>(made);
        bridge_ = std::make_shared<TappedBridge>(plugin::vst3::testing::host_bridge(plug_->component));
        app_ = std::make_unique<EditorApp>(bridge_);
    }
    void TearDown() override {
        // The bank listing's worker reads the environment: it answers before the next test sets it.
        finish_worker();
        app_.reset();
        plug_.reset();
        ::setenv("PATH", old_path_.c_str(), 1);
        fs::remove_all(home_);
    }
    void answer(const fs::path& p) { std::ofstream(home_ / "answer.txt") << p.string() << "\n"; }
    int zenity_runs() {
        std::ifstream in(home_ / "runs");
        int n = 0;
        for (std::string line; std::getline(in, line);) ++n;
        return n;
    }
    void pass() {
        h_.advance(0.016);
        h_.run([&](gui_core::Ui& ui) { app_->ui(ui); });
    }
    void act(std::vector<Action> actions) { app_->apply_actions(h_.ctx(), actions); }
    // Runs passes until the file worker's result is in.
    void finish_worker() {
        ::testkit::wait_until(
            [&] {
                pass();
                return !app_->worker_pending();
            },
            ::testkit::kGenerousWait, 10ms);
        ASSERT_FALSE(app_->worker_pending());
    }
    fs::path write_wav(const std::string& name) {
        const fs::path p = home_ / name;
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
        std::vector<float> samples(1024);
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::exp(-0.01f * i) * (i % 2 ? 0.5f : -0.5f);
        sf_write_float(f, samples.data(), static_cast<sf_count_t>(samples.size()));
        sf_close(f);
        return p;
    }

    fs::path home_;
    std::string old_path_;
    gui_core::HeadlessContext h_{{1180, 760}};
    std::unique_ptr<plugin::vst3::test::Instance> plug_;
    std::shared_ptr<TappedBridge> bridge_;
    std::unique_ptr<EditorApp> app_;
};

TEST_F(EditorAppTest, ImportOpensOneDialogFillsBothSlotsAndAnnouncesTheRig) {
    pass();
    RackState rack = *domain::builder::factory_rig("Djent Precision");
    rack.tempo_bpm = 97.0f;
    const fs::path file = home_ / "Big Lead.kspreset.json";
    ASSERT_TRUE(
        storage::preset_bank::write_document(domain::PresetDocument::from_rack_state("Big Lead", rack), file).ok());
    answer(file);
    act({Action::ImportRig{}});
    act({Action::ImportRig{}});
    finish_worker();
    EXPECT_EQ(zenity_runs(), 1);
    EXPECT_EQ(app_->status(), "Imported Big Lead");
    EXPECT_EQ(app_->current_rig_name(), std::optional<std::string>("Big Lead"));
    EXPECT_EQ(app_->rig_bank(), std::optional<domain::RigBank>(domain::RigBank::User));
    EXPECT_EQ(app_->compare_slot(), 0);
    EXPECT_EQ(bridge_->begins(), 114u);
    const RackState now = bridge_->snapshot().rack;
    EXPECT_EQ(now.tempo_bpm, 97.0f);
    // Both slots hold the imported rig (the plug-in's copy has been through the host's values).
    ASSERT_TRUE(app_->other_slot());
    EXPECT_EQ(app_->other_slot()->tempo_bpm, 97.0f);
    EXPECT_TRUE(app_->other_slot()->chain == now.chain);

    // Deleting the current user rig leaves the label to the host project.
    act({Action::RequestDeleteRig{"Big Lead"}, Action::AcceptPendingDialog{}});
    EXPECT_EQ(app_->status(), "Deleted Big Lead");
    EXPECT_EQ(app_->current_rig_name(), std::nullopt);
    EXPECT_EQ(app_->rig_bank(), std::nullopt);
}

// Hosts destroy the view when the editor is closed and make a new one when it opens again: the
// rig the editor showed is the plug-in's, and the new view continues it, name, baseline and edited
// mark, A/B slots and all, while a view open at the same time follows the other's changes.
TEST_F(EditorAppTest, AViewMadeAgainContinuesThePluginsRig) {
    const auto rig = plugin::vst3::testing::editor_rig(plug_->component);
    app_ = std::make_unique<EditorApp>(bridge_, rig);
    pass();
    const RackState funk = *domain::builder::factory_rig("Funk Glass Squeeze");
    const std::size_t threshold = *domain::descriptor(ModuleKind::Comp).control_index("threshold");
    act({Action::LoadRig{"Funk Glass Squeeze", domain::RigBank::Factory}});
    act({Action::SetParameter{ModuleKind::Comp, threshold, -16.2f}});
    pass();
    ASSERT_TRUE(app_->unsaved());
    const RackState edited = bridge_->snapshot().rack;

    const auto reopen = [&] {
        app_->flush_pending_edit();
        app_.reset();
        app_ = std::make_unique<EditorApp>(bridge_, rig);
        pass();
    };
    reopen();
    EXPECT_EQ(app_->current_rig_name(), std::optional<std::string>("Funk Glass Squeeze"));
    EXPECT_EQ(app_->rig_bank(), std::optional<domain::RigBank>(domain::RigBank::Factory));
    EXPECT_TRUE(app_->unsaved());
    EXPECT_EQ(app_->compare_slot(), 0);
    ASSERT_TRUE(app_->other_slot());
    EXPECT_EQ(app_->other_slot()->modules[static_cast<std::size_t>(ModuleKind::Comp)].values[threshold],
              funk.modules[static_cast<std::size_t>(ModuleKind::Comp)].values[threshold]);
    // Loading another rig asks before it drops the edit.
    const std::size_t begins = bridge_->begins();
    act({Action::LoadRig{"80s Chorus Clean", domain::RigBank::Factory}});
    EXPECT_NE(app_->flags().pending_dialog.get_if<pending::DiscardAndLoad>(), nullptr);
    EXPECT_TRUE(bridge_->snapshot().rack == edited);
    EXPECT_EQ(bridge_->begins(), begins);

    // The other slot plays; the next view shows slot B with the edit held in slot A.
    act({Action::CancelPendingDialog{}, Action::ToggleCompareAB{}});
    reopen();
    EXPECT_EQ(app_->compare_slot(), 1);
    ASSERT_TRUE(app_->other_slot());
    EXPECT_EQ(app_->other_slot()->modules[static_cast<std::size_t>(ModuleKind::Comp)].values[threshold],
              edited.modules[static_cast<std::size_t>(ModuleKind::Comp)].values[threshold]);

    // A second view open at once: what one loads, the other shows after its next pass.
    EditorApp second(bridge_, rig);
    h_.run([&](gui_core::Ui& ui) { second.ui(ui); });
    EXPECT_EQ(second.compare_slot(), 1);
    act({Action::LoadRig{"80s Chorus Clean", domain::RigBank::Factory}});
    ASSERT_EQ(app_->current_rig_name(), std::optional<std::string>("80s Chorus Clean"));
    EXPECT_TRUE(second.sync_from_plugin());
    h_.run([&](gui_core::Ui& ui) { second.ui(ui); });
    EXPECT_EQ(second.current_rig_name(), std::optional<std::string>("80s Chorus Clean"));
    EXPECT_EQ(second.compare_slot(), 0);
    EXPECT_FALSE(second.unsaved());
}

TEST_F(EditorAppTest, ExportWithoutACurrentRigIsCustomRig) {
    pass();
    const fs::path target = home_ / "out.kspreset.json";
    answer(target);
    act({Action::ExportRig{}});
    finish_worker();
    EXPECT_EQ(app_->status(), "Exported Custom Rig");
    auto document = storage::preset_bank::read_document(target);
    ASSERT_TRUE(document.ok());
    EXPECT_EQ(document.value().name, "Custom Rig");
}

// A name typed over the proposed one without its ending is written as a preset file the bank and
// the import dialog find.
TEST_F(EditorAppTest, AnExportTypedWithoutItsEndingGetsIt) {
    pass();
    for (const char* typed : {"gig2", "gig3.json"}) {
        answer(home_ / typed);
        act({Action::ExportRig{}});
        finish_worker();
        EXPECT_EQ(app_->status(), "Exported Custom Rig");
        EXPECT_FALSE(fs::exists(home_ / typed)) << typed;
    }
    EXPECT_TRUE(storage::preset_bank::read_document(home_ / "gig2.kspreset.json").ok());
    EXPECT_TRUE(storage::preset_bank::read_document(home_ / "gig3.kspreset.json").ok());
}

TEST_F(EditorAppTest, LoadingAnIrSelectsCustomWavAndABadFileChangesNothing) {
    pass();
    answer(home_ / "nonsense.wav");
    std::ofstream(home_ / "nonsense.wav") << "not a wave file";
    const RackState before = bridge_->snapshot().rack;
    act({Action::LoadCabinetIr{}});
    finish_worker();
    EXPECT_EQ(app_->status().rfind("IR load failed: ", 0), 0u) << app_->status();
    EXPECT_EQ(bridge_->snapshot().rack, before);
    EXPECT_EQ(plugin::vst3::test::custom_ir(plug_->component), nullptr);

    answer(write_wav("Small Room.wav"));
    act({Action::LoadCabinetIr{}});
    finish_worker();
    EXPECT_EQ(app_->status(), "Loaded Cabinet IR: Small Room.wav");
    EXPECT_EQ(app_->custom_ir_name(), std::optional<std::string>("Small Room"));
    const RackState after = bridge_->snapshot().rack;
    const auto& cab = after.modules[static_cast<std::size_t>(ModuleKind::Cab)];
    EXPECT_EQ(cab.values[*domain::descriptor(ModuleKind::Cab).control_index("model")], 7.0f);
    EXPECT_NE(plugin::vst3::test::custom_ir(plug_->component), nullptr);
}

TEST_F(EditorAppTest, SaveAsMatchesExistingRigsIgnoringCase) {
    pass();
    act({Action::SaveRigAs{"   "}});
    EXPECT_EQ(app_->status(), "Give this rig a name before saving");
    act({Action::SaveRigAs{"Crunch Box"}});
    EXPECT_EQ(app_->status(), "Saved Crunch Box");
    act({Action::SaveRigAs{"crunch box"}});
    ASSERT_NE(app_->flags().pending_dialog.get_if<pending::ConfirmReplace>(), nullptr);
    EXPECT_EQ(app_->flags().pending_dialog.get_if<pending::ConfirmReplace>()->name, "Crunch Box");
    act({Action::AcceptPendingDialog{}});
    EXPECT_EQ(app_->status(), "Saved Crunch Box");
}

// The bank is listed on a worker: a listing that does not answer holds up no pass, a second
// request waits for the first, and the list shown takes the user's rigs once one answers.
TEST_F(EditorAppTest, ASlowBankListingBlocksNoPassAndItsRigsShowWhenItAnswers) {
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    auto listings = std::make_shared<std::atomic<int>>(0);
    app_ = std::make_unique<EditorApp>(
        bridge_, nullptr,
        [open, listings] {
            ++*listings;
            // Bounded, so that a listing on the editor's own thread fails the test instead of hanging.
            open.wait_for(::testkit::kGenerousWait);
            return std::vector<storage::preset_bank::UserRigEntry>{{"Late Rig", "/nowhere/Late Rig.kspreset.json"}};
        },
        // Every folder time is old to this clock, so only the test's save makes the folder's
        // watch list the bank again.
        [] { return std::chrono::system_clock::now() + std::chrono::hours(1); });
    const auto user_rigs = [&] {
        std::vector<std::string> names;
        for (const RigEntry& e : app_->rig_list())
            if (e.bank == domain::RigBank::User) names.push_back(e.name);
        return names;
    };
    pass();
    pass();
    EXPECT_TRUE(app_->worker_pending());
    EXPECT_TRUE(app_->sync_from_plugin());
    EXPECT_TRUE(user_rigs().empty());
    EXPECT_EQ(app_->rig_list().size(), domain::FACTORY_RIG_NAMES.size());

    act({Action::SaveRigAs{"Crunch Box"}});
    EXPECT_EQ(app_->status(), "Saved Crunch Box");
    EXPECT_EQ(listings->load(), 1);
    gate.set_value();
    finish_worker();
    EXPECT_EQ(listings->load(), 2);
    EXPECT_EQ(user_rigs(), std::vector<std::string>{"Late Rig"});
}

// Another program (the standalone, a second editor) adding or deleting rigs in the bank: the
// editor's list follows on its next frames, without an action of its own.
TEST_F(EditorAppTest, TheRigListFollowsWhatAnotherProgramDoesInTheBank) {
    const auto listed = [&](const std::string& name) {
        const auto& list = app_->rig_list();
        return std::any_of(list.begin(), list.end(),
                           [&](const RigEntry& e) { return e.bank == domain::RigBank::User && e.name == name; });
    };
    const auto shows = [&](const std::string& name, bool wanted) {
        return ::testkit::wait_until(
            [&] {
                pass();
                return listed(name) == wanted && !app_->worker_pending();
            },
            ::testkit::kGenerousWait, 10ms);
    };
    pass();
    finish_worker();
    for (const char* name : {"Crunch", "Lead"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(storage::preset_bank::save_user_rig(name, domain::RackState{}).ok());
        EXPECT_TRUE(shows(name, true)) << "a rig saved by another program is not listed";
    }
    fs::remove(storage::preset_bank::file_path("Lead"));
    EXPECT_TRUE(shows("Lead", false)) << "a rig deleted by another program stays listed";
    EXPECT_TRUE(listed("Crunch"));
}

// Where the plug-in differs from the standalone program: resets reach the host as edits or a new
// rack without a status text, the tempo is the host's, and history, tuner and audio do nothing.
TEST_F(EditorAppTest, ActionsThePlugInHandlesItsOwnWayLeaveTheStatusAndTheRest) {
    struct Case {
        const char* what;
        std::vector<Action> actions;
        std::size_t begins;  // host gestures the actions cause
    };
    const std::size_t gate_controls = domain::descriptor(ModuleKind::Gate).controls.size();
    const Case cases[] = {
        {"reset one module", {Action::ResetModule{ModuleKind::Gate}}, gate_controls},
        {"taps", {Action::TapTempo{}, Action::TapTempo{}, Action::TapTempo{}}, 0},
        {"history and tuner", {Action::Undo{}, Action::Redo{}, Action::SetTunerOpen{true}}, 0},
        {"audio", {Action::SetSampleRate{96000}, Action::RestartAudio{}, Action::ToggleDemoRiff{}}, 0},
    };
    pass();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bridge_->edits.clear();
        const RackState before = bridge_->snapshot().rack;
        act(c.actions);
        EXPECT_EQ(app_->status(), kHostedStatus);
        EXPECT_EQ(bridge_->begins(), c.begins);
        EXPECT_FALSE(app_->flags().tuner_open);
        EXPECT_EQ(bridge_->snapshot().rack.tempo_bpm, before.tempo_bpm);
        EXPECT_TRUE(bridge_->snapshot().rack.chain == before.chain);
    }

    // The whole chain: a new rack and every parameter told, and no rig is current any more.
    act({Action::LoadRig{"Djent Precision", domain::RigBank::Factory}});
    bridge_->edits.clear();
    act({Action::ResetChain{}});
    EXPECT_EQ(app_->current_rig_name(), std::nullopt);
    EXPECT_EQ(app_->status(), "Loaded Djent Precision");
    EXPECT_GT(bridge_->begins(), 0u);
    EXPECT_TRUE(bridge_->snapshot().rack.chain == RackState::make_default().chain);
}

TEST_F(EditorAppTest, StructuralChangesAndCompareReplaceTheRackWithoutHostEdits) {
    pass();
    act({Action::SelectModule{ModuleKind::Gate}, Action::RemoveModule{ModuleKind::Gate}});
    const RackState rack = bridge_->snapshot().rack;
    EXPECT_FALSE(rack.chain.contains(ModuleKind::Gate));
    EXPECT_EQ(app_->flags().selected_module, static_cast<std::uint8_t>(rack.chain.as_slice()[0]));
    EXPECT_TRUE(bridge_->edits.empty());

    // The other slot was filled from the first snapshot (before the removal).
    act({Action::ToggleCompareAB{}});
    EXPECT_EQ(app_->compare_slot(), 1);
    EXPECT_EQ(app_->status(), "Comparing Slot B");
    EXPECT_TRUE(bridge_->snapshot().rack.chain.contains(ModuleKind::Gate));
}

TEST_F(EditorAppTest, SyncReportsChangesOfThePlugInAndIsQuietOtherwise) {
    EXPECT_TRUE(app_->sync_from_plugin());  // nothing drawn yet
    finish_worker();                        // the first bank listing
    EXPECT_FALSE(app_->sync_from_plugin());
    // Automation that reaches the plug-in through process.
    ASSERT_EQ(plug_->setup(48000, 256), V3_OK);
    plug_->start();
    plugin::vst3::test::ParamChanges changes;
    changes.add(domain::parameter::kTempoId, {{0, 0.9}});
    plugin::vst3::test::Block block(256);
    ASSERT_EQ(block.run(*plug_, &changes), V3_OK);
    EXPECT_TRUE(app_->sync_from_plugin());
    pass();
    // Moving meters: a loud block.
    std::fill(block.in_left.begin(), block.in_left.end(), 0.5f);
    std::fill(block.in_right.begin(), block.in_right.end(), 0.5f);
    ASSERT_EQ(block.run(*plug_), V3_OK);
    EXPECT_TRUE(app_->sync_from_plugin());
}

// The host's own changes and the editor's both move the rack away from the rig it loaded, and
// the title then marks it unsaved; saving, or loading again, makes the rig what the plug-in holds.
TEST_F(EditorAppTest, HostAndEditorChangesAwayFromTheLoadedRigMarkItUnsaved) {
    using domain::parameter::kTempoId;
    // Over unsaved edits the load asks first, as in the standalone program, and accepting loads.
    const auto load = [&] {
        const bool asks = app_->unsaved();
        act({Action::LoadRig{"Classic Plexi Crunch", domain::RigBank::Factory}});
        const auto* discard = app_->flags().pending_dialog.get_if<pending::DiscardAndLoad>();
        ASSERT_EQ(discard != nullptr, asks);
        if (discard) act({Action::AcceptPendingDialog{}});
        pass();
        ASSERT_EQ(app_->current_rig_name(), std::optional<std::string>("Classic Plexi Crunch"));
        ASSERT_FALSE(app_->unsaved());
    };
    pass();
    EXPECT_FALSE(app_->unsaved());  // the host's project, unedited
    load();
    // Playing (the meters move) is no edit.
    ASSERT_EQ(plug_->setup(48000, 256), V3_OK);
    plug_->start();
    plugin::vst3::test::Block block(256);
    std::fill(block.in_left.begin(), block.in_left.end(), 0.5f);
    ASSERT_EQ(block.run(*plug_), V3_OK);
    pass();
    EXPECT_FALSE(app_->unsaved());

    // The host sets a parameter from its own controls, as its reset to defaults does.
    const double tempo = plug_->ctrl().get_parameter_normalised(plug_->controller, kTempoId);
    ASSERT_EQ(plug_->ctrl().set_parameter_normalised(plug_->controller, kTempoId, tempo > 0.5 ? 0.1 : 0.9), V3_OK);
    EXPECT_TRUE(app_->sync_from_plugin());
    pass();
    EXPECT_TRUE(app_->unsaved());
    // Setting it back is the loaded rig again.
    ASSERT_EQ(plug_->ctrl().set_parameter_normalised(plug_->controller, kTempoId, tempo), V3_OK);
    pass();
    EXPECT_FALSE(app_->unsaved());

    // Automation that arrives with the process data.
    plugin::vst3::test::ParamChanges changes;
    changes.add(domain::parameter::kMasterLevelId, {{0, 0.2}});
    ASSERT_EQ(block.run(*plug_, &changes), V3_OK);
    pass();
    EXPECT_TRUE(app_->unsaved());

    // An edit in the editor, and a structural one.
    load();
    act({Action::SetTempo{150.0f}});
    pass();
    EXPECT_TRUE(app_->unsaved());
    load();
    act({Action::RemoveModule{ModuleKind::Amp}});
    pass();
    EXPECT_TRUE(app_->unsaved());

    // Saving makes the edited rack the rig's.
    act({Action::SaveRigAs{"Plexi Without Amp"}});
    pass();
    EXPECT_EQ(app_->current_rig_name(), std::optional<std::string>("Plexi Without Amp"));
    EXPECT_FALSE(app_->unsaved());
}

// What no parameter carries (the modules and their order, a custom response) marks the host's
// project changed through IComponentHandler2; parameter edits are the host's own to record.
TEST_F(EditorAppTest, ChangesNoParameterCarriesMarkTheHostsProjectDirty) {
    DirtyHandler handler;
    ASSERT_EQ(plug_->ctrl().set_component_handler(plug_->controller, handler.ptr()), V3_OK);
    pass();
    struct Case {
        const char* name;
        std::vector<Action> actions;
        int dirty;
    };
    const std::vector<Case> cases = {
        {"a parameter", {Action::SetTempo{99.0f}}, 0},
        {"a module switched off", {Action::SetModuleEnabled{false, ModuleKind::Gate}}, 0},
        {"removing a module", {Action::RemoveModule{ModuleKind::Gate}}, 1},
        {"removing it again changes nothing", {Action::RemoveModule{ModuleKind::Gate}}, 0},
        {"adding a module", {Action::AddModule{ModuleKind::Gate}}, 1},
        {"moving a module", {Action::MoveModule{0, ModuleKind::Gate}}, 1},
        // Over the edits above the load asks first.
        {"loading a rig",
         {Action::LoadRig{"Djent Precision", domain::RigBank::Factory}, Action::AcceptPendingDialog{}},
         1},
    };
    for (const Case& c : cases) {
        const int before = handler.dirty;
        act(c.actions);
        EXPECT_EQ(handler.dirty - before, c.dirty) << c.name;
    }
    const int before_ir = handler.dirty;
    answer(write_wav("Small Room.wav"));
    act({Action::LoadCabinetIr{}});
    finish_worker();
    EXPECT_GT(handler.dirty, before_ir);

    // A handler without IComponentHandler2 is simply not told.
    handler.offers_second = false;
    const int before_plain = handler.dirty;
    act({Action::RemoveModule{ModuleKind::Gate}});
    EXPECT_EQ(handler.dirty, before_plain);
    EXPECT_FALSE(bridge_->snapshot().rack.chain.contains(ModuleKind::Gate));
    ASSERT_EQ(plug_->ctrl().set_component_handler(plug_->controller, nullptr), V3_OK);
}

TEST_F(EditorAppTest, HostHintsApplyOnceAndOnlyTheUntouchedStatusFollowsTheLanguage) {
    auto hint = [&](std::optional<bool> dark, std::optional<std::uint32_t> language) {
        h_.ctx().data_mut([&](gui_core::IdTypeMap& d) {
            if (dark) d.insert_temp<bool>(gui_core::Id::make(kHostDarkKey), *dark);
            if (language) d.insert_temp<std::uint32_t>(gui_core::Id::make(kHostLanguageKey), *language);
        });
        app_->apply_host_hints(h_.ctx());
    };
    // No settings file: the fallback theme, unless the host says otherwise.
    EXPECT_EQ(initial_theme_choice().bits(), kFallbackThemeBits);
    hint(false, std::nullopt);
    EXPECT_EQ(app_->theme_choice()->appearance, 1);
    EXPECT_EQ(app_->theme_choice()->accent, 1);
    hint(true, std::nullopt);
    EXPECT_EQ(app_->theme_choice()->appearance, 2);
    // A theme the user picks stays while the host repeats its hint.
    act({Action::SetThemeChoice{ThemeChoice{1, 0, 1, 2}}});
    hint(true, std::nullopt);
    EXPECT_EQ(*app_->theme_choice(), (ThemeChoice{1, 0, 1, 2}));

    hint(std::nullopt, 1);
    EXPECT_EQ(app_->status(), kHostedStatusZh);
    hint(std::nullopt, 0);
    EXPECT_EQ(app_->status(), kHostedStatus);
    act({Action::SaveRigAs{" "}});
    hint(std::nullopt, 1);
    EXPECT_EQ(app_->status(), "Give this rig a name before saving");
}

TEST_F(EditorAppTest, UnchangedPassesKeepTheFontsAndTheThemeAndAChoiceInstallsOnlyTheTheme) {
    pass();
    pass();
    const std::uint64_t builds = h_.ctx().fonts().atlas_builds();
    const std::shared_ptr<const gui_core::Style> style = h_.ctx().style();
    pass();
    pass();
    EXPECT_EQ(h_.ctx().fonts().atlas_builds(), builds);
    EXPECT_EQ(h_.ctx().style(), style);
    EXPECT_TRUE(h_.ctx().fonts().definitions().font_data.contains(ecomp::fonts::kInterRegular));

    act({Action::SetThemeChoice{ThemeChoice{1, 0, 1, 2}}});
    pass();
    EXPECT_NE(h_.ctx().style(), style);
    EXPECT_EQ(h_.ctx().fonts().atlas_builds(), builds);
    // The host's language: the theme follows, the fonts stay.
    h_.ctx().data_mut(
        [](gui_core::IdTypeMap& d) { d.insert_temp<std::uint32_t>(gui_core::Id::make(kHostLanguageKey), 1); });
    pass();
    pass();
    EXPECT_EQ(h_.ctx().fonts().atlas_builds(), builds);
}

// The editor's frames drawn through the damage of a kept renderer into a kept target, against a
// full redraw of each, through a menu, a collapse, a dial drag and a scroll.
TEST_F(EditorAppTest, DamagedFramesEqualFullRedrawsPixelForPixel) {
    h_.ctx().set_accessibility_enabled(true);
    raster_core::Renderer kept(false), full(false);
    full.set_damage_tracking(false);
    const std::uint64_t w = 1180, h = 760;
    std::vector<std::uint32_t> shown(w * h, 0);
    int frame = 0, damaged = 0;
    auto draw = [&](int frames) {
        for (int i = 0; i < frames; ++i, ++frame) {
            pass();
            const gui_core::FrameOutput& f = h_.last().frame;
            kept.render_tiled(w, h, f.primitives, f.textures_delta, f.pixels_per_point);
            kept.present_damage(raster_core::SurfaceBuffer(shown.data(), shown.size(), w, h));
            std::vector<std::uint32_t> reference(w * h, 0);
            full.render(raster_core::SurfaceBuffer(reference.data(), reference.size(), w, h), f.primitives,
                        f.textures_delta, f.pixels_per_point);
            if (!kept.damage().empty()) ++damaged;
            ASSERT_TRUE(shown == reference) << "frame " << frame;
        }
    };
    auto centre_of = [&](auto match) -> std::optional<gui_core::Pos2> {
        for (const gui_core::AccessNode& n : h_.last().output.accessibility)
            if (match(n)) return gui_core::center(n.bounds);
        return std::nullopt;
    };
    auto named = [](std::string_view name) {
        return [name](const gui_core::AccessNode& n) { return n.name && *n.name == name; };
    };
    draw(3);
    // The rig's animations only: a part of the frame.
    EXPECT_LT(kept.stats().dirty_tiles, kept.tile_flags().size());

    // The Rig menu opens and closes.
    const auto rig = centre_of(named("Rig"));
    ASSERT_TRUE(rig);
    h_.move_pointer(*rig);
    draw(1);
    h_.press();
    h_.release();
    draw(4);
    h_.key(gui_core::Key::Escape);
    draw(4);

    // Every drawer collapses, then opens again.
    for (int i = 0; i < 2; ++i) {
        const auto all = centre_of([](const gui_core::AccessNode& n) {
            const auto has = [](const std::optional<std::string>& t) {
                return t && t->find("module drawers") != std::string::npos;
            };
            return has(n.name) || has(n.description);
        });
        ASSERT_TRUE(all);
        h_.move_pointer(*all);
        draw(1);
        h_.press();
        draw(1);
        h_.release();
        draw(12);
    }

    // A dial turned by a drag in small steps.
    const auto dial = centre_of([](const gui_core::AccessNode& n) { return n.role == gui_core::AccessRole::Slider; });
    ASSERT_TRUE(dial);
    h_.move_pointer(*dial);
    draw(1);
    h_.press();
    draw(1);
    for (int i = 1; i <= 6; ++i) {
        h_.move_pointer({dial->x, dial->y - 4.0f * i});
        draw(1);
    }
    h_.release();
    draw(2);

    // The rack scrolled down and back.
    h_.move_pointer({590, 420});
    for (float dy : {-120.0f, -120.0f, 240.0f}) {
        h_.wheel({0, dy});
        draw(6);
    }
    EXPECT_GT(damaged, 10);
}

// A host's component handler that hands every value the plug-in reports back to it, the way
// Ardour does: performEdit keeps the value as a 32-bit float, queues it for the next process
// call's parameter changes and, on the host's next idle turn, sets it on the controller again
// (setParamNormalized). Its controls hold the plain value in 32 bits and set it back through
// plainParamToNormalized too, so each value returns twice: as it was sent and after the host's
// rounding.
struct EchoingHandler {
    struct Table {
        v3_funknown u;
        v3_component_handler h;
    };
    const Table* vtbl;
    std::vector<std::pair<v3_param_id, float>> performed;

    static v3_result V3_API qi(void* self, const v3_tuid iid, void** out) {
        const bool known =
            std::memcmp(iid, v3_funknown_iid, 16) == 0 || std::memcmp(iid, v3_component_handler_iid, 16) == 0;
        *out = known ? self : nullptr;
        return known ? V3_OK : V3_NO_INTERFACE;
    }
    static uint32_t V3_API ref(void*) { return 1; }
    static v3_result V3_API edit(void*, v3_param_id) { return V3_OK; }
    static v3_result V3_API perform(void* self, v3_param_id id, double v) {
        static_cast<EchoingHandler*>(self)->performed.emplace_back(id, static_cast<float>(v));
        return V3_OK;
    }
    static v3_result V3_API restart(void*, int32_t) { return V3_OK; }
    static constexpr Table kTable{{&qi, &ref, &ref}, {&edit, &perform, &edit, &restart}};

    EchoingHandler() : vtbl(&kTable) {}
    EchoingHandler(const EchoingHandler&) = delete;
    v3_component_handler** ptr() { return reinterpret_cast<v3_component_handler**>(this); }

    // The host's next process call and idle turn: every value performed since the last one comes
    // back, first as sent, then after the round trip through the host's plain 32-bit value.
    void echo(const Instance& plug) {
        if (performed.empty()) return;
        const auto values = std::exchange(performed, {});
        ParamChanges as_sent;
        for (const auto& [id, v] : values) as_sent.add(id, {{0, v}});
        Block(64).run(plug, &as_sent);
        ParamChanges rounded;
        for (const auto& [id, v] : values) {
            const auto plain = static_cast<float>(plug.ctrl().normalised_parameter_to_plain(plug.controller, id, v));
            const auto back = static_cast<float>(plug.ctrl().plain_parameter_to_normalised(plug.controller, id, plain));
            plug.ctrl().set_parameter_normalised(plug.controller, id, back);
            rounded.add(id, {{0, back}});
        }
        Block(64).run(plug, &rounded);
    }
};

// A host that rounds the values it is told through the plug-in's own plain values hands each one
// back as it was: a position turns into the value whose position it is. Loading every factory rig
// the way the editor does (the whole rack, then every parameter reported) and letting the host
// hand the values back leaves every rack bit-identical to the one loaded. (The editor still
// compares within a hundred-thousandth of each range, for hosts that round in ways of their own.)
TEST(EchoingHost, HandsValuesBackUnmovedThroughThePluginsPlainValues) {
    void* made = nullptr;
    ASSERT_EQ(plugin::vst3::create_component(v3_component_iid, &made), V3_OK);
    Instance plug(made);
    ASSERT_EQ(plug.setup(48000.0, 512), V3_OK);
    plug.start();
    EchoingHandler host;
    ASSERT_EQ(plug.ctrl().set_component_handler(plug.controller, host.ptr()), V3_OK);
    const auto bridge = plugin::vst3::testing::host_bridge(plug.component);
    int moved = 0;
    float furthest = 0.0f;
    for (const std::string_view name : domain::FACTORY_RIG_NAMES) {
        const RackState rig = *domain::builder::factory_rig(std::string(name));
        bridge->replace_rack(rig);
        for (const std::uint32_t id : domain::parameter::all_ids())
            if (!domain::parameter::is_bypass(id))
                bridge->set_parameter(static_cast<std::uint16_t>(id), domain::parameter::normalized_value(id, rig));
        const RackState loaded = bridge->snapshot().rack;
        host.echo(plug);
        const RackState back = bridge->snapshot().rack;
        EXPECT_EQ(back.chain, loaded.chain) << name;
        if (!(back == loaded)) ++moved;
        for (const std::uint32_t id : domain::parameter::all_ids())
            furthest = std::max(furthest, std::fabs(domain::parameter::normalized_value(id, back) -
                                                    domain::parameter::normalized_value(id, loaded)));
    }
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(furthest, 0.0f);
    plug.ctrl().set_component_handler(plug.controller, nullptr);
}

// The editor on a real plug-in object under the tables both hosts answer alike, with a zenity
// of its own first on PATH that answers with the file named in answer.txt; optionally in a host
// that hands every reported value back (EchoingHandler).
class EditorUnderTest final : public app::core::testing::HostUnderTest {
public:
    explicit EditorUnderTest(const fs::path& home, bool echoing = false) : home_(home) {
        fs::create_directories(home_ / "bin");
        old_path_ = ::getenv("PATH") ? ::getenv("PATH") : "";
        ::setenv("PATH", ((home_ / "bin").string() + ":" + old_path_).c_str(), 1);
        const fs::path exe = home_ / "bin" / "zenity";
        std::ofstream(exe) << "#!/bin/sh\n[ -f '" << (home_ / "answer.txt").string() << "' ] || exit 1\ncat '"
                           << (home_ / "answer.txt").string() << "'\n";
        fs::permissions(exe, fs::perms::owner_all);
        void* made = nullptr;
        EXPECT_EQ(plugin::vst3::create_component(v3_component_iid, &made), V3_OK);
        plug_ = std::make_unique<plugin::vst3::test::Instance>(made);
        if (echoing) {
            echo_ = std::make_unique<EchoingHandler>();
            EXPECT_EQ(plug_->setup(48000.0, 512), V3_OK);
            plug_->start();
            EXPECT_EQ(plug_->ctrl().set_component_handler(plug_->controller, echo_->ptr()), V3_OK);
        }
        bridge_ = plugin::vst3::testing::host_bridge(plug_->component);
        app_ = std::make_unique<EditorApp>(bridge_);
        settle();
    }
    ~EditorUnderTest() override {
        settle();
        app_.reset();
        if (echo_) plug_->ctrl().set_component_handler(plug_->controller, nullptr);
        plug_.reset();
        ::setenv("PATH", old_path_.c_str(), 1);
    }
    void act(std::vector<Action> actions) override {
        app_->apply_actions(h_.ctx(), actions);
        settle();
    }
    RackState rack() override { return bridge_->snapshot().rack; }
    void set_rack(const RackState& rack) override {
        bridge_->replace_rack(rack);
        pass();
    }
    UiFlags& flags() override { return app_->flags(); }
    std::string status() override { return app_->status(); }
    std::optional<std::string> rig_name() override { return app_->current_rig_name(); }
    bool unsaved() override { return app_->unsaved(); }
    std::uint8_t slot() override { return app_->compare_slot(); }
    void answer_import(const fs::path& file) override { std::ofstream(home_ / "answer.txt") << file.string() << "\n"; }
    std::vector<std::string> user_rigs() override {
        std::vector<std::string> names;
        for (const RigEntry& e : app_->rig_list())
            if (e.bank == domain::RigBank::User) names.push_back(e.name);
        return names;
    }

private:
    void pass() {
        if (echo_) echo_->echo(*plug_);
        h_.advance(0.016);
        h_.run([&](gui_core::Ui& ui) { app_->ui(ui); });
    }
    // Passes until the file dialog and the bank listing have answered.
    void settle() {
        EXPECT_TRUE(::testkit::wait_until(
            [&] {
                pass();
                return !app_->worker_pending();
            },
            ::testkit::kGenerousWait, 10ms));
    }

    fs::path home_;
    std::string old_path_;
    gui_core::HeadlessContext h_{{1180, 760}};
    std::unique_ptr<plugin::vst3::test::Instance> plug_;
    std::unique_ptr<EchoingHandler> echo_;
    std::shared_ptr<plugin::core::HostBridge> bridge_;
    std::unique_ptr<EditorApp> app_;
};

using app::core::testing::HostContract;
INSTANTIATE_TEST_SUITE_P(
    Editor, HostContract,
    ::testing::Values(
        app::core::testing::HostMaker{"Editor",
                                      [](const fs::path& home) -> std::unique_ptr<app::core::testing::HostUnderTest> {
                                          return std::make_unique<EditorUnderTest>(home);
                                      }},
        app::core::testing::HostMaker{"EditorInAnEchoingHost",
                                      [](const fs::path& home) -> std::unique_ptr<app::core::testing::HostUnderTest> {
                                          return std::make_unique<EditorUnderTest>(home, true);
                                      }}),
    app::core::testing::host_name);

}  // namespace editor_app_test
}  // namespace kestova::plugin::vst3::test
