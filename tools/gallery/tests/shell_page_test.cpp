// The shell page: the window's own shell over the fixture, its options read from the command
// line, menus, dialogs and confirmations opened by them, and what the built program prints.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "ecomp_testkit/golden_image.hpp"
#include "ecomp_testkit/harness.hpp"
#include "gallery/program.hpp"
#include "gallery/shell_page.hpp"
#include "run_gallery.hpp"
#include "ui/testkit/frame_cycle.hpp"

namespace {

using gui_core::AccessRole;
using kestova::gallery::ConfirmVariant;
using kestova::gallery::Options;
using kestova::gallery::ShellDialog;
using kestova::gallery::ShellFixture;
using kestova::gallery::ShellOptions;
using kestova::gallery::ShellPage;
using kestova::gallery::test::Outcome;
using kestova::gallery::test::run_gallery;
using kestova::gallery::test::temp_file;

// Gives the options, or the error text when the line is refused. The views point into the string
// literals of the tests, which outlive the call.
std::variant<Options, std::string> parse(std::vector<std::string_view> args) {
    return kestova::gallery::parse_command_line(args);
}

// The names of the records the program printed, in order.
std::vector<std::string> names(const std::string& lines) {
    std::vector<std::string> out;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        const auto j = nlohmann::json::parse(line);
        // A record without a name still adds an empty string, so positions in the result match
        // those of the printed records. The menu tests count back from the end and rely on this.
        out.push_back(j["name"].is_string() ? j["name"].get<std::string>() : "");
    }
    return out;
}

// The page in the kit's harness at the window's size, as a gallery session runs it.
struct Session {
    // The drawing callback set below captures this Session by pointer, so a Session must stay
    // where it was built and not be copied or moved.
    ecomp::testkit::Harness h{{}, {1180, 760}};
    ShellPage page;
    explicit Session(ShellOptions o = {}) : page(o) {
        // The theme choice and the callback are set before any frame runs. The 20 frames then let
        // the menus or dialogs named in the options open before a test looks at the page.
        h.set_choice(o.choice);
        h.set_ui([this](gui_core::Ui& ui) { page.pass(ui); });
        h.frames(20);
    }
    // One line of text per action, or an empty string when the page asked for nothing.
    std::string actions() { return kestova::ui::testkit::actions_text(page.take_actions()); }
};

TEST(ShellPageFixture, ListsTheFactoryRigsThenTwoUserRigsWithMetersAtMinusTwelve) {
    const ShellFixture fixture;
    const kestova::app::core::FrameView v = fixture.view();
    // Asserted, since the checks below index up to 37. The two user rigs take the last places, 36
    // and 37, after 36 factory rigs.
    ASSERT_EQ(v.rig_list.size(), 38u);
    EXPECT_EQ(v.rig_list.front().bank, kestova::domain::RigBank::Factory);
    EXPECT_EQ(v.rig_list[36].name, "My Lead");
    EXPECT_EQ(v.rig_list[37].name, "Sunday Crunch");
    EXPECT_EQ(v.rig_list[37].bank, kestova::domain::RigBank::User);
    EXPECT_EQ(v.rig_name, kestova::app::core::kDefaultRigName);
    EXPECT_FLOAT_EQ(v.meters.input_db, -12.0f);
    EXPECT_FLOAT_EQ(v.meters.output_db, -12.0f);
    EXPECT_TRUE(v.engine_running);
    // The stream is a null pointer when the engine is not live, as the next test shows, so it is
    // checked before it is read.
    ASSERT_NE(v.stream, nullptr);
    EXPECT_EQ(v.stream->sample_rate, 48000u);
    EXPECT_FALSE(v.audio_problem);
}

