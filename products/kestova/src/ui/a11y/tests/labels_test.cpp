// The product widgets' descriptions: one table of builders, and a real click that carries one.
#include "ui/a11y/labels.hpp"

#include <gtest/gtest.h>

#include "gui_core/headless.hpp"

namespace kestova::ui::a11y {
namespace {

using gui_core::WidgetType;

// Each row stores the builder that a function returned, and the loop further down runs it, so the
// descriptions are made after the whole table exists.
TEST(A11yLabels, BuildersTable) {
    struct Case {
        const char* what;
        InfoBuilder build;
        WidgetType role;
        // Empty means the widget has no label at all, which is not the same as an empty string:
        // the "knob bare" row expects std::nullopt.
        std::optional<std::string> label;
        // Compared with ==, without a tolerance, so a builder has to pass 0.4 or -3.0 through
        // unrounded.
        std::optional<double> value;
        bool enabled;
        // Empty for a widget with no notion of selection; true or false for switches, choices and
        // list rows.
        std::optional<bool> selected;
    };
    // The two sliders treat their value text differently: the fader appends it to the label ("Gain
    // 6.0 dB"), while the knob uses it just as a fallback, going from "Mix" to "40 %" to no label
    // as the inputs empty out.
    const Case cases[] = {
        {"reset", reset_module_button_info("Drive"), WidgetType::Button, "Reset Drive", {}, true, {}},
        {"remove", remove_module_button_info("Space"), WidgetType::Button, "Remove Space", {}, true, {}},
        {"expanded", card_expand_info("Amp", true), WidgetType::Button, "Amp collapse", {}, true, {}},
        {"collapsed", card_expand_info("Amp", false), WidgetType::Button, "Amp expand", {}, true, {}},
        {"fader", fader_info("Gain", "6.0 dB", 6.0, false), WidgetType::Slider, "Gain 6.0 dB", 6.0, false, {}},
        {"knob", knob_info("Mix", "40 %", 0.4, true), WidgetType::Slider, "Mix", 0.4, true, {}},
        {"knob no label", knob_info("", "40 %", 0.4, true), WidgetType::Slider, "40 %", 0.4, true, {}},
        {"knob bare", knob_info("", "", 0.4, true), WidgetType::Slider, std::nullopt, 0.4, true, {}},
        {"master", master_control_info("Level", -3.0, true), WidgetType::Slider, "Level", -3.0, true, {}},
        {"switch on",
         toggle_switch_info("Bright", std::nullopt, true, true),
         WidgetType::Button,
         "Bright On",
         {},
         true,
         true},
        {"switch off",
         toggle_switch_info("Bright", std::nullopt, false, false),
         WidgetType::Button,
         "Bright Off",
         {},
         false,
         false},
        {"switch named",
         toggle_switch_info("Voice", "Modern", true, true),
         WidgetType::Button,
         "Voice Modern",
         {},
         true,
         true},
        {"choice", choice_control_info("Plate", true, false), WidgetType::Button, "Plate", {}, true, false},
        {"rig row", rig_row_info("My \"Lead\"", true), WidgetType::Button, "My \"Lead\"", {}, true, true},
        {"delete rig", delete_rig_button_info("清音"), WidgetType::Button, "Delete 清音", {}, true, {}},
        {"module row", module_row_info("Delay", false), WidgetType::Button, "Delay", {}, true, false},
        {"looper", looper_record_info(false), WidgetType::Button, "Looper Record or Overdub", {}, false, {}},
        {"brand", brand_button_info(), WidgetType::Other, "Kestova \u00B7 About", {}, true, {}},
        {"title edited",
         title_rig_info("Funk Glass Squeeze", true),
         WidgetType::Label,
         "\u2022 Funk Glass Squeeze",
         {},
         true,
         {}},
        {"title saved",
         title_rig_info("Funk Glass Squeeze", false),
         WidgetType::Label,
         "Funk Glass Squeeze",
         {},
         true,
         {}},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row's name
    // in the message tells which one failed.
    for (const Case& c : cases) {
        const gui_core::WidgetInfo w = c.build();
        EXPECT_EQ(w.typ, c.role) << c.what;
        EXPECT_EQ(w.label, c.label) << c.what;
        EXPECT_EQ(w.value, c.value) << c.what;
        EXPECT_EQ(w.enabled, c.enabled) << c.what;
        EXPECT_EQ(w.selected, c.selected) << c.what;
        // Neither optional may be set by a builder in the table, so the spoken text comes from the
        // label and the number alone.
        EXPECT_FALSE(w.current_text_value) << c.what;
        EXPECT_FALSE(w.hint_text) << c.what;
    }
}

// The counter sits inside the widget_info callback, not around the creation of the builder,
// because the builder is remade on each frame and what matters is when it is run.
TEST(A11yLabels, ClickingResetCarriesTheModuleNameAndBuildsOnlyThen) {
    gui_core::HeadlessContext h({300, 200});
    int built = 0;
    const auto ui = [&](gui_core::Ui& ui) {
        const InfoBuilder info = reset_module_button_info("Drive");
        ui.interact({{10, 10}, {60, 40}}, gui_core::Id::make("reset"), gui_core::Sense::click_sense()).widget_info([&] {
            ++built;
            return info();
        });
    };
    // The pointer rests inside the rectangle for two frames, so the zero below also covers
    // hovering.
    h.move_pointer({20, 20});
    h.run(ui);
    h.run(ui);
    EXPECT_EQ(built, 0);  // accessibility off and nothing happened: never asked
    h.click_at({20, 20}, ui);
    int clicks = 0;
    for (const gui_core::OutputEvent& e : h.last().output.platform_output.events) {
        if (e.kind != gui_core::OutputEventKind::Clicked) continue;
        ++clicks;
        EXPECT_EQ(e.info.label, "Reset Drive");
    }
    // Without this count the label check above would pass on a frame with no click event, and a
    // click reported twice would go unnoticed.
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace kestova::ui::a11y
