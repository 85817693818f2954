/*
 * Pins the module catalogue's data, lookups and control mappings to expected results. Some checks
 * run at compile time, others walk the whole table, and the rest feed chosen inputs to clamp,
 * to_normalized, from_normalized and format_value. The cases share one rule: a value is first
 * brought into its control's range, or replaced by the default when it is not finite, and only
 * then normalized or formatted. ctl fetches the descriptor for those cases by module and control
 * identifier.
 */
#include "domain/catalogue.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace kestova::domain {
namespace catalogue_test {

// Adding or removing a control stops the build here until the number is updated; DataIntegrity
// counts the controls again at run time and needs the same update.
static_assert(catalogue_control_count() == 95);
static_assert(MODULE_CATALOGUE.size() == MODULE_KIND_COUNT);

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Throws on an unknown identifier, so a mistyped test case fails with its name instead of
// dereferencing a null pointer.
const ControlDescriptor& ctl(ModuleKind kind, std::string_view id) {
    const ControlDescriptor* c = MODULE_CATALOGUE[kind].control(id);
    if (c == nullptr) throw std::logic_error("no control " + std::string(id));
    return *c;
}

TEST(ModuleKinds, IdsIndicesAndChannels) {
    // The order matters: each identifier's place in this list is the index its kind must have.
    const char* ids[] = {"gate", "comp",    "pitch",  "boost",  "drive",   "amp",   "capture", "eq",
                         "cab",  "exciter", "chorus", "phaser", "tremolo", "delay", "reverb",  "limiter"};
    for (std::size_t i = 0; i < MODULE_KIND_COUNT; ++i) {
        const ModuleKind k = ALL_MODULE_KINDS[i];
        EXPECT_EQ(to_index(k), i);
        EXPECT_EQ(module_kind_id(k), ids[i]);
        EXPECT_EQ(module_kind_from_id(ids[i]), k);
        EXPECT_EQ(module_kind_from_index(i), k);
        EXPECT_EQ(MODULE_CATALOGUE[k].kind, k);
        // Compares addresses, so indexing by number and by kind must reach the same table entry
        // and not just an equal copy.
        EXPECT_EQ(&MODULE_CATALOGUE[i], &MODULE_CATALOGUE[k]);
    }
    // The sixteen kinds use indices 0 to 15, so 16 is the first one past the end.
    EXPECT_FALSE(module_kind_from_index(16).has_value());
}

TEST(Catalogue, LookupsAreExact) {
    const ModuleDescriptor* reverb = catalogue::descriptor_by_id("reverb");
    ASSERT_NE(reverb, nullptr);
    EXPECT_EQ(reverb->kind, ModuleKind::Reverb);
    // These differ from the real identifier by letter case, a space or a line break, or are empty,
    // so a lookup that trimmed or folded case would fail here.
    for (const char* miss : {"Reverb", "reverb ", "", " reverb", "REVERB", "reverb\n"}) {
        EXPECT_EQ(catalogue::descriptor_by_id(miss), nullptr) << '"' << miss << '"';
    }
    const ModuleDescriptor& amp = MODULE_CATALOGUE[ModuleKind::Amp];
    // The index is the control's position in the module's list, which is also its slot in
    // ModuleSettings::values. Inserting a control before another one therefore shifts the slots of
    // stored values.
    EXPECT_EQ(amp.control_index("model"), 9u);
    EXPECT_EQ(amp.control_index("gain"), 0u);
    EXPECT_FALSE(amp.control_index("Gain").has_value());
    EXPECT_FALSE(amp.control_index("").has_value());
    EXPECT_FALSE(amp.control_index("mix").has_value());
}

// Whole-table checks: a transcription slip that breaks a rule the editor, the rack state or the
// plug-in rely on shows up here.
TEST(Catalogue, DataIntegrity) {
    const std::set<std::string> on_by_default = {"gate", "comp", "amp", "cab", "reverb", "limiter"};
    const std::set<std::string> style2 = {"gate", "comp", "boost", "drive", "capture", "eq", "limiter"};
    const std::set<std::string> style3 = {"pitch", "cab", "exciter", "chorus", "phaser", "tremolo", "delay", "reverb"};
    // The position in this array is the numeric value of ModuleSection, so its four sets must
    // follow the order of that enumeration.
    const std::set<std::string> sections[4] = {{"gate", "comp", "pitch"},
                                               {"boost", "drive", "amp", "capture", "eq"},
                                               {"cab", "exciter", "chorus", "phaser", "tremolo"},
                                               {"delay", "reverb", "limiter"}};
    std::set<std::string_view> module_ids;
    std::size_t total = 0;
    for (std::size_t i = 0; i < MODULE_CATALOGUE.size(); ++i) {
        const ModuleDescriptor& m = MODULE_CATALOGUE[i];
        const std::string id(m.id);
        SCOPED_TRACE(id);
        EXPECT_EQ(to_index(m.kind), i);
        // insert reports false in second when the identifier is already in the set, which makes
        // this the uniqueness check.
        EXPECT_TRUE(module_ids.insert(m.id).second);
        // The cast is needed because passing a negative char to the character functions is
        // undefined behaviour.
        for (char ch : m.id) EXPECT_TRUE(std::islower(static_cast<unsigned char>(ch)));
        // A colour is a hash sign and six lower-case hexadecimal digits. A wrong length ends the
        // test here, because the next lines index the first character and take a substring from
        // position 1.
        ASSERT_EQ(m.colour.size(), 7u);
        EXPECT_EQ(m.colour[0], '#');
        for (char ch : m.colour.substr(1)) {
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(ch)) || (ch >= 'a' && ch <= 'f'));
        }
        EXPECT_FALSE(m.display_name.empty());
        EXPECT_FALSE(m.description.empty());
        EXPECT_EQ(m.on_by_default, on_by_default.count(id) == 1);
        EXPECT_EQ(sections[static_cast<int>(m.section)].count(id), 1u);
        EXPECT_GE(m.controls.size(), 4u);
        EXPECT_LE(m.controls.size(), MAX_MODULE_CONTROLS);
        total += m.controls.size();

