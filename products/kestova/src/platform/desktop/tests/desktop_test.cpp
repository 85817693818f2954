/*
 * Runs the dialog functions and the folder opener against shell scripts placed first on PATH, then
 * checks the arguments the scripts received and how their output and exit codes come back. Both
 * fixtures change HOME and PATH for the whole process and put them back in TearDown, so these
 * tests must not run concurrently in one process. The folders remembered in dialogs.cpp are not
 * reset between tests; a remembered folder that is no longer a directory counts as none, which is
 * why a later test can still expect the home folder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "domain/rack_error.hpp"
#include "platform/desktop/dialogs.hpp"
#include "platform/desktop/folder_opener.hpp"
#include "testkit/wait.hpp"

namespace {

namespace fs = std::filesystem;
namespace desktop = kestova::platform::desktop;
namespace domain = kestova::domain;

// A private data directory (KESTOVA_DATA_HOME) and fake desktop programs on PATH.
class DesktopPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so the template has to be a writable
        // array.
        char tmpl[] = "/tmp/kestova-desktop-XXXXXX";
        root_ = mkdtemp(tmpl);
        setenv("KESTOVA_DATA_HOME", root_.c_str(), 1);
        // Only computed here, not created, so that the folder opener test can see open_folder
        // create it.
        presets_ = root_ / "Vorlek Software" / "Kestova" / "presets";
        old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        bin_ = root_ / "bin";
        fs::create_directories(bin_);
        // Kept as an optional so that TearDown can tell an unset HOME from an empty one and unset
        // it again.
        old_home_ = std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
        home_ = root_ / "home";
        fs::create_directories(home_);
        setenv("HOME", home_.c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", old_path_.c_str(), 1);
        if (old_home_) setenv("HOME", old_home_->c_str(), 1);
        else unsetenv("HOME");
        unsetenv("KESTOVA_DATA_HOME");
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        fs::remove_all(root_, ec);
    }

    static std::string read_file(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Puts an executable script named `program` first on PATH (or alone on it with `only`).
    void fake_program(const std::string& program, const std::string& body, bool only = false) {
        const auto path = bin_ / program;
        // The temporary stream is closed at the end of this statement, so the script is complete
        // on disk before anything runs it. Writing the same program name again replaces the
        // earlier script.
        std::ofstream(path, std::ios::binary) << "#!/bin/sh\n" + body + "\n";
        fs::permissions(path, fs::perms::owner_all);
        // PATH is built from old_path_ each time, so repeated calls do not pile up entries, and a
        // call without `only` undoes an earlier one with it.
        setenv("PATH", only ? bin_.c_str() : (bin_.string() + ":" + old_path_).c_str(), 1);
    }

    fs::path root_, presets_, bin_, home_;
    std::string old_path_;
    std::optional<std::string> old_home_;
};

TEST_F(DesktopPrograms, DialogsRunZenityWithAnArgumentVector) {
    // The script appends one line per argument, so the log is removed between dialogs to keep each
    // comparison to a single run.
    const fs::path log = root_ / "args.log";
    fake_program("zenity", "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log.string() +
                               "'; done\n"
                               "echo /chosen/My\\ Rig.kspreset.json");
    // The answer holds a space and ends in echo's newline: the space must survive and the newline
    // must be stripped. Its folder /chosen is remembered, but as long as no such directory exists
    // the next dialogs still open at home.
    EXPECT_EQ(desktop::export_dialog("A/B"), fs::path("/chosen/My Rig.kspreset.json"));
    // The slash in "A/B" becomes a dash in the proposed name; left alone, it would name a file B
    // inside a folder A.
    EXPECT_EQ(read_file(log),
              "--file-selection\n--save\n--title=Export Guitar Rig Preset (.kspreset.json)\n"
              "--filename=" +
                  home_.string() + "/A-B.kspreset.json\n--file-filter=Kestova Preset | *.json\n");
    fs::remove(log);
    EXPECT_TRUE(desktop::export_dialog(""));
    EXPECT_NE(read_file(log).find("--filename=" + home_.string() + "/Untitled.kspreset.json\n"), std::string::npos);
    fs::remove(log);
    EXPECT_TRUE(desktop::import_dialog());
    EXPECT_EQ(read_file(log), "--file-selection\n--title=Import Guitar Rig Preset (.kspreset.json)\n--filename=" +
                                  home_.string() + "/\n--file-filter=Kestova Preset | *.json\n");

    fake_program("zenity", "exit 1");  // cancel
    EXPECT_EQ(desktop::import_dialog(), std::nullopt);
    EXPECT_EQ(desktop::export_dialog("x"), std::nullopt);
    // With the script gone and bin_ alone on PATH, posix_spawnp finds no zenity, run_capture
    // returns the errno, and the dialog turns that into no choice.
    fs::remove(bin_ / "zenity");
    fake_program("unused", "true", /*only=*/true);  // no zenity at all: nothing is chosen
    EXPECT_EQ(desktop::import_dialog(), std::nullopt);
}

