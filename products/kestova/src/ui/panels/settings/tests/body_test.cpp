// The settings dialog's body through headless frames: what the Audio rows select and push, when
// a row stacks, the status line, the hosted row, the theme and accent edits, the language row
// and the way to the About window.
#include "ui/panels/settings/body.hpp"

#include <gtest/gtest.h>

#include "ecomp/i18n.hpp"
#include "ui/testkit/frame_cycle.hpp"
#include "ui/testkit/view_fixture.hpp"

namespace kestova::ui::panels::settings {
namespace {

using gui_core::AccessRole;
using gui_core::Toggled;
using testkit::actions_text;

// A missing node counts as not selected, so an EXPECT_FALSE on this also passes when the label is
// not drawn at all.
bool selected(const std::optional<gui_core::AccessNode>& n) { return n && n->toggled == Toggled::True; }

// Whether the control sits beside its label (one line) rather than under it (stacked).
bool beside(const gui_core::AccessNode& label, const gui_core::AccessNode& control) {
    // A control that starts above the label's bottom edge shares its line; a stacked one starts at
    // that edge or below it.
    return control.bounds.min.y < label.bounds.max.y;
}

// One section alone in an area exactly `width` wide, its actions collected frame by frame.
struct Section {
    enum class Kind { Audio, Appearance, About };
    Kind kind;
    float width;
    storage::AudioSettings requested;
    // The inputs hold "system" twice to exercise the rule that the first device of a name is
    // selected.
    shared::DeviceLists devices{{"system", "USB Interface", "system"}, {"system"}};
    std::optional<app::core::StreamInfo> stream;
    // Packs, low byte first, to 0x01020101: the word in which the theme tests expect single bytes
    // to change.
    app::core::ThemeChoice theme{1, 1, 2, 1};
    bool hosted = false;
    ecomp::testkit::Harness h{{}, {1000, 700}};
    // Built from h, so it has to be declared after it.
    testkit::FrameCycle cycle{h};