        // Created anew for each module, since control identifiers need to be unique only within
        // one: amp and cab both have a model control.
        std::set<std::string_view> control_ids;
        for (const ControlDescriptor& c : m.controls) {
            SCOPED_TRACE(std::string(c.id));
            EXPECT_TRUE(control_ids.insert(c.id).second);
            EXPECT_FALSE(c.id.empty());
            for (char ch : c.id) {
                EXPECT_TRUE(std::islower(static_cast<unsigned char>(ch)) ||
                            std::isdigit(static_cast<unsigned char>(ch)) || ch == '_');
            }
            EXPECT_FALSE(c.label.empty());
            // ModuleSettings::defaults stores the default without clamping it, so a default that
            // clamp alters would make a fresh rig change on its first sanitize.
            EXPECT_EQ(c.clamp(c.default_value), c.default_value) << "default outside its range";
            if (c.is_choice()) {
                EXPECT_GE(c.choice_count(), 2u);
                for (auto label : c.choices) EXPECT_FALSE(label.empty());
                // A choice is stored as a label index in a float, so its default must be a whole
                // number.
                EXPECT_EQ(c.default_value, std::round(c.default_value));
                EXPECT_EQ(c.style, c.choice_count() == 2 ? ControlStyle::Switch : ControlStyle::Selector);
            } else {
                EXPECT_TRUE(c.choices.empty());
                EXPECT_LE(c.min, c.max);
                // Starts from the general case and lets later lines override it; the boost
                // module's gain ends up as a fader although the other boost knobs stay pedal
                // knobs.
                ControlStyle want = ControlStyle::PedalKnob;
                if (id == "amp") want = ControlStyle::AmpKnob;
                if (style3.count(id)) want = ControlStyle::EffectKnob;
                if (id == "boost" && c.id == "gain") want = ControlStyle::Fader;
                // A module that no rule above matched must be listed among the pedal modules, so a
                // newly added module cannot pass as one by accident.
                if (want == ControlStyle::PedalKnob) {
                    EXPECT_EQ(style2.count(id), 1u);
                }
                EXPECT_EQ(c.style, want);
                // The logarithmic mapping works on ratios to the minimum, which a zero or negative
                // minimum would break.
                if (c.log_taper) {
                    EXPECT_GT(c.min, 0.0f) << "log taper needs a positive range";
                    EXPECT_EQ(c.unit, UnitFormat::Frequency);
                }
            }
        }
    }
    EXPECT_EQ(total, 95u);
}

