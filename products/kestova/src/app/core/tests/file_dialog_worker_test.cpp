// The file dialog worker: the dialog runs on its own thread while the UI thread polls without
// waiting, one dialog at a time, and the outcome carries the request made before the dialog.
#include "app/core/file_dialog_worker.hpp"
#include "testkit/wait.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace kestova::app::core {
namespace {

using namespace std::chrono_literals;

std::optional<FileDialogOutcome> wait_outcome(FileDialogWorker& worker) {
    // The predicate stores what poll() returned so that it can be handed on after the wait. If the
    // wait ends without an outcome this stays empty, and the callers' ASSERT_TRUE fails.
    std::optional<FileDialogOutcome> done;
    ::testkit::wait_until([&] { return (done = worker.poll()).has_value(); }, ::testkit::kGenerousWait, 1ms);
    return done;
}

TEST(FileDialogWorker, PollsWithoutWaitingWhileTheDialogIsOpenAndWakesTheWindowWhenItCloses) {
    FileDialogWorker worker;
    std::promise<void> close;
    // A shared_future can be copied into the dialog's lambda; a plain future could only be moved.
    std::shared_future<void> closed = close.get_future().share();
    std::atomic<int> wakes{0};
    FileDialogRequest request{FileDialogKind::ExportRig, "Lead", {}};
    ASSERT_TRUE(worker.start(
        request,
        [closed] {
            closed.wait();
            return std::optional<std::filesystem::path>("/chosen/Lead.kspreset.json");
        },
        [&] { wakes.fetch_add(1); }));
    // The dialog is still waiting on the promise, which is set only further down, so these three
    // checks do not depend on how the threads are timed.
    EXPECT_TRUE(worker.open());
    EXPECT_FALSE(worker.poll());
    EXPECT_FALSE(worker.start({}, [] { return std::optional<std::filesystem::path>(); }, {}))
        << "a second dialog over the open one";
    close.set_value();
    const auto done = wait_outcome(worker);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->request.kind, FileDialogKind::ExportRig);
    EXPECT_EQ(done->request.rig_name, "Lead");
    EXPECT_EQ(done->path, std::filesystem::path("/chosen/Lead.kspreset.json"));
    EXPECT_FALSE(worker.open());
    // Read as soon as the outcome is in hand, so the wake must come no later than the outcome that
    // poll() returns.
    EXPECT_EQ(wakes.load(), 1);
}

TEST(FileDialogWorker, ACancelOrAFailingDialogChoosesNothing) {
    for (const bool throws : {false, true}) {
        FileDialogWorker worker;
        ASSERT_TRUE(worker.start({},
                                 [throws]() -> std::optional<std::filesystem::path> {
                                     // An exception leaving a std::thread's function would end the
                                     // whole program, so the worker has to catch this one. It must
                                     // then look like a cancel: an outcome arrives, and its path
                                     // is empty.
                                     if (throws) throw std::runtime_error("no display");
                                     return std::nullopt;
                                 },
                                 {}));
        const auto done = wait_outcome(worker);
        ASSERT_TRUE(done);
        EXPECT_FALSE(done->path);
    }
}

}  // namespace
}  // namespace kestova::app::core
