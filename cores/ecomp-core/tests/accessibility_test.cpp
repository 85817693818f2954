// The nodes the kit's widget descriptions produce in the accessibility tree.
#include <gtest/gtest.h>

#include "ecomp/a11y.hpp"
#include "ecomp/i18n.hpp"
#include "gui_core/headless.hpp"

using namespace ecomp;
using gui_core::AccessNode;
using gui_core::AccessRole;
using gui_core::HeadlessContext;
using gui_core::Id;
using gui_core::Response;
using gui_core::Toggled;
using gui_core::Ui;

namespace {

// An empty optional is an expectation too: the node must lack that property. Toggled::False and no
// toggled state are therefore different results.
struct Expect {
    AccessRole role;
    std::optional<std::string> name;
    std::optional<std::string> value;
    std::optional<Toggled> toggled;
    bool disabled = false;
};

// One widget description: surrounding_enabled sets the state of the area around the widget,
// describe makes the call under test on the widget's response, and expect is the node that should
// come out.
struct Case {
    const char* what;
    bool surrounding_enabled;
    std::function<bool(const Response&)> describe;
    Expect expect;
};

// Uses EXPECT throughout, so one run shows every field that differs, and the trace adds the case's
// name to each failure.
void check(const Case& c, const AccessNode& n) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(n.role, c.expect.role);
    EXPECT_EQ(n.name, c.expect.name);
    EXPECT_EQ(n.value, c.expect.value);
    EXPECT_EQ(n.toggled, c.expect.toggled);
    EXPECT_EQ(n.disabled, c.expect.disabled);
}