TEST(ControlDescriptor, Clamp) {
    // Infinities give the default and not the nearest limit: positive infinity on the gate
    // threshold becomes -50, while a finite 0 is limited to -18. Choices are rounded to a label
    // index and then limited, so 99 on the amp model gives 7.
    struct Case {
        ModuleKind kind;
        const char* id;
        float in;
        float out;
    } cases[] = {
        {ModuleKind::Gate, "threshold", kNaN, -50.0f}, {ModuleKind::Gate, "threshold", -100.0f, -80.0f},
        {ModuleKind::Gate, "threshold", kInf, -50.0f}, {ModuleKind::Gate, "threshold", -kInf, -50.0f},
        {ModuleKind::Gate, "threshold", 0.0f, -18.0f}, {ModuleKind::Gate, "threshold", -33.3f, -33.3f},
        {ModuleKind::Amp, "model", 2.6f, 3.0f},        {ModuleKind::Amp, "model", 2.5f, 3.0f},  // halves away from zero
        {ModuleKind::Amp, "model", 2.49f, 2.0f},       {ModuleKind::Amp, "model", 99.0f, 7.0f},
        {ModuleKind::Amp, "model", kNaN, 0.0f},        {ModuleKind::Gate, "mode", -1.0f, 0.0f},
        {ModuleKind::Drive, "clip", 9.0f, 1.0f},  // two labels
        {ModuleKind::Cab, "model", kNaN, 4.0f},   // default "Twin 2x12"
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ctl(c.kind, c.id).clamp(c.in), c.out) << module_kind_id(c.kind) << "." << c.id << " of " << c.in;
    }
}

TEST(ControlDescriptor, Normalized) {
    const ControlDescriptor& hpf = ctl(ModuleKind::Gate, "hpf");  // 40..400 Hz, log
    // The position is the logarithm of value over minimum divided by the logarithm of maximum over
    // minimum: ln 2.75 / ln 10 is about 0.4393.
    EXPECT_NEAR(hpf.to_normalized(110.0f), std::log(110.0 / 40.0) / std::log(10.0), 1e-5);
    EXPECT_NEAR(hpf.to_normalized(110.0f), 0.4393f, 1e-4);
    EXPECT_EQ(hpf.to_normalized(400.0f), 1.0f);
    EXPECT_EQ(hpf.to_normalized(40.0f), 0.0f);
    EXPECT_EQ(hpf.to_normalized(3.0f), 0.0f);
    EXPECT_EQ(hpf.to_normalized(-kInf), hpf.to_normalized(110.0f));  // non-finite: the default
    // Halfway on a logarithmic range is the geometric mean of its ends, the square root of 16000,
    // and not the arithmetic mean of 220.
    EXPECT_NEAR(hpf.from_normalized(0.5f), std::sqrt(40.0 * 400.0), 1e-3);
    EXPECT_NEAR(hpf.from_normalized(0.5f), 126.49f, 0.01f);
    // A NaN position gives the bottom of the range, unlike a NaN value in to_normalized, which
    // stands for the default.
    EXPECT_EQ(hpf.from_normalized(kNaN), 40.0f);
    EXPECT_EQ(hpf.from_normalized(1.7f), 400.0f);
    EXPECT_EQ(hpf.from_normalized(-3.0f), 40.0f);

    const ControlDescriptor& stages = ctl(ModuleKind::Phaser, "stages");  // four labels
    // Label indices are spread evenly over 0 to 1, so with four labels the divisor is 3.
    EXPECT_FLOAT_EQ(stages.to_normalized(2.0f), 2.0f / 3.0f);
    EXPECT_EQ(stages.from_normalized(0.5f), 2.0f);  // round(1.5)
    EXPECT_EQ(stages.from_normalized(0.0f), 0.0f);
    EXPECT_EQ(stages.from_normalized(1.0f), 3.0f);
    EXPECT_EQ(stages.to_normalized(kNaN), 1.0f / 3.0f);  // default "6-Stage"

    const ControlDescriptor& gain = ctl(ModuleKind::Boost, "gain");  // -12..18 linear
    EXPECT_EQ(gain.to_normalized(-12.0f), 0.0f);
    EXPECT_EQ(gain.to_normalized(18.0f), 1.0f);
    // A linear range uses the plain fraction: (3 + 12) / 30 is 0.5.
    EXPECT_FLOAT_EQ(gain.to_normalized(3.0f), 0.5f);
    EXPECT_FLOAT_EQ(gain.from_normalized(0.5f), 3.0f);
    EXPECT_EQ(gain.to_normalized(100.0f), 1.0f);

    // Edits a copy, so the catalogue entry stays as it is. With equal limits the usual fraction
    // would be 0 / 0, so the expected position is 0 and every position maps to 5.
    ControlDescriptor flat = gain;  // a zero-width range
    flat.min = flat.max = 5.0f;
    EXPECT_EQ(flat.to_normalized(5.0f), 0.0f);
    EXPECT_EQ(flat.from_normalized(0.7f), 5.0f);
}

