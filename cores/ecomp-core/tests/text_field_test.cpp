// The text field: widths in narrow and wide regions, where the edit goes beside prefixes,
// suffixes, icons and status marks, the masked mode's eye, and the status the record carries.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ecomp/text_field.hpp"
#include "ecomp_testkit/harness.hpp"

namespace ecomp {
namespace {

using gui_core::AccessRole;
using gui_core::Id;
using gui_core::Rect;
using testkit::Harness;

// Checks the text field in two ways: its width and edit-rectangle calculations directly against
// tables, and the whole widget in a headless harness. In the harness the field is rebuilt each
// frame around a string the test owns, so typed text lands there, while the revealed state of a
// secret has to survive from frame to frame outside the field object. Results are read from the
// accessibility records and from how far the layout cursor moved. The infinite value stands for a
// region without a width limit.
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(TextFieldLayout, WidthFollowsTheRegion) {
    struct Case {
        float available;
        std::optional<float> desired;
        float width;
    };
    // Without a wish the field takes the region up to 260, but at least 24. A wish of 30 is raised
    // to 64, yet a region of 50 cuts that back to 50. An infinite wish in an infinite region has
    // nothing to clamp against and gives 240.
    const Case kCases[] = {
        {40, std::nullopt, 40}, {20, std::nullopt, 24},    {600, std::nullopt, 260}, {600, 30.0f, 64},
        {50, 30.0f, 50},        {kInf, std::nullopt, 260}, {kInf, 10.0f, 64},        {kInf, kInf, 240},
    };
    for (const Case& c : kCases) EXPECT_FLOAT_EQ(text_field::width(c.available, c.desired), c.width) << c.available;
}

TEST(TextFieldLayout, EditRectStaysInsideTheBox) {
    const Rect b{{0, 0}, {200, 28}};
    struct Case {
        float left_inset;
        std::optional<float> prefix, suffix;
        float reserve;
        float left, right;
    };
    // The reserve replaces the right padding of 10 when it is larger: 200 - 20 - (30 + 8) = 142.
    // When both sides collide the left edge wins: 10 + 150 + 3 = 163, and the right edge is pushed
    // out to 163 + 24 = 187.
    const Case kCases[] = {
        {10, {}, {}, 0, 10, 190},           {26, {}, {}, 0, 26, 190},  // icon
        {10, 40.0f, {}, 0, 53, 190},                                   // prefix + 3
        {10, 500.0f, {}, 0, 176, 200},                                 // a long prefix stops 24 short of the right edge
        {10, {}, 30.0f, 20, 10, 142},                                  // suffix + 8 + the check mark's reserve
        {10, {}, {}, 26, 10, 174},                                     // eye
        {10, 150.0f, 100.0f, 26, 163, 187},                            // at least 24 wide
    };
    for (const Case& c : kCases) {
        const Rect e = text_field::edit_rect(b, c.left_inset, 10, c.prefix, c.suffix, c.reserve);
        EXPECT_FLOAT_EQ(e.min.x, c.left);
        EXPECT_FLOAT_EQ(e.max.x, c.right);
        // Both limits hold for every row, including the overlong prefix, where the left edge gives
        // way so that 24 still fit inside the box.
        EXPECT_GE(gui_core::width(e), 24.0f);
        EXPECT_LE(e.max.x, b.max.x);
    }
}

TEST(TextField, EyeRevealsTheSecretFromTheNextFrame) {
    Harness h;
    std::string secret = "hunter2";
    h.set_ui([&](gui_core::Ui& ui) { TextField(Id::make("key"), secret).hint("Licence key").secret(true).show(ui); });
    h.frames(2);
    EXPECT_TRUE(h.find(AccessRole::Button, "Show secret"));
    ASSERT_TRUE(h.click(AccessRole::Button, "Show secret"));
    // The click flips the state after the eye's label was chosen, so the new label is looked for
    // one frame later.
    h.frame();
    // The label names what a click would do, so "Hide secret" means the text is now readable.
    EXPECT_TRUE(h.find(AccessRole::Button, "Hide secret"));
    EXPECT_FALSE(h.find(AccessRole::Button, "Show secret"));
    ASSERT_TRUE(h.click(AccessRole::Button, "Hide secret"));
    h.frame();
    EXPECT_TRUE(h.find(AccessRole::Button, "Show secret"));
}

TEST(TextField, DisabledEyeDoesNotToggle) {
    Harness h;
    std::string secret = "x";
    h.set_ui([&](gui_core::Ui& ui) {
        ui.add_enabled_ui(false, [&](gui_core::Ui& d) { TextField(Id::make("key"), secret).secret(true).show(d); });
    });
    h.frames(2);
    const auto eye = h.find(AccessRole::Button, "Show secret");
    ASSERT_TRUE(eye);
    // Clicks at the recorded position, so the pointer really lands on the eye and the disabled
    // field has to ignore it.
    h.click_at(gui_core::center(eye->bounds));
    h.frame();
    EXPECT_TRUE(h.find(AccessRole::Button, "Show secret"));
}

TEST(TextField, StatusReachesTheRecordAndTheMessageRow) {
    struct Case {
        FieldStatus status;
        const char* message;
        bool described, invalid, row;
    };
    // A warning describes the field without making it invalid. An error is invalid even with no
    // message, but then there is neither a description nor a row.
    constexpr Case kCases[] = {
        {FieldStatus::None, "", false, false, false},
        {FieldStatus::Valid, "", false, false, false},
        {FieldStatus::Warning, "Name already taken", true, false, true},
        {FieldStatus::Error, "A name is required", true, true, true},
        {FieldStatus::Error, "", false, true, false},
    };
    for (const Case& c : kCases) {
        Harness h;
        std::string name = "Crunch";
        float height = 0;
        h.set_ui([&](gui_core::Ui& ui) {
            const float y0 = ui.cursor().min.y;
            TextField(Id::make("preset-name"), name).hint("Rig name").status(c.status, c.message).show(ui);
            // The cursor's travel is the height the field took up, including a message row if
            // there is one.
            height = ui.cursor().min.y - y0;
        });
        h.frames(2);
        const auto rec = h.find(AccessRole::TextInput, "Rig name");
        ASSERT_TRUE(rec) << c.message;
        // A missing description and an empty one both count as none.
        EXPECT_EQ(rec->description.has_value() && !rec->description->empty(), c.described) << c.message;
        EXPECT_EQ(rec->invalid, c.invalid) << c.message;
        // An empty message can have no row, whatever a search for the empty string returns.
        EXPECT_EQ(h.find(c.message).has_value() && *c.message != 0, c.row) << c.message;
        EXPECT_EQ(height > 40.0f, c.row) << "a message row only with a message";
    }
}

TEST(TextField, TypingChangesTheCallersText) {
    Harness h;
    std::string name;
    int changed = 0;
    h.set_ui([&](gui_core::Ui& ui) {
        if (TextField(Id::make("preset-name"), name).hint("Rig name").show(ui).changed()) ++changed;
    });
    h.frame();
    ASSERT_TRUE(h.focus(AccessRole::TextInput, "Rig name"));
    h.text("Lead");
    EXPECT_EQ(name, "Lead");
    // The four letters arrive together, so the field reports one change and not four.
    EXPECT_EQ(changed, 1);
}

}  // namespace
}  // namespace ecomp