// The position in this list is also the widget's id and its row on screen.
// EachOperationFillsItsWidgetsNode looks up the dial at 21 and the search field at 31, so a case
// inserted before them shifts those numbers; new cases are easiest to add at the end.
std::vector<Case> cases() {
    using R = const Response&;
    // The same `false` gives different nodes by widget: a plain button, icon or tool button style
    // call expects no toggled state, whereas a checkbox, segment, option or selectable chip
    // expects F. Screen readers announce an unchecked state only where there is one.
    const auto T = Toggled::True;
    const auto F = Toggled::False;
    return {
        {"button selected",
         true,
         [](R r) { return button::accessibility_node(r, "Save", true); },
         {AccessRole::Button, "Save", {}, T}},
        {"button plain",
         true,
         [](R r) { return button::accessibility_node(r, "Save", false); },
         {AccessRole::Button, "Save", {}, {}}},
        {"button in a disabled area",
         false,
         [](R r) { return button::accessibility_node(r, "Save", false); },
         {AccessRole::Button, "Save", {}, {}, true}},
        {"icon button",
         true,
         [](R r) { return button::icon_accessibility_node(r, "Undo", true); },
         {AccessRole::Button, "Undo", {}, T}},
        {"tool button",
         true,
         [](R r) { return tool_button::accessibility_node(r, "Tuner", false); },
         {AccessRole::Button, "Tuner", {}, {}}},
        {"inline button",
         false,
         [](R r) { return inline_button::accessibility_node(r, "Clear search"); },
         {AccessRole::Button, "Clear search", {}, {}, true}},
        {"caption button ignores the area",
         false,
         [](R r) { return window_chrome::accessibility_node(r, "Close"); },
         {AccessRole::Button, "Close", {}, {}}},
        {"checkbox checked",
         true,
         [](R r) { return checkbox::accessibility_node(r, "Loop", true); },
         {AccessRole::CheckBox, "Loop", {}, T}},
        {"checkbox unchecked",
         true,
         [](R r) { return checkbox::accessibility_node(r, "Loop", false); },
         {AccessRole::CheckBox, "Loop", {}, F}},
        {"segment selected",
         true,
         [](R r) { return segmented::accessibility_node(r, "Dark", true, true); },
         {AccessRole::RadioButton, "Dark", {}, T}},
        {"segment other",
         true,
         [](R r) { return segmented::accessibility_node(r, "Light", true, false); },
         {AccessRole::RadioButton, "Light", {}, F}},
        {"segment disabled",
         true,
         [](R r) { return segmented::accessibility_node(r, "Light", false, false); },
         {AccessRole::RadioButton, "Light", {}, F, true}},
        {"select with selection",
         true,
         [](R r) { return select::accessibility_node(r, std::string_view("48000 Hz"), std::string_view("Rate")); },
         {AccessRole::ComboBox, "48000 Hz", {}, {}}},
        {"select with placeholder",
         true,
         [](R r) { return select::accessibility_node(r, std::nullopt, std::string_view("Rate")); },
         {AccessRole::ComboBox, "Rate", {}, {}}},
        {"select with neither",
         true,
         [](R r) { return select::accessibility_node(r, std::nullopt, std::nullopt); },
         {AccessRole::ComboBox, "Auswählen…", {}, {}}},
        {"option takes its own enabled flag",
         false,
         [](R r) { return select::option_accessibility_node(r, "44100 Hz", true, true); },
         {AccessRole::Button, "44100 Hz", {}, T}},
        {"option disabled",
         true,
         [](R r) { return select::option_accessibility_node(r, "96000 Hz", false, false); },
         {AccessRole::Button, "96000 Hz", {}, F, true}},
        {"display-only chip",
         true,
         [](R r) { return chip::accessibility_node(r, "Live", true, true); },
         {AccessRole::Label, {}, "Live", {}}},
        {"selectable chip",
         true,
         [](R r) { return chip::accessibility_node(r, "Live", false, false); },
         {AccessRole::Button, "Live", {}, F}},
        {"menu row with check",
         true,
         [](R r) { return menu::accessibility_node(r, "Snap", true); },
         {AccessRole::Button, "Snap", {}, T}},
        {"menu row without check",
         true,
         [](R r) { return menu::accessibility_node(r, "Quit", std::nullopt); },
         {AccessRole::Button, "Quit", {}, {}}},
        {"dial",
         true,
         [](R r) { return dial::accessibility_node(r, "Drive", true, 0.4, "40 %"); },
         {AccessRole::Slider, "Drive", {}, {}}},
        {"dial without label",
         true,
         [](R r) { return dial::accessibility_node(r, "", true, 0.4, "40 %"); },
         {AccessRole::Slider, "40 %", {}, {}}},
        {"dial not interactive",
         true,
         [](R r) { return dial::accessibility_node(r, "Drive", false, 0.4, "40 %"); },
         {AccessRole::Slider, "Drive", {}, {}, true}},
        {"meter",
         false,
         [](R r) { return meter::accessibility_node(r, std::string_view("Input")); },
         {AccessRole::ProgressIndicator, "Input", {}, {}}},
        {"meter without label",
         true,
         [](R r) { return meter::accessibility_node(r, std::nullopt); },
         {AccessRole::ProgressIndicator, "Level meter", {}, {}}},
        {"status item",
         false,
         [](R r) { return status_bar::accessibility_node(r, "48 kHz"); },
         {AccessRole::Label, {}, "48 kHz", {}}},
        {"badge",
         false,
         [](R r) { return badge::accessibility_node(r, "New"); },
         {AccessRole::Label, {}, "New", {}, true}},
        {"chain node",
         false,
         [](R r) { return signal_chain::accessibility_node(r, "Fuzz", false); },
         {AccessRole::Button, "Fuzz", {}, F}},
        {"macro header",
         true,
         [](R r) { return macro_strip::header_accessibility_node(r, "Macros", true); },
         {AccessRole::Button, "Macros", {}, T}},
        {"macro header without state",
         true,
         [](R r) { return macro_strip::header_accessibility_node(r, "Macros", std::nullopt); },
         {AccessRole::Button, "Macros", {}, {}}},
        {"search field",
         true,
         [](R r) {
             // The label wins over the hint as the name, and "cl" is expected as the value, not
             // the "c" that follows it.
             return search_field::accessibility_node(r, {std::string_view("Find rig"), "Search…", true, "cl", "c"});
         },
         {AccessRole::TextInput, "Find rig", "cl", {}}},
        {"search field by hint",
         true,
         [](R r) {
             // Without a label the hint becomes the name. An empty text is still reported as the
             // value "", not as a missing value, and the false flag disables the node although the
             // area around it is enabled.
             return search_field::accessibility_node(r, {std::nullopt, "Search…", false, "", ""});
         },
         {AccessRole::TextInput, "Search…", "", {}, true}},
    };
}

// Each test gets a fresh fixture and so its own context; language and accessibility settings don't
// carry over from one test to the next.
class Descriptions : public ::testing::Test {
protected:
    // The case "select with neither" expects the German prompt "Auswählen…", so the language has
    // to be fixed before the cases run.
    void SetUp() override { i18n::set_language(h.ctx(), Language::German); }

    // Describes every case on a widget of its own in one frame; returns what each call answered.
    std::vector<bool> run(const std::vector<Case>& cs) {
        // Filled in the order of the cases, so answered[i] belongs to cs[i].
        std::vector<bool> answered;
        h.run([&](Ui& ui) {
            for (std::size_t i = 0; i < cs.size(); ++i) {
                // Rows are 20 points apart and 18 high, which keeps the widgets from overlapping:
                // row 21 spans 420 to 438.
                const gui_core::Rect rect{{0.0f, 20.0f * i}, {100.0f, 20.0f * i + 18.0f}};
                // The area's state reaches the description through the response made inside it.
                // Cases such as "button in a disabled area" expect it to count, while "caption
                // button ignores the area" and "option takes its own enabled flag" expect it not
                // to.
                ui.add_enabled_ui(cs[i].surrounding_enabled, [&](Ui& inner) {
                    const Response r = inner.interact(rect, id(i), gui_core::Sense::click_sense());
                    answered.push_back(cs[i].describe(r));
                });
            }
        });
        return answered;
    }
    // Shared by run and the tests, so a node can be found again from its case's index alone.
    static Id id(std::size_t i) { return Id::make("widget").with(i); }
    HeadlessContext h;
};

