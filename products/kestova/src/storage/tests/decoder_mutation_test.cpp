// Random edits of real preset and settings files: the decoders refuse or accept, never crash,
// and what they accept converts to an in-range rack and writes back to the same values.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "domain/catalogue.hpp"
#include "domain/factory_rigs.hpp"
#include "domain/preset/preset_document.hpp"
#include "storage/stored_settings.hpp"

namespace kestova::storage {
namespace {

using domain::PresetDocument;

// Makes one to four random edits to the text. Every choice comes from rng, so a fixed seed gives
// the same run of inputs again with the same standard library.
std::string mutate(std::string text, std::mt19937& rng) {
    // JSON punctuation, the characters of numbers and the letters of null, true and false keep
    // many edits close to valid JSON. The last two bytes break UTF-8: 0xC3 opens a two-byte
    // sequence and 0xFF never occurs in it.
    static const char alphabet[] = "{}[]\",:\\ \n0123456789-.eE+nultrfas\xc3\xff";
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    const std::size_t edits = 1 + pick(4);
    for (std::size_t k = 0; k < edits; ++k) {
        const std::size_t at = text.empty() ? 0 : pick(text.size());
        // The minus one leaves out the array's terminating zero byte.
        const char c = alphabet[pick(sizeof alphabet - 1)];
        switch (pick(4)) {
            case 0: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c); break;
            case 1:
                if (!text.empty()) text.erase(at, 1 + pick(3));
                break;
            case 2:
                if (!text.empty()) text[at] = c;
                break;
            default: {  // copy a slice elsewhere, which nests and repeats whole values
                const std::size_t from = pick(text.size());
                // Cuts the slice at the end of the text: starting 5 bytes before it, a drawn
                // length of 40 becomes 5.
                const std::size_t len = std::min<std::size_t>(1 + pick(40), text.size() - from);
                text.insert(at, text.substr(from, len));
            }
        }
    }
    return text;
}

// A refusal passes if its message gives a position. An accepted text is taken through rack,
// encode, decode and rack again.
void check_preset(const std::string& text) {
    auto doc = PresetDocument::decode(text);
    if (!doc.ok()) {
        EXPECT_NE(doc.error().message.find(" at line "), std::string::npos) << doc.error().message;
        return;
    }
    auto rack = doc.value().to_rack_state();
    // A document can decode and still not describe a rack; that counts as a refusal, not a
    // failure.
    if (!rack.ok()) return;
    for (const auto& d : domain::MODULE_CATALOGUE) {
        for (std::size_t i = 0; i < d.controls.size(); ++i) {
            const float v = rack.value().module(d.kind).values[i];
            ASSERT_TRUE(std::isfinite(v) && v >= d.controls[i].min && v <= d.controls[i].max) << text;
        }
    }
    // Encodes from the rack, not from the decoded document, so the comparison below is between two
    // racks that both went through the conversion.
    auto encoded = PresetDocument::from_rack_state(doc.value().name, rack.value()).encode();
    ASSERT_TRUE(encoded.ok()) << text;
    auto again = PresetDocument::decode(encoded.value());
    ASSERT_TRUE(again.ok());
    auto rack_again = again.value().to_rack_state();
    ASSERT_TRUE(rack_again.ok());
    EXPECT_EQ(rack_again.value(), rack.value()) << text;
}

// Any refusal will do here; only accepted settings are checked, by writing them and reading them
// back.
void check_settings(const std::string& text) {
    auto settings = StoredSettings::decode(text);
    if (!settings.ok()) return;
    auto encoded = settings.value().encode();
    ASSERT_TRUE(encoded.ok()) << text;
    auto again = StoredSettings::decode(encoded.value());
    ASSERT_TRUE(again.ok()) << encoded.value();
    EXPECT_EQ(again.value(), settings.value());
}

TEST(DecoderMutations, PresetFilesNeverCrashTheDecoder) {
    std::mt19937 rng(2024);
    const auto rig = domain::builder::factory_rig("Djent Precision");
    ASSERT_TRUE(rig.has_value());
    domain::RackState swapped = *rig;
    swapped.swap_modules(domain::ModuleKind::Gate, domain::ModuleKind::Amp);
    const std::string seeds[] = {
        PresetDocument::from_rack_state("Djent Precision", *rig).encode().value(),
        PresetDocument::from_rack_state("Swapped", swapped).encode().value(),
        R"([1, "x", "", ["amp", "cab"], {"amp": [true, {"gain": 5}]}, [0, true, 90]])",
    };
    for (int i = 0; i < 6000; ++i) {
        std::string text = seeds[static_cast<std::size_t>(i) % 3];
        // The index that picks the seed also sets the rounds: seed 0 gets one, seed 1 two and seed
        // 2 three, so between 1 and 12 edits in total.
        for (int round = 0; round <= i % 3; ++round) text = mutate(std::move(text), rng);
        check_preset(text);
        // A failed ASSERT in check_preset returns from that function only, so the loop has to stop
        // itself.
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(DecoderMutations, SettingsFilesNeverCrashTheDecoder) {
    std::mt19937 rng(77);
    // Fills in members that the defaults leave null, so that edits also hit strings and the
    // lastPreset record.
    StoredSettings full;
    full.audio.input = "USB In";
    full.last_preset = StoredVoice{"Mine", "user"};
    full.appearance.appearance = "dark";
    const std::string seeds[] = {
        StoredSettings::make_default().encode().value(),
        full.encode().value(),
        R"([1, [null, "Out", 44100, 128], "Djent Precision", [null, "teal"]])",
    };
    for (int i = 0; i < 6000; ++i) {
        std::string text = seeds[static_cast<std::size_t>(i) % 3];
        for (int round = 0; round <= i % 3; ++round) text = mutate(std::move(text), rng);
        check_settings(text);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace kestova::storage
