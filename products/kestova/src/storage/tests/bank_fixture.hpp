// A private data directory per test (KESTOVA_DATA_HOME).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>
#include <unistd.h>

#include "storage/preset_bank.hpp"

namespace kestova::storage::testing {

// Points the data directory at a fresh folder for each test, so tests never touch the user's own
// settings or presets.
class TempDataHome : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/kestova-data-XXXXXX";
        root_ = mkdtemp(tmpl);
        setenv("KESTOVA_DATA_HOME", root_.c_str(), 1);
        // Must mirror the folders data_home() appends to its base; neither this path nor presets_
        // is created here.
        data_ = root_ / "Vorlek Software" / "Kestova";
        presets_ = data_ / "presets";
    }
    void TearDown() override {
        unsetenv("KESTOVA_DATA_HOME");
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing out of the teardown.
        std::filesystem::remove_all(root_, ec);
    }

    static void write_file(const std::filesystem::path& p, const std::string& text) {
        std::filesystem::create_directories(p.parent_path());
        // The temporary stream closes at the end of this statement, so the text can be read back
        // on return.
        std::ofstream(p, std::ios::binary) << text;
    }
    static std::string read_file(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::filesystem::path root_, data_, presets_;
};

// A private data directory with helpers over its preset folder.
class PresetFolder : public TempDataHome {
protected:
    std::vector<std::string> listed_names() {
        std::vector<std::string> names;
        for (const auto& e : preset_bank::list()) names.push_back(e.name);
        return names;
    }
    std::string saved_name(std::string_view name, const domain::RackState& rack = domain::RackState{}) {
        auto r = preset_bank::save_user_rig(name, rack);
        if (!r) {
            // Marks the test failed but lets it continue, since a fatal assertion cannot be used
            // in a function that returns a value.
            ADD_FAILURE() << r.error().fmt();
            return {};
        }
        return r.value();
    }
};

}  // namespace kestova::storage::testing