TEST(ShellPageFixture, ViewSettingsReachTheView) {
    kestova::gallery::ShellViewSettings s;
    // All six settings are applied to the same object and must add up without undoing each other.
    // An empty optional means the setting was accepted.
    for (const char* setting :
         {"looper=overdubbing,0.25", "recording=3.25", "tuner=110,-7.5", "tempo=117.5", "dirty=1", "audio=96000,128"})
        ASSERT_EQ(kestova::gallery::apply_view_setting(setting, s), std::nullopt) << setting;
    const ShellFixture fixture(s);
    const kestova::app::core::FrameView v = fixture.view();
    EXPECT_EQ(v.looper_state, kestova::shared::LooperState::Overdubbing);
    EXPECT_FLOAT_EQ(v.looper_progress, 0.25f);
    EXPECT_TRUE(v.recording);
    EXPECT_FLOAT_EQ(v.recording_seconds, 3.25f);
    ASSERT_TRUE(v.tuner_reading);
    // With A4 at 440 Hz, each octave down halves the frequency: 220 is A3 and 110 is A2. The cents
    // are passed on as given.
    EXPECT_EQ(v.tuner_reading->note_label(), "A2");
    EXPECT_FLOAT_EQ(v.tuner_reading->cents, -7.5f);
    EXPECT_FLOAT_EQ(v.rack.tempo_bpm, 117.5f);
    EXPECT_TRUE(v.unsaved);
    ASSERT_NE(v.stream, nullptr);
    EXPECT_EQ(v.stream->buffer_frames, 128u);
    // The time is shown with one decimal, and 3.25 comes out as 3.2, not 3.3.
    EXPECT_EQ(std::string(v.status_line), "Recording stereo WAV \u00B7 3.2s");
    // The buffer time follows from the audio setting: 128 frames at 96000 per second last 1.33 ms,
    // shown as 1.3.
    EXPECT_EQ(std::string(v.audio_status), "-12 dB out \u00B7 1.3 ms buffer \u00B7 live");

    // Applied on top of the earlier settings, so "recording=3.25" is still in s. The view must
    // drop the recording because of the stopped engine, not because nothing was asked for.
    ASSERT_EQ(kestova::gallery::apply_view_setting("live=0", s), std::nullopt);
    const ShellFixture idle(s);
    const kestova::app::core::FrameView w = idle.view();
    EXPECT_FALSE(w.engine_running);
    EXPECT_FALSE(w.input_available);
    EXPECT_EQ(w.stream, nullptr);
    EXPECT_FALSE(w.recording) << "nothing records without an engine";
    EXPECT_TRUE(w.audio_problem);
}

TEST(ShellPageOptions, CommandLineFormsAndTheirErrors) {
    // Every shell option appears once and "--view" twice. Both view settings must survive, so a
    // second "--view" adds to the first.
    const auto ok = parse({"--page", "shell", "--a11y", "--hosted", "--menu", "edit", "--open", "save-rig", "--confirm",
                           "discard", "--rig", "My Lead", "--view", "tempo=90", "--view", "live=0"});
    // The message reads the error text, which exists only when parsing failed. That works because
    // the streamed part is evaluated only if the assertion fails.
    ASSERT_TRUE(std::holds_alternative<Options>(ok)) << std::get<std::string>(ok);
    const ShellOptions& s = std::get<Options>(ok).shell;
    EXPECT_TRUE(s.hosted);
    EXPECT_EQ(s.menu, kestova::ui::menus::Menu::Edit);
    EXPECT_EQ(s.open, ShellDialog::SaveRig);
    EXPECT_EQ(s.confirm, ConfirmVariant::Discard);
    EXPECT_EQ(s.confirm_rig, "My Lead");
    EXPECT_EQ(s.view.tempo_bpm, 90.0f);
    EXPECT_FALSE(s.view.live);

    // Each row has a single fault. The first gives a shell option to another page, and one gives
    // "--rig" without "--confirm". Others name unknown words, leave out the second number as in
    // "tuner=440", go out of range as in "looper=playing,1.5", or use a fraction for a whole
    // number as in "256.5". The last row ends before the value of "--view".
    const std::vector<std::vector<std::string_view>> bad = {
        {"--page", "menus", "--a11y", "--hosted"},
        {"--page", "shell", "--a11y", "--menu", "file"},
        {"--page", "shell", "--a11y", "--open", "mixer"},
        {"--page", "shell", "--a11y", "--confirm", "maybe"},
        {"--page", "shell", "--a11y", "--rig", "My Lead"},
        {"--page", "shell", "--a11y", "--confirm", "delete", "--rig", ""},
        {"--page", "shell", "--a11y", "--view", "tempo=fast"},
        {"--page", "shell", "--a11y", "--view", "tempo=300"},
        {"--page", "shell", "--a11y", "--view", "tempo=nan"},
        {"--page", "shell", "--a11y", "--view", "looper=playing"},
        {"--page", "shell", "--a11y", "--view", "looper=spinning,0.5"},
        {"--page", "shell", "--a11y", "--view", "looper=playing,1.5"},
        {"--page", "shell", "--a11y", "--view", "tuner=440"},
        {"--page", "shell", "--a11y", "--view", "tuner=20,0"},
        {"--page", "shell", "--a11y", "--view", "live=yes"},
        {"--page", "shell", "--a11y", "--view", "audio=48000,256.5"},
        {"--page", "shell", "--a11y", "--view", "volume=11"},
        {"--page", "shell", "--a11y", "--view"},
    };
    for (const auto& args : bad) {
        // The arguments are joined again only to name the failing row; the wording of the error is
        // not compared.
        std::string line;
        for (auto a : args) line += std::string(a) + " ";
        EXPECT_TRUE(std::holds_alternative<std::string>(parse(args))) << line;
    }
}

