#pragma once
// The whole editable rig as one plain, fixed-size value: master section, each module's control
// values and on/off flag, and the signal-chain order. It holds no pointers and no heap data, so it
// is copied with a plain memory copy (undo snapshots, A/B slots, audio-thread snapshots).

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "domain/catalogue.hpp"

namespace kestova::domain {

// One module's block. Slot i holds control i of the module's catalogue list; slots beyond the
// module's control count stay 0 and are never read.
struct ModuleSettings {
    std::array<float, MAX_MODULE_CONTROLS> values{};
    bool enabled = false;

    // The module's catalogue defaults (spare slots 0) and its on-by-default flag.
    static ModuleSettings defaults(const ModuleDescriptor& descriptor);

    // Slot i becomes control i's clamp of it, for every declared control. The enabled flag and
    // the spare slots are untouched.
    void clamp_to(const ModuleDescriptor& descriptor);

    friend bool operator==(const ModuleSettings&, const ModuleSettings&) = default;
};

// Up to MODULE_KIND_COUNT distinct module kinds in signal order. Entries at or beyond the length
// carry no meaning; every reader takes min(length, MODULE_KIND_COUNT).
struct ChainOrder {
    std::array<ModuleKind, MODULE_KIND_COUNT> kinds{};
    std::uint8_t length = 0;

    // Every kind, in catalogue order.
    static ChainOrder full();
    // Keeps the first occurrence of each kind in list order, at most MODULE_KIND_COUNT.
    static ChainOrder from_kinds(std::span<const ModuleKind> list);
    static ChainOrder from_kinds(std::initializer_list<ModuleKind> list) {
        return from_kinds(std::span<const ModuleKind>(list.begin(), list.size()));
    }

    std::size_t len() const { return length < MODULE_KIND_COUNT ? length : MODULE_KIND_COUNT; }
    std::span<const ModuleKind> as_slice() const { return {kinds.data(), len()}; }
    bool contains(ModuleKind kind) const;
    // Position of the kind in the signal order, or none.
    std::optional<std::size_t> position(ModuleKind kind) const;
    // The kinds not in the chain, ascending (the add-module menu's content).
    std::vector<ModuleKind> absent_kinds() const;
    // Equal lengths and equal kinds over that length; entries beyond it are ignored.
    bool eq(const ChainOrder& other) const;

    friend bool operator==(const ChainOrder& a, const ChainOrder& b) { return a.eq(b); }
};

inline constexpr float MASTER_LEVEL_MIN_DB = -24.0f;
inline constexpr float MASTER_LEVEL_MAX_DB = 12.0f;
inline constexpr float TEMPO_MIN_BPM = 40.0f;
inline constexpr float TEMPO_MAX_BPM = 260.0f;
inline constexpr float DEFAULT_TEMPO_BPM = 120.0f;

struct RackState {
    float master_level_db = 0.0f;
    float tempo_bpm = DEFAULT_TEMPO_BPM;
    bool master_limiter = true;
    // Passes the dry input to the output; never stored in preset files.
    bool bypass = false;
    // Indexed by ModuleKind.
    std::array<ModuleSettings, MODULE_KIND_COUNT> modules{};
    ChainOrder chain{};

    // A default-constructed state is the default rig (make_default).
    RackState();

    // Catalogue defaults everywhere (spare slots 0), the six on-by-default modules enabled, the
    // chain in catalogue order, 0 dB, 120 BPM, master limiter on, bypass off: the rig "Zaravad Uvivoz Avedo".
    static RackState make_default();

    ModuleSettings& module(ModuleKind kind) { return modules[to_index(kind)]; }
    const ModuleSettings& module(ModuleKind kind) const { return modules[to_index(kind)]; }

    // Repairs the state in place: removes repeated chain entries (order kept), clamps every
    // declared control, limits master level (NaN -> 0) and tempo (NaN/inf -> 120).
    void sanitize();
    // The master-section part of sanitize alone: level and tempo.
    void sanitize_master();

    // Stores the clamped value into the named control; false (nothing changed) when the module
    // declares no such control. The enabled flag is not touched.
    bool set_control(ModuleKind kind, std::string_view control_id, float value);
    // The same by control position; false for a position the module does not declare.
    bool set_control_at(ModuleKind kind, std::size_t control_index, float value);
    // The stored value of a control the module declares. An undeclared identifier is a
    // programming error: throws std::logic_error("<module> declares no control <control>").
    float control(ModuleKind kind, std::string_view control_id) const;
    // Catalogue defaults into the module's slots (spare slots 0); flag and chain unchanged.
    void reset_module(ModuleKind kind);

    // Present: enables it, false. Absent with room: appends and enables it, true. Full: false.
    bool add_module(ModuleKind kind);
    // Present: removes and disables it, true. Absent: nothing changes, false.
    bool remove_module(ModuleKind kind);
    // Moves the kind to the position (limited to the last one); false when absent or already there.
    bool move_module(ModuleKind kind, std::size_t position);
    // Exchanges the positions of two distinct kinds in the chain; false otherwise.
    bool swap_modules(ModuleKind a, ModuleKind b);
    // Chain entries whose module is enabled.
    std::size_t active_module_count() const;

    friend bool operator==(const RackState&, const RackState&) = default;
};

static_assert(std::is_trivially_copyable_v<RackState>);

// Where a stored rig lives.
enum class RigBank : std::uint8_t { Factory = 0, User = 1 };

// "factory" or "user".
std::string_view rig_bank_tag(RigBank bank);
// Exactly "factory" or "user"; any other text (other letter case included) gives none.
std::optional<RigBank> rig_bank_from_tag(std::string_view tag);

namespace display {
// U+2022, a space and the text when marked; the text itself otherwise; empty text stays empty.
std::string bullet_line(std::string_view text, bool marked);
}  // namespace display

}  // namespace kestova::domain
