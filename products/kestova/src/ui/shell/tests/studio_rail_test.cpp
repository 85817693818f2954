// The signal-flow overview: the nodes a rack gives, the order in which one frame's results become
// actions, and the rail drawn over a view (empty chain, bypass, clicks on nodes and pips).
#include "ui/shell/studio_rail.hpp"

#include <gtest/gtest.h>

#include "ui/testkit/frame_cycle.hpp"
#include "ui/testkit/view_fixture.hpp"
#include "ui/theme/palette.hpp"

namespace kestova::ui::shell {
namespace {

using domain::ModuleKind;
using gui_core::AccessRole;
using testkit::actions_text;

// Keys come out in node order, so comparing with a one-element vector proves both which node is
// marked and that no other is.
std::vector<std::uint64_t> selected_keys(const std::vector<FlowNode>& nodes) {
    std::vector<std::uint64_t> out;
    for (const FlowNode& n : nodes)
        if (n.selected) out.push_back(n.key);
    return out;
}

TEST(FlowNodes, FollowTheChainAndTheSelection) {
    domain::RackState rack = domain::RackState::make_default();
    // In the default chain the Delay stands at position 13 and its key is 13 as well, so the
    // checks on nodes[13] cannot tell a key from a position. The Reverb move further down does
    // that.
    rack.module(ModuleKind::Delay).enabled = false;
    std::vector<FlowNode> nodes = flow_nodes(rack.chain, rack, app::core::kNoModule);
    ASSERT_EQ(nodes.size(), 16u);
    EXPECT_EQ(nodes[0].title, "Noise Gate");
    EXPECT_EQ(nodes[0].detail, domain::descriptor(ModuleKind::Gate).description);
    EXPECT_EQ(nodes[13].key, 13u);
    EXPECT_FALSE(nodes[13].enabled);
    EXPECT_EQ(nodes[0].color, theme::palette::parse_hex(domain::descriptor(ModuleKind::Gate).colour));
    EXPECT_EQ(selected_keys(nodes), std::vector<std::uint64_t>{5});  // none selected: the Amp

    // An explicit key takes the place of the Amp fallback, and a module that is switched off can
    // still be the selected one.
    EXPECT_EQ(selected_keys(flow_nodes(rack.chain, rack, 13)), std::vector<std::uint64_t>{13});

    // Without the Amp the fallback has no node to mark: 15 of the 16 nodes remain and none is
    // selected.
    rack.remove_module(ModuleKind::Amp);
    nodes = flow_nodes(rack.chain, rack, app::core::kNoModule);
    EXPECT_EQ(nodes.size(), 15u);
    EXPECT_TRUE(selected_keys(nodes).empty());

    // The Reverb keeps key 14 at position 0, so a key names the module and not its place in the
    // chain.
    rack.move_module(ModuleKind::Reverb, 0);
    EXPECT_EQ(flow_nodes(rack.chain, rack, app::core::kNoModule)[0].key, 14u);

    // The descriptor is copied, so the bad colour stays in this test. The last character, g, is no
    // hex digit, which makes the whole string unreadable as a colour.
    domain::ModuleDescriptor odd = domain::descriptor(ModuleKind::Eq);
    odd.colour = "#12345g";
    EXPECT_EQ(flow_node(odd, true, false).color, theme::palette::kFallbackColor);
}

TEST(FlowResult, ClickPipAndDropInOneFrameActInThatOrder) {
    domain::RackState rack = domain::RackState::make_default();
    app::core::UiFlags flags;
    app::core::ActionQueue q;
    // The fields are the clicked node 7, the pip of node 4 and a drop of node 2 at position 9.
    // They must come out in that order, and the click must also leave its key in added_module.
    apply_flow_result({7, 4, std::pair<std::uint64_t, std::uint64_t>{2, 9}}, rack, flags, q);
    EXPECT_EQ(actions_text(q.take()), "SelectModule eq\nSetModuleEnabled drive true\nMoveModule pitch 9\n");
    EXPECT_EQ(flags.added_module, 7);

    // With 16 nodes the keys run from 0 to 15, so 16 is the first one out of range. The queue is
    // the same one as above, already emptied by take().
    app::core::UiFlags untouched;
    apply_flow_result({16, 99, std::pair<std::uint64_t, std::uint64_t>{16, 0}}, rack, untouched, q);
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(untouched.added_module, app::core::kNoModule);
}

// Each pass builds its view anew from fx, so a test changes fx and runs frames to see the effect.
// Actions are only recorded, never carried out on fx. The harness is declared before the cycle
// that is built on it, and the callback holds this, so a Rail must stay where it was made.
struct Rail {
    testkit::ViewFixture fx;
    ecomp::testkit::Harness h{{}, {240, 1100}};
    testkit::FrameCycle cycle{h};
    Rail() {
        cycle.set_show([this](gui_core::Ui& ui, app::core::UiFlags& flags) {
            app::core::ActionQueue q;
            studio_rail_frame(ui, fx.view(), flags, q);
            return q.take();
        });
        h.frames(2);
    }
};

TEST(StudioRail, NodesSelectAndPipsToggleAlsoWhileBypassed) {
    Rail r;
    EXPECT_TRUE(r.h.find("GUITAR IN"));
    EXPECT_TRUE(r.h.find("STEREO OUT"));
    EXPECT_TRUE(r.h.find("Output"));
    EXPECT_TRUE(r.h.find("Signal flow"));
    const auto amp = r.h.find(AccessRole::Button, "Tube Amp Head");
    ASSERT_TRUE(amp);
    EXPECT_EQ(amp->toggled, gui_core::Toggled::True);  // nothing selected yet: the Amp
    r.fx.bypass = true;
    r.h.frames(2);
    ASSERT_TRUE(r.h.click(AccessRole::Button, "8-Band EQ"));
    EXPECT_EQ(actions_text(r.cycle.applied()), "SelectModule eq\n");
    EXPECT_EQ(r.cycle.committed().added_module, 7);
    // The click above did not change the rack, so the state is set by hand. The pip's label
    // follows it: "Bypass" while the module is on, "Enable" while it is off.
    r.fx.rack.module(ModuleKind::Eq).enabled = true;
    r.h.frames(2);
    ASSERT_TRUE(r.h.click(AccessRole::Button, "Bypass 8-BAND EQ"));
    EXPECT_EQ(actions_text(r.cycle.applied()), "SetModuleEnabled eq false\n");
    r.fx.rack.module(ModuleKind::Eq).enabled = false;
    r.h.frames(2);
    ASSERT_TRUE(r.h.click(AccessRole::Button, "Enable 8-BAND EQ"));
    EXPECT_EQ(actions_text(r.cycle.applied()), "SetModuleEnabled eq true\n");
}

TEST(StudioRail, AnEmptyChainSaysSoAndPushesNothing) {
    Rail r;
    // The loop runs over the fixed list of kinds and not over the chain, which shrinks with each
    // removal.
    for (ModuleKind k : domain::ALL_MODULE_KINDS) r.fx.rack.remove_module(k);
    r.h.frames(2);
    const auto empty = r.h.find("Empty chain");
    ASSERT_TRUE(empty);
    r.h.click_at(gui_core::center(empty->bounds));
    EXPECT_TRUE(r.cycle.applied().empty());
}

TEST(StudioRail, BypassDimsTheRailAndStopsThePulse) {
    Rail live;
    live.fx.engine_running = true;
    live.h.frames(3);
    const auto a = live.h.render();
    // Three more frames separate the two images, so with the engine running only movement can make
    // them differ.
    live.h.frames(3);
    const auto b = live.h.render();
    EXPECT_NE(a.rgba, b.rgba);  // the dots travel

    Rail bypassed;
    bypassed.fx.engine_running = true;
    bypassed.fx.bypass = true;
    bypassed.h.frames(3);
    const auto c = bypassed.h.render();
    bypassed.h.frames(3);
    const auto d = bypassed.h.render();
    EXPECT_EQ(c.rgba, d.rgba);
    EXPECT_NE(c.rgba, a.rgba);
}

}  // namespace
}  // namespace kestova::ui::shell

namespace kestova::ui::shell {
namespace {

TEST(StudioRail, DraggingANodeMovesItsModule) {
    Rail r;
    const auto comp = r.h.find(AccessRole::Button, "Compressor");
    const auto amp = r.h.find(AccessRole::Button, "Tube Amp Head");
    ASSERT_TRUE(comp && amp);
    // From the compressor (position 1) to just above the Amp's middle (position 5): lands at 4.
    const float dy = gui_core::center(amp->bounds).y - 3.0f - gui_core::center(comp->bounds).y;
    ASSERT_TRUE(r.h.drag(AccessRole::Button, "Compressor", {0.0f, dy}));
    // Drag frames each finish with their own actions, and applied() holds just the last of them,
    // so the whole history is searched. The drop must not count as a click on the node either.
    std::string all;
    for (const auto& f : r.cycle.history()) all += actions_text(f);
    EXPECT_NE(all.find("MoveModule comp 4\n"), std::string::npos) << all;
    EXPECT_EQ(all.find("SelectModule"), std::string::npos) << all;
}

}  // namespace
}  // namespace kestova::ui::shell