TEST(ShellPageDialogs, EachOpenOptionShowsItsDialogAndHostedHidesTheTuner) {
    struct Case {
        ShellDialog dialog;
        bool hosted;
        const char* title;
        bool shown;
    };
    // Settings and Tuner are tried in both hosts. Settings stays available when hosted, while the
    // tuner is asked for and must not appear.
    const Case cases[] = {
        {ShellDialog::About, false, "16-module native guitar amp", true},
        {ShellDialog::Settings, false, "Settings", true},
        {ShellDialog::Settings, true, "Settings", true},
        {ShellDialog::Tuner, false, "Chromatic Guitar Tuner", true},
        {ShellDialog::Tuner, true, "Chromatic Guitar Tuner", false},
        {ShellDialog::SaveRig, false, "Save rig", true},
    };
    for (const Case& c : cases) {
        ShellOptions o;
        o.open = c.dialog;
        o.hosted = c.hosted;
        // A new session for each case, so a dialog left open by one cannot be found by the next.
        Session s(o);
        // The title must stand at the very start of a record's value. Text may follow it, but a
        // title in the middle of another text does not count.
        bool found = false;
        for (const auto& n : s.h.records())
            if (n.value && n.value->find(c.title) == 0) found = true;
        EXPECT_EQ(found, c.shown) << c.title << (c.hosted ? " hosted" : "");
        EXPECT_EQ(s.actions(), "") << "an open dialog asks for nothing by itself";
    }
}

TEST(ShellPageConfirm, EachVariantShowsItsTitleAndNamesTheRigAndEscapeCancels) {
    struct Case {
        ConfirmVariant variant;
        const char* title;
        const char* confirm;
        bool names_rig;
    };
    // The first three variants concern one rig and must name it. The two quit variants share a
    // title, so their confirm buttons are what tells them apart.
    const Case cases[] = {
        {ConfirmVariant::Replace, "Replace this rig?", "Replace", true},
        {ConfirmVariant::Delete, "Delete this rig?", "Delete", true},
        {ConfirmVariant::Discard, "Discard these edits?", "Load it", true},
        {ConfirmVariant::QuitUser, "Quit with unsaved changes?", "Save and quit", false},
        {ConfirmVariant::QuitFactory, "Quit with unsaved changes?", "Save it first", false},
    };
    for (const Case& c : cases) {
        ShellOptions o;
        o.confirm = c.variant;
        // The name contains straight quotes of its own. The dialog puts curly quotes around it,
        // and the search below expects the inner ones unchanged.
        o.confirm_rig = "Sunday \"Crunch\"";
        Session s(o);
        EXPECT_TRUE(s.h.find(c.title)) << c.title;
        EXPECT_TRUE(s.h.find(AccessRole::Button, c.confirm)) << c.title;
        // A rig name is given for the quit variants too, so this also proves that they leave it
        // out.
        bool named = false;
        for (const auto& n : s.h.records())
            if (n.value && n.value->find("\u201CSunday \"Crunch\"\u201D") != std::string::npos) named = true;
        EXPECT_EQ(named, c.names_rig) << c.title;
        // The key is sent first and the next frame handles it; without that frame the cancel
        // action would not be there to read.
        s.h.key(gui_core::Key::Escape);
        s.h.frame();
        EXPECT_EQ(s.actions(), "CancelPendingDialog\n") << c.title;
    }
}