// Round trips over every control: the mappings are each other's inverse up to rounding, stay in
// 0..1 and in range, and choices map onto their exact label indices.
TEST(ControlDescriptor, MappingsRoundTripOverTheWholeCatalogue) {
    for (const ModuleDescriptor& m : MODULE_CATALOGUE) {
        for (const ControlDescriptor& c : m.controls) {
            SCOPED_TRACE(std::string(m.id) + "." + std::string(c.id));
            // Steps through positions 0, 0.05, 0.10 and so on up to 1, both ends included.
            for (int step = 0; step <= 20; ++step) {
                const float t = static_cast<float>(step) / 20.0f;
                const float v = c.from_normalized(t);
                EXPECT_EQ(c.clamp(v), v);
                const float back = c.to_normalized(v);
                EXPECT_GE(back, 0.0f);
                EXPECT_LE(back, 1.0f);
                if (c.is_choice()) {
                    // Many positions share one label, so the starting position cannot be recovered
                    // and the value is compared instead. With four labels, 0.45 gives 1.35,
                    // rounded to 1; that maps back to 1/3, which gives 1 again.
                    EXPECT_EQ(c.from_normalized(back), v);
                } else {
                    EXPECT_NEAR(back, t, 1e-5f);
                }
            }
        }
    }
}