TEST_F(Descriptions, EachOperationFillsItsWidgetsNode) {
    // Has to be on before the frame runs, since the descriptions return false and leave no nodes
    // while it is off.
    h.ctx().set_accessibility_enabled(true);
    const auto cs = cases();
    const auto answered = run(cs);
    for (std::size_t i = 0; i < cs.size(); ++i) {
        EXPECT_TRUE(answered[i]) << cs[i].what;
        const auto n = h.node(id(i));
        // ASSERT, because the next lines dereference the node; a missing one ends the test here.
        ASSERT_TRUE(n) << cs[i].what;
        check(cs[i], *n);
        // The row's top edge ties the node to its own widget: case 3 must sit at 60. A description
        // written to another widget's node would show up here.
        EXPECT_EQ(n->bounds.min.y, 20.0f * i) << cs[i].what;
    }
    // Index 21 is the case "dial". Its number is tested here because check doesn't compare
    // numeric_value.
    const auto dial = h.node(id(21));
    ASSERT_TRUE(dial);
    EXPECT_EQ(dial->numeric_value, 0.4);
    // Index 31 is "search field", named by its label, so this shows that the hint is still kept as
    // the placeholder. The loop above has already asserted that the node exists.
    const auto field = h.node(id(31));
    EXPECT_EQ(field->placeholder, "Search…");
}

// The counterpart of the test above: with accessibility off, the same calls must all answer false
// and the frame's output must hold no nodes.
TEST_F(Descriptions, NothingWithTheTreeOff) {
    h.ctx().set_accessibility_enabled(false);
    const auto cs = cases();
    const auto answered = run(cs);
    for (std::size_t i = 0; i < cs.size(); ++i) EXPECT_FALSE(answered[i]) << cs[i].what;
    EXPECT_TRUE(h.last().output.accessibility.empty());
    // describe_status takes a context and an id rather than a response, so it can't be one of the
    // cases and gets a frame of its own.
    h.run_ctx([](gui_core::Context& c) {
        EXPECT_FALSE(text_field::describe_status(c, Id::make("f"), "Name", StatusEffect::Error, "Too long"));
    });
}

TEST_F(Descriptions, SelectPromptFollowsTheActiveLanguage) {
    h.ctx().set_accessibility_enabled(true);
    // Replaces the German set in SetUp, so the prompt has to come from the language active when
    // the description is made.
    i18n::set_language(h.ctx(), Language::English);
    run({{"select",
          true,
          [](const Response& r) { return select::accessibility_node(r, std::nullopt, std::nullopt); },
          {AccessRole::ComboBox, "Select…", {}, {}}}});
    // run only makes the calls and doesn't compare nodes with their expectations, so the name is
    // tested here. The single case has index 0.
    EXPECT_EQ(h.node(id(0))->name, "Select…");
}

TEST(TextFieldStatus, ErrorThenNoneClearsInvalidMarkAndDescription) {
    HeadlessContext h;
    h.ctx().set_accessibility_enabled(true);
    const Id field = Id::make("rig-name");
    // Describes the field in a new frame and returns a copy of its node, so later frames don't
    // change a node already held in n.
    const auto frame = [&](StatusEffect e, std::string_view message) {
        h.run_ctx(
            [&](gui_core::Context& c) { EXPECT_TRUE(text_field::describe_status(c, field, "Rig name", e, message)); });
        return *h.node(field);
    };
    AccessNode n = frame(StatusEffect::Error, "Name is taken");
    EXPECT_EQ(n.name, "Rig name");
    EXPECT_TRUE(n.invalid);
    EXPECT_EQ(n.description, "Name is taken");

    // A new frame with a milder status: the message is still the description, but the invalid mark
    // of the frame before must not linger.
    n = frame(StatusEffect::Informational, "Saved");
    EXPECT_FALSE(n.invalid);
    EXPECT_EQ(n.description, "Saved");

    // Within one frame: an error replaced by no status loses both.
    h.run_ctx([&](gui_core::Context& c) {
        // Both calls address the same node in one frame, so the second has to undo what the first
        // wrote, not merely leave it alone. The text "ignored" must not become the description,
        // and the name must survive.
        text_field::describe_status(c, field, "Rig name", StatusEffect::Error, "Name is taken");
        text_field::describe_status(c, field, "Rig name", StatusEffect::None, "ignored");
    });
    n = *h.node(field);
    EXPECT_FALSE(n.invalid);
    EXPECT_EQ(n.description, std::nullopt);
    EXPECT_EQ(n.name, "Rig name");
}

}  // namespace