TEST(ShellPageProgram, TheRigMenuEndsInQuitUnlessHosted) {
    const Outcome standalone = run_gallery({"--page", "shell", "--menu", "rig", "--a11y"});
    ASSERT_EQ(standalone.status, 0) << standalone.err;
    // The open menu's records come last in the output, so the end of this list is the end of the
    // menu.
    const auto rows = names(standalone.out);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), "Quit");
    EXPECT_EQ(rows[rows.size() - 2], "Sunday Crunch") << "the user rigs come last in the rig list";

    const Outcome hosted = run_gallery({"--page", "shell", "--menu", "rig", "--hosted", "--a11y"});
    ASSERT_EQ(hosted.status, 0) << hosted.err;
    const auto hosted_rows = names(hosted.out);
    // Quit is counted over all records, not just looked for at the end, so it may not turn up
    // elsewhere either.
    EXPECT_EQ(std::count(hosted_rows.begin(), hosted_rows.end(), "Quit"), 0);
    ASSERT_FALSE(hosted_rows.empty());
    EXPECT_EQ(hosted_rows.back(), "Sunday Crunch");
}

TEST(ShellPageProgram, TheHostedEditMenuHasFourRows) {
    const Outcome r = run_gallery({"--page", "shell", "--menu", "edit", "--hosted", "--a11y"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = names(r.out);
    // Four menu rows and at least one record before them. Taking the last four below needs that
    // many to exist.
    ASSERT_GE(rows.size(), 5u);
    const std::vector<std::string> tail(rows.end() - 4, rows.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Toggle A/B Compare", "Copy Active to Other Slot", "Reset Guitar Rig",
                                              "Bypass"}));
    // The last four records alone would not show whether the menu had more rows above them. The
    // absence of Undo and Redo is what shows that they were left out.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "Undo"), 0);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "Redo"), 0);
}

TEST(ShellPageProgram, AScriptedRowClickPrintsItsActionOnce) {
    const std::string script = temp_file("shell-about.txt");
    // The stream is a temporary, closed at the end of this statement, so the script is fully
    // written before the program starts. The three frames after the click give a repeated action
    // the chance to show up in the output.
    std::ofstream(script) << "click \"About Kestova\"\nframes 3\n";
    const Outcome r = run_gallery({"--page", "shell", "--menu", "help", "--script", script});
    ASSERT_EQ(r.status, 0) << r.err;
    // One line, in the frame of the click.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    // The frame number before the colon is left open, so a change in how many frames come before
    // the click does not break the test.
    EXPECT_NE(r.out.find(": action SetAboutOpen true\n"), std::string::npos) << r.out;
}

// Help > About in Simplified Chinese, through the program, at the window's default width and in a
// narrow window that clamps the dialog. Its texts wrap where Chinese allows: the default width once
// put "、" at the start of a row and left the closing "。" alone on the last one, the narrow one
// ended a row with "（".
TEST(ShellPageGolden, TheAboutDialogInSimplifiedChineseAtTwoWidths) {
    struct Case {
        const char* name;
        const char* size;
    };
    // The name serves for both the temporary file and the golden, so each width has a golden of
    // its own. The clock is fixed at 0 to keep the images repeatable.
    for (const Case& c : {Case{"about_zh_1180", "1180x760"}, Case{"about_zh_440", "440x760"}}) {
        const std::string actual = temp_file(std::string(c.name) + ".png");
        const Outcome r = run_gallery({"--page", "shell", "--open", "about", "--lang", "zh-CN", "--size", c.size,
                                       "--choice", "0x00020001", "--time", "0", "--out", actual});
        ASSERT_EQ(r.status, 0) << r.err;
        ecomp::testkit::expect_file_matches_golden(actual, KESTOVA_TEST_DATA_DIR, c.name, KESTOVA_BUILD_DIR);
    }
}

