// The numbers the user reads keep the point for their decimal mark under a process locale whose
// mark is a comma: the plug-in runs in its host's process, and the host may have taken any
// locale from its environment.
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "domain/catalogue.hpp"
#include "domain/number_text.hpp"
#include "domain/parameter/address.hpp"
#include "domain/rack_state.hpp"
#include "testkit/comma_locale.hpp"

namespace kestova::domain {
namespace {

namespace fs = std::filesystem;

class UnderACommaLocale : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new fs::path(fs::temp_directory_path() / ("kestova-comma-locale-" + std::to_string(::getpid())));
        reason_ = new std::string(testkit::make_comma_locale(*folder_));
    }
    static void TearDownTestSuite() {
        fs::remove_all(*folder_);
        delete folder_;
        delete reason_;
    }
    void SetUp() override {
        ASSERT_EQ(*reason_, "");
        ::setenv("LOCPATH", folder_->c_str(), 1);
        ASSERT_NE(std::setlocale(LC_ALL, testkit::kCommaLocale), nullptr);
        // The locale is in force: printf writes a comma.
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.1f", 0.5);
        ASSERT_STREQ(buf, "0,5");
    }
    void TearDown() override {
        std::setlocale(LC_ALL, "C");
        ::unsetenv("LOCPATH");
    }
    static fs::path* folder_;
    static std::string* reason_;
};
fs::path* UnderACommaLocale::folder_ = nullptr;
std::string* UnderACommaLocale::reason_ = nullptr;

TEST_F(UnderACommaLocale, NumberTextsKeepThePoint) {
    const struct {
        double value;
        int decimals;
        bool plus;
        const char* text;
    } cases[] = {
        {0.5, 1, false, "0.5"},  {-0.04, 1, false, "-0.0"},  {0.0, 1, true, "+0.0"},       {-1.25, 1, true, "-1.2"},
        {2.75, 1, true, "+2.8"}, {1234.5, 0, false, "1234"}, {48000.0, 0, false, "48000"}, {5.333, 1, false, "5.3"},
    };
    for (const auto& c : cases) EXPECT_EQ(fixed_text(c.value, c.decimals, c.plus), c.text) << c.value;

    const ControlDescriptor& mid = *MODULE_CATALOGUE[ModuleKind::Amp].control("mid");
    EXPECT_EQ(mid.format_value(0.5f), "0.5 dB");
    RackState rack = RackState::make_default();
    rack.master_level_db = -3.5f;
    EXPECT_EQ(parameter::value_text(parameter::kMasterLevelId, rack), "-3.5 dB");
}

}  // namespace
}  // namespace kestova::domain
