/*
 * Runs the plug-in bundle installer against a throwaway directory tree and checks the files and
 * the error texts it leaves. The fixture lays out a small valid package, install() copies it
 * towards a plug-in folder in the same tree, and each test first bends the package or the target
 * to reach one outcome. All state is on disk, so the order of writes, removals and install() calls
 * within a test matters. The last two tests use no fixture: one changes HOME for the process and
 * puts it back, the other depends on how the program was built.
 */
#include "app/standalone/installer.hpp"
#include "storage/settings_store.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace kestova::app::standalone::installer;

namespace {

// A complete manifest for this product and platform. The installer decides whether an installed
// copy is current by comparing manifests, so tests force an update by changing this text.
const std::string kManifest =
    R"({"schema": "vorlek.vst3-bundle.v1", "product": "kestova", "platform": "linux", "build": 1})";
// Content of the marker file inside an installed bundle. Contents without exactly this owner are
// treated as foreign and are not replaced.
const std::string kMarker = "vorlek-software.Kestova";

// Creates missing parent folders first, as opening a file does not. The temporary stream closes at
// the end of the statement, so the text is on disk before the next call looks for it.
void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}
// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison and not as an exception.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class InstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("kestova-installer-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        program = root / "program";
        // Only the path is set. The folder does not exist yet, so a fresh install has to create
        // it.
        vst3 = root / "home" / ".vst3";
        source = program / "plugins" / "Kestova.vst3" / "Contents";
        write(source / "Resources" / "build.json", kManifest);
        write(source / "x86_64-linux" / "Kestova.so", "module v1");
        write(source / "moduleinfo.json", "{}");
    }
    void TearDown() override { fs::remove_all(root); }

    // The failure text, none on success.
    std::optional<std::string> install() {
        // Turns the result round for the tests: an empty optional is success, and otherwise the
        // error text can be compared directly.
        auto installed = install_bundle("kestova", "Kestova", program, vst3);
        if (installed) return std::nullopt;
        return installed.error();
    }
    fs::path target() const { return vst3 / "Kestova.vst3"; }
    fs::path contents() const { return target() / "Contents"; }
    // Leftovers besides the lock file and the contents.
    std::vector<std::string> extra_entries() const {
        std::vector<std::string> out;
        // The iterator throws if the target does not exist, so this may only be called once the
        // target has been created.
        for (const auto& e : fs::directory_iterator(target())) {
            const std::string name = e.path().filename().string();
            if (name != ".install.lock" && name != "Contents") out.push_back(name);
        }
        return out;
    }

    fs::path root, program, vst3, source;
};

TEST_F(InstallerTest, FreshInstallCopiesMarksAndThenStaysUpToDate) {
    EXPECT_EQ(install(), std::nullopt);
    EXPECT_EQ(read(contents() / "x86_64-linux" / "Kestova.so"), "module v1");
    EXPECT_EQ(read(contents() / ".vorlek-store-install"), kMarker);
    EXPECT_TRUE(fs::exists(target() / ".install.lock"));
    EXPECT_TRUE(extra_entries().empty());

    // Same manifest: nothing is copied, even though the module changed in the package.
    write(source / "x86_64-linux" / "Kestova.so", "module v1 rebuilt");
    EXPECT_EQ(install(), std::nullopt);
    EXPECT_EQ(read(contents() / "x86_64-linux" / "Kestova.so"), "module v1");

    // A new manifest replaces the installed copy through the swap.
    write(source / "Resources" / "build.json", kManifest + " ");
    write(source / "x86_64-linux" / "Kestova.so", "module v2");
    EXPECT_EQ(install(), std::nullopt);
    EXPECT_EQ(read(contents() / "x86_64-linux" / "Kestova.so"), "module v2");
    // The replaced copy must not stay behind under another name once the swap is done.
    EXPECT_TRUE(extra_entries().empty());
}

TEST_F(InstallerTest, ForeignContentsAreLeftAlone) {
    // The empty entry stands for contents with no marker file at all, the other for a marker
    // naming a different owner.
    for (const std::string& marker : {std::string(), std::string("someone-else.Kestova")}) {
        // Clears the previous round, so that its marker and module cannot affect this one.
        fs::remove_all(target());
        write(contents() / "x86_64-linux" / "Kestova.so", "other vendor");
        if (!marker.empty()) write(contents() / ".vorlek-store-install", marker);
        EXPECT_EQ(install(), "VST3 installation: " + std::string(kForeignText)) << marker;
        EXPECT_EQ(read(contents() / "x86_64-linux" / "Kestova.so"), "other vendor");
    }
}

TEST_F(InstallerTest, BadPackagesAreIncomplete) {
    const std::string note = "VST3 installation: " + std::string(kIncompleteText);
    // Each row spoils one thing: the manifest text, or the module when its flag is false.
    struct Case {
        const char* what;
        std::string manifest;
        bool module;
    };
    const Case cases[] = {
        {"other platform", R"({"schema":"vorlek.vst3-bundle.v1","product":"kestova","platform":"windows"})", true},
        {"other product", R"({"schema":"vorlek.vst3-bundle.v1","product":"other","platform":"linux"})", true},
        {"schema not a string", R"({"schema":1,"product":"kestova","platform":"linux"})", true},
        {"module missing", kManifest, false},
    };
    for (const auto& c : cases) {
        write(source / "Resources" / "build.json", c.manifest);
        // The removed module is not put back for later rounds, so the row that does this stands
        // last.
        if (!c.module) fs::remove(source / "x86_64-linux" / "Kestova.so");
        EXPECT_EQ(install(), note) << c.what;
        // The package must be checked before anything is put in place, so a refused one leaves no
        // contents folder.
        EXPECT_FALSE(fs::exists(contents())) << c.what;
    }
    fs::remove_all(source / "Resources");
    EXPECT_EQ(install(), note) << "manifest missing";
}

