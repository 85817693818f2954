// The rack page over the view fixture: header, toolbar, output section, card list, the card
// drag, the Add FX popover, the Tone Sculptor strip and the guard that ends a vanished control's
// gesture. The applied actions change the fixture as the application would.
#include "ui/rack/page/page.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "ui/rack/drag/drag.hpp"
#include "ui/rack/sculptor/macros.hpp"
#include "ui/theme/palette.hpp"
#include "ui/testkit/frame_cycle.hpp"
#include "ui/testkit/view_fixture.hpp"

namespace kestova::ui::rack::page {
namespace {

using app::core::Action;
using app::core::CardState;
using domain::ModuleKind;
using gui_core::AccessRole;
using gui_core::Key;

// Wires the page, a headless harness and a view fixture into one loop. A frame shows the page from
// f, the actions it queues come back through cycle, and apply() then writes them into f or the
// flags, so their effect is on screen in the next frame at the earliest. That is why the tests run
// a frame between an action and the look at its result.
struct PageRig {
    // Declared before cycle, which is built from a reference to it; members are initialised in
    // declaration order.
    ecomp::testkit::Harness h;
    testkit::FrameCycle cycle{h};
    testkit::ViewFixture f;
    bool output_section = true;

    explicit PageRig(gui_core::Vec2 size = {944.0f, 760.0f}) : h({}, size) {
        // This callback and the one below capture this, so a rig must stay where it was built. A
        // copy would leave them pointing at the first object.
        cycle.set_show([this](gui_core::Ui& ui, app::core::UiFlags& flags) {
            app::core::ActionQueue q;
            show(ui, f.view(), flags, output_section, q);
            return q.take();
        });
        h.on_frame([this](const gui_core::HeadlessFrame&, const ecomp::testkit::LateProbe&) { apply(); });
        // With the window's shortcuts on, Space has a second meaning besides pressing the focused
        // control. SpaceOnFocusedControlsActsOnceWithoutBypassing relies on it.
        cycle.set_window_shortcuts(true);
        h.frames(2);
    }
    // What the application does with the frame's actions that matter here.
    void apply() {
        // Selection and the just-added marker live in the flags, not in the fixture, so both
        // stores are updated here. Actions without a branch, such as LoadRig or ResetChain, are
        // still recorded but change nothing; a test that needs their effect sets it by hand.
        app::core::UiFlags& flags = cycle.committed();
        for (const Action& a : cycle.applied()) {
            if (const auto* s = a.get_if<Action::SetParameter>())
                f.rack.set_control_at(s->kind, s->control_index, s->value);
            if (const auto* e = a.get_if<Action::SetModuleEnabled>()) f.rack.module(e->kind).enabled = e->enabled;
            if (const auto* r = a.get_if<Action::RemoveModule>()) f.rack.remove_module(r->kind);
            if (const auto* m = a.get_if<Action::MoveModule>()) f.rack.move_module(m->kind, m->position);
            if (const auto* s = a.get_if<Action::SelectModule>())
                flags.selected_module = static_cast<std::uint8_t>(s->kind);
            // Adding takes two writes: the module joins the chain, and added_module tells the page
            // which card to expand and bring into view. The page sets the marker back to kNoModule
            // once it has dealt with it.
            if (const auto* add = a.get_if<Action::AddModule>()) {
                f.rack.add_module(add->kind);
                flags.added_module = static_cast<std::uint8_t>(add->kind);
            }
            if (a.is<Action::ToggleBypass>()) f.bypass = !f.bypass;
        }
    }
    std::string applied() const { return testkit::actions_text(cycle.applied()); }
    // Pairs with since(): take the mark before a gesture, then read what was recorded from there
    // on. With 5 entries at the mark and 8 at the end, since(5) joins entries 5, 6 and 7.
    std::size_t mark() const { return cycle.history().size(); }
    std::string since(std::size_t frame) const {
        std::string out;
        for (std::size_t i = frame; i < cycle.history().size(); ++i) out += testkit::actions_text(cycle.history()[i]);
        return out;
    }
    bool has(std::string_view name) const { return h.find(name).has_value(); }
    // Writes the explicit state straight into the committed flags instead of clicking the toolbar,
    // so no action is recorded. The two frames let the layout settle before a test reads
    // positions.
    void collapse_all() {
        cycle.committed().card_states.fill(CardState::Collapsed);
        h.frames(2);
    }
};

TEST(RackPage, HeaderCountsEnabledModulesOfTheChain) {
    PageRig r;
    EXPECT_TRUE(r.has("Guitar Rig"));
    EXPECT_TRUE(r.has("6 of 16 active"));
    r.f.rack.remove_module(ModuleKind::Gate);  // on by default
    // Sets the flag on a module that has left the chain. The count must go by membership first: 6
    // - 1 = 5 active of 16 - 1 = 15, where counting flags alone would give 6.
    r.f.rack.module(ModuleKind::Gate).enabled = true;
    r.h.frame();
    EXPECT_TRUE(r.has("5 of 15 active"));
}

TEST(RackPage, AnEmptyChainStillShowsTheStrip) {
    PageRig r;
    // Empties the chain without touching the modules' own enabled flags, so the active count of 0
    // has to come from the chain.
    r.f.rack.chain = {};
    r.h.frames(2);
    EXPECT_TRUE(r.has("0 of 0 active"));
    EXPECT_TRUE(r.has("Amp & IR Tone Sculptor"));
    EXPECT_TRUE(r.has("Guitar chain is empty"));
    EXPECT_FALSE(r.h.find(AccessRole::Button, "Noise Gate power"));
}

TEST(RackPage, BypassButtonAndOutputSection) {
    PageRig r;
    EXPECT_TRUE(r.has("Output"));
    ASSERT_TRUE(r.h.click(AccessRole::Button, "Bypass"));
    EXPECT_EQ(r.applied(), "ToggleBypass\n");
    // The click's frame was drawn before apply() flipped f.bypass; the new label needs one more
    // frame.
    r.h.frame();
    EXPECT_TRUE(r.h.find(AccessRole::Button, "Bypassed"));
    // Hosted, the output section never shows, whatever the shell asks.
    r.f.host = app::core::kEditorUiPolicy;
    r.h.frame();
    EXPECT_FALSE(r.has("Output"));
    r.f.host = app::core::kStandaloneUiPolicy;
    r.output_section = false;
    r.h.frame();
    EXPECT_FALSE(r.has("Output"));
}

TEST(RackPage, ExpandAllThenCollapseAllForgetsFollowingTheEnabledFlag) {
    PageRig r;
    ASSERT_TRUE(r.h.click(AccessRole::Button, "Collapse all module drawers"));
    // Labels follow the flags, so a frame has to pass before the next button can be found by its
    // new name. The same holds after the other clicks here.
    r.h.frame();
    ASSERT_TRUE(r.h.click(AccessRole::Button, "Expand all module drawers"));
    r.h.frame();
    ASSERT_TRUE(r.h.click(AccessRole::Button, "Collapse all module drawers"));
    r.h.frame();
    for (CardState s : r.cycle.committed().card_states) EXPECT_EQ(s, CardState::Collapsed);
    // A card that still followed its enabled flag would open for an enabled module. The explicit
    // Collapsed state wins, so the button goes on offering to expand.
    r.f.rack.module(ModuleKind::Reverb).enabled = true;
    r.h.frame();
    EXPECT_TRUE(r.h.find(AccessRole::Button, "Studio Reverb expand"));
}

TEST(RackPage, TitleClickTurnsAFollowingCardIntoAnExplicitState) {
    PageRig r;
    // The output section (master strip and tuner) would push the first card below the view.
    r.output_section = false;
    r.h.frames(2);
    // The gate is on by default and its card has no explicit state yet, so it is open and offers
    // to collapse. One click does two things: it queues the selection as an action and writes the
    // card state into the flags.
    ASSERT_TRUE(r.h.click(AccessRole::Button, "Noise Gate collapse"));
    EXPECT_EQ(r.applied(), "SelectModule gate\n");
    // Card states are indexed by module kind, not by place in the chain; the gate's index is 0.
    EXPECT_EQ(r.cycle.committed().card_states[0], CardState::Collapsed);
    r.h.frame();
    EXPECT_TRUE(r.h.find(AccessRole::Button, "Noise Gate expand"));
}

TEST(RackPage, AnAddedCardBelowTheViewIsScrolledToAndExpanded) {
    PageRig r;
    // A full chain disables the Add FX button, so one module has to go first. Taking the limiter
    // makes it the one on offer.
    r.f.rack.remove_module(ModuleKind::Limiter);
    r.h.frames(2);
    const auto before = r.h.find(AccessRole::Button, "Add FX");
    ASSERT_TRUE(before);
    ASSERT_TRUE(r.h.click(AccessRole::Button, "Add FX"));
    r.h.frame();
    ASSERT_TRUE(r.h.click(AccessRole::Button, "Peak Guard"));
    EXPECT_EQ(r.applied(), "AddModule limiter\n");
    EXPECT_FALSE(r.cycle.committed().add_module_open);  // closed in the pass of the click
    r.h.frames(60);                                     // the scroll eases over a few frames
    // The marker must be cleared after use, or later frames would go on treating the card as new
    // and pull the view back to it.
    EXPECT_EQ(r.cycle.committed().added_module, app::core::kNoModule);
    EXPECT_EQ(r.cycle.committed().card_states[15], CardState::Expanded);
    const auto power = r.h.find(AccessRole::Button, "Peak Guard power");
    ASSERT_TRUE(power);
    // The window is 760 points high, so the card's header row has to lie wholly between 0 and 760
    // once the scroll has come to rest.
    EXPECT_GT(power->bounds.min.y, 0.0f);
    EXPECT_LT(power->bounds.max.y, 760.0f);
    EXPECT_TRUE(r.h.find(AccessRole::Button, "Peak Guard collapse"));
}

TEST(RackPage, AnAddedCardAlreadyInViewDoesNotScroll) {
    PageRig r({944.0f, 1600.0f});  // tall enough for every collapsed card
    r.output_section = false;
    r.collapse_all();
    r.f.rack.remove_module(ModuleKind::Gate);
    r.h.frames(2);
    // The strip's title serves as a fixed point: were the page to scroll, its y would change with
    // everything else.
    const auto sculptor = r.h.find("Amp & IR Tone Sculptor");
    ASSERT_TRUE(sculptor);
    r.f.rack.add_module(ModuleKind::Gate);
    // The module was added straight to the fixture, with no AddModule for apply() to see, so the
    // marker is set by hand. 0 is the gate's index.
    r.cycle.committed().added_module = 0;
    // As many frames as the scrolling test allows, so that even a slowly eased scroll would have
    // moved the title by the time it is measured.
    r.h.frames(60);
    const auto after = r.h.find("Amp & IR Tone Sculptor");
    ASSERT_TRUE(after);
    EXPECT_FLOAT_EQ(after->bounds.min.y, sculptor->bounds.min.y);
    EXPECT_EQ(r.cycle.committed().card_states[0], CardState::Expanded);
}

// The border's colour at the middle of a card's left edge, as the CPU renderer paints it.
gui_core::Color32 left_border(PageRig& r, std::string_view module) {
    const auto handle = r.h.find(AccessRole::Button, "Reorder " + std::string(module));
    EXPECT_TRUE(handle) << module;
    if (!handle) return {};
    const ecomp::testkit::Image img = r.h.render();
    const auto x = static_cast<std::uint32_t>(handle->bounds.min.x - 11.0f + 0.5f);
    const auto y = static_cast<std::uint32_t>(gui_core::center(handle->bounds).y);
    // Rows are stored one after another with four bytes to a pixel. For a width of 944, pixel (29,
    // 100) starts at (100 * 944 + 29) * 4 = 377716.
    const std::size_t i = (static_cast<std::size_t>(y) * img.width + x) * 4;
    return {img.rgba[i], img.rgba[i + 1], img.rgba[i + 2], img.rgba[i + 3]};
}

TEST(RackPage, WithNothingSelectedTheAmpHeadIsDrawnSelected) {
    PageRig r;
    r.output_section = false;
    r.collapse_all();
    const gui_core::Color32 amp = theme::palette::parse_hex(domain::MODULE_CATALOGUE[ModuleKind::Amp].colour);
    // Compares with a tolerance of 6 steps per channel, since the painted edge need not match the
    // catalogue colour exactly. Alpha is left out.
    auto near = [](gui_core::Color32 a, gui_core::Color32 b) {
        return std::abs(a.r - b.r) <= 6 && std::abs(a.g - b.g) <= 6 && std::abs(a.b - b.b) <= 6;
    };
    EXPECT_TRUE(near(left_border(r, "Tube Amp Head"), amp));
    // An explicit selection has to take the highlight away from the amp, not merely add a second
    // one, so both borders are checked after it.
    r.cycle.committed().selected_module = static_cast<std::uint8_t>(ModuleKind::Gate);
    r.h.frames(2);
    EXPECT_FALSE(near(left_border(r, "Tube Amp Head"), amp));
    const gui_core::Color32 gate = theme::palette::parse_hex(domain::MODULE_CATALOGUE[ModuleKind::Gate].colour);
    EXPECT_TRUE(near(left_border(r, "Noise Gate"), gate));
}

TEST(RackPage, BypassDimsTheCardsButNotTheHeader) {
    PageRig r;
    r.output_section = false;
    r.collapse_all();
    // Draws the page in one bypass state and returns pixels from the header and from a card.
    // Positions are looked up anew in each call, so the two samples match by control, even if the
    // layout were to move.
    auto sample = [&](bool bypass) {
        r.f.bypass = bypass;
        r.h.frames(2);
        const auto title = r.h.find("Guitar Rig");
        const auto power = r.h.find(AccessRole::Button, "Noise Gate power");
        EXPECT_TRUE(title && power);
        const ecomp::testkit::Image img = r.h.render();
        auto at = [&](gui_core::Pos2 p) {
            const std::size_t i = (static_cast<std::size_t>(p.y) * img.width + static_cast<std::size_t>(p.x)) * 4;
            return gui_core::Color32{img.rgba[i], img.rgba[i + 1], img.rgba[i + 2], img.rgba[i + 3]};
        };
        // The header's count text region and the middle of the gate's lit LED.
        std::vector<gui_core::Color32> header, card;
        // Takes one row of pixels across the title, at mid height. It crosses both glyphs and
        // background, so dimming of either would show.
        for (float x = title->bounds.min.x; x < title->bounds.max.x; x += 1.0f)
            header.push_back(at({x, gui_core::center(title->bounds).y}));
        card.push_back(at(gui_core::center(power->bounds)));
        return std::pair{header, card};
    };
    const auto [header_on, card_on] = sample(false);
    const auto [header_off, card_off] = sample(true);
    // Exact equality, with no tolerance: even a slight dimming of the header counts as a failure.
    EXPECT_EQ(header_on, header_off);
    EXPECT_NE(card_on, card_off);
}

// ---- Add FX ----------------------------------------------------------------------------------

TEST(AddFx, OneMissingModuleGivesOneSectionAndOneRow) {
    PageRig r;
    // The popover offers what the chain lacks. With the chorus alone missing, its section is the
    // sole one with a row, and the other headings must not appear over empty lists.
    r.f.rack.remove_module(ModuleKind::Chorus);
    r.h.frames(2);
    ASSERT_TRUE(r.h.click(AccessRole::Button, "Add FX"));
    r.h.frame();
    EXPECT_TRUE(r.has("Cab & Mod"));
    EXPECT_FALSE(r.has("Dynamics & Pitch"));
    EXPECT_FALSE(r.has("Space & Master"));
    EXPECT_TRUE(r.h.find(AccessRole::Button, "Dimension Chorus"));
}

// The button's hint would lie over the popover's title: it shows only while the popover is shut.
TEST(AddFx, TheHintStaysAwayWhileThePopoverIsOpen) {
    PageRig r;
    r.f.rack.remove_module(ModuleKind::Chorus);
    r.h.frames(2);
    const std::string hint = "Insert a guitar processor into the signal chain";
    ASSERT_TRUE(r.h.hover(AccessRole::Button, "Add FX"));
    // The hint appears after a delay, so the pointer has to rest for a while before it can be
    // expected.
    r.h.frames(45);
    EXPECT_TRUE(r.has(hint)) << "the hint shows on hover";
    ASSERT_TRUE(r.h.click(AccessRole::Button, "Add FX"));
    // The pointer hasn't left the button. Waiting the same 45 frames again gives the hint time to
    // come back, so its absence is due to the open popover and not to a restarted delay.
    r.h.frames(45);
    EXPECT_TRUE(r.has("Cab & Mod"));
    EXPECT_FALSE(r.has(hint)) << "the pointer rests on the button, the popover open";
}

TEST(AddFx, AFullChainShowsTheDisabledButtonAndNoPopover) {
    PageRig r;
    const auto full = r.h.find(AccessRole::Button, "All 16 loaded");
    ASSERT_TRUE(full);
    EXPECT_TRUE(full->disabled);
    // Forces the flag on although nothing can be added. The page has to clear it, not just draw
    // nothing.
    r.cycle.committed().add_module_open = true;
    r.h.frame();
    EXPECT_FALSE(r.cycle.committed().add_module_open);
    // Now there is something to add. Had the flag merely been ignored while the chain was full,
    // the popover would spring open here unasked.
    r.f.rack.remove_module(ModuleKind::Delay);
    r.h.frame();
    EXPECT_TRUE(r.h.find(AccessRole::Button, "Add FX"));
    EXPECT_FALSE(r.cycle.committed().add_module_open);
    EXPECT_FALSE(r.h.find(AccessRole::Button, "Stereo Delay"));
}

TEST(AddFx, EscapeAndPressesOutsideClose) {
    PageRig r;
    r.f.rack.remove_module(ModuleKind::Delay);
    r.h.frames(2);
    // Sets the flag rather than clicking, so each way of closing starts from the same state. The
    // ASSERT inside leaves the lambda, not the test.
    auto open = [&] {
        r.cycle.committed().add_module_open = true;
        r.h.frame();
        ASSERT_TRUE(r.h.find(AccessRole::Button, "Stereo Delay"));
    };
    open();
    // Escape with Ctrl held is a different key press and must leave the popover open.
    r.h.key(Key::Escape, gui_core::Modifiers::ctrl_mod());
    EXPECT_TRUE(r.cycle.committed().add_module_open);
    r.h.key(Key::Escape);
    EXPECT_FALSE(r.cycle.committed().add_module_open);
    EXPECT_EQ(r.h.late().escape, 0);  // used up by the popover
    open();
    r.h.click_at({600.0f, 700.0f});
    EXPECT_FALSE(r.cycle.committed().add_module_open);
    // A second click on the button closes it too.
    open();
    // The press lands on the button while the popover is open. If it closed the popover and the
    // click then toggled it again, the flag would end up true.
    ASSERT_TRUE(r.h.click(AccessRole::Button, "Add FX"));
    EXPECT_FALSE(r.cycle.committed().add_module_open);
}

// ---- Card drag -------------------------------------------------------------------------------

struct DragRig : PageRig {
    DragRig() {
        // The cards under test stay in view without the output section above them.
        output_section = false;
        f.rack.chain = domain::ChainOrder::from_kinds(
            {ModuleKind::Gate, ModuleKind::Comp, ModuleKind::Drive, ModuleKind::Amp, ModuleKind::Cab});
        collapse_all();
    }
    // Returns the power button's bounds, not the card's frame. The button's top edge lies above
    // the card's middle, so dropping at that height means the card's upper half.
    gui_core::Rect card(std::string_view name) const {
        const auto power = h.find(AccessRole::Button, std::string(name) + " power");
        EXPECT_TRUE(power) << name;
        return power ? power->bounds : gui_core::Rect{};
    }
    gui_core::Pos2 handle(std::string_view name) const {
        const auto n = h.find(AccessRole::Button, "Reorder " + std::string(name));
        EXPECT_TRUE(n) << name;
        return n ? gui_core::center(n->bounds) : gui_core::Pos2{};
    }
    // Presses the handle and moves to y; the button stays down.
    void hold_at(std::string_view name, float y) {
        const gui_core::Pos2 start = handle(name);
        h.headless().move_pointer(start);
        h.frame();
        h.headless().press();
        h.frame();
        for (int i = 1; i <= 6; ++i) {
            h.headless().move_pointer({start.x + 2.0f * i, start.y + (y - start.y) * (static_cast<float>(i) / 6.0f)});
            h.frame();
        }
    }
    void release() {
        h.headless().release();
        h.frame();
    }
};

TEST(CardDrag, DropPositionsFollowTheCardMiddles) {
    struct Row {
        const char* dragged;
        const char* over;  // the upper half of this card; empty: below the last card
        const char* expected;
    };
    // Positions count after the dragged card has been taken out. The gate over the overdrive's
    // upper half goes in before slot 2, and its own removal makes that 1. Over the compressor it
    // is 1 - 1 = 0, its old place, yet the action is still sent. Below the last card it is 5 - 1 =
    // 4. Moving up needs no correction: the overdrive above the gate gets 0.
    const Row rows[] = {
        {"Noise Gate", "Overdrive", "MoveModule gate 1\n"},  {"Noise Gate", "Compressor", "MoveModule gate 0\n"},
        {"Noise Gate", "", "MoveModule gate 4\n"},           {"Cabinet IR", "", "MoveModule cab 4\n"},
        {"Overdrive", "Noise Gate", "MoveModule drive 0\n"},
    };
    for (const Row& row : rows) {
        DragRig r;
        // Measured before the drag starts, while the cards are at rest. An empty name aims 30
        // points below the last card's button.
        const float y = *row.over ? r.card(row.over).min.y : r.card("Cabinet IR").max.y + 30.0f;
        const std::size_t start = r.mark();
        r.hold_at(row.dragged, y);
        r.release();
        // The text must match in full, so a drag that also selected, toggled or collapsed a card
        // would fail here.
        EXPECT_EQ(r.since(start), row.expected) << row.dragged << " over " << row.over;
    }
}

TEST(CardDrag, TheInsertionLineSpansTheFirstCard) {
    DragRig r;
    const gui_core::Rect over = r.card("Overdrive");
    r.hold_at("Noise Gate", over.min.y);
    // Looked up again during the hold, so the line is compared with the cards as they are drawn in
    // that same frame.
    const auto gate = r.h.find(AccessRole::Button, "Reorder Noise Gate");
    const auto drive = r.h.find(AccessRole::Button, "Reorder Overdrive");
    ASSERT_TRUE(gate && drive);
    const float left = gate->bounds.min.x - 11.0f;
    // The overdrive card's frame starts 8 points above its header row; the line sits 2.5 above that.
    const float y = drive->bounds.min.y - 8.0f - drag::kLineWidth;
    const ecomp::testkit::Image img = r.h.render();
    auto px = [&](float x) {
        const std::size_t i = (static_cast<std::size_t>(y) * img.width + static_cast<std::size_t>(x)) * 4;
        return gui_core::Color32{img.rgba[i], img.rgba[i + 1], img.rgba[i + 2], img.rgba[i + 3]};
    };
    // Accepts the line's green within 12 steps a channel, which leaves room for blending at its
    // edges: red, for instance, may run from 94 to 118 around 0x6a = 106.
    auto line = [](gui_core::Color32 c) {
        return std::abs(c.r - 0x6a) <= 12 && std::abs(c.g - 0xd4) <= 12 && std::abs(c.b - 0x76) <= 12;
    };
    // Two points on the line, near its left end and well along it, and one just outside the card.
    // With the card's edge at x 30 these are 32, 330 and 26.
    EXPECT_TRUE(line(px(left + 2.0f)));
    EXPECT_TRUE(line(px(left + 300.0f)));
    EXPECT_FALSE(line(px(left - 4.0f)));
    r.release();
}

TEST(CardDrag, EscapeOrAReleaseOutsideTheWindowMovesNothing) {
    {
        DragRig r;
        const std::size_t start = r.mark();
        r.hold_at("Noise Gate", r.card("Overdrive").min.y);
        // Escape ends the drag while the button is still down, so the release that follows must
        // not count as a drop.
        r.h.key(Key::Escape);
        r.release();
        EXPECT_EQ(r.since(start), "");
    }
    {
        DragRig r;
        const std::size_t start = r.mark();
        r.hold_at("Noise Gate", r.card("Overdrive").min.y);
        // The release arrives with no pointer position, so there is no place to drop at. The extra
        // frame would bring out a move that was merely late.
        r.h.release_pointer_gone();
        r.h.frame();
        EXPECT_EQ(r.since(start), "");
    }
}

// ---- Tone Sculptor ---------------------------------------------------------------------------

TEST(ToneSculptor, PhaseChipsLoadFactoryRigs) {
    PageRig r;
    ASSERT_TRUE(r.h.click(AccessRole::Button, "Crunch"));
    EXPECT_EQ(r.applied(), "LoadRig \"Classic Plexi Crunch\" factory\n");
    // LoadRig has no branch in apply(), so the rig's name is set by hand, as if the load had gone
    // through.
    r.f.rig_name = "Classic Plexi Crunch";
    r.h.frame();
    auto crunch = r.h.find(AccessRole::Button, "Crunch");
    ASSERT_TRUE(crunch && crunch->toggled);
    EXPECT_EQ(*crunch->toggled, gui_core::Toggled::True);
    // The chip compares names with case: the same letters in lower case are another rig.
    r.f.rig_name = "classic plexi crunch";
    r.h.frame();
    crunch = r.h.find(AccessRole::Button, "Crunch");
    EXPECT_EQ(*crunch->toggled, gui_core::Toggled::False);
}

// The strip keeps its description between frames: a dial's position and the subtitle must
// still follow a rack and an impulse response changed from outside.
TEST(ToneSculptor, DialsAndSubtitleFollowTheView) {
    PageRig r;
    // 1.0 lies below the dial's range and 9.6 at its top, so the two readings are as far apart as
    // they can be. They are compared by order alone, which leaves the slider's scale open.
    ASSERT_TRUE(r.f.rack.set_control(ModuleKind::Amp, "gain", 1.0f));
    r.h.frame();
    const auto low = r.h.find(AccessRole::Slider, "Gain");
    ASSERT_TRUE(low && low->numeric_value);
    ASSERT_TRUE(r.f.rack.set_control(ModuleKind::Amp, "gain", 9.6f));
    r.h.frame();
    const auto high = r.h.find(AccessRole::Slider, "Gain");
    ASSERT_TRUE(high && high->numeric_value);
    EXPECT_GT(*high->numeric_value, *low->numeric_value);

    EXPECT_FALSE(r.h.find("IR: room.wav"));
    r.f.custom_ir = "room.wav";
    r.h.frame();
    EXPECT_TRUE(r.h.find("IR: room.wav"));
    // Clearing the impulse response has to remove the subtitle again; a description kept from the
    // frame before would still show the file name.
    r.f.custom_ir.reset();
    r.h.frame();
    EXPECT_FALSE(r.h.find("IR: room.wav"));
}

TEST(ToneSculptor, DoubleClickOnGainGoesToItsMark) {
    PageRig r;
    // With the overdrive on, going down to the mark has a second effect to check. The mark is
    // 0.32, so the amp's gain becomes 1.2 + 0.32 * 8.4 = 3.888, and at that position the Gain dial
    // switches the overdrive off.
    r.f.rack.module(ModuleKind::Drive).enabled = true;
    r.h.frame();
    const std::size_t start = r.mark();
    ASSERT_TRUE(r.h.double_click(AccessRole::Slider, "Gain"));
    const std::string all = r.since(start);
    // Searches for the edits instead of matching the whole text, because a double click spans
    // several frames and may record other actions around them.
    EXPECT_NE(all.find("SetParameter amp 0 3.888"), std::string::npos) << all;
    EXPECT_NE(all.find("SetModuleEnabled drive false"), std::string::npos) << all;
}

TEST(ToneSculptor, NarrowStripsStackTheScreen) {
    // The strip is the page's width less its frame; the dial row sits below the screen there.
    for (float width : {440.0f, 700.0f}) {
        PageRig r({width, 760.0f});
        const auto title = r.h.find("Amp & IR Tone Sculptor");
        const auto gain = r.h.find(AccessRole::Slider, "Gain");
        ASSERT_TRUE(title && gain);
        // Stacked means the dial starts more than 67 points below the title's bottom edge. Side by
        // side, it starts higher than that.
        const bool stacked = gain->bounds.min.y > title->bounds.max.y + 7.0f + 60.0f;
        // The strip stacks below 454 points of its own width, and the page's frame takes 24 more,
        // so the switch is at 478: 440 stacks and 700 does not.
        EXPECT_EQ(stacked, width < 454.0f + 24.0f) << width;
    }
}

// ---- Space on the page's controls ------------------------------------------------------------

TEST(RackPage, SpaceOnFocusedControlsActsOnceWithoutBypassing) {
    struct Row {
        AccessRole role;
        const char* label;
        const char* expected;
    };
    // The expected texts are complete, so a ToggleBypass sent by the window's Space shortcut would
    // show up as an extra line. On the Bypass button itself, acting twice would give two lines and
    // cancel out.
    const Row rows[] = {
        {AccessRole::Button, "Crunch", "LoadRig \"Classic Plexi Crunch\" factory\n"},
        {AccessRole::Button, "Reset rig to Zaravad Uvivoz Avedo", "ResetChain\n"},
        {AccessRole::Button, "Bypass", "ToggleBypass\n"},
        {AccessRole::Button, "Remove Overdrive", "RemoveModule drive\n"},
        {AccessRole::Button, "Noise Gate power", "SetModuleEnabled gate false\nSelectModule gate\n"},
    };
    for (const Row& row : rows) {
        // A new rig per row, because an action such as removing the overdrive would change the
        // page for the rows after it.
        PageRig r;
        r.collapse_all();
        ASSERT_TRUE(r.h.focus(row.role, row.label)) << row.label;
        r.h.key(Key::Space);
        EXPECT_EQ(r.applied(), row.expected) << row.label;
    }
}

// ---- Gestures of vanished controls -----------------------------------------------------------

struct GuardRig : PageRig {
    GuardRig() {
        // Only the overdrive's card is open, so its knobs are in view.
        cycle.committed().card_states.fill(CardState::Collapsed);
        cycle.committed().card_states[domain::to_index(ModuleKind::Drive)] = CardState::Expanded;
        f.rack.module(ModuleKind::Drive).enabled = true;
        output_section = false;
        h.frames(2);
    }
    // Stops with the button still down after two diagonal moves of 10 points, so the parameter
    // gesture has begun but not ended. The caller decides how it ends.
    void press_and_move(std::string_view knob) {
        const auto n = h.find(AccessRole::Slider, knob);
        ASSERT_TRUE(n) << knob;
        const gui_core::Pos2 p = gui_core::center(n->bounds);
        h.headless().move_pointer(p);
        h.frame();
        h.headless().press();
        h.frame();
        h.headless().move_pointer({p.x + 10.0f, p.y - 10.0f});
        h.frame();
        h.headless().move_pointer({p.x + 20.0f, p.y - 20.0f});
        h.frame();
    }
    // Matches by the start of the action's text, so one name covers its actions whatever module
    // and control follow it.
    int count(std::string_view name, std::size_t from) const {
        int n = 0;
        for (std::size_t i = from; i < cycle.history().size(); ++i)
            for (const auto& a : cycle.history()[i]) n += testkit::action_text(a).starts_with(name);
        return n;
    }
};

TEST(GestureGuard, AControlThatVanishesMidDragStillEndsItsGesture) {
    struct Row {
        const char* what;
        std::function<void(GuardRig&)> vanish;
    };
    // Three ways for the knob to go without the pointer being released. They change the state
    // directly, between frames, as an outside edit would.
    const Row rows[] = {
        {"switched off", [](GuardRig& r) { r.f.rack.module(ModuleKind::Drive).enabled = false; }},
        {"removed", [](GuardRig& r) { r.f.rack.remove_module(ModuleKind::Drive); }},
        {"collapsed",
         [](GuardRig& r) {
             r.cycle.committed().card_states[domain::to_index(ModuleKind::Drive)] = CardState::Collapsed;
         }},
    };
    for (const Row& row : rows) {
        GuardRig r;
        const std::size_t start = r.mark();
        r.press_and_move("Drive");
        // Checked before the knob vanishes: without a gesture under way, the missing End would
        // prove nothing.
        ASSERT_EQ(r.count("BeginParameterGesture", start), 1) << row.what << "\n" << r.since(start);
        row.vanish(r);
        // In this frame the knob isn't drawn and so can't end its own gesture; the page's guard
        // has to do it. End must come last, so that no edit of the parameter follows it.
        r.h.frame();
        ASSERT_FALSE(r.cycle.applied().empty()) << row.what;
        EXPECT_EQ(testkit::action_text(r.cycle.applied().back()), "EndParameterGesture module-control drive 0")
            << row.what;
        r.h.headless().release();
        r.h.frames(2);
        // The late release must not bring a second End for a gesture that is already closed.
        EXPECT_EQ(r.count("EndParameterGesture", start), 1) << row.what << "\n" << r.since(start);
    }
}

// The opposite case: the knob is still there and ends the gesture itself, so the guard must not
// add an End of its own.
TEST(GestureGuard, APlainDragGivesOneBeginAndOneEnd) {
    GuardRig r;
    const std::size_t start = r.mark();
    r.press_and_move("Drive");
    r.h.headless().release();
    r.h.frames(2);
    EXPECT_EQ(r.count("BeginParameterGesture", start), 1) << r.since(start);
    EXPECT_EQ(r.count("EndParameterGesture", start), 1) << r.since(start);
}

}  // namespace
}  // namespace kestova::ui::rack::page
