/*
 * Exercises the plug-in through the VST3 tables a host would call: the controller's parameter
 * queries and conversions, the unit tree, and the program list with its state data. Each test
 * builds its own Instance, so selections and parameter values do not carry over between tests. The
 * program tests also share state outside the object, a rig folder found through KESTOVA_DATA_HOME,
 * which the fixture redirects before a test body runs and restores afterwards. Rigs saved there
 * appear behind the factory ones in the same index space, so a user rig's program index is 36 plus
 * its place in the bank.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "domain/catalogue.hpp"
#include "domain/factory_rigs.hpp"
#include "domain/rack_state.hpp"
#include "host.hpp"
#include "plugin/core/state/wire.hpp"
#include "storage/preset_bank.hpp"

namespace kestova::plugin::vst3::test {
namespace {

TEST(Controller, ParameterInfo) {
    Instance plug;
    EXPECT_EQ(plug.ctrl().get_parameter_count(plug.controller), 115);
    v3_param_info info{};
    // Valid indices run from 0 to 114, so 115 is the first one past the end. A null output pointer
    // is refused even with a valid index.
    EXPECT_EQ(plug.ctrl().get_parameter_info(plug.controller, 115, &info), V3_INVALID_ARG);
    EXPECT_EQ(plug.ctrl().get_parameter_info(plug.controller, -1, &info), V3_INVALID_ARG);
    EXPECT_EQ(plug.ctrl().get_parameter_info(plug.controller, 0, nullptr), V3_INVALID_ARG);

    ASSERT_EQ(plug.ctrl().get_parameter_info(plug.controller, 114, &info), V3_OK);
    EXPECT_EQ(info.param_id, 114u);
    // In VST3 flag terms this is bypass (1 << 16) plus can-automate (1).
    EXPECT_EQ(info.flags, 0x10001);
    EXPECT_EQ(info.step_count, 1);
    EXPECT_EQ(info.unit_id, 17);
    EXPECT_EQ(info.default_normalised_value, 0.0);

    ASSERT_EQ(plug.ctrl().get_parameter_info(plug.controller, 0, &info), V3_OK);
    EXPECT_EQ(from_utf16(info.title), "Master / Level");
    EXPECT_EQ(from_utf16(info.units), "dB");
    EXPECT_EQ(info.step_count, 0);
    EXPECT_EQ(info.flags, 1);
    // The controller stores floats and widens them, so the expected value has to be the widened
    // float; a double 2.0 / 3.0 would not compare equal.
    EXPECT_DOUBLE_EQ(info.default_normalised_value, static_cast<double>(0.6666667f));

    ASSERT_EQ(plug.ctrl().get_parameter_info(plug.controller, 43, &info), V3_OK);  // amp model
    // VST3 counts steps between values, so 7 steps mean eight selectable models; 0, as for the
    // level above, means continuous.
    EXPECT_EQ(info.step_count, 7);
    EXPECT_EQ(info.unit_id, 6);
    EXPECT_EQ(from_utf16(info.title), "Tube Amp Head / Amp Model");
    ASSERT_EQ(plug.ctrl().get_parameter_info(plug.controller, 69, &info), V3_OK);
    EXPECT_EQ(from_utf16(info.short_title), "Cabinet IR on");
    EXPECT_EQ(info.unit_id, 9);
}

TEST(Controller, ValueTextsBothWays) {
    Instance plug;
    v3_str_128 text{};
    // The tempo range is 40 to 260, so 0.5 gives 40 + 0.5 * 220 = 150.
    ASSERT_EQ(plug.ctrl().get_parameter_string_for_value(plug.controller, 113, 0.5, text), V3_OK);
    EXPECT_EQ(from_utf16(text), "150 BPM");
    // A switch turns over at exactly one half: 0.49 still reads as off and 0.5 as on.
    ASSERT_EQ(plug.ctrl().get_parameter_string_for_value(plug.controller, 7, 0.49, text), V3_OK);
    EXPECT_EQ(from_utf16(text), "Off");
    ASSERT_EQ(plug.ctrl().get_parameter_string_for_value(plug.controller, 7, 0.5, text), V3_OK);
    EXPECT_EQ(from_utf16(text), "On");
    EXPECT_EQ(plug.ctrl().get_parameter_string_for_value(plug.controller, 115, 0.5, text), V3_INVALID_ARG);
    // Formatting works on a copy: the rack keeps its tempo.
    EXPECT_DOUBLE_EQ(plug.ctrl().get_parameter_normalised(plug.controller, 113), static_cast<double>(80.0f / 220.0f));

    int16_t typed[128] = {};
    const char* bpm = "96 bpm";
    for (std::size_t i = 0; bpm[i] != 0; ++i) typed[i] = bpm[i];
    // Starts outside the normalised range, so a call that returned V3_OK without writing a result
    // would fail the comparison below.
    double v = -1;
    ASSERT_EQ(plug.ctrl().get_parameter_value_for_string(plug.controller, 113, typed, &v), V3_OK);
    // The unit suffix is accepted in lower case and 96 maps to (96 - 40) / 220.
    EXPECT_DOUBLE_EQ(v, static_cast<double>(56.0f / 220.0f));
    // The rest of the array is zero, so this is a well-formed string that holds no number:
    // V3_FALSE, as distinct from V3_INVALID_ARG for the malformed input below.
    int16_t letters[128] = {'a', 'b', 'c'};
    EXPECT_EQ(plug.ctrl().get_parameter_value_for_string(plug.controller, 113, letters, &v), V3_FALSE);

    // All 128 units are filled, leaving no terminator; the parser must stop at the array's end and
    // refuse the text.
    int16_t full[128];
    for (auto& u : full) u = '1';
    EXPECT_EQ(plug.ctrl().get_parameter_value_for_string(plug.controller, 113, full, &v), V3_INVALID_ARG);
    // A high surrogate must be followed by a low one; '1' is not, so the text is invalid UTF-16.
    int16_t lone[128] = {static_cast<int16_t>(0xD800), '1'};
    EXPECT_EQ(plug.ctrl().get_parameter_value_for_string(plug.controller, 113, lone, &v), V3_INVALID_ARG);
    EXPECT_EQ(plug.ctrl().get_parameter_value_for_string(plug.controller, 113, nullptr, &v), V3_INVALID_ARG);
}

TEST(Controller, PlainConversionsAndSetting) {
    Instance plug;
    auto& c = plug.ctrl();
    // The conversions differ by parameter: 114 returns an out-of-range 3.0 unchanged, while the
    // tempo clamps it to 260.
    EXPECT_EQ(c.normalised_parameter_to_plain(plug.controller, 114, 3.0), 3.0);
    EXPECT_EQ(c.normalised_parameter_to_plain(plug.controller, 113, 3.0), 260.0);
    // With 1.0 giving 12 dB below, this fits a linear range of -24 to 12 dB, in which the default
    // of two thirds is 0 dB.
    EXPECT_EQ(c.normalised_parameter_to_plain(plug.controller, 0, 0.5), -6.0);
    // This conversion returns a plain double and has no result code, so an unknown id hands its
    // input back.
    EXPECT_EQ(c.normalised_parameter_to_plain(plug.controller, 999, 7.0), 7.0);
    EXPECT_EQ(c.plain_parameter_to_normalised(plug.controller, 113, 150.0), 0.5);
    // 100 dB lies above the 12 dB maximum and clamps to 1.0, whereas switch 7 on the next line
    // passes 5.0 through.
    EXPECT_EQ(c.plain_parameter_to_normalised(plug.controller, 0, 100.0), 1.0);
    EXPECT_EQ(c.plain_parameter_to_normalised(plug.controller, 7, 5.0), 5.0);

    EXPECT_EQ(c.set_parameter_normalised(plug.controller, 200, 0.5), V3_INVALID_ARG);
    // The getter has no error code either; an unknown id reads as 0.0.
    EXPECT_EQ(c.get_parameter_normalised(plug.controller, 200), 0.0);
    ASSERT_EQ(c.set_parameter_normalised(plug.controller, 0, 1.0), V3_OK);
    EXPECT_EQ(c.get_parameter_normalised(plug.controller, 0), 1.0);
    v3_str_128 text{};
    ASSERT_EQ(c.get_parameter_string_for_value(plug.controller, 0, 1.0, text), V3_OK);
    EXPECT_EQ(from_utf16(text), "12.0 dB");
    // Null is a legal handler: it is how a host detaches the one it set.
    EXPECT_EQ(c.set_component_handler(plug.controller, nullptr), V3_OK);
}

TEST(Units, TheEighteenUnits) {
    Instance plug;
    auto& u = plug.unit();
    EXPECT_EQ(u.get_unit_count(plug.units), 18);
    v3_unit_info info{};
    ASSERT_EQ(u.get_unit_info(plug.units, 0, &info), V3_OK);
    EXPECT_EQ(info.id, 0);
    // Unit 0 is the root, with no parent, and the only one checked here that owns the program
    // list; units such as 9 hang below it and carry -1 for the list.
    EXPECT_EQ(info.parent_unit_id, -1);
    EXPECT_EQ(info.program_list_id, 0);
    EXPECT_EQ(from_utf16(info.name), "Kestova");
    ASSERT_EQ(u.get_unit_info(plug.units, 9, &info), V3_OK);
    EXPECT_EQ(from_utf16(info.name), "Cabinet IR");
    EXPECT_EQ(info.parent_unit_id, 0);
    EXPECT_EQ(info.program_list_id, -1);
    ASSERT_EQ(u.get_unit_info(plug.units, 17, &info), V3_OK);
    EXPECT_EQ(from_utf16(info.name), "Master");
    EXPECT_EQ(u.get_unit_info(plug.units, 18, &info), V3_INVALID_ARG);

    EXPECT_EQ(u.get_selected_unit(plug.units), 0);
    EXPECT_EQ(u.select_unit(plug.units, 17), V3_OK);
    EXPECT_EQ(u.select_unit(plug.units, 18), V3_INVALID_ARG);
    // The refused selection of unit 18 must leave the earlier choice of 17 in place.
    EXPECT_EQ(u.get_selected_unit(plug.units), 17);
    // A value no unit has, so the check for 0 proves that the call wrote its output.
    int32_t unit = -5;
    EXPECT_EQ(u.get_unit_by_bus(plug.units, V3_AUDIO, V3_INPUT, 0, 0, &unit), V3_OK);
    EXPECT_EQ(unit, 0);
    EXPECT_EQ(u.get_program_list_count(plug.units), 1);
    EXPECT_EQ(u.has_program_pitch_names(plug.units, 0, 0), V3_FALSE);
}

// The user bank lives in a temporary data directory for the whole fixture.
class Programs : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time apart; tests within one
        // process reuse the path, hence the removal before creation.
        home_ = std::filesystem::temp_directory_path() / ("kestova-programs-" + std::to_string(::getpid()));
        std::filesystem::remove_all(home_);
        std::filesystem::create_directories(home_);
        const char* old = std::getenv("KESTOVA_DATA_HOME");
        // Copied before setenv, which may invalidate the pointer from getenv. The optional keeps
        // an unset variable distinct from one set to an empty string, so TearDown can restore
        // either.
        if (old != nullptr) saved_ = old;
        ::setenv("KESTOVA_DATA_HOME", home_.c_str(), 1);
    }
    void TearDown() override {
        if (saved_) {
            ::setenv("KESTOVA_DATA_HOME", saved_->c_str(), 1);
        } else {
            ::unsetenv("KESTOVA_DATA_HOME");
        }
        std::filesystem::remove_all(home_);
    }
    // Asks the plug-in afresh on every call, so a test can watch the count change as files come
    // and go. The zeroed info makes a failed query report 0 programs.
    int32_t count(const Instance& plug) {
        v3_program_list_info info{};
        EXPECT_EQ(plug.unit().get_program_list_info(plug.units, 0, &info), V3_OK);
        EXPECT_EQ(from_utf16(info.name), "Rigs");
        return info.programCount;
    }
    std::filesystem::path home_;
    std::optional<std::string> saved_;
};

TEST_F(Programs, CountsGrowWithTheUserBank) {
    Instance plug;
    EXPECT_EQ(count(plug), 36);
    v3_str_128 name{};
    // With 36 factory rigs the last index is 35; index 36 becomes valid only once a user rig
    // exists.
    EXPECT_EQ(plug.unit().get_program_name(plug.units, 0, 36, name), V3_INVALID_ARG);
    ASSERT_EQ(plug.unit().get_program_name(plug.units, 0, 0, name), V3_OK);
    EXPECT_EQ(from_utf16(name), "Zaravad Uvivoz Avedo");
    EXPECT_EQ(plug.unit().get_program_name(plug.units, 1, 0, name), V3_INVALID_ARG);

    domain::RackState rack;
    // A chain of just two modules gives the decoding check further down something specific to this
    // rig to compare.
    rack.chain = domain::ChainOrder::from_kinds({domain::ModuleKind::Amp, domain::ModuleKind::Cab});
    ASSERT_TRUE(storage::preset_bank::save_user_rig("Night Crunch", rack).ok());
    // The same instance sees the new file: 36 factory rigs plus one.
    EXPECT_EQ(count(plug), 37);
    ASSERT_EQ(plug.unit().get_program_name(plug.units, 0, 36, name), V3_OK);
    EXPECT_EQ(from_utf16(name), "Night Crunch");

    ASSERT_EQ(plug.unit().get_program_info(plug.units, 0, 0, "Category", name), V3_OK);
    EXPECT_EQ(from_utf16(name),
              domain::rig_category_english_label(domain::rig_category_of_rig_name("Zaravad Uvivoz Avedo")));
    ASSERT_EQ(plug.unit().get_program_info(plug.units, 0, 36, "Instrument", name), V3_OK);
    EXPECT_EQ(from_utf16(name), "User");
    // An unknown attribute of an existing program is V3_FALSE; a program index past the end is
    // V3_INVALID_ARG even with an attribute name.
    EXPECT_EQ(plug.unit().get_program_info(plug.units, 0, 36, "Colour", name), V3_FALSE);
    EXPECT_EQ(plug.unit().get_program_info(plug.units, 0, 37, "Style", name), V3_INVALID_ARG);

    // Program data is the state record of that rig, built without touching the plug-in's rack.
    MemoryStream user;
    ASSERT_EQ(plug.prog().get_program_data(plug.programs, 0, 36, user.ptr()), V3_OK);
    // Four bytes precede the wire record, so the stream must be longer than that before subspan(4)
    // is taken.
    ASSERT_GT(user.bytes.size(), 4u);
    domain::RackState decoded;
    ASSERT_TRUE(core::state::wire::decode(std::span(user.bytes).subspan(4), decoded).ok());
    EXPECT_EQ(decoded.chain, rack.chain);
    MemoryStream factory;
    ASSERT_EQ(plug.prog().get_program_data(plug.programs, 0, 12, factory.ptr()), V3_OK);
    const auto expected = core::state::wire::encode(*domain::builder::factory_rig(domain::FACTORY_RIG_NAMES[12]));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), factory.bytes.begin() + 4));
    EXPECT_EQ(plug.ctrl().get_parameter_normalised(plug.controller, 0), static_cast<double>(0.6666667f));
    MemoryStream none;
    EXPECT_EQ(plug.prog().get_program_data(plug.programs, 0, 37, none.ptr()), V3_INVALID_ARG);
    // Index 0 exists, so the result shows that writing program data is unsupported as such, not
    // that the index was bad.
    EXPECT_EQ(plug.prog().set_program_data(plug.programs, 0, 0, none.ptr()), V3_NOT_IMPLEMENTED);

    // A rig file that no longer parses still lists, but gives no data.
    const auto entries = storage::preset_bank::list();
    // The bank lists user rigs only, without the 36 factory ones, and entries[0] below relies on
    // there being one.
    ASSERT_EQ(entries.size(), 1u);
    { std::ofstream(entries[0].path) << "{ not json"; }
    EXPECT_EQ(count(plug), 37);
    MemoryStream broken;
    EXPECT_EQ(plug.prog().get_program_data(plug.programs, 0, 36, broken.ptr()), V3_FALSE);
}

// User rigs that are no small regular files (a 5 GiB sparse file, a link to /dev/zero, a FIFO)
// list like any other, but their program data is refused at once: no exception reaches the
// host, nothing blocks, and the rigs beside them still give their data.
TEST_F(Programs, UnreadableUserRigsGiveNoDataAndTheOthersStillDo) {
    ASSERT_TRUE(storage::preset_bank::save_user_rig("Good", domain::RackState{}).ok());
    const std::filesystem::path folder = storage::preset_bank::presets_folder();
    {
        const std::filesystem::path sparse = folder / "Huge.kspreset.json";
        // One real byte, then an extension to 5 * 2^30 bytes, a size beyond 32 bits that takes up
        // hardly any disk space where the file system supports holes.
        std::ofstream(sparse) << "{";
        std::filesystem::resize_file(sparse, std::uintmax_t{5} << 30);
    }
    // Reading this link would never reach an end of file, and opening the FIFO for reading would
    // normally block until a writer came.
    std::filesystem::create_symlink("/dev/zero", folder / "Endless.kspreset.json");
    ASSERT_EQ(::mkfifo((folder / "Pipe.kspreset.json").c_str(), 0600), 0);

    // A device and a FIFO under rig names are no rigs of the bank and are not listed; the huge
    // file is listed and gives no data.
    Instance plug;
    // 36 factory rigs plus Good and Huge. It is an assertion because the loop indexes programs 36
    // and 37.
    ASSERT_EQ(count(plug), 38);
    const char* expected[] = {"Good", "Huge"};
    for (int32_t i = 0; i < 2; ++i) {
        v3_str_128 name{};
        ASSERT_EQ(plug.unit().get_program_name(plug.units, 0, 36 + i, name), V3_OK);
        EXPECT_EQ(from_utf16(name), expected[i]);
        MemoryStream data;
        EXPECT_EQ(plug.prog().get_program_data(plug.programs, 0, 36 + i, data.ptr()), i == 0 ? V3_OK : V3_FALSE)
            << expected[i];
        // A refused rig must leave the host's stream empty, with no partial record written before
        // the failure.
        EXPECT_EQ(data.bytes.empty(), i != 0);
    }
}

}  // namespace
}  // namespace kestova::plugin::vst3::test
