#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "storage/settings_store.hpp"
#include "storage/settings_writer.hpp"
#include "testkit/wait.hpp"

namespace kestova::storage {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

StoredSettings numbered(std::uint32_t n) {
    StoredSettings s;
    s.audio.buffer_frames = n;
    return s;
}

// Records every save; the first one can be held until the test lets it go.
class RecordingSave {
public:
    // Records the number before waiting, so wait_for_saves(1) can return while that save is still
    // held.
    settings_store::WriteResult operator()(const StoredSettings& s) {
        std::unique_lock lock(mutex_);
        saved_.push_back(s.audio.buffer_frames);
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        thread_name_ = name;
        changed_.notify_all();
        // The predicate is checked before sleeping, so an unheld save keeps the mutex from
        // push_back to return. A hold() made after wait_for_saves(n) therefore cannot catch save
        // n, only a later one.
        changed_.wait(lock, [&] { return !hold_; });
        if (fail_) return domain::RackError::io(domain::IoOperation::Save, "settings.json", 28);
        return {};
    }
    void hold() {
        std::lock_guard lock(mutex_);
        hold_ = true;
    }
    void release() {
        std::lock_guard lock(mutex_);
        hold_ = false;
        changed_.notify_all();
    }
    void fail_saves() {
        std::lock_guard lock(mutex_);
        fail_ = true;
    }
    bool wait_for_saves(std::size_t n) {
        std::unique_lock lock(mutex_);
        // Uses >= because further saves may land before the waiter wakes. False means the wait
        // timed out.
        return changed_.wait_for(lock, ::testkit::kGenerousWait, [&] { return saved_.size() >= n; });
    }
    std::vector<std::uint32_t> saved() {
        std::lock_guard lock(mutex_);
        return saved_;
    }
    std::string thread_name() {
        std::lock_guard lock(mutex_);
        return thread_name_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::uint32_t> saved_;
    std::string thread_name_;
    bool hold_ = false;
    bool fail_ = false;
};

TEST(SettingsWriter, BurstDuringSlowSaveEndsWithOneSaveOfTheLast) {
    auto record = std::make_shared<RecordingSave>();
    SettingsWriter writer([record](const StoredSettings& s) { return (*record)(s); });
    EXPECT_FALSE(writer.running());  // started lazily
    record->hold();
    ASSERT_TRUE(writer.submit(numbered(0)).ok());
    // Save 0 must be inside the callback before the burst starts; otherwise a later number could
    // replace it while it is pending and 0 would never be recorded.
    ASSERT_TRUE(record->wait_for_saves(1));
    for (std::uint32_t n = 1; n <= 20; ++n) ASSERT_TRUE(writer.submit(numbered(n)).ok());
    // Must come before stop(), which has to finish the held save and then the pending 20.
    record->release();
    writer.stop();
    EXPECT_EQ(record->saved(), (std::vector<std::uint32_t>{0, 20}));
    // Fifteen characters, the longest thread name Linux accepts besides the terminator.
    EXPECT_EQ(record->thread_name(), "kestova-setting");
}

TEST(SettingsWriter, StopRightAfterSubmitStillSavesAndRestartsLater) {
    auto record = std::make_shared<RecordingSave>();
    SettingsWriter writer([record](const StoredSettings& s) { return (*record)(s); });
    ASSERT_TRUE(writer.submit(numbered(7)).ok());
    writer.stop();
    EXPECT_FALSE(writer.running());
    EXPECT_EQ(record->saved(), (std::vector<std::uint32_t>{7}));
    EXPECT_FALSE(writer.take_error().has_value());

    ASSERT_TRUE(writer.submit(numbered(8)).ok());  // a new thread
    EXPECT_TRUE(writer.running());
    writer.stop();
    EXPECT_EQ(record->saved(), (std::vector<std::uint32_t>{7, 8}));
}

TEST(SettingsWriter, AnExceptionFromTheSaveIsAFailedWriteAndTheThreadGoesOn) {
    auto record = std::make_shared<RecordingSave>();
    SettingsWriter writer([record](const StoredSettings& s) -> storage::settings_store::WriteResult {
        // Both throws happen before the recorder is called, so 1 and 2 never show up in saved().
        // The int covers exceptions that carry no what() text.
        if (s.audio.buffer_frames == 1) throw std::runtime_error("disk on fire");
        if (s.audio.buffer_frames == 2) throw 42;
        return (*record)(s);
    });
    for (std::uint32_t n : {1u, 2u}) {
        ASSERT_TRUE(writer.submit(numbered(n)).ok());
        // Taking an error removes it, so the polling lambda stores the result here rather than
        // asking again. Waiting for each text also keeps 2 from replacing a pending 1.
        std::optional<std::string> text;
        ::testkit::wait_until([&] { return (text = writer.take_error()).has_value(); });
        ASSERT_TRUE(text);
        EXPECT_NE(text->find(n == 1 ? "disk on fire" : "unexpected failure"), std::string::npos) << *text;
    }
    ASSERT_TRUE(writer.submit(numbered(3)).ok());
    writer.stop();
    EXPECT_EQ(record->saved(), (std::vector<std::uint32_t>{3}));
}

// With a data directory that cannot be created, each attempt of the real save yields one text.
TEST(SettingsWriter, UnwritableDirectoryGivesOneTextPerAttempt) {
    char tmpl[] = "/tmp/kestova-writer-XXXXXX";
    const fs::path root = mkdtemp(tmpl);
    // A regular file occupies the name the save needs for a folder, so creating the path below it
    // fails even when the tests run as root.
    std::ofstream(root / "Vorlek Software") << "a file, not a folder";
    setenv("KESTOVA_DATA_HOME", root.c_str(), 1);

    auto attempts = std::make_shared<RecordingSave>();
    SettingsWriter writer([attempts](const StoredSettings& s) {
        // The real save runs first, so a recorded number means that attempt has already failed,
        // though its text may not be queued yet.
        auto result = settings_store::save(s);
        (*attempts)(s);
        return result;
    });
    for (std::uint32_t n = 1; n <= 10; ++n) {
        ASSERT_TRUE(writer.submit(numbered(n)).ok());
        // Waiting on every round prevents merging: ten submits make exactly ten attempts.
        ASSERT_TRUE(attempts->wait_for_saves(n));
    }
    // The eleventh attempt starts only after the tenth text was offered; hold it there.
    attempts->hold();
    ASSERT_TRUE(writer.submit(numbered(11)).ok());
    ASSERT_TRUE(attempts->wait_for_saves(11));
    std::vector<std::string> texts;
    while (auto t = writer.take_error()) texts.push_back(*t);
    // The eleventh attempt is still held, so its text cannot disturb this count.
    ASSERT_EQ(texts.size(), 8u);  // the ninth and tenth were dropped
    const std::string data = (root / "Vorlek Software" / "Kestova").string();
    EXPECT_EQ(texts[0].rfind("could not create `" + data + "`: ", 0), 0u) << texts[0];

    // Taking the texts made room for the next failure.
    attempts->release();
    std::optional<std::string> next;
    ::testkit::wait_until([&] { return (next = writer.take_error()).has_value(); });
    EXPECT_TRUE(next.has_value());
    // Stopped before the cleanup, so no save can run with the variable unset or the folder gone.
    writer.stop();
    unsetenv("KESTOVA_DATA_HOME");
    fs::remove_all(root);
}

}  // namespace
}  // namespace kestova::storage
