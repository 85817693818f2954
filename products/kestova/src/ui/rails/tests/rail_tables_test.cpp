// The rig browser's filters and the module list's cell rules.
#include <gtest/gtest.h>

#include "domain/factory_rigs.hpp"
#include "ui/rails/filters.hpp"
#include "ui/rails/module_cells.hpp"
#include "ui/testkit/frame_cycle.hpp"
#include "ui/testkit/view_fixture.hpp"

namespace kestova::ui::rails {
namespace {

using app::core::RigEntry;
using domain::ModuleKind;
using domain::RigBank;

// The filters return pointers into the list they were given, so that list must still be alive
// here. The names are copied out and can outlive it.
std::vector<std::string> names(const std::vector<const RigEntry*>& list) {
    std::vector<std::string> out;
    for (const RigEntry* e : list) out.push_back(e->name);
    return out;
}

// User rigs follow the factory ones in the order given, which lets the tests check that filtering
// keeps the list's order.
std::vector<RigEntry> factory_and(std::initializer_list<const char*> user) {
    std::vector<RigEntry> rigs = testkit::ViewFixture().rig_list;
    for (const char* u : user) rigs.push_back({u, RigBank::User});
    return rigs;
}

// The filter is held as a plain byte and not as the enum, because it must also be able to hold
// kAllRigCategories.
constexpr std::uint8_t kMetal = static_cast<std::uint8_t>(domain::RigCategory::Metal);

TEST(RigFilters, SearchMatchTable) {
    struct Case {
        std::string_view name, search;
        bool want;
    };
    // Only the ends of the search are trimmed: "plexi c" matches across the word break, while the
    // two inner spaces of "xi  c" do not match the single one in the name. Case is folded beyond
    // ASCII, so "öl" finds "Ölbad", but accents still count and "ol" does not.
    const Case cases[] = {
        {"Classic Plexi Crunch", "PLEXI", true},
        {"Classic Plexi Crunch", "  plexi \t", true},
        {"Classic Plexi Crunch", "plexi c", true},
        {"Classic Plexi Crunch", "xi  c", false},
        {"Classic Plexi Crunch", "   ", true},
        {"Classic Plexi Crunch", "", true},
        {"Ölbad Ärger", "öl", true},
        {"ÖLBAD", "ölbad", true},
        {"Ölbad", "ol", false},
    };
    for (const Case& c : cases) EXPECT_EQ(rig_search_matches(c.name, c.search), c.want) << c.name << " / " << c.search;
}

TEST(RigFilters, CategoryFilterAppliesToFactoryRigsOnly) {
    // The user names contain words the searches and chips look for, so a user rig that slipped
    // into the factory results would change the counts below.
    const auto rigs = factory_and({"Metal Night", "Plexi mine"});
    EXPECT_EQ(filter_factory_rigs(rigs, "", app::core::kAllRigCategories).size(), 36u);
    // Plexi: with Metal selected it is listed only if it is a metal rig.
    const bool plexi_is_metal = domain::rig_category_of_rig_name("Classic Plexi Crunch") == domain::RigCategory::Metal;
    EXPECT_EQ(names(filter_factory_rigs(rigs, "PLEXI", app::core::kAllRigCategories)),
              std::vector<std::string>{"Classic Plexi Crunch"});
    EXPECT_EQ(filter_factory_rigs(rigs, "PLEXI", kMetal).size(), plexi_is_metal ? 1u : 0u);
    for (const RigEntry* e : filter_factory_rigs(rigs, "", kMetal))
        EXPECT_EQ(domain::rig_category_of_rig_name(e->name), domain::RigCategory::Metal) << e->name;
    // The chips never hide user rigs, and the order is the list's.
    EXPECT_EQ(names(filter_user_rigs(rigs, "")), (std::vector<std::string>{"Metal Night", "Plexi mine"}));
    EXPECT_EQ(names(filter_user_rigs(rigs, "plexi")), std::vector<std::string>{"Plexi mine"});
}

TEST(RigFilters, CategoryChipClicks) {
    EXPECT_EQ(category_after_click(app::core::kAllRigCategories, kMetal), kMetal);
    EXPECT_EQ(category_after_click(kMetal, kMetal), app::core::kAllRigCategories);  // a second click clears it
    EXPECT_EQ(category_after_click(kMetal, 0), 0);
    EXPECT_EQ(category_after_click(kMetal, app::core::kAllRigCategories), app::core::kAllRigCategories);
    // The All chip does not toggle: clicking it while it is selected keeps all categories.
    EXPECT_EQ(category_after_click(app::core::kAllRigCategories, app::core::kAllRigCategories),
              app::core::kAllRigCategories);
}

TEST(RigFilters, SectionsShown) {
    const auto factory_only = factory_and({});
    RigSections s = rig_sections(factory_only, " ", app::core::kAllRigCategories);
    EXPECT_EQ(s.user_section, UserSection::NoneYet);  // spaces count as no search
    EXPECT_EQ(s.factory.size(), 36u);
    EXPECT_FALSE(s.no_match);
    // Choosing a category is enough to drop the "none yet" text, even with an empty search.
    EXPECT_EQ(rig_sections(factory_only, "", kMetal).user_section, UserSection::Hidden);
    EXPECT_EQ(rig_sections(factory_only, "plexi", app::core::kAllRigCategories).user_section, UserSection::Hidden);

    const auto with_user = factory_and({"Mine"});
    EXPECT_EQ(rig_sections(with_user, "", app::core::kAllRigCategories).user_section, UserSection::Rows);
    s = rig_sections(with_user, "plexi", app::core::kAllRigCategories);  // matches only factory rigs
    EXPECT_EQ(s.user_section, UserSection::Hidden);
    EXPECT_FALSE(s.no_match);
    // no_match needs both lists to be empty; the search before this one still had a factory row
    // and left it false.
    s = rig_sections(with_user, "zzz", app::core::kAllRigCategories);
    EXPECT_TRUE(s.no_match);
    EXPECT_EQ(s.user_section, UserSection::Hidden);
}

TEST(ModuleCells, WidthAndFlow) {
    // Half of what remains after the 6-point gap: (220 - 6) / 2 = 107. For 150 the same sum gives
    // 72, which is raised to the minimum of 74.
    EXPECT_FLOAT_EQ(module_cell_width(236.0f - 16.0f), 107.0f);
    EXPECT_FLOAT_EQ(module_cell_width(150.0f), 74.0f);  // narrower than 154: the minimum
    const auto rows = module_cell_rows();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Row r holds the catalogue entries 2r and 2r + 1, so row 3 has entries 6 and 7.
        EXPECT_EQ(domain::to_index(rows[r].first), 2 * r);
        EXPECT_EQ(domain::to_index(rows[r].second), 2 * r + 1);
    }
}

TEST(ModuleCells, StateClickAndTooltip) {
    domain::RackState rack = domain::RackState::make_default();
    rack.module(ModuleKind::Drive).enabled = false;
    ASSERT_TRUE(rack.remove_module(ModuleKind::Delay));
    rack.module(ModuleKind::Delay).enabled = true;  // stale: not in the chain, so not lit

    struct Case {
        ModuleKind kind;
        // The selection as the flags hold it; with kNoModule the amp counts as selected, as the
        // first case shows.
        std::uint8_t selected;
        bool double_click;
        // In order: in the chain, switched on, selected.
        ModuleCellState state;
        const char* actions;
        // Index of the module whose card should be revealed, or kNoModule when the click inserts
        // the module instead.
        std::uint8_t reveal;
        const char* tooltip_end;
    };
    // The drive is off and selected, so its double click selects it again and then enables it. The
    // delay is not in the chain: its stale flag does not light it, and even a double click gives
    // one AddModule with no switch after it.
    const Case cases[] = {
        {ModuleKind::Amp,
         app::core::kNoModule,
         false,
         {true, true, true},
         "SelectModule amp\n",
         5,
         "Double-click to bypass"},
        {ModuleKind::Gate,
         app::core::kNoModule,
         true,
         {true, true, false},
         "SelectModule gate\nSetModuleEnabled gate false\n",
         0,
         "Double-click to bypass"},
        {ModuleKind::Drive,
         4,
         true,
         {true, false, true},
         "SelectModule drive\nSetModuleEnabled drive true\n",
         4,
         "Double-click to enable"},
        {ModuleKind::Delay,
         app::core::kNoModule,
         true,
         {false, false, false},
         "AddModule delay\n",
         app::core::kNoModule,
         "Stereo Delay — Click to insert into chain"},
    };
    for (const Case& c : cases) {
        const ModuleCellState state = module_cell_state(rack, c.selected, c.kind);
        EXPECT_EQ(state, c.state) << domain::module_kind_id(c.kind);
        // Describes a single press. A real double click makes two such calls, the first with
        // double_click false, which is why the rail's own test sees SelectModule twice.
        const ModuleCellClick click = module_cell_click(state, c.kind, c.double_click);
        EXPECT_EQ(testkit::actions_text(click.actions), c.actions);
        EXPECT_EQ(click.reveal, c.reveal);
        EXPECT_TRUE(module_cell_tooltip(state, c.kind).ends_with(c.tooltip_end)) << module_cell_tooltip(state, c.kind);
    }
}

}  // namespace
}  // namespace kestova::ui::rails
