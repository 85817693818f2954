/*
 * Pins the mapping between the numeric parameter ids that hosts see and the fields of a RackState.
 * An id is resolved to a ParameterAddress, and through it the value moves between the rack, a
 * position from 0 to 1 and text. The early tests fix the id layout with written-out numbers, the
 * middle ones cover values and texts, and the last two sweep the ids for exact round trips and
 * matching ranges. Each test builds the racks it needs, so none depends on another having run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "domain/catalogue.hpp"
#include "domain/parameter/address.hpp"
#include "domain/rack_state.hpp"

namespace kestova::domain {
namespace {

namespace p = parameter;

// The layout hosts store in their projects: it must never move.
TEST(ParameterLayout, ModuleBlocksMatchTheFixedTable) {
    // The ids first to last are inclusive and hold the module's controls; enabled is the on/off
    // switch, which sits directly after them.
    struct Row {
        ModuleKind kind;
        std::uint32_t first, last, enabled;
    };
    // The blocks follow each other without a gap from 1 to 111: Gate takes 1 to 6 plus 7, so Comp
    // starts at 8. Adding a control to one module would therefore move the ids of the modules
    // behind it, which is why the numbers are spelled out here and not computed from the
    // catalogue.
    const Row rows[] = {
        {ModuleKind::Gate, 1, 6, 7},          {ModuleKind::Comp, 8, 14, 15},    {ModuleKind::Pitch, 16, 19, 20},
        {ModuleKind::Boost, 21, 24, 25},      {ModuleKind::Drive, 26, 32, 33},  {ModuleKind::Amp, 34, 43, 44},
        {ModuleKind::Capture, 45, 49, 50},    {ModuleKind::Eq, 51, 60, 61},     {ModuleKind::Cab, 62, 68, 69},
        {ModuleKind::Exciter, 70, 73, 74},    {ModuleKind::Chorus, 75, 79, 80}, {ModuleKind::Phaser, 81, 85, 86},
        {ModuleKind::Tremolo, 87, 90, 91},    {ModuleKind::Delay, 92, 97, 98},  {ModuleKind::Reverb, 99, 105, 106},
        {ModuleKind::Limiter, 107, 110, 111},
    };
    for (const auto& r : rows) {
        // An address holds its module as a plain number equal to the enum's value, so the kind is
        // cast before comparing.
        const auto m = static_cast<std::uint8_t>(r.kind);
        for (std::uint32_t id = r.first; id <= r.last; ++id) {
            const auto a = ParameterAddress::from_id(id);
            // The check has to be fatal, because the lines after it dereference the optional.
            ASSERT_TRUE(a) << id;
            EXPECT_EQ(a->kind, ParameterKind::ModuleControl) << id;
            EXPECT_EQ(a->module, m) << id;
            // A control's index is its distance from the block's first id: id 43 in the Amp block
            // is 43 - 34 = 9, the index used for the amp's choice control further down.
            EXPECT_EQ(a->control, id - r.first) << id;
        }
        const auto e = ParameterAddress::from_id(r.enabled);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->kind, ParameterKind::ModuleEnabled);
        EXPECT_EQ(e->module, m);
    }
    // The rack-wide parameters sit around the module blocks, at 0 and at 112 to 114, and 115 is
    // the first id with no address.
    EXPECT_EQ(ParameterAddress::from_id(0)->kind, ParameterKind::MasterLevel);
    EXPECT_EQ(ParameterAddress::from_id(112)->kind, ParameterKind::PeakGuard);
    EXPECT_EQ(ParameterAddress::from_id(113)->kind, ParameterKind::Tempo);
    EXPECT_EQ(ParameterAddress::from_id(114)->kind, ParameterKind::Bypass);
    EXPECT_FALSE(ParameterAddress::from_id(115));
    EXPECT_FALSE(ParameterAddress::from_id(0xFFFFFFFFu));
    EXPECT_TRUE(p::is_bypass(114));
    EXPECT_FALSE(p::is_bypass(113));
}

TEST(ParameterLayout, EveryIdRoundTripsAndOutOfListControlsHaveNone) {
    for (const auto id : p::all_ids()) {
        const auto a = ParameterAddress::from_id(id);
        ASSERT_TRUE(a);
        EXPECT_EQ(ParameterAddress::to_id(*a), id);
    }
    // Gate has controls 0 to 5, so index 6 is the first one out of range. Plain arithmetic would
    // turn it into 1 + 6 = 7, the id of Gate's enabled switch. Likewise 16 is one past the last of
    // the sixteen modules.
    EXPECT_FALSE(ParameterAddress::to_id({ParameterKind::ModuleControl, 0, 6}));
    EXPECT_FALSE(ParameterAddress::to_id({ParameterKind::ModuleEnabled, 16, 0}));
}

TEST(ParameterValues, NormalisedValuesAndDefaults) {
    RackState rack;
    for (const auto id : p::all_ids()) {
        // A freshly constructed rack must already hold the default of each parameter.
        EXPECT_FLOAT_EQ(p::normalized_value(id, rack), p::default_normalized(id)) << id;
    }
    // The level runs from -24 to 12 dB, so its default of 0 dB lies at 24 / 36. The tempo runs
    // from 40 to 260 BPM, so 120 lies at 80 / 220.
    EXPECT_FLOAT_EQ(p::default_normalized(0), 0.6666667f);
    EXPECT_FLOAT_EQ(p::default_normalized(113), 0.36363637f);
    EXPECT_EQ(p::default_normalized(112), 1.0f);
    EXPECT_EQ(p::default_normalized(114), 0.0f);
    // Reading an id that has no parameter gives 0 and does not fail.
    EXPECT_EQ(p::normalized_value(500, rack), 0.0f);

    // NaN must not reach the rack: it is taken as position 0, here 40 BPM. A position above 1 is
    // limited to 1, here 260 BPM.
    p::set_normalized(113, rack, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(rack.tempo_bpm, 40.0f);
    p::set_normalized(113, rack, 2.0f);
    EXPECT_EQ(rack.tempo_bpm, 260.0f);
    p::set_normalized(0, rack, 1.0f);
    EXPECT_EQ(rack.master_level_db, 12.0f);
    // A switch turns on from 0.5 upwards, with 0.5 itself included.
    p::set_normalized(7, rack, 0.49f);
    EXPECT_FALSE(rack.module(ModuleKind::Gate).enabled);
    p::set_normalized(7, rack, 0.5f);
    EXPECT_TRUE(rack.module(ModuleKind::Gate).enabled);
    // A choice lands on one of its labels.
    p::set_normalized(43, rack, 0.5f);
    // A choice is stored as a float holding the index of its label. It must be a whole number,
    // since the next check uses it as an array index.
    const float model = rack.module(ModuleKind::Amp).values[9];
    EXPECT_EQ(model, std::round(model));
    EXPECT_EQ(p::value_text(43, rack),
              std::string(MODULE_CATALOGUE[ModuleKind::Amp].controls[9].choices[static_cast<std::size_t>(model)]));
}

TEST(ParameterText, TitlesAndUnits) {
    const auto& cab = MODULE_CATALOGUE[ModuleKind::Cab];
    EXPECT_EQ(p::title(0), "Master / Level");
    EXPECT_EQ(p::title(62), std::string(cab.display_name) + " / " + std::string(cab.controls[0].label));
    EXPECT_EQ(p::title(7), "Noise Gate / Enabled");
    EXPECT_EQ(p::title(112), "Master / Peak Guard");
    EXPECT_EQ(p::title(113), "Master / Tempo");
    EXPECT_EQ(p::title(114), "Master / Bypass");
    // An unknown id gets a dash as its title, not an empty string.
    EXPECT_EQ(p::title(115), "\u2014");
    // Short titles drop the module name for a control and add "on" for a switch, while the master
    // parameters keep their full title.
    EXPECT_EQ(p::short_title(69), std::string(cab.display_name) + " on");
    EXPECT_EQ(p::short_title(1), "Threshold");
    EXPECT_EQ(p::short_title(0), "Master / Level");
    EXPECT_EQ(p::units(99), "%");
    EXPECT_EQ(p::units(103), "%");
    EXPECT_EQ(p::units(0), "dB");
    EXPECT_EQ(p::units(113), "BPM");
    EXPECT_EQ(p::units(6), "");  // a choice
    EXPECT_EQ(p::units(7), "");
}

TEST(ParameterText, ValueTexts) {
    RackState rack;
    EXPECT_EQ(p::value_text(113, rack), "120 BPM");
    rack.tempo_bpm = 87.5f;
    EXPECT_EQ(p::value_text(113, rack), "87.5 BPM");
    // Position 0.5 is 40 + 0.5 * 220 = 150. The tempo shows a decimal only when it has one,
    // whereas the level below always reads with one, as in "0.0 dB".
    p::set_normalized(113, rack, 0.5f);
    EXPECT_EQ(p::value_text(113, rack), "150 BPM");
    EXPECT_EQ(p::value_text(0, rack), "0.0 dB");
    rack.bypass = true;
    EXPECT_EQ(p::value_text(114, rack), "Bypassed");
    rack.bypass = false;
    EXPECT_EQ(p::value_text(114, rack), "Active");
    EXPECT_EQ(p::value_text(112, rack), "On");
    EXPECT_EQ(p::value_text(20, rack), "Off");  // pitch is off by default
    EXPECT_EQ(p::value_text(1, rack), "-50.0 dB");
    EXPECT_EQ(p::value_text(300, rack), "\u2014");
}

TEST(ParameterText, ValuesFromText) {
    struct Case {
        std::uint32_t id;
        const char* text;
        // The position from 0 to 1 the text stands for, or nullopt where the text is refused.
        std::optional<float> expected;
    };
    // Numbers out of range are limited, so -100 dB becomes -24 dB and position 0, while text
    // without a usable number is refused. Switches ignore case and surrounding spaces, and a word
    // they don't know, such as "yes" or "2", means off and is not refused.
    const Case cases[] = {
        {113, "96 bpm", (96.0f - 40.0f) / 220.0f},
        {113, "bpm", std::nullopt},
        {113, "   ", std::nullopt},
        {0, "+6dB", 30.0f / 36.0f},
        {0, "-100 dB", 0.0f},
        {0, "nan", std::nullopt},
        {114, "ByPaSsEd", 1.0f},
        {114, "bypass", 1.0f},
        {114, "yes", 0.0f},
        {7, " ON ", 1.0f},
        {7, "TRUE", 1.0f},
        {7, "off", 0.0f},
        {112, "2", 0.0f},
        {500, "1", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto v = p::value_from_text(c.id, c.text);
        ASSERT_EQ(v.has_value(), c.expected.has_value()) << c.id << " '" << c.text << "'";
        if (v) {
            EXPECT_FLOAT_EQ(*v, *c.expected) << c.id;
        }
    }
}

TEST(ParameterText, ParseControlTexts) {
    // A wide frequency control: kHz with a decimal comma.
    ControlDescriptor wide = MODULE_CATALOGUE[ModuleKind::Gate].controls[4];
    // The maximum is raised on a copy so that 1.2 * 1000 = 1200 fits. The same text on the
    // catalogue's own control is limited to 400.
    wide.max = 20000.0f;
    EXPECT_FLOAT_EQ(*p::parse_value_text(wide, "1,2 kHz"), 1200.0f);
    EXPECT_FLOAT_EQ(*p::parse_value_text(wide, "250Hz"), 250.0f);
    EXPECT_FLOAT_EQ(*p::parse_value_text(MODULE_CATALOGUE[ModuleKind::Gate].controls[4], "1,2 kHz"), 400.0f);
    EXPECT_FALSE(p::parse_value_text(wide, "kHz"));
    const auto& blend = MODULE_CATALOGUE[ModuleKind::Comp].controls[4];
    // The blend is stored as a fraction but read as a percentage, so a bare 50 means 0.5 with or
    // without the sign.
    EXPECT_FLOAT_EQ(*p::parse_value_text(blend, "50"), 0.5f);
    EXPECT_FLOAT_EQ(*p::parse_value_text(blend, "50 %"), 0.5f);
    const auto& model = MODULE_CATALOGUE[ModuleKind::Amp].controls[9];
    // A choice is matched by its whole label, ignoring case, and yields the label's index; the
    // beginning of a label is not enough.
    EXPECT_FLOAT_EQ(*p::parse_value_text(model, "BRIT PLEXI"), 2.0f);
    EXPECT_FALSE(p::parse_value_text(model, "Brit"));
}

TEST(ParameterValues, PlainToNormalized) {
    const ParameterAddress level{ParameterKind::MasterLevel, 0, 0};
    EXPECT_FLOAT_EQ(ParameterAddress::plain_to_normalized(level, 0.0f), 0.6666667f);
    EXPECT_EQ(ParameterAddress::plain_to_normalized(level, 100.0f), 1.0f);
    // Infinity goes to position 0, unlike a large finite level, which is limited to 1.
    EXPECT_EQ(ParameterAddress::plain_to_normalized(level, std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(ParameterAddress::plain_to_normalized({ParameterKind::Bypass, 0, 0}, 0.7f), 1.0f);
    // Module 0 is Gate, which has no control 9, so the result is 0.
    EXPECT_EQ(ParameterAddress::plain_to_normalized({ParameterKind::ModuleControl, 0, 9}, 1.0f), 0.0f);
    const auto block = p::default_block(MODULE_CATALOGUE[ModuleKind::Gate]);
    EXPECT_EQ(block, RackState().module(ModuleKind::Gate));
}

// A position the plug-in hands out (a host's parameter, its state record) is the rack's value
// again once it is given back: hosts compare what they read back with what they stored. Over
// values spread across every continuous parameter's range, and the ends.
TEST(ParameterValues, EveryPositionHandedOutComesBackToTheBit) {
    constexpr int kSpread = 4000;
    for (const std::uint32_t id : p::all_ids()) {
        const auto a = *ParameterAddress::from_id(id);
        const auto* control = a.control_descriptor();
        float min = 0, max = 0;
        if (a.kind == ParameterKind::ModuleControl && !control->is_choice()) {
            min = control->min;
            max = control->max;
        } else if (const auto range = p::linear_range(id)) {
            min = range->min;
            max = range->max;
        } else {
            // Choices and switches have no continuous range to sweep.
            continue;
        }
        SCOPED_TRACE(p::title(id));
        int moved = 0;
        std::string first;
        for (int k = 0; k <= kSpread; ++k) {
            const float value = min + (max - min) * static_cast<float>(k) / kSpread;
            RackState rack;
            // Writes the field directly, bypassing set_normalized, so the first position comes
            // from the raw value.
            if (a.kind == ParameterKind::ModuleControl) rack.modules[a.module].values[a.control] = value;
            else if (a.kind == ParameterKind::Tempo) rack.tempo_bpm = value;
            else rack.master_level_db = value;
            const float position = p::normalized_value(id, rack);
            // The position goes into a fresh rack, so a match can't come from the value left in
            // the first one.
            RackState back;
            p::set_normalized(id, back, position);
            const float again = p::normalized_value(id, back);
            // Compares the bits, because == would take -0.0 and 0.0 for the same value.
            if (std::memcmp(&again, &position, sizeof position) == 0) continue;
            // Keeps the first value that moved and counts the rest, giving one failure per
            // parameter instead of up to 4001.
            if (moved++ == 0) first = std::to_string(value);
        }
        EXPECT_EQ(moved, 0) << "first at " << first;
    }
}

// The ranges and steps hosts are told must be the ones the rack applies.
TEST(ParameterValues, HostRangesAndStepsFollowTheRack) {
    for (const std::uint32_t id : p::all_ids()) {
        const auto a = *ParameterAddress::from_id(id);
        const auto* control = a.control_descriptor();
        // Zero steps stands for a continuous parameter.
        std::int32_t steps = 0;
        if (a.kind == ParameterKind::ModuleEnabled || a.kind == ParameterKind::PeakGuard ||
            a.kind == ParameterKind::Bypass) {
            steps = 1;
        } else if (control != nullptr && control->is_choice()) {
            // Steps are the gaps between labels, so four choices make three steps.
            steps = static_cast<std::int32_t>(control->choices.size()) - 1;
        }
        EXPECT_EQ(p::step_count(id), steps) << id;
    }
    EXPECT_EQ(p::step_count(p::count), 0);
    for (const std::uint32_t id : {p::kMasterLevelId, p::kTempoId}) {
        const auto range = p::linear_range(id);
        ASSERT_TRUE(range) << id;
        RackState rack;
        // Positions 0 and 1 make the rack show its own limits, which must equal the reported range
        // exactly.
        p::set_normalized(id, rack, 0.0f);
        const float low = id == p::kTempoId ? rack.tempo_bpm : rack.master_level_db;
        p::set_normalized(id, rack, 1.0f);
        const float high = id == p::kTempoId ? rack.tempo_bpm : rack.master_level_db;
        EXPECT_EQ(low, range->min) << id;
        EXPECT_EQ(high, range->max) << id;
    }
    EXPECT_FALSE(p::linear_range(p::kPeakGuardId));
    EXPECT_FALSE(p::linear_range(1));  // a module control: its descriptor maps it
}

}  // namespace
}  // namespace kestova::domain
