/*
 * Checks the JSON form of a rack preset in both directions: a RackState becomes a PresetDocument
 * and then text, and text is decoded to a document and then converted to a rack. Failures come
 * from two separate stages. Decoding refuses bad syntax and wrong shapes with a message and a
 * position, while the conversion refuses an unsupported schema version and unknown module or
 * control names with a RackError. Small helpers assemble the JSON around the part a test is about,
 * so most cases show only what differs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "domain/catalogue.hpp"
#include "domain/factory_rigs.hpp"
#include "domain/preset/preset_document.hpp"
#include "domain/rack_state.hpp"
#include "testkit/golden.hpp"

namespace kestova::domain {
namespace {

// Opens in binary mode so the golden comparison sees the exact bytes. A file that can't be opened
// gives an empty string, which the caller has to check for.
std::string read_data_file(const char* name) {
    std::ifstream in(std::string(KESTOVA_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Uses EXPECT because gtest's fatal ASSERT macros only work in functions returning void. On
// failure the test is marked failed and goes on with an empty string.
std::string encode_ok(const PresetDocument& doc) {
    auto text = doc.encode();
    EXPECT_TRUE(text.ok()) << (text.ok() ? "" : text.error().message);
    return text.ok() ? text.value() : std::string();
}

TEST(PresetDocument, DefaultRackGoldenBytes) {
    const auto doc = PresetDocument::from_rack_state("Zaravad Uvivoz Avedo", RackState::make_default());
    // In update mode the golden file is rewritten and the test returns without comparing anything.
    if (testkit::golden_update_mode())
        return testkit::write_golden(std::string(KESTOVA_TEST_DATA_DIR) + "/default_rack.kspreset.json",
                                     encode_ok(doc));
    const std::string golden = read_data_file("default_rack.kspreset.json");
    // Tells a missing or unreadable file apart from a difference in content.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(encode_ok(doc), golden);
}

// Compares after both stages, so a loss shows up where it happens: first the decoded document
// against the one encoded, then the rebuilt rack against the original rig.
TEST(PresetDocument, AllFactoryRigsRoundTrip) {
    for (std::string_view name : FACTORY_RIG_NAMES) {
        const auto rig = builder::factory_rig(name);
        ASSERT_TRUE(rig.has_value()) << name;
        const auto doc = PresetDocument::from_rack_state(name, *rig);
        const std::string text = encode_ok(doc);
        auto decoded = PresetDocument::decode(text);
        ASSERT_TRUE(decoded.ok()) << name << ": " << decoded.error().message;
        EXPECT_EQ(decoded.value(), doc) << name;
        auto back = decoded.value().to_rack_state();
        ASSERT_TRUE(back.ok()) << name << ": " << back.error().fmt();
        EXPECT_EQ(back.value(), *rig) << name;
        EXPECT_EQ(decoded.value().name, name);
    }
}

TEST(PresetDocument, ChainIsWrittenOnlyWhenNotCatalogueOrder) {
    RackState state = RackState::make_default();
    // A default rack is in catalogue order, so the key is left out of the text altogether.
    EXPECT_EQ(encode_ok(PresetDocument::from_rack_state("a", state)).find("\"chain\""), std::string::npos);

    // Swapping two modules is enough to have the whole order written: all sixteen names are
    // listed, not just the two that moved.
    ASSERT_TRUE(state.swap_modules(ModuleKind::Gate, ModuleKind::Comp));
    const auto swapped = PresetDocument::from_rack_state("a", state);
    ASSERT_TRUE(swapped.chain.has_value());
    ASSERT_EQ(swapped.chain->size(), 16u);
    EXPECT_EQ((*swapped.chain)[0], "comp");
    EXPECT_EQ((*swapped.chain)[1], "gate");
    EXPECT_EQ((*swapped.chain)[15], "limiter");

    // An empty chain is not the same as a missing one. It is written as [] and must come back
    // empty with the modules disabled, whereas a missing key means catalogue order. The searched
    // text also pins the indentation and the place of the key between author and modules.
    RackState empty = RackState::make_default();
    empty.chain = ChainOrder{};
    const std::string text = encode_ok(PresetDocument::from_rack_state("a", empty));
    EXPECT_NE(text.find("  \"author\": \"\",\n  \"chain\": [],\n  \"modules\": {"), std::string::npos);
    auto back = PresetDocument::decode(text).value().to_rack_state();
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value().chain.len(), 0u);
    for (const auto& m : back.value().modules) EXPECT_FALSE(m.enabled);
}

TEST(PresetDocument, EncodeFailsOnTextTheWriterRejects) {
    // The byte 0xff never occurs in valid UTF-8, so the name can't be written as JSON text. The
    // space after it also ends the hex escape in the literal.
    auto doc = PresetDocument::from_rack_state("bad \xff name", RackState::make_default());
    EXPECT_FALSE(doc.encode().ok());
}

// A complete master record without a trailing comma, so it goes last in a body. Its tempo of 90
// differs from the default of 120.
constexpr const char* kMaster = R"("master": {"level_db": -3, "limiter": false, "tempo_bpm": 90})";

// Puts the schema version and a name in front of the body and closes the object. The body must
// hold at least one member and must not end in a comma.
std::string document(const std::string& body) {
    return std::string(R"({"schemaVersion": 1, "name": "T", )") + body + "}";
}

// Decoding: what the reader accepts and the message of what it refuses.
TEST(PresetDocument, DecodeTable) {
    struct Case {
        std::string text;
        const char* error;  // nullptr: accepted; otherwise the start of the message
    };
    const std::string ok = document(std::string(R"("modules": {}, )") + kMaster);
    // Only whitespace may follow the document, and a byte order mark before it is refused. When
    // several fields are missing, the first in declaration order is named: the text without
    // schemaVersion also lacks master. 4294967296 is 2^32, one more than a u32 holds. In array
    // form author and chain may be absent, so [1, "x"] is reported with length 4, the index of
    // modules, the first element that is required; tempo may be left off the master array in the
    // same way.
    const Case cases[] = {
        {ok, nullptr},
        {ok + "\n", nullptr},
        {ok + " \r\n\t", nullptr},
        {ok + "x", "trailing characters at line 1 column"},
        {ok + "{}", "trailing characters"},
        {"\xef\xbb\xbf" + ok, "expected value at line 1 column 1"},
        {R"({"schemaVersion": 1, "modules": {}, )" + std::string(kMaster) + "}", "missing field `name`"},
        {R"({"name": "x", "modules": {}})", "missing field `schemaVersion`"},
        {document(R"("modules": {})"), "missing field `master`"},
        {document(std::string(R"("modules": {}, "extra": 1, )") + kMaster),
         "unknown field `extra`, expected one of `schemaVersion`, `name`, `author`, `chain`, `modules`, `master`"},
        {document(std::string(R"("name": "again", "modules": {}, )") + kMaster), "duplicate field `name`"},
        {document(std::string(R"("modules": {"amp": {"enabled": true, "controls": {}, "x": 1}}, )") + kMaster),
         "unknown field `x`, expected `enabled` or `controls`"},
        {document(std::string(R"("modules": {"amp": {"enabled": true}}, )") + kMaster), "missing field `controls`"},
        {document(R"("modules": {}, "master": {"level_db": 0, "limiter": true, "pan": 0})"),
         "unknown field `pan`, expected one of `level_db`, `limiter`, `tempo_bpm`"},
        {document(R"("modules": {}, "master": {"level_db": 0})"), "missing field `limiter`"},
        {document(R"("modules": {}, "master": {"level_db": 0, "limiter": 1})"),
         "invalid type: integer `1`, expected a boolean"},
        {document(R"("modules": {}, "master": {"level_db": "0", "limiter": true})"),
         "invalid type: string \"0\", expected f32"},
        {R"({"schemaVersion": -1, "name": "x", "modules": {}, )" + std::string(kMaster) + "}",
         "invalid value: integer `-1`, expected u32"},
        {R"({"schemaVersion": 4294967296, "name": "x", "modules": {}, )" + std::string(kMaster) + "}",
         "invalid value: integer `4294967296`, expected u32"},
        // Records as arrays of their values in declaration order.
        {R"([1, "x", "", null, {"amp": [true, {"gain": 5}]}, [0, true]])", nullptr},
        {R"([1, "x"])", "invalid length 4, expected struct PresetDocument with 6 elements"},
        {R"([1, "x", "", null, {}, [0]])", "invalid length 1, expected struct MasterWire with 3 elements"},
        {R"([1, "x", "", null, {"amp": [true]}, [0, true]])",
         "invalid length 1, expected struct ModuleWire with 2 elements"},
        {R"("preset")", "invalid type: string \"preset\", expected struct PresetDocument"},
        {std::string(300, '[') + std::string(300, ']'), "recursion limit exceeded"},
    };
    for (const Case& c : cases) {
        auto r = PresetDocument::decode(c.text);
        if (c.error == nullptr) {
            // The message is only evaluated if the expectation fails, so error() is not called on
            // a successful result.
            EXPECT_TRUE(r.ok()) << c.text << ": " << r.error().message;
        } else {
            ASSERT_FALSE(r.ok()) << c.text;
            // rfind with position 0 matches only at the start of the message, which lets a case
            // give just the beginning.
            EXPECT_EQ(r.error().message.rfind(c.error, 0), 0u) << c.text << "\n  got: " << r.error().message;
            // The position must be in the message even where the table's text stops before it.
            EXPECT_NE(r.error().message.find(" at line "), std::string::npos) << r.error().message;
        }
    }
}

TEST(PresetDocument, ArrayFormAndDefaults) {
    // The values stand in declaration order: version, name, author, chain, modules, master. The
    // master array has two elements, so the tempo takes its default of 120.
    auto r = PresetDocument::decode(R"([1, "x", "me", null, {"amp": [true, {"gain": 5}]}, [-3, false]])");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value().author, "me");
    EXPECT_EQ(r.value().master.tempo_bpm, 120.0f);
    EXPECT_FALSE(r.value().master.limiter);
    EXPECT_EQ(r.value().modules.at("amp").controls.at("gain"), 5.0f);

    // Both optional fields are left out here: the author becomes an empty string, while the chain
    // stays unset, which is distinct from an empty list.
    auto no_author = PresetDocument::decode(document(std::string(R"("modules": {}, )") + kMaster));
    ASSERT_TRUE(no_author.ok());
    EXPECT_EQ(no_author.value().author, "");
    EXPECT_FALSE(no_author.value().chain.has_value());
}

// Repeated keys are treated differently by level. A record's own field, such as name, is refused
// when it appears twice, but module and control names are map keys, where the last one wins. Here
// the second amp replaces the first, and within it gain 4 replaces 2.
TEST(PresetDocument, LaterMapKeyWins) {
    auto r = PresetDocument::decode(document(
        std::string(
            R"("modules": {"amp": {"enabled": true, "controls": {"gain": 1, "gain": 7}}, "amp": {"enabled": false, "controls": {"gain": 2, "gain": 4}}}, )") +
        kMaster));
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_FALSE(r.value().modules.at("amp").enabled);
    EXPECT_EQ(r.value().modules.at("amp").controls.at("gain"), 4.0f);
}

// Runs both stages for tests that are about the conversion. If decoding fails, the failure is
// recorded and a placeholder error is returned, so that value() is never called on a failed
// decode.
json_core::Result<RackState, RackError> load(const std::string& text) {
    auto doc = PresetDocument::decode(text);
    EXPECT_TRUE(doc.ok()) << text << ": " << (doc.ok() ? "" : doc.error().message);
    if (!doc.ok()) return RackError::unknown_module("<decode failed>");
    return doc.value().to_rack_state();
}

// The extra text goes in front of the modules and has to bring its own trailing comma and space.
std::string with_modules(const std::string& modules, const std::string& extra = "") {
    return document(extra + R"("modules": {)" + modules + "}, " + kMaster);
}

TEST(PresetDocument, ConversionFailures) {
    struct Case {
        std::string text;
        RackError error;
        const char* display;
    };
    // The order of the checks is part of what is pinned. The first case also names an unknown
    // module, yet the version is reported. Names are case sensitive, so "Amp" is unknown. In a
    // chain the first unknown name is reported, here "nada" and not "zip".
    const Case cases[] = {
        {R"({"schemaVersion": 2, "name": "x", "modules": {"nope": {"enabled": true, "controls": {}}}, )" +
             std::string(kMaster) + "}",
         RackError::preset_schema(2), "rack preset schema version 2 is not supported (expected 1)"},
        {with_modules(R"("Amp": {"enabled": true, "controls": {}})"), RackError::unknown_module("Amp"),
         "unknown rack module `Amp`"},
        {with_modules(R"("amp": {"enabled": true, "controls": {"gain": 1, "volume": 2}})"),
         RackError::unknown_control("amp", "volume"), "module `amp` declares no control `volume`"},
        // Modules in key order: "boost" is looked at before "zz".
        {with_modules(R"("zz": {"enabled": true, "controls": {}}, "boost": {"enabled": true, "controls": {"x": 0}})"),
         RackError::unknown_control("boost", "x"), "module `boost` declares no control `x`"},
        // The chain comes after the modules.
        {with_modules(R"("amp": {"enabled": true, "controls": {"nope": 0}})", R"("chain": ["nada"], )"),
         RackError::unknown_control("amp", "nope"), "module `amp` declares no control `nope`"},
        {with_modules("", R"("chain": ["amp", "nada", "zip"], )"), RackError::unknown_module("nada"),
         "unknown rack module `nada`"},
    };
    for (const Case& c : cases) {
        auto r = load(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        // The error is compared as a value and as text, so a changed wording and a changed kind of
        // error fail separately.
        EXPECT_EQ(r.error(), c.error) << c.text;
        EXPECT_EQ(r.error().fmt(), c.display);
    }
}

TEST(PresetDocument, ValuesAreLimitedRoundedOrReplaced) {
    // drive circuit has four choices; gate threshold runs -80..-18 with default -50.
    struct Case {
        const char* control;
        // Kept as raw JSON text, so that a number too large for a float can be written into the
        // document unchanged.
        const char* value;
        float expected;
    };
    // Choices are rounded and limited to 0 to 3: 2.5 gives 3 and 0.5 gives 1, where rounding
    // halves to even would give 2 and 0. The value 1e39 is beyond the largest float, about 3.4e38,
    // and is replaced by 2 whatever its sign, not limited to 36 or 0 as 99 and -5 are.
    const Case cases[] = {
        {"circuit", "2.5", 3.0f},  {"circuit", "-3", 0.0f},   {"circuit", "7", 3.0f},  {"circuit", "0.5", 1.0f},
        {"circuit", "-0.5", 0.0f}, {"circuit", "1.49", 1.0f}, {"drive", "1e39", 2.0f}, {"drive", "-1e39", 2.0f},
        {"drive", "99", 36.0f},    {"drive", "-5", 0.0f},     {"tone", "0.25", 0.25f},
    };
    const std::size_t circuit = *descriptor(ModuleKind::Drive).control_index("circuit");
    for (const Case& c : cases) {
        auto r = load(with_modules(std::string(R"("drive": {"enabled": true, "controls": {")") + c.control +
                                   "\": " + c.value + "}}"));
        ASSERT_TRUE(r.ok()) << c.value;
        EXPECT_EQ(r.value().control(ModuleKind::Drive, c.control), c.expected) << c.control << " " << c.value;
        EXPECT_TRUE(r.value().module(ModuleKind::Drive).enabled);
        // A control the document doesn't mention keeps its default, which for the circuit is 0.
        if (std::string_view(c.control) != "circuit") {
            EXPECT_EQ(r.value().module(ModuleKind::Drive).values[circuit], 0.0f);
        }
    }
}

TEST(PresetDocument, ChainNullEmptyAndRepeats) {
    // All three modules are switched on here, so the chain alone decides the differences between
    // the cases below.
    const std::string modules =
        R"("amp": {"enabled": true, "controls": {}}, "gate": {"enabled": true, "controls": {}}, "boost": {"enabled": true, "controls": {}})";

    auto null_chain = load(with_modules(modules, R"("chain": null, )"));
    ASSERT_TRUE(null_chain.ok());
    EXPECT_EQ(null_chain.value().chain, ChainOrder::full());
    EXPECT_TRUE(null_chain.value().module(ModuleKind::Boost).enabled);
    EXPECT_TRUE(null_chain.value().module(ModuleKind::Reverb).enabled);  // the default's flag stays

    // An empty chain overrides the enabled flags: even the three modules the document switches on
    // end up off.
    auto empty = load(with_modules(modules, R"("chain": [], )"));
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty.value().chain.len(), 0u);
    for (const auto& m : empty.value().modules) EXPECT_FALSE(m.enabled);

    // A repeated name counts once, at its first place. Gate and boost are on in the document but
    // absent from the chain, so they end up off, while cab is on without being listed among the
    // modules.
    auto repeats = load(with_modules(modules, R"("chain": ["amp", "amp", "cab"], )"));
    ASSERT_TRUE(repeats.ok());
    EXPECT_EQ(repeats.value().chain, ChainOrder::from_kinds({ModuleKind::Amp, ModuleKind::Cab}));
    for (ModuleKind kind : ALL_MODULE_KINDS) {
        const bool expected = kind == ModuleKind::Amp || kind == ModuleKind::Cab;
        EXPECT_EQ(repeats.value().module(kind).enabled, expected) << module_kind_id(kind);
    }
}

TEST(PresetDocument, MasterAndUntouchedParts) {
    // With no modules, no chain and no tempo given, the result must equal the default rack except
    // for the two master fields. Comparing whole racks also catches a change to anything else.
    auto r = load(document(R"("modules": {}, "master": {"level_db": 40, "limiter": false})"));
    ASSERT_TRUE(r.ok());
    RackState expected = RackState::make_default();
    expected.master_level_db = 12.0f;  // limited
    expected.master_limiter = false;
    expected.tempo_bpm = 120.0f;
    EXPECT_EQ(r.value(), expected);
    EXPECT_FALSE(r.value().bypass);

    // 1e39 doesn't fit a float, so the tempo must be brought back to a finite number within the
    // limits. The test leaves open which number that is.
    auto tempo = load(document(R"("modules": {}, "master": {"level_db": -3, "limiter": true, "tempo_bpm": 1e39})"));
    ASSERT_TRUE(tempo.ok());
    EXPECT_TRUE(std::isfinite(tempo.value().tempo_bpm));
    EXPECT_GE(tempo.value().tempo_bpm, TEMPO_MIN_BPM);
    EXPECT_LE(tempo.value().tempo_bpm, TEMPO_MAX_BPM);
}

}  // namespace
}  // namespace kestova::domain
