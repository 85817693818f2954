// Starting programs from a test: the environment a program is given and what a run to its end
// gives back, against a real shell.
#include "testkit/spawn.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace testkit {
namespace {

namespace fs = std::filesystem;

bool has(const std::vector<std::string>& env, const std::string& kv) {
    return std::find(env.begin(), env.end(), kv) != env.end();
}

TEST(Spawn, TheEnvironmentReplacesDropsAndKeeps) {
    ::setenv("TESTKIT_SPAWN_KEEP", "kept", 1);
    ::setenv("TESTKIT_SPAWN_SET", "inherited", 1);
    ::setenv("TESTKIT_SPAWN_DROP", "inherited", 1);
    ::setenv("TESTKIT_SPAWN_PREFIXED", "inherited", 1);
    const auto env = environment_with({{"TESTKIT_SPAWN_SET", "given"}, {"TESTKIT_SPAWN_NEW", "new"}},
                                      {"TESTKIT_SPAWN_DROP"}, {"TESTKIT_SPAWN_PRE"});
    EXPECT_TRUE(has(env, "TESTKIT_SPAWN_KEEP=kept"));
    EXPECT_TRUE(has(env, "TESTKIT_SPAWN_SET=given"));
    EXPECT_TRUE(has(env, "TESTKIT_SPAWN_NEW=new"));
    // Each name once: the given value is the only one a program's getenv could find.
    EXPECT_EQ(std::count_if(env.begin(), env.end(),
                            [](const std::string& kv) { return kv.starts_with("TESTKIT_SPAWN_SET="); }),
              1);
    for (const std::string& kv : env) {
        EXPECT_FALSE(kv.starts_with("TESTKIT_SPAWN_DROP=")) << kv;
        EXPECT_FALSE(kv.starts_with("TESTKIT_SPAWN_PREFIXED=")) << kv;
    }
}

TEST(Spawn, ARunToItsEndGivesItsStatusAndBothStreams) {
    const fs::path dir = fs::temp_directory_path() / ("testkit-spawn-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const Ran r = run_to_end({"sh", "-c", "echo \"out $GIVEN\"; echo err >&2; exit 3"},
                             environment_with({{"GIVEN", "value"}}), dir);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "out value\n");
    EXPECT_EQ(r.err, "err\n");
    // One file for both streams keeps their order.
    const fs::path log = dir / "log";
    const pid_t pid =
        spawn({"sh", "-c", "echo one; echo two >&2; echo three"}, environment_with({}), {.out = log, .err = log});
    ASSERT_GT(pid, 0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(slurp(log), "one\ntwo\nthree\n");
    // A program that is not there is not started.
    EXPECT_FALSE(run_to_end({(dir / "no-such-program").string()}, environment_with({}), dir).started);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace testkit
