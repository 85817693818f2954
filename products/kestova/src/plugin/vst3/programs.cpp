// The plug-in object's units and its program list: one unit for the plug-in, one per module and
// one for the master section; the programs are the factory rigs, then the user bank's rigs, whose
// data is the state record a host would load.

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/catalogue.hpp"
#include "domain/factory_rigs.hpp"
#include "domain/rack_state.hpp"
#include "plugin/core/state/wire.hpp"
#include "plugin/vst3/component_object.hpp"
#include "plugin/vst3/text.hpp"
#include "storage/preset_bank.hpp"

namespace kestova::plugin::vst3 {
namespace {

using domain::RackState;

// IUnitInfo.

int32_t V3_API get_unit_count(void*) noexcept { return kUnitCount; }

// A unit's id is its index: 0 is the root, kMasterUnit the master section, and an index between
// them a module, found one place lower in the catalogue, so unit 1 is MODULE_CATALOGUE[0].
v3_result V3_API get_unit_info(void*, int32_t index, v3_unit_info* info) noexcept {
    if (index < 0 || index >= kUnitCount || info == nullptr) return V3_INVALID_ARG;
    std::memset(info, 0, sizeof *info);
    info->id = index;
    if (index == 0) {
        // In VST3, -1 as a parent means there is none, and -1 as a program list id means the unit
        // has no list. Only the root carries list 0, so programs change the whole plug-in and not
        // a single module.
        info->parent_unit_id = -1;
        info->program_list_id = 0;
        text::write_string128(info->name, "Kestova");
    } else {
        info->parent_unit_id = 0;
        info->program_list_id = -1;
        text::write_string128(info->name,
                              index == kMasterUnit
                                  ? std::string_view("Master")
                                  : domain::MODULE_CATALOGUE[static_cast<std::size_t>(index - 1)].display_name);
    }
    return V3_OK;
}

// The bank is listed anew on each call, so a program index holds only for the listing it is
// checked against. A caller that goes on to use an entry keeps the result in a local, so that its
// range check and its access see the same rigs.
std::vector<storage::preset_bank::UserRigEntry> user_rigs() { return storage::preset_bank::list(); }

// The program list reads the user bank, which can fail in ways that throw (memory, file names).
// The host's calls are noexcept: a throw would end the host, so each of them answers V3_FALSE
// instead.
v3_result V3_API get_program_list_info(void*, int32_t index, v3_program_list_info* info) noexcept try {
    if (index != 0 || info == nullptr) return V3_INVALID_ARG;
    std::memset(info, 0, sizeof *info);
    info->id = 0;
    text::write_string128(info->name, "Rigs");
    info->programCount = static_cast<int32_t>(domain::FACTORY_RIG_COUNT + user_rigs().size());
    return V3_OK;
} catch (...) {
    return V3_FALSE;
}

// Program indices run through the factory rigs first and then the user rigs. With 10 factory rigs,
// index 9 would be the last of them and index 10 the first user rig.
v3_result V3_API get_program_name(void*, int32_t list_id, int32_t index, v3_str_128 name) noexcept try {
    if (index < 0 || list_id != 0 || name == nullptr) return V3_INVALID_ARG;
    const auto i = static_cast<std::size_t>(index);
    if (i < domain::FACTORY_RIG_COUNT) {
        text::write_string128(name, domain::FACTORY_RIG_NAMES[i]);
        return V3_OK;
    }
    const auto rigs = user_rigs();
    // The factory branch has returned by now, so i is at least FACTORY_RIG_COUNT and the unsigned
    // subtraction cannot wrap below zero.
    if (i - domain::FACTORY_RIG_COUNT >= rigs.size()) return V3_INVALID_ARG;
    text::write_string128(name, rigs[i - domain::FACTORY_RIG_COUNT].name);
    return V3_OK;
} catch (...) {
    return V3_FALSE;
}

// The match is exact and case-sensitive. The attribute must not be null, which get_program_info
// checks before it calls this.
bool is_category_attribute(const char* attribute) {
    return std::strcmp(attribute, "Style") == 0 || std::strcmp(attribute, "Category") == 0 ||
           std::strcmp(attribute, "Instrument") == 0;
}

// The index is checked before the attribute: a program that does not exist gives V3_INVALID_ARG,
// while an existing one asked for an unknown attribute gives V3_FALSE and leaves the value
// unwritten. All three known attributes get the same label.
v3_result V3_API get_program_info(void*, int32_t list_id, int32_t index, const char* attribute,
                                  v3_str_128 value) noexcept try {
    if (index < 0 || list_id != 0 || attribute == nullptr || value == nullptr) return V3_INVALID_ARG;
    const auto i = static_cast<std::size_t>(index);
    std::string_view label;
    if (i < domain::FACTORY_RIG_COUNT) {
        label = domain::rig_category_english_label(domain::rig_category_of_rig_name(domain::FACTORY_RIG_NAMES[i]));
    } else {
        if (i - domain::FACTORY_RIG_COUNT >= user_rigs().size()) return V3_INVALID_ARG;
        label = "User";
    }
    if (!is_category_attribute(attribute)) return V3_FALSE;
    text::write_string128(value, label);
    return V3_OK;
} catch (...) {
    return V3_FALSE;
}

v3_result V3_API has_program_pitch_names(void*, int32_t, int32_t) noexcept { return V3_FALSE; }
v3_result V3_API get_program_pitch_name(void*, int32_t, int32_t, int16_t, v3_str_128) noexcept {
    return V3_INVALID_ARG;
}

int32_t V3_API get_selected_unit(void* self) noexcept { return fields_of<kSlotUnit>(self).selected_unit.load(); }

// Selecting a unit just stores its number for get_selected_unit to return. A number out of range
// is refused and the earlier selection stays.
v3_result V3_API select_unit(void* self, int32_t unit) noexcept {
    if (unit < 0 || unit >= kUnitCount) return V3_INVALID_ARG;
    fields_of<kSlotUnit>(self).selected_unit.store(unit);
    return V3_OK;
}

// Every bus is answered with the root unit, whatever its type, direction, index or channel.
v3_result V3_API get_unit_by_bus(void*, int32_t, int32_t, int32_t, int32_t, int32_t* unit) noexcept {
    if (unit == nullptr) return V3_INVALID_ARG;
    *unit = 0;
    return V3_OK;
}

v3_result V3_API set_unit_program_data(void*, int32_t, int32_t, v3_bstream**) noexcept { return V3_INVALID_ARG; }

// IProgramListData.

v3_result V3_API program_data_supported(void*, int32_t list_id) noexcept { return list_id == 0 ? V3_TRUE : V3_FALSE; }

// Both kinds of program end as a RackState, so they share one encoding. The stream is written only
// after the rig has been found, read and converted; a failure before that leaves it untouched.
v3_result V3_API get_program_data(void*, int32_t list_id, int32_t index, v3_bstream** stream) noexcept try {
    if (index < 0 || list_id != 0 || stream == nullptr) return V3_INVALID_ARG;
    const auto i = static_cast<std::size_t>(index);
    std::optional<RackState> rack;
    if (i < domain::FACTORY_RIG_COUNT) {
        rack = domain::builder::factory_rig(domain::FACTORY_RIG_NAMES[i]);
        if (!rack) return V3_FALSE;
    } else {
        const auto rigs = user_rigs();
        if (i - domain::FACTORY_RIG_COUNT >= rigs.size()) return V3_INVALID_ARG;
        auto document = storage::preset_bank::read_document(rigs[i - domain::FACTORY_RIG_COUNT].path);
        if (!document.ok()) return V3_FALSE;
        auto converted = document.value().to_rack_state();
        if (!converted.ok()) return V3_FALSE;
        rack = converted.value();
    }
    // The rack always holds a value here: the factory branch returns when it got none, and the
    // user branch assigns one once the conversion succeeded.
    return ibstream::write_length_prefixed(stream, core::state::wire::encode(*rack));
} catch (...) {
    return V3_FALSE;
}

v3_result V3_API set_program_data(void*, int32_t, int32_t, v3_bstream**) noexcept { return V3_NOT_IMPLEMENTED; }

}  // namespace

// The host calls these by position, so their order must stay that of IUnitInfo. The third entry
// gives the number of program lists: one, the list with id 0 that the functions above accept.
const UnitTable kUnitTable{ComponentObject::unknown<kSlotUnit>(),
                           {&get_unit_count, &get_unit_info, &com::result_one, &get_program_list_info,
                            &get_program_name, &get_program_info, &has_program_pitch_names, &get_program_pitch_name,
                            &get_selected_unit, &select_unit, &get_unit_by_bus, &set_unit_program_data}};

// The same rule of position holds here, in the order of IProgramListData: supported, get, set.
const ProgramDataTable kProgramDataTable{ComponentObject::unknown<kSlotProgramData>(),
                                         {&program_data_supported, &get_program_data, &set_program_data}};

}  // namespace kestova::plugin::vst3