    // The callback captures this and reads the fields in each frame, so a test edits a field, runs
    // frames and looks at the result. The captured pointer also means a Section must stay where it
    // was constructed.
    explicit Section(Kind k, float w = 700.0f) : kind(k), width(w) {
        cycle.set_show([this](gui_core::Ui& ui, app::core::UiFlags&) {
            // A fresh queue for each frame keeps that frame's actions apart from those of the
            // frames before.
            app::core::ActionQueue q;
            ui.allocate_ui_with_layout(
                {width, 660}, gui_core::Layout::top_down(gui_core::Align::Min), [&](gui_core::Ui& area) {
                    area.set_width(width);
                    switch (kind) {
                        case Kind::Audio:
                            audio_section(area, (hosted ? app::core::kEditorUiPolicy : app::core::kStandaloneUiPolicy),
                                          requested, devices, q, stream ? &*stream : nullptr);
                            break;
                        case Kind::Appearance: appearance_section(area, theme, q); break;
                        case Kind::About: about_section(area, ecomp::i18n::chinese_active(area.ctx()), q); break;
                    }
                });
            return q.take();
        });
        // Two frames, because a row on a single line places its control by the width measured in
        // the frame before.
        h.frames(2);
    }
    // Joins the actions of the recorded frames, so an empty string shows that none of them pushed
    // anything, not just the last one.
    std::string all_actions() const {
        std::string all;
        for (const auto& f : cycle.history()) all += actions_text(f);
        return all;
    }
    // Stores the value under the key that host_language_locked reads, so the lock takes effect
    // from the next frame drawn.
    void set_lock(bool on) {
        h.ctx().data_mut([&](gui_core::IdTypeMap& m) { m.insert_temp(gui_core::Id::make(kHostLanguageLockKey), on); });
    }
};

TEST(AudioSection, SelectionsFollowTheRequestAndPushNothing) {
    struct Case {
        std::uint32_t rate, frames;
        const char *rate_label, *buffer_label;
    };
    // 22050 is not in the rate table and shows 48000. 300 is no power of two and 2048 lies past
    // the largest size, so both show 256. The other values select their own segments.
    const Case cases[] = {
        {22050, 300, "48000 Hz", "256"},   {44100, 2048, "44100 Hz", "256"}, {192000, 64, "192000 Hz", "64"},
        {96000, 1024, "96000 Hz", "1024"}, {48000, 128, "48000 Hz", "128"},
    };
    Section s(Section::Kind::Audio);
    s.requested.input = "system";      // listed twice: the first is the one shown
    s.requested.output = "Unplugged";  // gone since: the default shows
    for (const Case& c : cases) {
        s.requested.sample_rate = c.rate;
        s.requested.buffer_frames = c.frames;
        s.h.frames(2);
        EXPECT_TRUE(selected(s.h.find(AccessRole::RadioButton, c.rate_label))) << c.rate;
        EXPECT_TRUE(selected(s.h.find(AccessRole::RadioButton, c.buffer_label))) << c.frames;
    }
    EXPECT_TRUE(s.h.find(AccessRole::ComboBox, "system"));
    EXPECT_TRUE(s.h.find(AccessRole::ComboBox, "System default output"));
    // Showing a fallback must not correct the request: 48000 stands selected for 22050, yet no
    // SetSampleRate is pushed.
    EXPECT_EQ(s.all_actions(), "");
}

TEST(AudioSection, UserChoicesPushTheTableValuesAndDevices) {
    Section s(Section::Kind::Audio);
    // The actions are collected but not applied to s.requested, so the selections stay as they
    // were and the next click starts from the same state.
    ASSERT_TRUE(s.h.click(AccessRole::RadioButton, "96000 Hz"));
    EXPECT_EQ(actions_text(s.cycle.applied()), "SetSampleRate 96000\n");
    ASSERT_TRUE(s.h.click(AccessRole::RadioButton, "512"));
    EXPECT_EQ(actions_text(s.cycle.applied()), "SetBufferFrames 512\n");

    // The closed box is found by the text of its current selection, the entry in the opened list
    // by its own label.
    ASSERT_TRUE(s.h.click(AccessRole::ComboBox, "System default input"));
    ASSERT_TRUE(s.h.click(AccessRole::Button, "USB Interface"));
    EXPECT_EQ(actions_text(s.cycle.applied()), "SetInputDevice \"USB Interface\"\n");
    // The output starts on a named device so that picking the default is a real change. Index 0
    // maps to no name, which the action text prints as "default".
    s.requested.output = "system";
    s.h.frames(2);
    ASSERT_TRUE(s.h.click(AccessRole::ComboBox, "system"));
    ASSERT_TRUE(s.h.click(AccessRole::Button, "System default output"));
    EXPECT_EQ(actions_text(s.cycle.applied()), "SetOutputDevice default\n");
}

TEST(AudioSection, QuickClicksPickASegmentAndOpenASelectWithItsList) {
    // Press and release in one frame, as a touchpad tap sends them.
    Section s(Section::Kind::Audio);
    ASSERT_TRUE(s.h.tap(AccessRole::RadioButton, "96000 Hz"));
    EXPECT_EQ(actions_text(s.cycle.applied()), "SetSampleRate 96000\n");
    ASSERT_TRUE(s.h.tap(AccessRole::ComboBox, "System default input"));
    // The list sizes itself in the frame that opened it; that frame asks for the next one.
    EXPECT_EQ(s.h.last().output.repaint_delay, 0.0);
    s.h.frame();
    ASSERT_TRUE(s.h.tap(AccessRole::Button, "USB Interface"));
    EXPECT_EQ(actions_text(s.cycle.applied()), "SetInputDevice \"USB Interface\"\n");
}

// A rate the chosen devices' format check refuses cannot be picked, so no choice in the dialog
// fails: its segment is disabled and says why. The selected rate and the others stay usable.
TEST(AudioSection, RatesTheChosenDevicesRefuseAreDisabledWithTheReason) {
    Section s(Section::Kind::Audio);
    s.requested.input = "system";
    s.requested.output = "system";
    s.requested.sample_rate = 48000;
    // The input refuses 48000 as well, but that is the requested rate and rate_refusals skips it.
    // 44100 is refused on both sides, which gives the tooltip two lines.
    s.devices.input_refusals["system"] = {{44100, "Invalid sample rate"}, {48000, "Invalid sample rate"}};
    s.devices.output_refusals["system"] = {{44100, "Invalid sample rate"}, {192000, "Sample rate unsupported"}};
    s.devices.output_refusals[""] = {{96000, "Invalid sample rate"}};  // the default output is not chosen
    s.h.frames(2);
    // A missing segment and an enabled one both return false; the EXPECT_TRUE inside makes the
    // missing one fail under its label.
    const auto disabled = [&](const char* label) {
        const auto node = s.h.find(AccessRole::RadioButton, label);
        EXPECT_TRUE(node) << label;
        return node && node->disabled;
    };
    EXPECT_TRUE(disabled("44100 Hz"));
    EXPECT_TRUE(disabled("192000 Hz"));
    EXPECT_FALSE(disabled("48000 Hz"));  // selected: already chosen
    EXPECT_FALSE(disabled("88200 Hz"));
    EXPECT_FALSE(disabled("96000 Hz"));
    // The result of the click is ignored, as only the absence of an action matters here.
    s.h.click(AccessRole::RadioButton, "44100 Hz");
    EXPECT_EQ(s.all_actions(), "");

    ASSERT_TRUE(s.h.hover(AccessRole::RadioButton, "44100 Hz"));
    // The pointer rests on the segment for 40 frames before the tooltip is looked up. Its two
    // lines are equal because the input and the output device are both named "system".
    s.h.frames(40);
    EXPECT_TRUE(
        s.h.find("\u201Csystem\u201D refuses 44100 Hz: Invalid sample rate\n"
                 "\u201Csystem\u201D refuses 44100 Hz: Invalid sample rate"));

    // Following the OS, the default devices' answers count.
    s.requested.output.reset();
    s.h.frames(2);
    // With no output named, the default's entry replaces the one of "system": 96000 becomes
    // refused and 192000 is free again.
    EXPECT_TRUE(disabled("96000 Hz"));
    EXPECT_FALSE(disabled("192000 Hz"));
    ASSERT_TRUE(s.h.click(AccessRole::RadioButton, "88200 Hz"));
    EXPECT_EQ(actions_text(s.cycle.applied()), "SetSampleRate 88200\n");
}

TEST(AudioSection, BufferHintFollowsTheRequest) {
    Section s(Section::Kind::Audio);
    // The untouched request has 256 frames at 48000 Hz: 256 * 1000 / 48000 = 5.33. The second case
    // gives 64 * 1000 / 192000 = 0.33.
    EXPECT_TRUE(s.h.find("5.3 ms at 48000 Hz."));
    s.requested.sample_rate = 192000;
    s.requested.buffer_frames = 64;
    s.h.frames(2);
    EXPECT_TRUE(s.h.find("0.3 ms at 192000 Hz."));
    EXPECT_TRUE(s.h.find("Audio interface clock."));
}

TEST(AudioSection, BufferRowShowsWhatTheRunningStreamGot) {
    // Under JACK the server keeps its period: asked for 512, the stream runs at 256.
    Section s(Section::Kind::Audio);
    s.requested.buffer_frames = 512;
    s.h.frames(2);
    EXPECT_TRUE(selected(s.h.find(AccessRole::RadioButton, "512")));
    EXPECT_TRUE(s.h.find("10.7 ms at 48000 Hz."));
    // The stream carries the settings it was started for, equal to the request here, and after
    // them the rate and size it really got. Equal settings make shown_buffer take the stream's 256
    // over the requested 512.
    s.stream = app::core::StreamInfo{"JACK system", s.requested, 48000, 256};
    s.h.frames(2);
    EXPECT_TRUE(selected(s.h.find(AccessRole::RadioButton, "256")));
    EXPECT_FALSE(selected(s.h.find(AccessRole::RadioButton, "512")));
    EXPECT_TRUE(s.h.find("5.3 ms at 48000 Hz."));
    EXPECT_FALSE(s.h.find("10.7 ms at 48000 Hz."));
    // While a new request is applied, the row shows the request.
    s.requested.buffer_frames = 1024;
    // The stream's settings still say 512 while the request says 1024, so they differ and the
    // stream's size is left out.
    s.h.frames(2);
    EXPECT_TRUE(selected(s.h.find(AccessRole::RadioButton, "1024")));
    // A size outside the offered ones: the hint tells it, the request stays selected.
    s.stream->settings = s.requested;
    s.stream->buffer_frames = 300;
    s.h.frames(2);
    EXPECT_TRUE(selected(s.h.find(AccessRole::RadioButton, "1024")));
    // 300 * 1000 / 48000 = 6.25, printed as 6.2. 300 is not in kBuffers, so the selection comes
    // from the request instead.
    EXPECT_TRUE(s.h.find("6.2 ms at 48000 Hz."));
    EXPECT_EQ(s.all_actions(), "");
}

TEST(AudioSection, RowsStackBelowTheirThreshold) {
    struct Case {
        float width;
        bool devices_beside, rate_beside;
    };
    // The device rows have no hint and stack below 360; the rate and buffer rows have one and
    // stack below 560. Each limit is tried at its exact value and one unit under it.
    const Case cases[] = {{560, true, true}, {559, true, false}, {360, true, false}, {359, false, false}};
    for (const Case& c : cases) {
        // A new Section for each width keeps a control width measured at one size from reaching
        // the next case.
        Section s(Section::Kind::Audio, c.width);
        s.h.frames(2);  // the single-line form measures the control's width of the frame before
        const auto input = s.h.find("Input"), output = s.h.find("Output"), rate = s.h.find("Sample rate"),
                   buffer = s.h.find("Buffer");
        const auto input_box = s.h.find(AccessRole::ComboBox, "System default input");
        const auto output_box = s.h.find(AccessRole::ComboBox, "System default output");
        const auto rate_seg = s.h.find(AccessRole::RadioButton, "44100 Hz");
        const auto buffer_seg = s.h.find(AccessRole::RadioButton, "64");
        // Stops the test here if a node is missing, since the lines below dereference all of these
        // optionals.
        ASSERT_TRUE(input && output && rate && buffer && input_box && output_box && rate_seg && buffer_seg) << c.width;
        EXPECT_EQ(beside(*input, *input_box), c.devices_beside) << c.width;
        EXPECT_EQ(beside(*output, *output_box), c.devices_beside) << c.width;
        EXPECT_EQ(beside(*rate, *rate_seg), c.rate_beside) << c.width;
        EXPECT_EQ(beside(*buffer, *buffer_seg), c.rate_beside) << c.width;
        // On one line the label keeps its room left of the control; stacked, the control spans the row.
        const auto last_rate = s.h.find(AccessRole::RadioButton, "192000 Hz");
        ASSERT_TRUE(last_rate);
        // At 560 the label must end before the first segment begins. At 559 the segments together
        // must span more than 551, the row's width less a tolerance of 8.
        if (c.rate_beside) EXPECT_LT(rate->bounds.max.x, rate_seg->bounds.min.x) << c.width;
        else EXPECT_GT(last_rate->bounds.max.x - rate_seg->bounds.min.x, c.width - 8.0f) << c.width;
    }
}

TEST(AudioSection, StatusLineOnlyWhileAStreamRuns) {
    Section s(Section::Kind::Audio);
    const std::string summary = "JACK system \u00b7 48000 Hz \u00b7 256 frames (5.3 ms)";
    // Without a stream audio_section draws no status line, so neither of its two texts may appear.
    EXPECT_FALSE(s.h.find(summary));
    EXPECT_FALSE(s.h.find("Applying device settings\u2026"));

    s.stream = app::core::StreamInfo{"JACK system", s.requested, 48000, 256};
    s.h.frames(2);
    EXPECT_TRUE(s.h.find(summary));
    // The worker restarts the engine only after the request changed: until then the old summary
    // would describe settings that are no longer asked for.
    s.requested.buffer_frames = 512;
    s.h.frames(2);
    EXPECT_FALSE(s.h.find(summary));
    EXPECT_TRUE(s.h.find("Applying device settings\u2026"));
    // Both fields have to move: equal settings end the "Applying" text, and the reported size
    // feeds the summary, where 512 * 1000 / 48000 = 10.67 prints as 10.7.
    s.stream->settings = s.requested;
    s.stream->buffer_frames = 512;
    s.h.frames(2);
    EXPECT_TRUE(s.h.find("JACK system \u00b7 48000 Hz \u00b7 512 frames (10.7 ms)"));
    EXPECT_EQ(s.all_actions(), "");
}

TEST(AudioSection, HostedShowsOneRowAndPushesNothing) {
    Section s(Section::Kind::Audio);
    s.hosted = true;
    // A running stream is supplied on purpose: if the hosted branch drew the status line, the
    // search for "Hz" below would find it.
    s.stream = app::core::StreamInfo{"JACK system", s.requested, 48000, 256};
    s.h.frames(2);
    EXPECT_TRUE(s.h.find("Audio engine"));
    EXPECT_TRUE(s.h.find("Host-managed"));
    EXPECT_TRUE(s.h.find("Managed by the host application. Device, sample rate and buffer size follow the host."));
    // Walks all the records instead of looking up known names, so a select or segment fails the
    // test whatever its label is.
    for (const auto& r : s.h.records()) {
        EXPECT_NE(r.role, AccessRole::ComboBox);
        EXPECT_NE(r.role, AccessRole::RadioButton);
        EXPECT_NE(r.name, "Input");
        // The name is dereferenced for the message only on failure, and the check fails only when
        // a name is present.
        EXPECT_FALSE(r.name && r.name->find("Hz") != std::string::npos) << *r.name;
    }
    s.h.click(AccessRole::Label, "Host-managed");
    s.h.click(AccessRole::Label, "Audio engine");
    EXPECT_EQ(s.all_actions(), "");
}

TEST(AppearanceSection, BlueWhileTealPushesOneChoiceWithOnlyTheAccentChanged) {
    Section s(Section::Kind::Appearance);
    EXPECT_TRUE(selected(s.h.find(AccessRole::RadioButton, "Teal")));
    EXPECT_TRUE(selected(s.h.find(AccessRole::RadioButton, "Dark")));
    ASSERT_TRUE(s.h.click(AccessRole::RadioButton, "Blue"));
    // Bytes, low first: comfortable 1, reduced motion 1, dark 2, accent 0 (blue).
    EXPECT_EQ(actions_text(s.cycle.applied()), "SetThemeChoice 0x00020101\n");
    // The joined history holds the same single line, so no other recorded frame of the click
    // pushed the choice again.
    EXPECT_EQ(s.all_actions(), "SetThemeChoice 0x00020101\n");
}

TEST(AppearanceSection, AppearanceSegmentsWriteTheAppearanceByte) {
    Section s(Section::Kind::Appearance);
    ASSERT_TRUE(s.h.click(AccessRole::RadioButton, "Light"));
    // Light is 1 in the third byte; the accent byte keeps its 1 for teal.
    EXPECT_EQ(actions_text(s.cycle.applied()), "SetThemeChoice 0x01010101\n");
    ASSERT_TRUE(s.h.click(AccessRole::RadioButton, "System"));
    // s.theme is still dark, because the first click was not applied to it. System puts 0 in the
    // third byte.
    EXPECT_EQ(actions_text(s.cycle.applied()), "SetThemeChoice 0x01000101\n");
    s.theme.appearance = 9;  // a raw word past the table shows System
    s.h.frames(2);
    EXPECT_TRUE(selected(s.h.find(AccessRole::RadioButton, "System")));
}

TEST(AppearanceSection, BothRowsInOneFramePushOneChoice) {
    Section s(Section::Kind::Appearance);
    // The theme row has keyboard focus; in the same frame a click lands on Amber.
    s.h.focus(AccessRole::RadioButton, "Dark");
    // The position is looked up before any input is sent, so that the key and the click can share
    // one frame.
    const gui_core::Pos2 amber = gui_core::center(s.h.find(AccessRole::RadioButton, "Amber")->bounds);
    s.h.move_to(amber);
    // Key, press and release go in through the raw context and gather until the single frame below
    // handles them together.
    gui_core::HeadlessContext& raw = s.h.headless();
    // From Dark, byte 2, the left arrow moves to Light, byte 1. Two separate pushes would each
    // carry the old value of the other row, which is why one combined word is expected.
    raw.key(gui_core::Key::ArrowLeft);
    raw.press();
    raw.release();
    s.h.frame();
    // Light (1) and amber (2) together.
    EXPECT_EQ(actions_text(s.cycle.applied()), "SetThemeChoice 0x02010101\n");
}

TEST(AppearanceSection, AnAccentPastTheTableShowsTealAndPushesNothing) {
    Section s(Section::Kind::Appearance);
    s.theme.accent = 7;
    s.h.frames(3);
    EXPECT_TRUE(selected(s.h.find(AccessRole::RadioButton, "Teal")));
    // Teal already shows as selected for byte 7, so clicking it is no change and the unknown byte
    // is not rewritten to 1.
    s.h.click(AccessRole::RadioButton, "Teal");
    EXPECT_EQ(s.all_actions(), "");
    ASSERT_TRUE(s.h.click(AccessRole::RadioButton, "Graphite"));
    // Graphite is byte 3, which replaces the 7 in the top byte; the other three bytes stay as they
    // were.
    EXPECT_EQ(actions_text(s.cycle.applied()), "SetThemeChoice 0x03020101\n");
}

TEST(LanguageRow, LockedByTheHostShowsTheHintAndNoControl) {
    struct Case {
        bool locked;
        float width;
        bool beside;
    };
    // Locked, the row carries a hint and stacks below 560; unlocked, it has none and stacks below
    // 360.
    const Case cases[] = {{true, 560, true}, {true, 559, false}, {false, 360, true}, {false, 359, false}};
    for (const Case& c : cases) {
        Section s(Section::Kind::Appearance, c.width);
        s.set_lock(c.locked);
        s.h.frames(3);
        const auto label = s.h.find("Language");
        ASSERT_TRUE(label);
        // Locked, plain text stands where the segments would be, so it is found by its text alone
        // and not by a role.
        const auto control = c.locked ? s.h.find("Follows host app") : s.h.find(AccessRole::RadioButton, "English");
        ASSERT_TRUE(control) << c.width;
        EXPECT_EQ(beside(*label, *control), c.beside) << c.locked << " " << c.width;
        // The hint and the language segments exclude each other: the hint must appear exactly when
        // locked, the segments exactly when not.
        EXPECT_EQ(s.h.find("Synchronized with the host software.").has_value(), c.locked);
        EXPECT_EQ(s.h.find(AccessRole::RadioButton, "简体中文").has_value(), !c.locked);
    }
}

TEST(LanguageRow, TraditionalChineseSelectsSimplifiedAndAChoiceSetsTheLanguageOnly) {
    Section s(Section::Kind::Appearance);
    ecomp::i18n::set_language(s.h.ctx(), ecomp::Language::ChineseTraditional);
    s.h.frames(2);
    // Traditional Chinese has the simplified segment selected, and the theme row and accent
    // segments are worded in simplified Chinese as well.
    EXPECT_TRUE(selected(s.h.find(AccessRole::RadioButton, "简体中文")));
    EXPECT_TRUE(s.h.find("外观主题"));
    EXPECT_TRUE(s.h.find(AccessRole::RadioButton, "青绿"));
    ASSERT_TRUE(s.h.click(AccessRole::RadioButton, "English"));
    // Read right after the click: the new language is already in the context, while the labels are
    // checked one frame later.
    EXPECT_EQ(ecomp::i18n::ui_language(s.h.ctx()), ecomp::Language::English);
    s.h.frames(1);
    EXPECT_TRUE(s.h.find("Theme"));
    ASSERT_TRUE(s.h.click(AccessRole::RadioButton, "简体中文"));
    EXPECT_EQ(ecomp::i18n::ui_language(s.h.ctx()), ecomp::Language::ChineseSimplified);
    // Two language changes have happened by now and neither left an action, so code that watches
    // only the queue does not learn of them.
    EXPECT_EQ(s.all_actions(), "");
}

TEST(AboutSection, AboutThisBuildClosesTheSettingsThenOpensAbout) {
    Section s(Section::Kind::About);
    EXPECT_TRUE(s.h.find("Version 0.1.13"));
    ASSERT_TRUE(s.h.click(AccessRole::Button, "About this build"));
    // One press pushes both actions in the same frame, and the comparison fixes their order: the
    // settings close first.
    EXPECT_EQ(actions_text(s.cycle.applied()), "SetAudioSettingsOpen false\nSetAboutOpen true\n");
    // The keyboard must give the same pair: Enter on the focused button acts like the click.
    ASSERT_TRUE(s.h.focus(AccessRole::Button, "About this build"));
    s.h.key(gui_core::Key::Enter);
    EXPECT_EQ(actions_text(s.cycle.applied()), "SetAudioSettingsOpen false\nSetAboutOpen true\n");
}

}  // namespace
}  // namespace kestova::ui::panels::settings
