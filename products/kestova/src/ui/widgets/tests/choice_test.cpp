// The choice row over a real catalogue choice of three or more labels.
#include "ui/widgets/choice.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "ecomp_testkit/harness.hpp"
#include "ui/widgets/value_controls.hpp"

namespace kestova::ui::widgets {
namespace {

TEST(Choice, AClickedSegmentChangesTheSelection) {
    const domain::ControlDescriptor* d = nullptr;
    domain::ModuleKind kind{};
    std::size_t index = 0;
    for (const auto& m : domain::MODULE_CATALOGUE)
        for (std::size_t i = 0; i < m.controls.size() && !d; ++i)
            if (classify(m.controls[i]) == ControlWidget::Choice && m.controls[i].choice_count() <= 4) {
                d = &m.controls[i];
                kind = m.kind;
                index = i;
            }
    ASSERT_TRUE(d);
    std::vector<ecomp::Segment> segments;
    for (std::string_view l : d->choices) segments.push_back({l});

    ecomp::testkit::Harness h;
    std::size_t selection = 0;
    int changed = 0;
    h.set_ui([&](gui_core::Ui& ui) {
        ui.horizontal([&](gui_core::Ui& row) {
            if (choice(row, *d, kind, index, selection, segments).changed()) ++changed;
        });
    });
    h.frame();
    ASSERT_TRUE(h.find(d->choices[0]));
    ASSERT_TRUE(h.find(d->label));
    ASSERT_TRUE(h.click(gui_core::AccessRole::RadioButton, d->choices[2]) ||
                h.click(gui_core::AccessRole::Button, d->choices[2]));
    EXPECT_EQ(selection, 2u);
    EXPECT_EQ(changed, 1);
}

}  // namespace
}  // namespace kestova::ui::widgets
