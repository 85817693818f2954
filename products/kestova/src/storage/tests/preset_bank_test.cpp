#include "storage/preset_bank.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <utility>

#include "bank_fixture.hpp"
#include "domain/factory_rigs.hpp"
#include "storage/preset_name.hpp"
#include "storage/settings_store.hpp"
#include "testkit/wait.hpp"

using namespace kestova;
using namespace kestova::storage;
namespace fs = std::filesystem;

namespace {

using PresetBank = storage::testing::PresetFolder;

TEST_F(PresetBank, ListingSortsCaselessAndFiltersBySuffix) {
    EXPECT_TRUE(preset_bank::list().empty());  // missing folder is an empty bank
    for (const char* f : {"cherry.kspreset.json", "Banana.kspreset.json", "apple.kspreset.json", "x.KSPRESET.JSON",
                          "notes.txt", "y.kspreset.json.bak", ".kspreset.json"})
        write_file(presets_ / f, "{}");
    // Entries the loader would refuse are no rigs: a folder, a FIFO, a link to a device or to
    // nothing. A link to a rig file is that rig.
    fs::create_directories(presets_ / "folder.kspreset.json");
    ASSERT_EQ(::mkfifo((presets_ / "pipe.kspreset.json").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", presets_ / "device.kspreset.json");
    fs::create_symlink(presets_ / "gone", presets_ / "dangling.kspreset.json");
    fs::create_symlink(presets_ / "apple.kspreset.json", presets_ / "linked.kspreset.json");
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"", "apple", "Banana", "cherry", "linked"}));
    EXPECT_EQ(preset_bank::list()[1].path, presets_ / "apple.kspreset.json");
    // The listing of a missing folder itself is an error naming the folder.
    auto missing = preset_bank::list_files(root_ / "nowhere");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().fmt().find("could not list `"), std::string::npos);
}

// The bank and the import dialog look for ".kspreset.json": an export typed without it, or with
// only part of it, is written under the full ending, in the folder the user chose.
TEST(ExportPath, EveryChosenNameEndsInThePresetSuffix) {
    const struct {
        const char* chosen;
        const char* written;
    } cases[] = {
        {"/home/me/gig2", "/home/me/gig2.kspreset.json"},
        {"/home/me/gig2.json", "/home/me/gig2.kspreset.json"},
        {"/home/me/gig2.kspreset", "/home/me/gig2.kspreset.json"},
        {"/home/me/gig2.kspreset.json", "/home/me/gig2.kspreset.json"},
        {"/home/me/Gig2.KSPRESET.JSON", "/home/me/Gig2.kspreset.json"},
        {"/home/me/gig2.json.json", "/home/me/gig2.json.kspreset.json"},
        {"/home/me/live.set.v2", "/home/me/live.set.v2.kspreset.json"},
        {"/home/me/.json", "/home/me/Untitled.kspreset.json"},
        {"/home/me/Gig 2 · 现场", "/home/me/Gig 2 · 现场.kspreset.json"},
    };
    for (const auto& c : cases) EXPECT_EQ(preset_bank::export_path(c.chosen), fs::path(c.written)) << c.chosen;
}

TEST_F(PresetBank, HostileNamesStayInsideThePresetsFolderAndRunNothing) {
    const std::string hostile = "../../$(touch " + (root_ / "pwned").string() + ")\n'\"`id`";
    const std::string stored = saved_name(hostile);
    EXPECT_EQ(stored.find('/'), std::string::npos);
    ASSERT_TRUE(fs::exists(presets_ / (stored + ".kspreset.json")));
    EXPECT_FALSE(fs::exists(root_ / "pwned"));
    EXPECT_EQ(listed_names().size(), 1u);
    std::size_t files_outside = 0;
    for (const auto& e : fs::recursive_directory_iterator(root_))
        if (e.is_regular_file() && e.path().parent_path() != presets_ && e.path().filename() != ".bank.lock")
            ++files_outside;
    EXPECT_EQ(files_outside, 0u);
}

