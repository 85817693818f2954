// The rig commands over a real preset folder: what they store, find and load, and the status
// texts that tell the user how it went.
#include "app/core/rig_actions.hpp"

#include "app/core/tests/rig_session_fixture.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <utility>

#include "storage/preset_name.hpp"
#include "storage/settings_store.hpp"
#include "storage/tests/bank_fixture.hpp"

using namespace kestova;
using namespace kestova::storage;
using namespace kestova::app::core;
namespace fs = std::filesystem;

namespace {

using kestova::app::core::testing::SessionUnderTest;

class RigActions : public storage::testing::PresetFolder {
protected:
    std::string status_after_save(std::string_view name) {
        SessionUnderTest s;
        (void)s.session.save(name);
        return s.text;
    }
};

TEST_F(RigActions, SavingNamesRigsByStemAndReusesCaselessMatches) {
    EXPECT_EQ(status_after_save("Lead"), "Saved Lead");
    EXPECT_TRUE(fs::exists(data_ / ".bank.lock"));
    EXPECT_TRUE(fs::exists(presets_ / "Lead.kspreset.json"));
    EXPECT_EQ(status_after_save("Lead"), "Saved Lead");

    EXPECT_EQ(saved_name("Clean"), "Clean");
    EXPECT_EQ(status_after_save("clean"), "Saved over Clean: names that differ only by case are one voice");
    EXPECT_FALSE(fs::exists(presets_ / "clean.kspreset.json"));

    EXPECT_EQ(status_after_save("A/B"), "Saved, with / replaced by \"-\"");
    ASSERT_TRUE(fs::exists(presets_ / "A-B.kspreset.json"));
    auto doc = preset_bank::read_document(presets_ / "A-B.kspreset.json");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc.value().name, "A-B");
    EXPECT_EQ(status_after_save(std::string(100, 'x')), "Saved, shortened to 96 characters");

    EXPECT_EQ(rig_actions::find_user_rig("lead"), "Lead");
    EXPECT_EQ(rig_actions::find_user_rig("A/B"), "A-B");
    EXPECT_EQ(rig_actions::find_user_rig("Nobody"), std::nullopt);
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"A-B", "Clean", "Lead", std::string(96, 'x')}));
}

TEST_F(RigActions, LoadAndDeleteReportEveryOutcome) {
    SessionUnderTest s;
    RigSession& session = s.session;
    saved_name("Lead");

    EXPECT_FALSE(session.remove("lead"));
    EXPECT_EQ(s.text, "No voice of yours named lead");
    EXPECT_EQ(s.kind, 1);
    EXPECT_TRUE(fs::exists(presets_ / "Lead.kspreset.json"));

    ASSERT_TRUE(session.load("Lead", domain::RigBank::User));
    EXPECT_EQ(session.name(), "Lead");
    EXPECT_EQ(s.text, "Loaded Lead");

    write_file(presets_ / "Broken.kspreset.json", "{ nope");
    EXPECT_FALSE(session.load("Broken", domain::RigBank::User));
    EXPECT_EQ(s.text.rfind("Could not open Broken: not valid preset JSON: ", 0), 0u) << s.text;
    EXPECT_EQ(s.kind, 2);

    EXPECT_TRUE(session.remove("Lead"));
    EXPECT_EQ(s.text, "Deleted Lead");
    EXPECT_EQ(s.kind, 0);
    EXPECT_FALSE(session.load("Lead", domain::RigBank::User));
    EXPECT_EQ(s.text, "The file for Lead is no longer in the folder");

    ASSERT_TRUE(session.load("Zaravad Uvivoz Avedo", domain::RigBank::Factory));
    EXPECT_EQ(session.current(), domain::RackState{});
    EXPECT_FALSE(session.load("Nope", domain::RigBank::Factory));
    EXPECT_EQ(s.text, "No factory voice named Nope");
}

