/*
 * Checks the settings from the values in memory to the file on disk. The first tests need no file:
 * they cover the fallback for odd audio values, the exact text that is written, and which JSON is
 * accepted or refused with which message. The DataHome test changes environment variables to see
 * which folder is chosen. The SettingsFiles tests then load, save and reject a real settings.json
 * in a private folder, with broken files, leftovers of ended processes and two processes saving at
 * once.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "storage/audio_settings.hpp"
#include "bank_fixture.hpp"
#include "storage/settings_store.hpp"
#include "storage/stored_settings.hpp"

namespace kestova::storage {
namespace {

namespace fs = std::filesystem;
using domain::IoOperation;
using domain::RackError;

// What a command prints on standard output, without its final line feed.
std::string command_output(const std::string& cmd) {
    // Stays empty if the command cannot be started or prints nothing, so the caller has to check
    // for that. The exit status is not looked at.
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// A private KESTOVA_DATA_HOME for each test, and the settings file's place in it.
class SettingsFiles : public testing::TempDataHome {
protected:
    // The base goes first, since settings_ is built from its data_. Only the path is worked out
    // here; a test that wants the file makes it.
    void SetUp() override {
        TempDataHome::SetUp();
        settings_ = data_ / "settings.json";
    }
    fs::path settings_;
};

// The exact bytes expected both from encode and in a saved file: two-space indents, unset values
// written as null, and no line feed at the end.
constexpr const char* kDefaultFile =
    "{\n"
    "  \"schemaVersion\": 1,\n"
    "  \"audio\": {\n"
    "    \"input\": null,\n"
    "    \"output\": null,\n"
    "    \"sampleRate\": 48000,\n"
    "    \"bufferFrames\": 256\n"
    "  },\n"
    "  \"lastPreset\": null,\n"
    "  \"appearance\": {\n"
    "    \"appearance\": null,\n"
    "    \"accent\": null\n"
    "  }\n"
    "}";

TEST(AudioSettings, NormalizeAndDiffer) {
    struct Case {
        std::uint32_t rate, frames, want_rate, want_frames;
    };
    // Rate and frames are judged separately: 44100 with 48 keeps its rate and gets 256 frames. An
    // unsupported value becomes the default, not the nearest supported one: 2048 frames give 256,
    // although 1024 is accepted.
    const Case cases[] = {{96000, 512, 96000, 512},  {22050, 2048, 48000, 256}, {44100, 48, 44100, 256},
                          {192000, 0, 192000, 256},  {0, 300, 48000, 256},      {88200, 64, 88200, 64},
                          {48000, 1024, 48000, 1024}};
    for (const Case& c : cases) {
        AudioSettings s{"in", "out", c.rate, c.frames};
        s.normalize();
        EXPECT_EQ(s.sample_rate, c.want_rate) << c.rate;
        EXPECT_EQ(s.buffer_frames, c.want_frames) << c.frames;
        EXPECT_EQ(s.input, "in");
    }
    const AudioSettings a{std::nullopt, "Speakers", 48000, 256};
    // b is set back to a before each change, so each check below is about a single field. Device
    // names are compared with their case.
    AudioSettings b = a;
    EXPECT_FALSE(AudioSettings::differs(a, b));
    b.output = "speakers";
    EXPECT_TRUE(AudioSettings::differs(a, b));
    b = a;
    b.input = "";
    EXPECT_TRUE(AudioSettings::differs(a, b));  // an empty name is still a name
    b = a;
    b.buffer_frames = 128;
    EXPECT_TRUE(AudioSettings::differs(a, b));
}

TEST(StoredSettings, DefaultFileIsFourteenLines) {
    auto text = StoredSettings::make_default().encode();
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text.value(), kDefaultFile);
}

TEST(StoredSettings, WritesRecordFormAndNames) {
    StoredSettings s;
    s.audio.input = "USB \"Interface\"";
    // Not a rate that normalize keeps. It has to survive encode and decode as it is, and turns
    // into 48000 only in to_audio_settings.
    s.audio.sample_rate = 44000;
    s.last_preset = StoredVoice{"Djent Precision", "factory"};
    s.appearance.accent = "teal";
    auto text = s.encode();
    ASSERT_TRUE(text.ok());
    EXPECT_NE(text.value().find("    \"input\": \"USB \\\"Interface\\\"\",\n"), std::string::npos);
    EXPECT_NE(
        text.value().find("  \"lastPreset\": {\n    \"name\": \"Djent Precision\",\n    \"bank\": \"factory\"\n  },\n"),
        std::string::npos);
    // Reading the text back also proves that the escaped quotes in the device name return
    // unchanged.
    auto back = StoredSettings::decode(text.value());
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ(back.value(), s);
    EXPECT_EQ(back.value().audio.sample_rate, 44000u);
    EXPECT_EQ(back.value().audio.to_audio_settings().sample_rate, 48000u);

    // The way in does not normalise either: 22050 and 7 are stored as given.
    StoredAudio audio;
    audio.assign_from(AudioSettings{"a", std::nullopt, 22050, 7});
    EXPECT_EQ(audio.sample_rate, 22050u);  // unnormalised
    EXPECT_EQ(audio.buffer_frames, 7u);
    EXPECT_EQ(audio.input, "a");
}

TEST(StoredSettings, DecodeTable) {
    const std::string audio = R"("audio": {"sampleRate": 48000, "bufferFrames": 256})";
    // The rest goes in before the closing brace, so it has to begin with its own comma. A second
    // "audio" passed this way makes the duplicate field case.
    auto doc = [&](const std::string& rest) { return "{\"schemaVersion\": 1, " + audio + rest + "}"; };
    struct Case {
        std::string text;
        const char* error;  // nullptr: accepted; else the start of the message
    };
    // The accepted cases show what may vary: device names, lastPreset and appearance can be left
    // out, and records can be written as arrays in field order. Leaving out appearance is
    // accepted, but giving it as null is refused.
    const Case cases[] = {
        {doc(""), nullptr},
        {doc(R"(, "lastPreset": null, "appearance": {"appearance": "dark"})"), nullptr},
        {doc(R"(, "lastPreset": "Djent Precision")"), nullptr},
        {doc(R"(, "lastPreset": {"name": "Mine", "bank": "user"})"), nullptr},
        {doc(R"(, "lastPreset": ["Mine"])"), nullptr},
        {R"([1, [null, "Out", 44100, 128], null, [null, "teal"]])", nullptr},
        {doc("") + "\n", nullptr},
        {doc(R"(, "lastPreset": {"bank": "user"})"), "data did not match any variant of untagged enum Written"},
        {doc(R"(, "lastPreset": {"name": "x", "extra": 1})"),
         "data did not match any variant of untagged enum Written"},
        {doc(R"(, "lastPreset": 5)"), "data did not match any variant of untagged enum Written"},
        {doc(R"(, "appearance": null)"), "invalid type: null, expected struct StoredAppearance"},
        {doc(R"(, "appearance": {"theme": "dark"})"), "unknown field `theme`, expected `appearance` or `accent`"},
        {doc(R"(, "extra": 1)"),
         "unknown field `extra`, expected one of `schemaVersion`, `audio`, `lastPreset`, `appearance`"},
        {doc(R"(, "audio": {"sampleRate": 1, "bufferFrames": 2})"), "duplicate field `audio`"},
        {R"({"appearance": {}})", "missing field `schemaVersion`"},
        {R"({"schemaVersion": 1})", "missing field `audio`"},
        {R"({"schemaVersion": 1, "audio": {"sampleRate": 48000}})", "missing field `bufferFrames`"},
        {R"({"schemaVersion": 1, "audio": {"sampleRate": -1, "bufferFrames": 256}})",
         "invalid value: integer `-1`, expected u32"},
        {R"({"schemaVersion": 1, "audio": {"sampleRate": 48000.5, "bufferFrames": 256}})",
         "invalid type: floating point `48000.5`, expected u32"},
        {R"({"schemaVersion": 1, "audio": {"input": 3, "sampleRate": 48000, "bufferFrames": 256}})",
         "invalid type: integer `3`, expected a string"},
        {R"([1])", "invalid length 1, expected struct StoredSettings with 4 elements"},
        {doc("") + " x", "trailing characters"},
    };
    for (const Case& c : cases) {
        auto r = StoredSettings::decode(c.text);
        if (c.error == nullptr) {
            // The message after << is evaluated only when the check fails, so error() is not
            // called for an accepted document.
            EXPECT_TRUE(r.ok()) << c.text << ": " << r.error().message;
        } else {
            ASSERT_FALSE(r.ok()) << c.text;
            // rfind with position 0 asks whether the message starts with the expected text. The
            // rest of it is the position, which the next check looks for.
            EXPECT_EQ(r.error().message.rfind(c.error, 0), 0u) << c.text << "\n  got: " << r.error().message;
            EXPECT_NE(r.error().message.find(" at line "), std::string::npos);
        }
    }
}

TEST(StoredSettings, LastPresetFormsAndMissingAppearance) {
    // A plain string is the short form of lastPreset: it gives the name and leaves the bank unset.
    auto bare = StoredSettings::decode(
        R"({"schemaVersion": 1, "audio": {"sampleRate": 48000, "bufferFrames": 256}, "lastPreset": "Djent Precision"})");
    ASSERT_TRUE(bare.ok());
    ASSERT_TRUE(bare.value().last_preset.has_value());
    EXPECT_EQ(bare.value().last_preset->name, "Djent Precision");
    EXPECT_FALSE(bare.value().last_preset->bank.has_value());
    EXPECT_EQ(bare.value().appearance, StoredAppearance{});
    // Writing turns the short form into a record. An unset bank is left out, while unset
    // appearance values are written as null.
    const std::string text = bare.value().encode().value();
    EXPECT_NE(text.find("  \"lastPreset\": {\n    \"name\": \"Djent Precision\"\n  },\n"), std::string::npos);
    EXPECT_NE(text.find("  \"appearance\": {\n    \"appearance\": null,\n    \"accent\": null\n  }\n}"),
              std::string::npos);
}

// Walks down the choices for the data folder by spoiling one variable after another. A variable
// that is empty or holds a relative path is passed over as if it were unset.
TEST(DataHome, EnvironmentRules) {
    const char* saved_home = std::getenv("HOME");
    // Copied, because the setenv calls below may overwrite or free the string that getenv
    // returned. After this saved_home only tells whether HOME was set.
    const std::string home = saved_home ? saved_home : "";
    unsetenv("XDG_DATA_HOME");
    setenv("KESTOVA_DATA_HOME", "/srv/d", 1);
    EXPECT_EQ(settings_store::data_home(), fs::path("/srv/d/Vorlek Software/Kestova"));
    setenv("KESTOVA_DATA_HOME", "relative/d", 1);
    setenv("HOME", "/home/g", 1);
    EXPECT_EQ(settings_store::data_home(), fs::path("/home/g/.local/share/Vorlek Software/Kestova"));
    // An empty value is passed over, and XDG_DATA_HOME is taken before HOME, which is still set to
    // a usable path.
    setenv("KESTOVA_DATA_HOME", "", 1);
    setenv("XDG_DATA_HOME", "/x/data", 1);
    EXPECT_EQ(settings_store::data_home(), fs::path("/x/data/Vorlek Software/Kestova"));
    // KESTOVA_DATA_HOME is still empty, so with these two relative no variable gives a usable
    // folder.
    setenv("XDG_DATA_HOME", "x/data", 1);
    setenv("HOME", "relative/home", 1);
    // Without a usable HOME the home is the account's, from the password database (as getent
    // reads it), wherever the program was started from.
    const std::string entry = command_output("getent passwd " + std::to_string(::getuid()));
    ASSERT_FALSE(entry.empty()) << "the account has no entry in the password database";
    // The home folder is the last field but one, so it lies between the last two colons:
    // "u:x:1000:1000::/home/u:/bin/sh" gives "/home/u".
    const std::size_t last = entry.rfind(':'), dir = entry.rfind(':', last - 1);
    const fs::path account = entry.substr(dir + 1, last - dir - 1);
    ASSERT_TRUE(account.is_absolute()) << entry;
    const fs::path cwd = fs::current_path();
    const fs::path elsewhere = fs::temp_directory_path() / ("kestova-cwd-" + std::to_string(::getpid()));
    fs::create_directories(elsewhere);
    // The answer has to be the same from both folders; a relative HOME resolved against the
    // current folder would give two different ones.
    for (const fs::path& from : {cwd, elsewhere}) {
        fs::current_path(from);
        EXPECT_EQ(settings_store::data_home(), account / ".local/share/Vorlek Software/Kestova") << from;
        unsetenv("HOME");
        EXPECT_EQ(settings_store::data_home(), account / ".local/share/Vorlek Software/Kestova") << from;
        // Puts the relative value back for the next folder, and for the home_directory check after
        // the loop.
        setenv("HOME", "relative/home", 1);
    }
    // Leaves the temporary folder before it is removed, so the process does not stay in a folder
    // that is gone.
    fs::current_path(cwd);
    fs::remove_all(elsewhere);
    EXPECT_EQ(settings_store::home_directory(), account);
    unsetenv("XDG_DATA_HOME");
    unsetenv("KESTOVA_DATA_HOME");
    if (saved_home) setenv("HOME", home.c_str(), 1);
    else unsetenv("HOME");
}

TEST_F(SettingsFiles, MissingFileGivesDefaultsAndCreatesNothing) {
    auto r = settings_store::load();
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value(), StoredSettings::make_default());
    // Looks one level above the data folder: loading must not even create the parent.
    EXPECT_FALSE(fs::exists(root_ / "Vorlek Software"));
}

TEST_F(SettingsFiles, FirstSaveCreatesDirectoryAndFile) {
    ASSERT_TRUE(settings_store::save(StoredSettings::make_default()).ok());
    // The file holds encode's text byte for byte, with nothing added by save.
    EXPECT_EQ(read_file(settings_), kDefaultFile);
    auto back = settings_store::load();
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), StoredSettings::make_default());
    // Only settings.json is left: no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(data_), fs::directory_iterator()), 1);
}

TEST_F(SettingsFiles, BadFileIsAnIoErrorAndIsMovedAside) {
    // Valid JSON of the wrong shape. The 7 is the twelfth character of the second line, which is
    // the position the message must give, with lines and columns counted from 1.
    write_file(settings_, "{\"schemaVersion\": 1,\n  \"audio\": 7}");
    auto r = settings_store::load();
    ASSERT_FALSE(r.ok());
    const auto* io = r.error().get_if<RackError::Io>();
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->operation, IoOperation::Read);
    EXPECT_EQ(io->path, settings_.string());
    EXPECT_EQ(io->detail,
              "the file is not valid settings JSON: invalid type: integer `7`, expected struct StoredAudio at line 2 "
              "column 12");
    // user_message gives the detail alone; fmt puts the operation and the path in front of it.
    EXPECT_EQ(r.error().user_message(), io->detail);
    EXPECT_EQ(r.error().fmt(), "could not read `" + settings_.string() + "`: " + io->detail);

    // An earlier launch's rejected file is kept: this one takes the next numbered name.
    write_file(data_ / "settings.rejected.json", "old");
    // load has left the bad file where it was; moving it aside is this separate call, which
    // returns the new path.
    auto moved = settings_store::reject_file();
    ASSERT_TRUE(moved.ok());
    EXPECT_EQ(moved.value(), data_ / "settings.rejected-2.json");
    EXPECT_FALSE(fs::exists(settings_));
    EXPECT_EQ(read_file(moved.value()), "{\"schemaVersion\": 1,\n  \"audio\": 7}");
    EXPECT_EQ(read_file(data_ / "settings.rejected.json"), "old");
    // With the plain name and -2 both taken, the next one is -3, and the earlier files keep their
    // content.
    write_file(settings_, "third");
    moved = settings_store::reject_file();
    ASSERT_TRUE(moved.ok());
    EXPECT_EQ(moved.value(), data_ / "settings.rejected-3.json");
    EXPECT_EQ(read_file(data_ / "settings.rejected-2.json"), "{\"schemaVersion\": 1,\n  \"audio\": 7}");

    // The file has just been moved away, so there is nothing left to move. The error names
    // settings.json, the source of the move.
    auto again = settings_store::reject_file();
    ASSERT_FALSE(again.ok());
    const auto* move_error = again.error().get_if<RackError::Io>();
    ASSERT_NE(move_error, nullptr);
    EXPECT_EQ(move_error->operation, IoOperation::Move);
    EXPECT_EQ(move_error->path, settings_.string());
}

TEST_F(SettingsFiles, SchemaAndReadFailures) {
    // Everything but the version is valid, so the version alone causes the refusal. It has an
    // error of its own, which carries the number found, instead of a general read error.
    write_file(settings_, R"({"schemaVersion": 2, "audio": {"sampleRate": 48000, "bufferFrames": 256}})");
    auto r = settings_store::load();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), RackError::settings_schema(2));
    EXPECT_EQ(r.error().fmt(), "settings schema version 2 is not supported (expected 1)");

    // The file has to go first, because a folder cannot be created under a name that is taken.
    fs::remove(settings_);
    fs::create_directories(settings_);  // a folder where the file should be
    auto dir = settings_store::load();
    ASSERT_FALSE(dir.ok());
    ASSERT_NE(dir.error().get_if<RackError::Io>(), nullptr);
    EXPECT_EQ(dir.error().get_if<RackError::Io>()->operation, IoOperation::Read);
}

// settings.json replaced by something that is not a small regular file: loading neither blocks
// nor reads it, and the text says what is wrong, with the file's real size.
TEST_F(SettingsFiles, AFifoALinkToADeviceOrAHugeFileIsRefusedUnread) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, since none of the lambdas below captures anything;
        // the path is passed in.
        void (*make)(const fs::path&);
        std::string detail;
    };
    const Case cases[] = {
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "the file is not a regular file"},
        {"zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "the file is not a regular file"},
        {"huge",
         [](const fs::path& p) {
             // resize_file needs a file that exists, so one byte is written first. The size of 100
             // << 20 is the 104857600 bytes named in the message.
             write_file(p, "{");
             fs::resize_file(p, 100u << 20);  // sparse: 100 MiB that take no disk
         },
         "the file is too large (104857600 bytes, at most 1048576 bytes)"},
        {"just over", [](const fs::path& p) { write_file(p, std::string((1u << 20) + 1, ' ')); },
         "the file is too large (1048577 bytes, at most 1048576 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // mkfifo and create_symlink do not create missing parent folders.
        fs::create_directories(data_);
        c.make(settings_);
        // A plain open of a FIFO for reading waits for a writer, and /dev/zero never ends, so a
        // loader that simply opened and read the file would hang the test here.
        auto r = settings_store::load();
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), RackError::io_with_detail(IoOperation::Read, settings_, c.detail));
        EXPECT_EQ(r.error().fmt(), "could not read `" + settings_.string() + "`: " + c.detail);
        // Frees the name for the next case. For the link this removes the link itself, not the
        // device.
        fs::remove(settings_);
    }
    // At the limit the file is read (and here rejected only as JSON).
    write_file(settings_, std::string(1u << 20, ' '));
    auto at_limit = settings_store::load();
    ASSERT_FALSE(at_limit.ok());
    EXPECT_NE(at_limit.error().fmt().find("not valid settings JSON"), std::string::npos) << at_limit.error().fmt();
}

// A save killed mid-write leaves its temporary file; the next write to that folder removes the
// temporary files of processes that no longer run, and nothing else.
TEST_F(SettingsFiles, TemporaryFilesOfEndedProcessesAreRemovedByTheNextWrite) {
    // The child exits at once, which yields a process number that was real and no longer runs.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    // Until it is waited for, an ended child still holds its number and would look like a running
    // process.
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child);
    const std::string own = std::to_string(getpid());
    // The parent started this test and is normally still running, so its number stands for another
    // live process.
    const std::string running = std::to_string(getppid());
    const fs::path presets = data_ / "presets";
    const fs::path victim = root_ / "victim";
    write_file(victim, "keep");

    // A temporary name is the target's stem, the writer's process number, a dash, a counter and
    // ".writing".
    const std::vector<std::string> stale = {"settings." + dead + "-3.writing",
                                            "Old Rig.kspreset." + dead + "-12.writing"};
    const std::vector<std::string> kept = {
        "settings." + own + "-99999.writing",  // this process may be writing it on another thread
        "settings." + running + "-1.writing",  // so may a process that runs
        "notes.writing",                       // not a temporary name of ours
        "settings.x" + dead + "-1.writing",
        "Lead.kspreset.json",
    };
    for (const auto& name : stale) write_file(presets / name, std::string(100000, 'x'));
    for (const auto& name : kept) write_file(presets / name, "x");
    fs::create_symlink(victim, presets / ("link." + dead + "-1.writing"));  // a link is not ours either

    // The leftovers lie in the folder of this target, and writing there is what triggers the
    // removal.
    ASSERT_TRUE(settings_store::atomic_write(presets / "New.kspreset.json", "{}").ok());
    for (const auto& name : stale) EXPECT_FALSE(fs::exists(presets / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(presets / name)) << name;
    EXPECT_TRUE(fs::is_symlink(presets / ("link." + dead + "-1.writing")));
    // The link was not followed either: the file it points to still has its content.
    EXPECT_EQ(read_file(victim), "keep");
    EXPECT_EQ(read_file(presets / "New.kspreset.json"), "{}");
}

TEST_F(SettingsFiles, AtomicWriteCreatesMissingFolders) {
    const fs::path target = data_ / "presets" / "My Rig.kspreset.json";
    ASSERT_TRUE(settings_store::atomic_write(target, "{}").ok());
    EXPECT_EQ(read_file(target), "{}");
    // A second write replaces the whole content. The count below then finds one entry, so neither
    // write left a temporary file.
    ASSERT_TRUE(settings_store::atomic_write(target, "[]").ok());
    EXPECT_EQ(read_file(target), "[]");
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(SettingsFiles, TemporaryNamesAreUniqueAndEndInWriting) {
    // The number sets apart writes within one process, and the process number sets apart processes
    // that write the same target.
    const auto a = settings_store::temporary_path(data_ / "settings.json", 1);
    const auto b = settings_store::temporary_path(data_ / "settings.json", 2);
    EXPECT_NE(a, b);
    // The temporary file lies beside its target, because a rename replaces a file in one step only
    // within a single file system.
    EXPECT_EQ(a.parent_path(), data_);
    EXPECT_EQ(a.extension(), ".writing");
    EXPECT_EQ(a.filename().string().rfind("settings.", 0), 0u);
    EXPECT_NE(a.filename().string().find(std::to_string(getpid())), std::string::npos);
    const auto preset = settings_store::temporary_path(data_ / "My Rig.kspreset.json", 3);
    // Only the last extension is replaced, so "My Rig.kspreset.json" keeps its ".kspreset" part.
    EXPECT_EQ(preset.filename().string().rfind("My Rig.kspreset.", 0), 0u);
    EXPECT_EQ(preset.extension(), ".writing");
}

TEST_F(SettingsFiles, FailedRenameRemovesTemporaryAndNamesTarget) {
    // A non-empty folder in place of the target: the rename fails.
    fs::create_directories(settings_ / "inside");
    auto saved = settings_store::save(StoredSettings::make_default());
    ASSERT_FALSE(saved.ok());
    const RackError& err = saved.error();
    const auto* io = err.get_if<RackError::Io>();
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->operation, IoOperation::Save);
    // The error names the file the user knows, not the temporary one that could not be renamed.
    EXPECT_EQ(io->path, settings_.string());
    // Only the start is compared, since the rest is the reason for the failure.
    EXPECT_EQ(err.fmt().rfind("could not save `" + settings_.string() + "`: ", 0), 0u) << err.fmt();
    // The temporary file was written before the rename failed, so save has to remove it itself.
    for (const auto& entry : fs::directory_iterator(data_)) {
        EXPECT_NE(entry.path().extension(), ".writing") << entry.path();
    }
}

TEST_F(SettingsFiles, UnwritableDataDirectoryIsACreateError) {
    // A file where the parent folder should be stops the folder from being created, even for root,
    // whom permission bits would not stop.
    write_file(root_ / "Vorlek Software", "a file, not a folder");
    auto saved = settings_store::save(StoredSettings::make_default());
    ASSERT_FALSE(saved.ok());
    const RackError& err = saved.error();
    ASSERT_NE(err.get_if<RackError::Io>(), nullptr);
    EXPECT_EQ(err.get_if<RackError::Io>()->operation, IoOperation::Create);
    // The path is the folder that could not be created, not settings.json.
    EXPECT_EQ(err.get_if<RackError::Io>()->path, data_.string());
}

// The program and the plug-in may save at the same moment: neither may ever leave a torn file.
TEST_F(SettingsFiles, TwoProcessesSavingAtOnceNeverTearTheFile) {
    // The two settings differ in length and in the fields they set, so a file mixed from both
    // would equal neither.
    StoredSettings first;
    first.audio.input = std::string(4000, 'a');
    StoredSettings second;
    second.audio.output = std::string(9000, 'b');
    second.last_preset = StoredVoice{"Other", "user"};
    // Saved before the children start, so that a file exists from the first read on. Without it
    // load could return the defaults, which equal neither value.
    ASSERT_TRUE(settings_store::save(first).ok());

    auto spawn_saver = [&](const StoredSettings& s) {
        const pid_t pid = fork();
        if (pid == 0) {
            int failures = 0;
            for (int i = 0; i < 300; ++i) failures += settings_store::save(s).ok() ? 0 : 1;
            // _exit ends the child right here. A return would carry on with the rest of the test
            // in the child and end in its own teardown of the shared folder.
            _exit(failures == 0 ? 0 : 1);
        }
        return pid;
    };
    const pid_t a = spawn_saver(first);
    const pid_t b = spawn_saver(second);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);

    int reads = 0;
    int status_a = 0, status_b = 0;
    bool done_a = false, done_b = false;
    // Reads for as long as either child is still saving; each load must succeed and give one of
    // the two values whole.
    while (!done_a || !done_b) {
        auto r = settings_store::load();
        ASSERT_TRUE(r.ok()) << r.error().fmt();
        EXPECT_TRUE(r.value() == first || r.value() == second);
        ++reads;
        // With WNOHANG waitpid returns 0 while the child runs and its number once it has ended.
        // The flag prevents a second call for a child already collected, which would return -1 and
        // never match.
        if (!done_a) done_a = waitpid(a, &status_a, WNOHANG) == a;
        if (!done_b) done_b = waitpid(b, &status_b, WNOHANG) == b;
    }
    // The child must have ended by itself with status 0, which it returns only if all 300 saves
    // succeeded; being killed by a signal fails here too.
    EXPECT_TRUE(WIFEXITED(status_a) && WEXITSTATUS(status_a) == 0);
    EXPECT_TRUE(WIFEXITED(status_b) && WEXITSTATUS(status_b) == 0);
    EXPECT_GT(reads, 0);
    // With both writers gone, the file left behind must also be one of the two values whole,
    // whichever was saved last.
    auto last = settings_store::load();
    ASSERT_TRUE(last.ok());
    EXPECT_TRUE(last.value() == first || last.value() == second);
    for (const auto& entry : fs::directory_iterator(data_)) {
        EXPECT_NE(entry.path().extension(), ".writing") << entry.path();
    }
}

}  // namespace
}  // namespace kestova::storage