// zenity left to itself opens the working directory; each dialog opens where the user last chose
// a file of its kind, else in the home folder, and never in the working directory.
TEST_F(DesktopPrograms, DialogsOpenInTheLastFolderOfTheirKindOrAtHome) {
    const fs::path log = root_ / "args.log";
    // The script prints this file when it runs, so the test changes the next choice by rewriting
    // the file and leaves the script alone.
    const fs::path answer = root_ / "answer";
    fake_program("zenity", "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log.string() + "'; done\ncat '" +
                               answer.string() + "'");
    auto asked_in = [&](auto dialog) {
        fs::remove(log);
        (void)dialog();
        const std::string args = read_file(log);
        const auto at = args.find("--filename=");
        return at == std::string::npos ? std::string("<none>") : args.substr(at, args.find('\n', at) - at);
    };
    const auto do_export = [] { return desktop::export_dialog("Gig"); };
    const auto do_import = [] { return desktop::import_dialog(); };
    const auto do_pick_ir = [] { return desktop::pick_ir_file(); };
    const fs::path rigs = root_ / "gig rigs";
    const fs::path irs = root_ / "irs";
    fs::create_directories(rigs);
    fs::create_directories(irs);

    // The working directory is elsewhere: nothing leads the dialog there.
    const fs::path before = fs::current_path();
    fs::current_path(bin_);
    std::ofstream(answer) << (rigs / "gig2").string() << "\n";
    // The starting folder is read before the dialog is shown and stored after it, so this export
    // still opens at home; its answer, rigs/gig2, only affects the next preset dialog. The file
    // need not exist, since just its parent folder is checked.
    EXPECT_EQ(asked_in(do_export), "--filename=" + home_.string() + "/Gig.kspreset.json");
    // Import and export share the folder of the last preset chosen; the cabinet dialog has its own.
    std::ofstream(answer) << (irs / "cab.wav").string() << "\n";
    // Opens in rigs, left by the export, and its own answer irs/cab.wav then moves the preset
    // folder to irs, which the last export below sees.
    EXPECT_EQ(asked_in(do_import), "--filename=" + rigs.string() + "/");
    // The preset choices so far have not touched the cabinet folder, so the first pick opens at
    // home and the second in irs.
    EXPECT_EQ(asked_in(do_pick_ir), "--filename=" + home_.string() + "/");
    EXPECT_EQ(asked_in(do_pick_ir), "--filename=" + irs.string() + "/");
    EXPECT_EQ(asked_in(do_export), "--filename=" + irs.string() + "/Gig.kspreset.json");
    // A folder that is gone sends the dialog home again; a cancel changes nothing.
    fs::remove_all(irs);
    fake_program("zenity", "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log.string() + "'; done\nexit 1");
    // Both kinds still remember irs, but it fails the is_directory check, so each falls back to
    // home.
    EXPECT_EQ(asked_in(do_import), "--filename=" + home_.string() + "/");
    EXPECT_EQ(asked_in(do_pick_ir), "--filename=" + home_.string() + "/");
    // The working directory lies inside root_, so it is restored before TearDown deletes that
    // tree.
    fs::current_path(before);
}

TEST_F(DesktopPrograms, FolderOpenerReportsAFailedExitOnceAndASpawnFailureAtOnce) {
    // Polls because a detached thread records the error some time after open_folder returns.
    // Taking the error also clears it, so the predicate has to keep it in `e`.
    auto wait_for_error = [] {
        std::optional<std::string> e;
        ::testkit::wait_until([&] { return (e = desktop::take_folder_error()).has_value(); });
        return e;
    };
    const fs::path log = root_ / "opened";
    fake_program("xdg-open", "printf '%s' \"$1\" > '" + log.string() + "'; exit 1");
    // Succeeds although the script exits with 1: only a failed start is returned here, and the
    // exit code arrives later through take_folder_error.
    EXPECT_TRUE(desktop::open_folder().ok());
    EXPECT_TRUE(fs::is_directory(presets_));  // created first
    auto err = wait_for_error();
    ASSERT_TRUE(err);
    EXPECT_EQ(*err, "Could not open " + presets_.string() + ": xdg-open exited with exit code: 1");
    // The script writes the log before it exits, so once the error has arrived the log is
    // complete. The folder's path contains a space and must still arrive as one argument.
    EXPECT_EQ(read_file(log), presets_.string());
    EXPECT_EQ(desktop::take_folder_error(), std::nullopt);

    fake_program("xdg-open", "exit 0");
    EXPECT_TRUE(desktop::open_folder().ok());
    // Without this wait, an empty take_folder_error could just mean that the script is still
    // running. The watcher lowers the count and stores any error under one lock, so zero means the
    // outcome is final.
    EXPECT_TRUE(::testkit::wait_until([] { return desktop::folder_openers_running() == 0; }));
    EXPECT_EQ(desktop::take_folder_error(), std::nullopt);

    fs::remove(bin_ / "xdg-open");
    fake_program("unused", "true", /*only=*/true);
    // Nothing starts here, so the error is in the returned result and no watcher is involved.
    auto spawn = desktop::open_folder();
    ASSERT_FALSE(spawn.ok());
    EXPECT_EQ(spawn.error().user_message(), "the desktop could not start `xdg-open`: " + domain::os_error_text(ENOENT));
    // wait_exit yields at most 255, so the hexadecimal form is checked by a direct call.
    EXPECT_EQ(desktop::exit_status_text(0x80000003u), "exit code: 0x80000003");
}

// A stand-in for zenity, first on PATH: records its arguments, answers with a path or a cancel.
class FakeZenity : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folder.
        dir_ = fs::temp_directory_path() / ("kestova-fake-zenity-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        const char* path = std::getenv("PATH");
        saved_path_ = path ? path : "";
        setenv("PATH", (dir_.string() + ":" + saved_path_).c_str(), 1);
        saved_home_ = std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
        // HOME is the fixture's own folder, which makes the fallback starting folder predictable.
        setenv("HOME", dir_.c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", saved_path_.c_str(), 1);
        if (saved_home_) setenv("HOME", saved_home_->c_str(), 1);
        else unsetenv("HOME");
        fs::remove_all(dir_);
    }
    void script(const std::string& body) {
        const fs::path exe = dir_ / "zenity";
        // Only the loop's output goes to the arguments file; whatever `body` prints reaches
        // standard output and becomes the dialog's answer. The single > truncates, so the file
        // holds the last run alone.
        std::ofstream(exe) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << args_file().string()
                           << "'\n"
                           << body;
        fs::permissions(exe, fs::perms::owner_all);
    }
    fs::path args_file() const { return dir_ / "args.txt"; }
    // Relies on one argument per line; an argument containing a newline would come back as two.
    std::vector<std::string> recorded_args() const {
        std::ifstream in(args_file());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    fs::path dir_;
    std::string saved_path_;
    std::optional<std::string> saved_home_;
};

TEST_F(FakeZenity, PickFileAsksForOneWavAndReturnsTheChoice) {
    // The semicolon and spaces would split a command line, so the path coming back whole shows
    // that the answer is treated as plain text.
    script("printf '%s\\n' '/home/me/IRs/My Cab; rm -rf.wav'\nexit 0\n");
    const auto picked = desktop::pick_ir_file();
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(*picked, fs::path("/home/me/IRs/My Cab; rm -rf.wav"));
    // Both extensions must arrive inside one filter argument, and the trailing slash on --filename
    // names a folder without preselecting a file.
    EXPECT_EQ(recorded_args(),
              (std::vector<std::string>{"--file-selection", "--title=Load Guitar Cabinet Impulse Response (.wav)",
                                        "--filename=" + dir_.string() + "/",
                                        "--file-filter=WAV Impulse Response | *.wav *.WAV"}));
}

TEST_F(FakeZenity, CancelGivesNothing) {
    script("exit 1\n");
    EXPECT_FALSE(desktop::pick_ir_file().has_value());
}

}  // namespace