// What a user or another program may leave in the presets folder or offer for import: a huge
// sparse file, a link to an endless device, a FIFO. None may block, fill memory or pass for a rig.
TEST_F(RigActions, FilesThatAreNotSmallRegularFilesAreRefusedUnread) {
    struct Case {
        std::string name;
        void (*make)(const fs::path&);
        std::string detail;
    };
    const Case cases[] = {
        {"Sparse",
         [](const fs::path& p) {
             const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::ftruncate(fd, off_t{5} << 30), 0);  // 5 GiB, nothing on the disk
             ::close(fd);
         },
         "the file is too large (5368709120 bytes, at most 1048576 bytes)"},
        {"Zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "the file is not a regular file"},
        {"Pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "the file is not a regular file"},
    };
    saved_name("Good");
    fs::create_directories(root_ / "import");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path in_folder = presets_ / (c.name + ".kspreset.json");
        c.make(in_folder);
        auto read = preset_bank::read_document(in_folder);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), domain::RackError::io_with_detail(domain::IoOperation::Read, in_folder, c.detail));
        // A device or FIFO under a rig's name is not listed, so it is not there to load.
        const bool regular = c.name == "Sparse";
        SessionUnderTest s;
        EXPECT_FALSE(s.session.load(c.name, domain::RigBank::User));
        EXPECT_EQ(s.text, regular ? "Could not open " + c.name + ": " + c.detail
                                  : "The file for " + c.name + " is no longer in the folder");

        const fs::path offered = root_ / "import" / (c.name + ".kspreset.json");
        c.make(offered);
        auto imported = preset_bank::import_file(offered);
        ASSERT_FALSE(imported);
        EXPECT_EQ(imported.error(), domain::RackError::io_with_detail(domain::IoOperation::Read, offered, c.detail));
    }
    // Nothing was imported, and the readable rig beside them still loads.
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"Good", "Sparse"}));
    SessionUnderTest s;
    EXPECT_TRUE(s.session.load("Good", domain::RigBank::User));
}

// The name limit is in characters, but file names are limited in bytes: long names in scripts of
// three- and four-byte characters are shortened so that the rig file and its temporary file fit.
TEST_F(RigActions, LongNamesInOtherScriptsSaveAndLoadBack) {
    std::string three, four;
    for (int i = 0; i < 95; ++i) {
        three += "日";
        four += "𠀋";
    }
    for (const auto& [name, kept] : {std::pair{three, 66}, std::pair{four, 50}}) {
        EXPECT_EQ(status_after_save(name), "Saved, shortened to " + std::to_string(kept) + " characters");
        const std::string stored = preset_name::file_stem(name);
        EXPECT_EQ(preset_name::char_count(stored), static_cast<std::size_t>(kept));
        EXPECT_EQ(name.rfind(stored, 0), 0u);  // a prefix: no character was cut
        const fs::path file = presets_ / (stored + ".kspreset.json");
        ASSERT_TRUE(fs::exists(file));
        EXPECT_LE(settings_store::temporary_path(file, ~0ul).filename().native().size(), 255u);
        SessionUnderTest s;
        ASSERT_TRUE(s.session.load(stored, domain::RigBank::User)) << s.text;
        EXPECT_EQ(s.session.name(), stored);
        EXPECT_EQ(rig_actions::find_user_rig(name), stored);  // saving the long name again replaces it
    }
    EXPECT_EQ(listed_names().size(), 2u);
}

// A name typed with a combining accent (e + U+0301) is stored composed, and both forms are one rig.
TEST_F(RigActions, DecomposedAccentsAreStoredComposedAndMeetTheComposedName) {
    const std::string decomposed = "Cafe\u0301", composed = "Caf\u00e9";
    EXPECT_EQ(status_after_save(decomposed), "Saved " + composed);
    EXPECT_TRUE(fs::exists(presets_ / (composed + ".kspreset.json")));
    EXPECT_EQ(rig_actions::find_user_rig(composed), composed);
    EXPECT_EQ(status_after_save(composed), "Saved " + composed);
    EXPECT_EQ(rig_actions::find_user_rig(decomposed), composed);
    EXPECT_EQ(status_after_save("CAFE\u0301"),
              "Saved over " + composed + ": names that differ only by case are one voice");
    EXPECT_EQ(listed_names(), std::vector<std::string>{composed});
    auto doc = preset_bank::read_document(presets_ / (composed + ".kspreset.json"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc.value().name, composed);
}

TEST_F(RigActions, AFailedSaveIsReportedAndKeepsTheOldFile) {
    saved_name("Keep");
    const std::string before = read_file(presets_ / "Keep.kspreset.json");
    SessionUnderTest s;
    fs::remove(data_ / ".bank.lock");
    fs::create_directories(data_ / ".bank.lock");  // the lock cannot be opened
    auto r = s.session.save("Keep");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().fmt().rfind("could not open `" + (data_ / ".bank.lock").string() + "`: ", 0), 0u)
        << r.error().fmt();
    EXPECT_EQ(s.text, "Could not save Keep: " + r.error().user_message());
    EXPECT_EQ(s.kind, 2);
    EXPECT_EQ(read_file(presets_ / "Keep.kspreset.json"), before);
}