// The --a11y lines carry the fields of the program's own dump, the dials' values as numbers, and
// the status bar's right-hand text as a label of its own in both hosts.
TEST(ShellPageProgram, AccessibilityLinesCarryTheProgramsFieldsAndTheStatusSummary) {
    for (const bool hosted : {false, true}) {
        std::vector<std::string> args{"--page", "shell", "--a11y"};
        if (hosted) args.push_back("--hosted");
        const Outcome r = run_gallery(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // The expected text comes from a fixture built here with the same hosted flag and default
        // settings. It is copied into a string within this statement, while the temporary fixture
        // still exists.
        const std::string summary(ShellFixture({}, hosted).view().audio_status);
        // An empty summary would match a label with an empty value and prove nothing.
        ASSERT_FALSE(summary.empty());
        bool summary_seen = false, numeric_dial = false;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);) {
            const auto j = nlohmann::json::parse(line);
            // The keys are checked before they are read, because j is const and a lookup cannot
            // add a missing one.
            for (const char* key : {"id", "role", "name", "value", "toggled", "disabled", "bounds"})
                ASSERT_TRUE(j.contains(key)) << key << " in " << line;
            ASSERT_TRUE(j["disabled"].is_boolean()) << line;
            // A label carries its text in "value", not in "name". The dial check next to it wants
            // a JSON number, so a value printed as a string such as "5" would not count.
            if (j["role"] == "label" && j["value"] == summary) summary_seen = true;
            if (j["role"] == "slider" && j["value"].is_number()) numeric_dial = true;
        }
        EXPECT_TRUE(summary_seen) << (hosted ? "hosted" : "standalone") << ": " << summary;
        EXPECT_TRUE(numeric_dial) << (hosted ? "hosted" : "standalone");
    }
}

// --- Texts inside their clip rectangles and the window ---------------------------------------

struct PaintedText {
    // One text as laid out, the rectangle it covers, and the clip rectangle it was painted under.
    // The layout test compares the two rectangles directly, so they must be in the same
    // coordinates.
    std::string text;
    gui_core::Rect rect, clip;
};

// Walks a shape and adds its texts to out. A shape may hold a list of shapes, so the function
// calls itself for these, and the inner ones keep the clip rectangle of the outer one. Other kinds
// of shape are passed over.
void collect_texts(const gui_core::Shape& shape, gui_core::Rect clip, std::vector<PaintedText>& out) {
    if (const auto* t = std::get_if<gui_core::TextShape>(&shape.v)) {
        // A text shape without a galley has no text to read and is skipped.
        if (t->galley) out.push_back({t->galley->text(), shape.visual_bounding_rect(), clip});
    } else if (const auto* v = std::get_if<std::vector<gui_core::Shape>>(&shape.v)) {
        for (const auto& inner : *v) collect_texts(inner, clip, out);
    }
}

// What the last frame painted: texts whose rectangle meets their clip rectangle.
std::vector<PaintedText> painted_texts(const gui_core::HeadlessFrame& frame) {
    std::vector<PaintedText> all, painted;
    for (const auto& cs : frame.output.shapes) collect_texts(cs.shape, cs.clip_rect, all);
    // Texts scrolled entirely out of their clip rectangle are dropped. They are not visible, and
    // the layout test would otherwise report them as cut.
    for (const auto& t : all)
        if (gui_core::intersects(t.rect, t.clip)) painted.push_back(t);
    return painted;
}

