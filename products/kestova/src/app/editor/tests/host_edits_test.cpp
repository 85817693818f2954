/*
 * Checks that actions reach the host as correctly ordered begin, perform and end edits. The first
 * two tests drive host_edits_for through run and compare whole edit lists and the gesture left
 * open. The last one goes through EditorApp with a RecordingBridge that logs begin, perform and
 * end calls into one list.
 */
#include "app/editor/host_edits.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/core/dispatcher.hpp"
#include "app/editor/editor_app.hpp"
#include "domain/parameter/address.hpp"

namespace kestova::app::editor {
namespace {

using core::ParamTarget;
using domain::ModuleKind;
using E = HostEdit;

// Gate's threshold is control 0 of module 0; its switch and the master ids come from the addressing.
std::uint16_t id_of(domain::ParameterAddress a) {
    // Dereferences the result of to_id unchecked, so it may only be given addresses that have an
    // id.
    return static_cast<std::uint16_t>(*domain::ParameterAddress::to_id(a));
}
const std::uint16_t kThreshold = id_of({domain::ParameterKind::ModuleControl, 0, 0});
const std::uint16_t kGateSwitch = id_of({domain::ParameterKind::ModuleEnabled, 0, 0});
const std::uint16_t kMaster = domain::parameter::kMasterLevelId;
const std::uint16_t kTempo = domain::parameter::kTempoId;

// The actions' changes as the dispatcher notes them, turned into host edits one by one.
std::vector<HostEdit> run(PendingGesture& pending, const std::vector<Action>& actions) {
    // One pending state runs through the whole list, so an action meets the gesture its
    // predecessors left open.
    std::vector<HostEdit> all;
    for (const Action& a : actions) {
        const auto change = core::rig_change_of(a);
        if (!change) continue;
        auto edits = host_edits_for(pending, *change);
        all.insert(all.end(), edits.begin(), edits.end());
    }
    return all;
}

// Converts a plain threshold such as -50 to the 0..1 value expected in an edit. Edits compare
// their floats exactly, so a rounded literal could fail where this conversion gives the identical
// value.
float norm_threshold(float plain) {
    return domain::ParameterAddress::plain_to_normalized({domain::ParameterKind::ModuleControl, 0, 0}, plain);
}

TEST(HostEdits, ActionSequencesBecomeHostGestures) {
    const Action begin_threshold = Action::BeginParameterGesture{ParamTarget::module_control(ModuleKind::Gate, 0)};
    const Action end_threshold = Action::EndParameterGesture{ParamTarget::module_control(ModuleKind::Gate, 0)};
    const Action begin_master = Action::BeginParameterGesture{ParamTarget::master_level()};
    const Action end_master = Action::EndParameterGesture{ParamTarget::master_level()};
    auto set_threshold = [](float v) -> Action { return Action::SetParameter{ModuleKind::Gate, 0, v}; };
    struct Case {
        const char* name;
        std::vector<Action> actions;
        std::vector<HostEdit> edits;
        std::optional<std::uint16_t> open_after;
    };
    // In the row of the missing control, 1u << 20 is 1048576, whose low 16 bits are all zero: an
    // index cut to 16 bits would become control 0, the threshold, and send a begin that the empty
    // list rules out. The open_after column tells a drag closed by a switch click from one that
    // survives an end meant for another parameter.
    const std::vector<Case> cases = {
        {"a drag: begin, three changes, end",
         {begin_threshold, set_threshold(-50), set_threshold(-40), set_threshold(-30), end_threshold},
         {E::begin(kThreshold), E::perform(kThreshold, norm_threshold(-50)),
          E::perform(kThreshold, norm_threshold(-40)), E::perform(kThreshold, norm_threshold(-30)), E::end(kThreshold)},
         std::nullopt},
        {"begin on another parameter ends the open one first",
         {begin_threshold, begin_master},
         {E::begin(kThreshold), E::end(kThreshold), E::begin(kMaster)},
         kMaster},
        {"begin twice on the same parameter begins once", {begin_master, begin_master}, {E::begin(kMaster)}, kMaster},
        {"a switch clicked during a drag closes the drag and is a gesture of its own",
         {begin_threshold, Action::SetModuleEnabled{false, ModuleKind::Gate}},
         {E::begin(kThreshold), E::end(kThreshold), E::begin(kGateSwitch), E::perform(kGateSwitch, 0.0f),
          E::end(kGateSwitch)},
         std::nullopt},
        {"an end for another parameter sends nothing and leaves the drag open",
         {begin_threshold, end_master},
         {E::begin(kThreshold)},
         kThreshold},
        {"values are clamped to 0..1",
         {Action::SetTempo{1000.0f}, Action::SetMasterLevel{-1000.0f}},
         {E::begin(kTempo), E::perform(kTempo, 1.0f), E::end(kTempo), E::begin(kMaster), E::perform(kMaster, 0.0f),
          E::end(kMaster)},
         std::nullopt},
        {"a control the module lacks has no id and sends nothing",
         {Action::SetParameter{ModuleKind::Gate, 9, 1.0f},
          Action::BeginParameterGesture{ParamTarget::module_control(ModuleKind::Gate, 1u << 20)}},
         {},
         std::nullopt},
        {"actions that are not values send nothing", {Action::ResetChain{}, Action::ImportRig{}}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Each row needs a fresh state: kMaster left open by the second row would swallow the
        // begin that the third row expects.
        PendingGesture pending;
        EXPECT_EQ(run(pending, c.actions), c.edits) << c.name;
        EXPECT_EQ(pending.open, c.open_after) << c.name;
    }
}

// A drag that does not bracket its changes (a macro dial) holds one gesture per parameter it
// moves, ended together; a control's own gesture and clicks keep their rules meanwhile.
TEST(HostEdits, HeldChangesAreOneGesturePerParameterUntilReleased) {
    PendingGesture pending;
    // While holding, the first change of a parameter sends begin and perform and later ones only
    // perform, so the four changes below give six edits and no end.
    pending.holding = true;
    auto set_threshold = [](float v) -> Action { return Action::SetParameter{ModuleKind::Gate, 0, v}; };
    EXPECT_EQ(
        run(pending,
            {set_threshold(-50), Action::SetMasterLevel{-3.0f}, set_threshold(-40), Action::SetMasterLevel{-2.0f}}),
        (std::vector<HostEdit>{E::begin(kThreshold), E::perform(kThreshold, norm_threshold(-50)), E::begin(kMaster),
                               E::perform(kMaster, domain::ParameterAddress::plain_to_normalized(
                                                       {domain::ParameterKind::MasterLevel, 0, 0}, -3.0f)),
                               E::perform(kThreshold, norm_threshold(-40)),
                               E::perform(kMaster, domain::ParameterAddress::plain_to_normalized(
                                                       {domain::ParameterKind::MasterLevel, 0, 0}, -2.0f))}));
    // The last frame of the drag: its changes still go into the held gestures, then all end.
    pending.holding = false;
    // The threshold is still in held, so its change is a lone perform although holding is already
    // off. A parameter not in held would get a begin and an end of its own here.
    EXPECT_EQ(run(pending, {set_threshold(-30)}), (std::vector<HostEdit>{E::perform(kThreshold, norm_threshold(-30))}));
    EXPECT_EQ(release_held(pending), (std::vector<HostEdit>{E::end(kThreshold), E::end(kMaster)}));
    // The first release emptied the list, so a second one must not end the same gestures again.
    EXPECT_EQ(release_held(pending), std::vector<HostEdit>{});
    // Not holding, every change is a gesture of its own again.
    EXPECT_EQ(
        run(pending, {set_threshold(-20)}),
        (std::vector<HostEdit>{E::begin(kThreshold), E::perform(kThreshold, norm_threshold(-20)), E::end(kThreshold)}));
}

// Records what the editor application sends, in order.
class RecordingBridge final : public plugin::core::HostBridge {
public:
    plugin::core::PluginSnapshot snapshot() override { return snap; }
    // This and the next two calls append to the same vector, so the tests see the order across the
    // kinds of edit.
    void set_parameter(std::uint16_t id, float v) override { edits.push_back(E::perform(id, v)); }
    void begin_edit(std::uint16_t id) override { edits.push_back(E::begin(id)); }
    void end_edit(std::uint16_t id) override { edits.push_back(E::end(id)); }
    std::uint64_t attach_count() const override { return 1; }
    // Kept in the snapshot, so later calls of snapshot return the rack last handed over.
    void replace_rack(const domain::RackState& rack) override { snap.rack = rack; }
    void set_custom_ir(std::shared_ptr<const backend::CabinetIr>,
                       std::shared_ptr<const storage::custom_ir::DecodedIr>) override {}
    void mark_project_changed() override {}

    plugin::core::PluginSnapshot snap;
    std::vector<HostEdit> edits;
};

TEST(HostEdits, AnnouncedRackIsEveryParameterButBypassAscendingAndTheFlushEndsAnOpenDrag) {
    auto bridge = std::make_shared<RecordingBridge>();
    EditorApp app(bridge);
    domain::RackState rack = domain::RackState::make_default();
    rack.bypass = true;
    rack.tempo_bpm = 90.0f;
    app.announce_rack(rack);
    // 114 ids with three edits each make 342. The check is an ASSERT because the loop reads up to
    // index 3 * 113 + 2 = 341.
    ASSERT_EQ(bridge->edits.size(), 114u * 3);
    for (std::size_t i = 0; i < 114; ++i) {
        const auto id = static_cast<std::uint16_t>(i);
        EXPECT_EQ(bridge->edits[3 * i], E::begin(id));
        EXPECT_EQ(bridge->edits[3 * i + 1], E::perform(id, domain::parameter::normalized_value(id, rack)));
        EXPECT_EQ(bridge->edits[3 * i + 2], E::end(id));
    }

    // A drag left open is ended by the flush, once.
    bridge->edits.clear();
    gui_core::Context ctx;
    // The begin and the perform are sent without an end, so the tempo gesture is still open when
    // the call returns.
    app.apply_actions(ctx, {Action::BeginParameterGesture{ParamTarget::tempo()}, Action::SetTempo{100.0f}});
    ASSERT_EQ(app.open_gesture(), std::optional<std::uint16_t>(kTempo));
    app.flush_pending_edit();
    app.flush_pending_edit();
    // Begin, perform and one end: the second flush finds no open gesture and adds nothing.
    ASSERT_EQ(bridge->edits.size(), 3u);
    EXPECT_EQ(bridge->edits.back(), E::end(kTempo));
    EXPECT_EQ(app.open_gesture(), std::nullopt);
}

}  // namespace
}  // namespace kestova::app::editor