TEST_F(PresetBank, ImportChoosesTheNameAndStoresARebuiltDocument) {
    auto doc_text = [](const std::string& name, int schema = 1) {
        auto doc = domain::PresetDocument::from_rack_state(name, domain::RackState{});
        doc.schema_version = static_cast<std::uint32_t>(schema);
        return doc.encode().value();
    };
    struct Case {
        std::string file;
        std::string doc_name;
        std::string stored;
    } cases[] = {
        {"My Tone.kspreset.json", "  ", "My Tone"},
        {"elsewhere.kspreset.json", " Lead ", "Lead"},
        {"tone.json", "", "tone"},
        {"plain", "", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path src = root_ / "import" / c.file;
        write_file(src, doc_text(c.doc_name));
        auto r = preset_bank::import_file(src);
        ASSERT_TRUE(r) << r.error().fmt();
        EXPECT_EQ(r.value().first, c.stored);
        EXPECT_TRUE(fs::exists(presets_ / (c.stored + ".kspreset.json")));
    }
    const auto before = listed_names();

    write_file(root_ / "import" / "v2.kspreset.json", doc_text("Two", 2));
    auto v2 = preset_bank::import_file(root_ / "import" / "v2.kspreset.json");
    ASSERT_FALSE(v2);
    EXPECT_TRUE(v2.error().is<domain::RackError::PresetSchema>());

    const std::string bom = "\xEF\xBB\xBF";
    write_file(root_ / "import" / "twice.kspreset.json", bom + bom + doc_text("Twice"));
    auto twice = preset_bank::import_file(root_ / "import" / "twice.kspreset.json");
    ASSERT_FALSE(twice);
    EXPECT_TRUE(twice.error().is<domain::RackError::InvalidRackJson>());
    EXPECT_EQ(listed_names(), before);  // failed imports store nothing

    // One leading byte-order mark is skipped, on import and when a stored rig is read; the
    // stored copy is written without it.
    write_file(root_ / "import" / "bom.kspreset.json", bom + doc_text("Bom"));
    auto imported = preset_bank::import_file(root_ / "import" / "bom.kspreset.json");
    ASSERT_TRUE(imported) << imported.error().fmt();
    EXPECT_EQ(imported.value().first, "Bom");
    EXPECT_FALSE(read_file(presets_ / "Bom.kspreset.json").starts_with(bom));
    write_file(presets_ / "Marked.kspreset.json", bom + doc_text("Marked"));
    auto read = preset_bank::read_document(presets_ / "Marked.kspreset.json");
    ASSERT_TRUE(read) << read.error().fmt();
    EXPECT_EQ(read.value().name, "Marked");
}

TEST_F(PresetBank, ASaveWaitsForAnotherProcessHoldingTheLockAndSeesItsFile) {
    saved_name("Seed");  // creates the folder and the lock file
    write_file(root_ / "Clean.src", read_file(presets_ / "Seed.kspreset.json"));
    const fs::path ready = root_ / "ready";
    const std::string cmd = "flock '" + (data_ / ".bank.lock").string() + "' sh -c 'touch \"" + ready.string() +
                            "\"; sleep 0.6; cp \"" + (root_ / "Clean.src").string() + "\" \"" +
                            (presets_ / "Clean.kspreset.json").string() + "\"' &";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_TRUE(::testkit::wait_until([&] { return fs::exists(ready); }));
    // The other process copies its file only after its sleep: seeing it proves the save waited
    // for the lock, however the two processes were scheduled.
    EXPECT_EQ(saved_name("clean"), "Clean");
    EXPECT_FALSE(fs::exists(presets_ / "clean.kspreset.json"));
}

// A save under a new name checks the name under the lock it writes under: a rig of the name in
// any case is left byte for byte and named in the answer.
TEST_F(PresetBank, ASaveUnderANewNameWritesNothingOverARigOfThatName) {
    domain::RackState slow;
    slow.tempo_bpm = 90.0f;
    saved_name("Clean", slow);
    const std::string before = read_file(presets_ / "Clean.kspreset.json");
    auto taken = preset_bank::save_new_user_rig("clean", domain::RackState{});
    ASSERT_TRUE(taken) << taken.error().fmt();
    EXPECT_EQ(taken.value(), (preset_bank::NewRigSave{"Clean", false}));
    EXPECT_EQ(read_file(presets_ / "Clean.kspreset.json"), before);
    EXPECT_FALSE(fs::exists(presets_ / "clean.kspreset.json"));

    auto fresh = preset_bank::save_new_user_rig("A/B", slow);
    ASSERT_TRUE(fresh) << fresh.error().fmt();
    EXPECT_EQ(fresh.value(), (preset_bank::NewRigSave{"A-B", true}));
    auto doc = preset_bank::read_document(presets_ / "A-B.kspreset.json");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc.value().to_rack_state().value().tempo_bpm, 90.0f);
}

TEST_F(PresetBank, ConcurrentSavesInOneProcessOfCaseVariantsEndInOneFile) {
    for (int round = 0; round < 5; ++round) {
        std::thread a([&] { saved_name("Twin" + std::to_string(round)); });
        std::thread b([&] { saved_name("TWIN" + std::to_string(round)); });
        a.join();
        b.join();
    }
    EXPECT_EQ(listed_names().size(), 5u);
}

}  // namespace