// Both hosts decide "save as" here: white space is no name, and a name that differs from a user
// rig only by case (in any script) or by white space at its ends asks before replacing it.
TEST_F(RigActions, SaveAsAsksBeforeReplacingARigOfTheSameNameInAnyCase) {
    saved_name("Éclat");
    saved_name("Lead");
    using Kind = rig_actions::SaveAsPlan::Kind;
    const struct {
        std::string typed;
        Kind kind;
        std::string name;
    } cases[] = {
        {" \t ", Kind::NeedsName, ""},
        {"  lead ", Kind::ConfirmReplace, "Lead"},
        {"ÉCLAT", Kind::ConfirmReplace, "Éclat"},
        {"éclat", Kind::ConfirmReplace, "Éclat"},
        {" Crunch  ", Kind::Save, "Crunch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const rig_actions::SaveAsPlan plan = rig_actions::plan_save_as(c.typed);
        EXPECT_EQ(plan.kind, c.kind);
        EXPECT_EQ(plan.name, c.name);
    }
    EXPECT_EQ(rig_actions::document_name("  "), "Custom Rig");
    EXPECT_EQ(rig_actions::document_name(" Lead "), "Lead");
}

// Two programs on one bank save different rigs under one new name at the same moment: the one
// that takes the bank lock second finds the first's rig, asks before replacing it and says
// nothing of a save. Each round, the rig on disk is the one its saver reported saved.
TEST_F(RigActions, TwoProgramsSavingOneNewNameAtOnceNeverLoseASave) {
    saved_name("Seed");  // the folder and the lock file exist, as on any bank in use
    enum Outcome : int { kSaved = 10, kAsked = 11, kOther = 12 };
    constexpr int kRounds = 40;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const std::string name = "Same " + std::to_string(round);
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        pid_t savers[2];
        for (int i = 0; i < 2; ++i) {
            savers[i] = ::fork();
            ASSERT_GE(savers[i], 0);
            if (savers[i] != 0) continue;
            // A saver: its own rig (told apart by its tempo), then Save as the name at the signal.
            ::close(go[1]);
            SessionUnderTest s;
            s.session.current().tempo_bpm = 100.0f + static_cast<float>(i);
            char c;
            if (::read(go[0], &c, 1) != 0) ::_exit(kOther);
            auto step = s.session.save_as(name);
            if (!step) ::_exit(kOther);
            const auto* replace = s.ui.pending_dialog.get_if<PendingDialog::ConfirmReplace>();
            if (step.value() == RigStep::Done && s.text == "Saved " + name && !replace) ::_exit(kSaved);
            if (step.value() == RigStep::Asked && replace && replace->name == name && s.text.empty()) ::_exit(kAsked);
            ::_exit(kOther);
        }
        ::close(go[0]);
        ::close(go[1]);  // both savers start at once
        int outcome[2];
        for (int i = 0; i < 2; ++i) {
            int status = 0;
            ASSERT_EQ(::waitpid(savers[i], &status, 0), savers[i]);
            ASSERT_TRUE(WIFEXITED(status)) << status;
            outcome[i] = WEXITSTATUS(status);
        }
        ASSERT_EQ(std::count(outcome, outcome + 2, int{kSaved}), 1) << outcome[0] << " " << outcome[1];
        ASSERT_EQ(std::count(outcome, outcome + 2, int{kAsked}), 1) << outcome[0] << " " << outcome[1];
        auto doc = preset_bank::read_document(presets_ / (name + ".kspreset.json"));
        ASSERT_TRUE(doc) << doc.error().fmt();
        auto rack = doc.value().to_rack_state();
        ASSERT_TRUE(rack);
        EXPECT_EQ(rack.value().tempo_bpm, outcome[0] == kSaved ? 100.0f : 101.0f);
    }
    EXPECT_EQ(listed_names().size(), std::size_t{kRounds} + 1);
}

std::string yes_no(bool b) { return b ? "yes" : "no"; }