TEST(ControlDescriptor, FormatValue) {
    // The unit decides the number of decimals, and for some units the size of the value does too.
    // Below 100 ms a decimal is shown only when it is not zero: 14.5 stays, 18.04 becomes 18, and
    // 99.97 rounds up to 100.
    struct Case {
        ModuleKind kind;
        const char* id;
        float value;
        const char* text;
    } cases[] = {
        {ModuleKind::Cab, "high_cut", 8400.0f, "8.4 kHz"},
        {ModuleKind::Chorus, "rate", 0.65f, "0.65 Hz"},
        {ModuleKind::Phaser, "rate", 8.0f, "8.00 Hz"},
        {ModuleKind::Gate, "hpf", 110.0f, "110 Hz"},
        {ModuleKind::Delay, "tone", 1000.0f, "1.2 kHz"},  // limited to 1200 first
        {ModuleKind::Delay, "tone", 9999.0f, "10.0 kHz"},
        {ModuleKind::Tremolo, "rate", 9.996f, "10.00 Hz"},  // < 10 keeps two decimals
        {ModuleKind::Delay, "time", 99.97f, "100 ms"},
        {ModuleKind::Delay, "time", 360.0f, "360 ms"},
        {ModuleKind::Gate, "hold", 14.5f, "14.5 ms"},
        {ModuleKind::Gate, "hold", 18.0f, "18 ms"},
        {ModuleKind::Gate, "hold", 18.04f, "18 ms"},
        {ModuleKind::Delay, "time", 150.5f, "150 ms"},  // 100 ms and up: whole, ties to even
        {ModuleKind::Delay, "feedback", 0.34f, "34%"},
        {ModuleKind::Comp, "blend", 0.75f, "75%"},
        {ModuleKind::Comp, "blend", 0.335f, "33.5%"},
        {ModuleKind::Comp, "blend", 0.0f, "0%"},
        {ModuleKind::Comp, "ratio", 12.0f, "12.0:1"},
        {ModuleKind::Comp, "ratio", 2.6f, "2.6:1"},
        {ModuleKind::Pitch, "semitones", -2.0f, "-2 st"},
        {ModuleKind::Pitch, "semitones", 3.0f, "+3 st"},
        {ModuleKind::Pitch, "semitones", 0.0f, "0 st"},
        {ModuleKind::Pitch, "semitones", 0.5f, "+1 st"},  // halves away from zero
        {ModuleKind::Pitch, "semitones", -0.4f, "0 st"},
        {ModuleKind::Pitch, "detune", 0.0f, "0 ct"},
        {ModuleKind::Pitch, "detune", 50.0f, "+50 ct"},
        {ModuleKind::Amp, "gain", 10.0f, "10.0"},
        {ModuleKind::Amp, "gain", 3.0f, "3.0"},
        {ModuleKind::Amp, "model", 4.0f, "Modern Djent"},
        {ModuleKind::Amp, "model", 40.0f, "Acoustic Air"},
        {ModuleKind::Cab, "model", kNaN, "Twin 2\u00d712"},
        {ModuleKind::Gate, "threshold", -50.0f, "-50.0 dB"},
        {ModuleKind::Gate, "threshold", kNaN, "-50.0 dB"},
        {ModuleKind::Gate, "threshold", -200.0f, "-80.0 dB"},
        {ModuleKind::Amp, "mid", -0.04f, "-0.0 dB"},  // the sign survives rounding to zero
        {ModuleKind::Amp, "mid", 0.0f, "0.0 dB"},
        {ModuleKind::Amp, "mid", -0.0f, "0.0 dB"},
        // Exact single-precision value, ties to even: 0.25 is exact, 0.35f lies below 0.35.
        {ModuleKind::Amp, "mid", 0.25f, "0.2 dB"},
        {ModuleKind::Amp, "mid", 0.75f, "0.8 dB"},
        {ModuleKind::Amp, "mid", 0.35f, "0.3 dB"},
        {ModuleKind::Amp, "mid", -0.25f, "-0.2 dB"},
        {ModuleKind::Limiter, "ceiling", -0.1f, "-0.1 dB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ctl(c.kind, c.id).format_value(c.value), c.text)
            << module_kind_id(c.kind) << "." << c.id << " of " << c.value;
    }
    // A copy with its labels removed has no text for any index, so a dash is expected instead of a
    // read past an empty list.
    ControlDescriptor empty = ctl(ModuleKind::Gate, "mode");
    empty.choices = {};
    EXPECT_EQ(empty.format_value(1.0f), "\u2014");
}

// The strings are compared exactly, so a change to a title's wording must be made here as well.
TEST(Catalogue, SectionTitles) {
    EXPECT_EQ(module_section_title(ModuleSection::DynamicsPitch), "Dynamics & Pitch");
    EXPECT_EQ(module_section_title(ModuleSection::DriveAmp), "Drive & Amp");
    EXPECT_EQ(module_section_title(ModuleSection::CabMod), "Cab & Mod");
    EXPECT_EQ(module_section_title(ModuleSection::SpaceMaster), "Space & Master");
}

}  // namespace catalogue_test
}  // namespace kestova::domain
