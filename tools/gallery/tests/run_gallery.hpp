// Runs the built gallery program as a user would, for the tests that check its output files.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/spawn.hpp"

namespace kestova::gallery::test {

inline const std::string kProgram = std::string(KESTOVA_BUILD_DIR) + "/kestova-gallery";

using Outcome = testkit::Ran;

// Runs the gallery with the arguments; stdout and stderr go through files.
inline Outcome run_gallery(const std::vector<std::string>& args) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("kestova-gallery-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::vector<std::string> all{kProgram};
    all.insert(all.end(), args.begin(), args.end());
    return testkit::run_to_end(all, testkit::environment_with({}), dir);
}

// A file name in the temporary folder, unique to this test process.
inline std::string temp_file(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("kestova-" + std::to_string(getpid()) + "-" + name)).string();
}

}  // namespace kestova::gallery::test