// Every row of the hosts' policy, on both hosts: each host keeps its own rules and words (the
// editor says nothing of a factory rig or a user rig that is not there), and nothing else differs.
TEST_F(RigActions, EachHostKeepsItsOwnRulesAndWords) {
    saved_name("Clean");
    {
        std::ofstream broken(presets_ / "Broken.kspreset.json");
        broken << "{ not a preset";
    }
    using domain::ModuleKind;
    using domain::RackError;
    using domain::RackState;
    struct Case {
        const char* what;
        // Runs the command and tells what came of it (the status text unless said otherwise).
        std::function<std::string(SessionUnderTest&)> run;
        std::string standalone;
        std::string editor;
    };
    const auto text = [](std::function<void(RigSession&)> f) {
        return [f](SessionUnderTest& s) {
            f(s.session);
            return s.text;
        };
    };
    const Case cases[] = {
        {"save as without a name", text([](RigSession& r) { (void)r.save_as("  "); }),
         "Give this voice a name before saving it", "Give this rig a name before saving"},
        {"an unknown factory rig", text([](RigSession& r) { (void)r.load("Nope", domain::RigBank::Factory); }),
         "No factory voice named Nope", ""},
        {"a user rig no longer there", text([](RigSession& r) { (void)r.load("Gone", domain::RigBank::User); }),
         "The file for Gone is no longer in the folder", "Gone was not found in the preset folder"},
        {"a user rig that cannot be read",
         [](SessionUnderTest& s) {
             (void)s.session.load("Broken", domain::RigBank::User);
             return s.text.substr(0, s.text.find(':'));
         },
         "Could not open Broken", "Could not load Broken"},
        {"deleting a user rig that is not there", text([](RigSession& r) { (void)r.remove("Nobody"); }),
         "No voice of yours named Nobody", ""},
        {"saving over a name that differs by case", text([](RigSession& r) { (void)r.save("clean"); }),
         "Saved over Clean: names that differ only by case are one voice", "Saved Clean"},
        {"resetting a module", text([](RigSession& r) { r.reset_module(ModuleKind::Amp); }),
         "Reset Tube Amp Head to defaults", ""},
        {"resetting the chain",
         [](SessionUnderTest& s) {
             s.session.reset_chain();
             return s.text + " | " + s.session.name() + " | " + yes_no(s.session.source() == RigSource::Unsaved);
         },
         "Reset guitar chain to Zaravad Uvivoz Avedo defaults | Zaravad Uvivoz Avedo | no", " |  | yes"},
        {"the rig it starts on",
         [&](SessionUnderTest& s) {
             return s.session.name() + " | in no bank " + yes_no(s.session.source() == RigSource::Unsaved) +
                    " | edited " + yes_no(s.session.is_dirty());
         },
         "Zaravad Uvivoz Avedo | in no bank no | edited no", " | in no bank yes | edited no"},
        {"a rig in no bank, unmoved",
         [](SessionUnderTest& s) {
             (void)s.session.save("Doomed");
             (void)s.session.remove("Doomed");
             return s.session.name() + " | edited " + yes_no(s.session.is_dirty());
         },
         "Unsaved rig | edited yes", " | edited no"},
        {"an edit",
         [](SessionUnderTest& s) {
             s.session.begin_edits();
             s.session.current().tempo_bpm = 150.0f;
             s.session.end_edits(true, EditKey::master());
             return "edited " + yes_no(s.session.is_dirty()) + " | undo " + yes_no(s.session.can_undo());
         },
         "edited yes | undo yes", "edited yes | undo no"},
        {"a value a host handed back after its rounding",
         [](SessionUnderTest& s) {
             RackState rack = s.session.current();
             rack.tempo_bpm = std::nextafter(rack.tempo_bpm, 200.0f);
             float& first = rack.module(ModuleKind::Reverb).values[0];
             first = std::nextafter(first, 2.0f);
             return "edited " + yes_no(s.session.dirty_for(rack));
         },
         "edited yes", "edited no"},
        {"exporting a rig without a name",
         [](SessionUnderTest& s) {
             s.session.set_name({});
             (void)s.session.export_rig();
             while (s.session.file_dialog_open()) s.session.collect_file_dialog();
             return s.asked_export;
         },
         "", "Custom Rig"},
        {"a folder that cannot be opened",
         [](SessionUnderTest& s) {
             (void)s.session.open_presets_folder();
             return s.text;
         },
         RackError::io(domain::IoOperation::Read, "/nowhere", ENOENT).fmt(),
         RackError::io(domain::IoOperation::Read, "/nowhere", ENOENT).user_message()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const RigHostPolicy* policy : {&kStandaloneRigPolicy, &kEditorRigPolicy}) {
            RigDialogs dialogs;
            std::string* asked = nullptr;
            dialogs.export_dialog = [&asked](std::string_view name) {
                if (asked) *asked = std::string(name);
                return std::optional<fs::path>();
            };
            dialogs.open_folder = []() -> result_core::Result<void, RackError> {
                return RackError::io(domain::IoOperation::Read, "/nowhere", ENOENT);
            };
            SessionUnderTest s(*policy, std::move(dialogs));
            asked = &s.asked_export;
            EXPECT_EQ(c.run(s), policy == &kStandaloneRigPolicy ? c.standalone : c.editor);
        }
    }
}

}  // namespace
