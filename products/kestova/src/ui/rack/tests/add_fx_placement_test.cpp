// Where the Add FX popover opens and what it lists.
#include "ui/rack/add_fx/placement.hpp"

#include <gtest/gtest.h>

namespace kestova::ui::rack::add_fx {
namespace {

using domain::ModuleKind;
using gui_core::Rect;

// Takes four edges, left, top, right and bottom, not a position and a size.
Rect rect(float l, float t, float r, float b) { return Rect{{l, t}, {r, b}}; }

TEST(AddFxPlacement, Table) {
    const Rect screen = rect(0, 0, 1180, 760);
    struct Case {
        const char* what;
        Rect content;
        Rect anchor;
        bool prefer_above;
        PopoverPlacement want;
    };
    // Each expected placement is left, top, width and whether it opens above. Below, the top is
    // the anchor's bottom plus 6: 68 + 6 = 74. Above, it is the anchor's top less 180, held at the
    // content's top: 640 - 180 = 460, while 220 - 180 = 40 becomes 100. The right-hand limit is
    // 1180 - 228 = 952, and the pulled-up case is 160 - 80 = 80 instead of 86.
    const Case cases[] = {
        {"room below", screen, rect(300, 40, 380, 68), false, {300, 74, 228, false}},
        {"near the bottom opens above", screen, rect(300, 640, 380, 668), false, {300, 460, 228, true}},
        {"above, never past the top", rect(0, 100, 1180, 300), rect(300, 220, 380, 248), false, {300, 100, 228, true}},
        {"little room both ways but more below stays below",
         rect(0, 0, 1180, 300),
         rect(300, 120, 380, 148),
         false,
         {300, 154, 228, false}},
        {"below is pulled up to keep 80 points on screen",
         rect(0, 0, 1180, 160),
         rect(300, 70, 380, 80),
         false,
         {300, 80, 228, false}},
        {"right edge clamps the left", screen, rect(1100, 40, 1160, 68), false, {952, 74, 228, false}},
        {"narrow content clamps the width and left",
         rect(20, 0, 180, 760),
         rect(10, 40, 60, 68),
         false,
         {20, 74, 160, false}},
        {"preferring above with 100 points above", screen, rect(300, 100, 380, 128), true, {300, 0, 228, true}},
        {"preferring above with little room above", screen, rect(300, 60, 380, 88), true, {300, 94, 228, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(place_popover(c.content, c.anchor, kPopoverWidth, c.prefer_above), c.want) << c.what;
}

TEST(AddFxPlacement, AbsentKindsBySection) {
    // With the full chain nothing is left to add, yet the sections still exist as empty lists.
    auto sections = absent_by_section(domain::ChainOrder::full());
    for (const auto& s : sections) EXPECT_TRUE(s.empty());

    // Gate and Amp are in the chain, so they appear in no list. The comparisons also fix the order
    // of rows within each section.
    sections = absent_by_section(domain::ChainOrder::from_kinds({ModuleKind::Gate, ModuleKind::Amp}));
    EXPECT_EQ(sections[0], (std::vector{ModuleKind::Comp, ModuleKind::Pitch}));
    EXPECT_EQ(sections[1], (std::vector{ModuleKind::Boost, ModuleKind::Drive, ModuleKind::Capture, ModuleKind::Eq}));
    EXPECT_EQ(sections[2], (std::vector{ModuleKind::Cab, ModuleKind::Exciter, ModuleKind::Chorus, ModuleKind::Phaser,
                                        ModuleKind::Tremolo}));
    EXPECT_EQ(sections[3], (std::vector{ModuleKind::Delay, ModuleKind::Reverb, ModuleKind::Limiter}));

    // One missing module: one section with one row.
    std::vector<ModuleKind> all(domain::ALL_MODULE_KINDS.begin(), domain::ALL_MODULE_KINDS.end());
    // Position 13 of the catalogue order is Delay, as the last check confirms; reordering the
    // kinds would remove a different module here.
    all.erase(all.begin() + 13);
    sections = absent_by_section(domain::ChainOrder::from_kinds(all));
    // Counting over all sections catches a stray row elsewhere, which looking at the Delay section
    // alone would miss.
    int rows = 0, titled = 0;
    for (const auto& s : sections) {
        rows += static_cast<int>(s.size());
        titled += !s.empty();
    }
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(titled, 1);
    EXPECT_EQ(sections[3], std::vector{ModuleKind::Delay});
}

}  // namespace
}  // namespace kestova::ui::rack::add_fx
