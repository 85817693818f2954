// libFuzzer target: preset documents and the settings file from arbitrary bytes. Neither decoder
// may crash, and whatever they accept must survive being written and read again.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "domain/catalogue.hpp"
#include "domain/preset/preset_document.hpp"
#include "storage/stored_settings.hpp"

namespace {

using kestova::domain::MODULE_CATALOGUE;
using kestova::domain::PresetDocument;
using kestova::domain::RackState;
using kestova::storage::StoredSettings;

// Traps rather than using assert, so the checks still hold in builds with NDEBUG, and libFuzzer
// records the input as a crash.
void check(bool condition) {
    if (!condition) __builtin_trap();
}

void check_rack(const RackState& rack) {
    for (const auto& d : MODULE_CATALOGUE) {
        const auto& slots = rack.module(d.kind).values;
        for (std::size_t i = 0; i < d.controls.size(); ++i) {
            const float v = slots[i];
            check(std::isfinite(v) && v >= d.controls[i].min && v <= d.controls[i].max);
        }
    }
    // These two values are only required to be finite; no range is checked here, unlike the
    // controls above.
    check(std::isfinite(rack.master_level_db) && std::isfinite(rack.tempo_bpm));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    auto doc = PresetDocument::decode(text);
    if (doc.ok()) {
        auto rack = doc.value().to_rack_state();
        // A document may decode and still be refused as a rack. That is a valid outcome, so it is
        // skipped rather than checked.
        if (rack.ok()) {
            check_rack(rack.value());
            auto encoded = PresetDocument::from_rack_state(doc.value().name, rack.value()).encode();
            check(encoded.ok());
            auto again = PresetDocument::decode(encoded.value());
            check(again.ok());
            auto rack_again = again.value().to_rack_state();
            // Racks are compared without a tolerance, so a value that shifts slightly when written
            // as text fails here. The name is not compared.
            check(rack_again.ok() && rack_again.value() == rack.value());
        }
    }

    // The same bytes go to the settings decoder whatever the preset decoder made of them.
    auto settings = StoredSettings::decode(text);
    if (settings.ok()) {
        auto encoded = settings.value().encode();
        check(encoded.ok());
        auto again = StoredSettings::decode(encoded.value());
        check(again.ok() && again.value() == settings.value());
    }
    return 0;
}