TEST_F(InstallerTest, InterruptedSwapIsRecoveredThenReplaced) {
    // Recreates a stop halfway through the swap: the old copy has been set aside and no new one
    // stands in its place. Its manifest differs from the package's, so it is first recovered and
    // then replaced by "module v1".
    write(target() / ".previous-contents" / "Resources" / "build.json", "older");
    write(target() / ".previous-contents" / "x86_64-linux" / "Kestova.so", "module v0");
    write(target() / ".previous-contents" / ".vorlek-store-install", kMarker);
    EXPECT_EQ(install(), std::nullopt);
    EXPECT_EQ(read(contents() / "x86_64-linux" / "Kestova.so"), "module v1");
    EXPECT_TRUE(extra_entries().empty());

    // Recovered and found up to date: the older copy is what stays.
    fs::remove_all(target());
    // This time the set-aside copy carries the package's own manifest. After recovery it counts as
    // current, so "module kept" must survive where a fresh copy would give "module v1".
    write(target() / ".previous-contents" / "Resources" / "build.json", kManifest);
    write(target() / ".previous-contents" / "x86_64-linux" / "Kestova.so", "module kept");
    write(target() / ".previous-contents" / ".vorlek-store-install", kMarker);
    EXPECT_EQ(install(), std::nullopt);
    EXPECT_EQ(read(contents() / "x86_64-linux" / "Kestova.so"), "module kept");
}

TEST_F(InstallerTest, SymbolicLinkInPackageStopsAndLeavesNoStaging) {
    // A link is refused whatever it points to. The error arises from the package's content, so the
    // staging area has to be cleared on the failure path too.
    fs::create_symlink("/etc/hostname", source / "x86_64-linux" / "link");
    EXPECT_EQ(install(), "VST3 installation: " + std::string(kNonRegularText));
    EXPECT_FALSE(fs::exists(contents()));
    EXPECT_TRUE(extra_entries().empty());
}

TEST_F(InstallerTest, RedirectedTargetIsRefusedBeforeWriting) {
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(vst3);
    // The link leads to a real, writable folder, so an installer that followed it would succeed.
    // The folder staying empty shows that not even the lock file was created through it.
    fs::create_directory_symlink(elsewhere, target());
    EXPECT_EQ(install(), "VST3 installation: " + std::string(kRedirectedText));
    EXPECT_TRUE(fs::is_empty(elsewhere));

    // A redirected lock file too.
    fs::remove(target());
    fs::create_directories(target());
    // The link's end does not exist yet. Opening the lock through it would create that file
    // outside the target, which the emptiness check would reveal.
    fs::create_symlink(elsewhere / "lock", target() / ".install.lock");
    EXPECT_EQ(install(), "VST3 installation: " + std::string(kRedirectedText));
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(InstallerTest, InstrumentNameIsChecked) {
    // Covers an empty name, a space, a path separator with a parent step, and a letter outside
    // ASCII. The name becomes part of file paths, and this error comes without the prefix the
    // other failures carry.
    for (const char* name : {"", "Kes tova", "Kestova/..", "Késtova"})
        EXPECT_EQ(install_bundle("kestova", name, program, vst3).error(), std::string(kInvalidNameText)) << name;
}

TEST(InstallerBuild, TheVst3FolderComesFromHome) {
    const char* saved = std::getenv("HOME");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv. From
    // here on the pointer only tells whether HOME was set.
    const std::string home = saved ? saved : "";
    const std::optional<fs::path> account_home = kestova::storage::settings_store::account_home();
    ASSERT_TRUE(account_home) << "the account has no home in the password database";
    const fs::path account = *account_home;
    const struct {
        const char* value;  // nullptr: unset
        std::optional<fs::path> folder;
    } cases[] = {
        {"/home/player", fs::path("/home/player/.vst3")},
        // Without a usable HOME, the account's home from the password database.
        {nullptr, account / ".vst3"},
        {"", account / ".vst3"},
        {"relative/home", account / ".vst3"},
    };
    // HOME belongs to the whole process, so the expected account folder is looked up before the
    // loop starts changing it.
    for (const auto& c : cases) {
        if (c.value) ::setenv("HOME", c.value, 1);
        else ::unsetenv("HOME");
        EXPECT_EQ(user_vst3_folder(), c.folder) << (c.value ? c.value : "(unset)");
    }
    // Puts back the earlier state, keeping an unset HOME apart from an empty one.
    if (saved) ::setenv("HOME", home.c_str(), 1);
    else ::unsetenv("HOME");
}

TEST(InstallerBuild, OffByDefaultTouchesNothing) {
    // The call below takes no target folder, so in a build that installs the bundle it could not
    // be kept inside a scratch tree.
    if (enabled_in_build()) GTEST_SKIP() << "this build installs the bundle";
    EXPECT_TRUE(install_packaged_vst3("kestova", "Kestova").ok());
}

}  // namespace
