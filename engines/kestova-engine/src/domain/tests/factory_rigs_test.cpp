/*
 * Guards the built-in rigs in two ways: a text dump of every rig is compared with a stored golden
 * file, and separate tests check names, categories, the base rig and selected values directly.
 * dump_all_rigs gets each rig by name from builder::factory_rig and prints it in catalogue order,
 * so a change in the catalogue can alter the dump as well as a change in a rig. In update mode the
 * golden test writes the file instead of comparing it.
 */
#include "domain/factory_rigs.hpp"

#include <gtest/gtest.h>

#include "rack_compare.hpp"
#include "testkit/golden.hpp"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace kestova::domain {
namespace {

using K = ModuleKind;

// The directory comes from a macro that must be defined when this test is compiled.
const std::string kGoldenPath = std::string(KESTOVA_TEST_DATA_DIR) + "/factory_rigs.golden.txt";

// Without a precision, to_chars writes the shortest text that reads back as the same float, so two
// different values never print alike; 0.72f prints as 0.72. It adds no terminating null, so the
// returned pointer marks the end.
std::string shortest(float v) {
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

// Every value and flag of every factory rig, in a form a person can check against the rig tables.
std::string dump_all_rigs() {
    std::ostringstream out;
    for (std::size_t i = 0; i < FACTORY_RIG_NAMES.size(); ++i) {
        const auto name = FACTORY_RIG_NAMES[i];
        const auto rig = builder::factory_rig(name);
        // The message takes the place of the whole dump, so the comparison fails at its first line
        // and names the rig.
        if (!rig) return "missing rig " + std::string(name);
        out << "rig " << i << " \"" << name << "\" " << rig_category_english_label(rig_category_of_rig_name(name))
            << "\n";
        out << "  master level=" << shortest(rig->master_level_db) << " tempo=" << shortest(rig->tempo_bpm)
            << " limiter=" << (rig->master_limiter ? "on" : "off") << " bypass=" << (rig->bypass ? "on" : "off")
            << "\n";
        out << "  chain";
        for (const K k : rig->chain.as_slice()) out << ' ' << module_kind_id(k);
        out << "\n";
        for (const ModuleDescriptor& d : MODULE_CATALOGUE) {
            const ModuleSettings& m = rig->module(d.kind);
            out << "  " << d.id << (m.enabled ? " ON " : " off");
            for (std::size_t c = 0; c < d.controls.size(); ++c) {
                const ControlDescriptor& cd = d.controls[c];
                out << ' ' << cd.id << '=' << shortest(m.values[c]);
                // The label is printed beside the index, so reordering a module's labels shows up
                // even when the stored number stays the same.
                if (cd.is_choice()) out << "(" << cd.format_value(m.values[c]) << ")";
            }
            // Spare slots should be 0 and are printed only when they are not, which keeps normal
            // lines short and still exposes a stray value.
            for (std::size_t c = d.controls.size(); c < MAX_MODULE_CONTROLS; ++c) {
                if (m.values[c] != 0.0f) out << " spare" << c << '=' << shortest(m.values[c]);
            }
            out << "\n";
        }
    }
    return out.str();
}

// After a deliberate change, scripts/update-goldens rewrites the file; review the diff.
TEST(FactoryRigs, MatchReviewedGoldenDump) {
    const std::string dump = dump_all_rigs();
    // Comes before the file is opened, so a golden file that does not exist yet can be created
    // this way.
    if (testkit::golden_update_mode()) return testkit::write_golden(kGoldenPath, dump);
    // Binary mode turns off line-ending translation, so a carriage return in the file counts as a
    // difference on every platform.
    std::ifstream in(kGoldenPath, std::ios::binary);
    ASSERT_TRUE(in) << "missing " << kGoldenPath;
    std::stringstream golden;
    golden << in.rdbuf();
    // Compare line by line so a failure names the rig and module that differ.
    std::istringstream a(dump), b(golden.str());
    std::string la, lb, rig;
    int line = 0;
    while (true) {
        // Both texts advance in every pass, which keeps them in step; the loop ends only after
        // both have run out.
        const bool ga = static_cast<bool>(std::getline(a, la));
        const bool gb = static_cast<bool>(std::getline(b, lb));
        ++line;
        if (!ga && !gb) break;
        // Only header lines begin with this prefix, since master, chain and module lines are
        // indented. The last header seen tells which rig a failure belongs to.
        if (ga && la.rfind("rig ", 0) == 0) rig = la;
        // Stops at the first difference, because one missing or added line would make the lines
        // after it differ too.
        ASSERT_EQ(la, lb) << "line " << line << " in " << rig;
    }
}

TEST(FactoryRigs, NamesAndCategories) {
    EXPECT_EQ(FACTORY_RIG_NAMES[0], "Zaravad Uvivoz Avedo");
    // A set drops repeats, so a size of 36 proves that there are 36 distinct names.
    EXPECT_EQ(std::set<std::string_view>(FACTORY_RIG_NAMES.begin(), FACTORY_RIG_NAMES.end()).size(), 36u);
    // Both ends of each range are included, and together the groups cover indices 0 to 35 without
    // a gap.
    const struct {
        std::size_t first, last;
        RigCategory category;
    } groups[] = {{0, 5, RigCategory::Clean},  {6, 11, RigCategory::Rock},   {12, 21, RigCategory::Metal},
                  {22, 27, RigCategory::Lead}, {28, 31, RigCategory::Blues}, {32, 35, RigCategory::Ambient}};
    for (const auto& g : groups) {
        for (std::size_t i = g.first; i <= g.last; ++i) {
            EXPECT_EQ(rig_category_of_rig_name(FACTORY_RIG_NAMES[i]), g.category) << FACTORY_RIG_NAMES[i];
            EXPECT_EQ(factory_rig_index(FACTORY_RIG_NAMES[i]), i);
        }
    }
    // Names must match exactly. For an unknown name the category falls back to Ambient while the
    // other two lookups give nothing, so a result of Ambient does not show that a name is a
    // factory rig.
    for (const char* other :
         {"zaravad uvivoz avedo", "Zaravad Uvivoz Avedo ", "", "My Rig", "80S CHORUS CLEAN", "Liquid Solo Lead\n"}) {
        EXPECT_EQ(rig_category_of_rig_name(other), RigCategory::Ambient) << other;
        EXPECT_FALSE(builder::factory_rig(other).has_value()) << other;
        EXPECT_FALSE(factory_rig_index(other).has_value()) << other;
    }
    const struct {
        RigCategory c;
        const char* en;
        const char* zh;
    } labels[] = {{RigCategory::Clean, "Clean", "清音"},   {RigCategory::Rock, "Rock", "摇滚"},
                  {RigCategory::Metal, "Metal", "金属"},   {RigCategory::Lead, "Lead", "主音"},
                  {RigCategory::Blues, "Blues", "布鲁斯"}, {RigCategory::Ambient, "Ambient", "氛围"}};
    for (const auto& l : labels) {
        EXPECT_EQ(rig_category_english_label(l.c), l.en);
        EXPECT_EQ(rig_category_chinese_label(l.c), l.zh);
    }
}

TEST(FactoryRigs, DefaultRigIsTheDefaultState) {
    const auto rig = builder::factory_rig("Zaravad Uvivoz Avedo");
    ASSERT_TRUE(rig.has_value());
    const RackState def = RackState::make_default();
    EXPECT_TRUE(same_rack(*rig, def));
    EXPECT_EQ(rig_category_of_rig_name("Zaravad Uvivoz Avedo"), RigCategory::Clean);
}

TEST(FactoryRigs, EveryRigIsSaneAndKeepsTheChain) {
    for (const auto name : FACTORY_RIG_NAMES) {
        SCOPED_TRACE(std::string(name));
        const auto rig = builder::factory_rig(name);
        ASSERT_TRUE(rig.has_value());
        // Sanitizes a copy: a value outside its range or a repeated chain entry would be altered
        // and make the copy differ from the original.
        RackState again = *rig;
        again.sanitize();
        EXPECT_TRUE(same_rack(again, *rig));
        EXPECT_EQ(rig->chain, ChainOrder::full());
        EXPECT_TRUE(rig->master_limiter);
        EXPECT_EQ(rig->master_level_db, 0.0f);
        EXPECT_FALSE(rig->bypass);
        EXPECT_TRUE(rig->module(K::Limiter).enabled);
    }
}

TEST(FactoryRigs, BaseRig) {
    const RackState base = builder::base_rig();
    // Starts from the default rig and lists only what the base rig changes, so everything not
    // mentioned must equal the catalogue defaults.
    RackState want;
    for (auto& m : want.modules) m.enabled = false;
    want.module(K::Limiter).enabled = true;
    // These are raw slot positions, so reordering a module's controls in the catalogue means
    // renumbering them here.
    want.module(K::Gate).values = {-46, 14, 45, 88, 140, 1, 0, 0, 0, 0};
    want.module(K::Amp).values[4] = 2.0f;
    want.module(K::Amp).values[5] = 2.0f;
    want.module(K::Cab).values[0] = 72.0f;
    want.module(K::Cab).values[1] = 6600.0f;
    want.module(K::Cab).values[2] = 1.8f;
    want.module(K::Cab).values[3] = 1.0f;
    want.module(K::Limiter).values[0] = -0.5f;
    EXPECT_EQ(base, want);
    EXPECT_EQ(base.control(K::Amp, "model"), 0.0f);  // "Twin Clean"
    EXPECT_EQ(base.control(K::Cab, "model"), 4.0f);  // "Twin 2x12"
}

TEST(FactoryRigs, SpotValues) {
    const RackState base = builder::base_rig();

    const auto chug = builder::factory_rig("5150 Modern Chug");
    ASSERT_TRUE(chug);
    // This rig switches the drive on but leaves its controls alone, so they must match both the
    // base rig and the catalogue defaults.
    EXPECT_TRUE(chug->module(K::Drive).enabled);
    EXPECT_EQ(chug->module(K::Drive).values, base.module(K::Drive).values);
    EXPECT_EQ(chug->module(K::Drive).values, RackState().module(K::Drive).values);

    const auto djent = builder::factory_rig("Djent Precision");
    ASSERT_TRUE(djent);
    EXPECT_EQ(djent->tempo_bpm, 136.0f);
    // Compares the label and not the index, so the check still holds if the labels are reordered
    // and the rig follows.
    EXPECT_EQ(MODULE_CATALOGUE[K::Gate].control("mode")->format_value(djent->control(K::Gate, "mode")), "Hard Chug");

    const auto doom = builder::factory_rig("Doom Sludge Fuzz");
    ASSERT_TRUE(doom);
    EXPECT_EQ(doom->tempo_bpm, 78.0f);
    EXPECT_EQ(MODULE_CATALOGUE[K::Cab].control("model")->format_value(doom->control(K::Cab, "model")),
              "Doom 1\u00d715");

    const auto frozen = builder::factory_rig("Frozen Pad Drone");
    ASSERT_TRUE(frozen);
    EXPECT_EQ(frozen->control(K::Reverb, "freeze"), 1.0f);

    // Stored values are the exact single-precision values of the decimal numbers.
    const auto chorus = builder::factory_rig("80s Chorus Clean");
    ASSERT_TRUE(chorus);
    // The comparison is exact and needs the f suffix: 0.72 as a double is a different number from
    // the stored float.
    EXPECT_EQ(chorus->control(K::Chorus, "rate"), 0.72f);
    EXPECT_EQ(chorus->control(K::Amp, "gain"), 2.8f);
}

TEST(FactoryRigs, SetControlOrPanic) {
    RackState r;
    builder::set_control_or_panic(r, K::Amp, "gain", 99.0f);
    // The value is clamped on the way in, so 99 is stored as the gain's upper limit of 10.
    EXPECT_EQ(r.control(K::Amp, "gain"), 10.0f);
    try {
        builder::set_control_or_panic(r, K::Amp, "mix", 1.0f);
        // Reached only when the call returns normally, so a missing exception fails the test.
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error& e) {
        // The wording is the same as in the error that RackState::control throws for an undeclared
        // control.
        EXPECT_STREQ(e.what(), "amp declares no control mix");
    }
}

}  // namespace
}  // namespace kestova::domain