// The window's shell at the three widths, standalone and hosted (and bypassed, which widens the
// rack's toolbar, and with the demo-riff list open): no painted text is cut at the side of its
// clip rectangle or runs past the window. (Scroll areas cut rows at their top and bottom by
// design; horizontally nothing may be cut.)
TEST(ShellPageLayout, EveryPaintedTextLiesInsideItsClipAndTheWindow) {
    struct Case {
        float width;
        bool hosted, bypass, demo_list;
    };
    std::vector<Case> cases;
    // Three widths in two hosts give six cases, and the two added below make eight. The bypassed
    // one uses the narrowest width, 940, where the wider toolbar has the least room.
    for (const float w : {940.0f, 1180.0f, 1600.0f})
        for (const bool hosted : {false, true}) cases.push_back({w, hosted, false, false});
    cases.push_back({940.0f, false, true, false});
    cases.push_back({1180.0f, false, false, true});
    // Half a unit of tolerance on each side, so rounding of glyph edges is not reported. At a
    // width of 940 a text may reach from -0.5 to 940.5.
    constexpr float kSlack = 0.5f;
    for (const Case& c : cases) {
        ShellOptions o;
        o.hosted = c.hosted;
        o.view.bypass = c.bypass;
        // Session fixes the width at 1180, so the harness is set up by hand here in the same
        // order: choice, callback, then 20 frames.
        ecomp::testkit::Harness h{{}, {c.width, 760}};
        ShellPage page(o);
        h.set_choice(o.choice);
        h.set_ui([&](gui_core::Ui& ui) { page.pass(ui); });
        h.frames(20);
        if (c.demo_list) {
            // Opens the list through the combo box showing "Clean Arp". The click must find it, or
            // the case would measure the page with the list closed. The further 20 frames let the
            // list open.
            ASSERT_TRUE(h.click(AccessRole::ComboBox, "Clean Arp"));
            h.frames(20);
        }
        const std::string what = std::to_string(static_cast<int>(c.width)) + (c.hosted ? " hosted" : " standalone") +
                                 (c.bypass ? " bypassed" : "") + (c.demo_list ? " demo list" : "");
        const std::vector<PaintedText> texts = painted_texts(h.last());
        // Every check below runs per text, so an empty or nearly empty page would pass them all
        // without this lower limit.
        ASSERT_GT(texts.size(), 50u) << what;
        for (const PaintedText& t : texts) {
            // Only the left and right edges are held against the clip rectangle. The window check
            // below covers all four sides.
            EXPECT_GE(t.rect.min.x, t.clip.min.x - kSlack) << what << ": \"" << t.text << "\" cut at the left";
            EXPECT_LE(t.rect.max.x, t.clip.max.x + kSlack) << what << ": \"" << t.text << "\" cut at the right";
            const gui_core::Rect window{{0, 0}, {c.width, 760}};
            EXPECT_TRUE(gui_core::contains_rect(gui_core::expand(window, kSlack), t.rect))
                << what << ": \"" << t.text << "\" runs past the window";
        }
        // The toolbar, wider when bypassed, leaves the module count alone.
        const auto collapse = h.find(AccessRole::Button, "Collapse all module drawers");
        // The button's bounds are needed below, and it must be present in every case, hosted or
        // not.
        ASSERT_TRUE(collapse) << what;
        for (const PaintedText& t : texts) {
            // The count reads like "… of 16". When shortened it may lose that ending, so a text
            // ending in an ellipsis is taken as a candidate too.
            const bool count = t.text.find(" of 16") != std::string::npos || t.text.ends_with("\u2026");
            // The two overlap in height, even partly. This leaves out shortened texts elsewhere on
            // the page, such as long names in other rows.
            const bool same_row = t.rect.min.y < collapse->bounds.max.y && t.rect.max.y > collapse->bounds.min.y;
            if (!count || !same_row) continue;
            // Sharing the row is fine, but the count may not run under the button.
            EXPECT_FALSE(gui_core::intersects(t.rect, collapse->bounds)) << what << ": \"" << t.text << "\"";
        }
    }
}

}  // namespace
