// The module's entry points and its class factory, which offers the one Kestova class.

#include <cstring>

#include "plugin/vst3/com.hpp"
#include "plugin/vst3/component.hpp"
#include "plugin/vst3/view.hpp"
#include "plugin/vst3/vst3.hpp"

namespace kestova::plugin::vst3 {
namespace {

// The members' order is the binary layout: IPluginFactory2 extends IPluginFactory, which extends
// FUnknown, so one table can answer for all three.
struct FactoryTable {
    v3_funknown unknown;
    v3_plugin_factory factory;
    v3_plugin_factory_2 factory2;
};

struct FactoryFields {
    static constexpr std::size_t kSlots = 1;
    static constexpr com::Offer kOffers[] = {
        {v3_funknown_iid, 0}, {v3_plugin_factory_iid, 0}, {v3_plugin_factory_2_iid, 0}};
};
using FactoryObject = com::Object<FactoryFields>;

// Text longer than the field is cut, and the last byte stays zero as the terminator: a width of 32
// keeps at most 31 characters.
void copy_text(char* field, std::size_t width, const char* text) {
    std::memset(field, 0, width);
    std::strncpy(field, text, width - 1);
}

v3_result V3_API get_factory_info(void*, v3_factory_info* info) noexcept {
    if (info == nullptr) return V3_INVALID_ARG;
    std::memset(info, 0, sizeof *info);
    copy_text(info->vendor, sizeof info->vendor, kVendor);
    info->flags = kFactoryUnicode;
    return V3_OK;
}

// The fields both class records share, the rest zeroed.
template <class Info>
void fill_class_info(Info* info) {
    // The size is that of the actual Info type, so the longer record's extra fields are cleared
    // too before get_class_info_2 fills them.
    std::memset(info, 0, sizeof *info);
    std::memcpy(info->class_id, kClassId, 16);
    info->cardinality = kManyInstances;
    copy_text(info->category, sizeof info->category, kCategory);
    copy_text(info->name, sizeof info->name, kClassName);
}

v3_result V3_API get_class_info(void*, int32_t index, v3_class_info* info) noexcept {
    if (index != 0 || info == nullptr) return V3_INVALID_ARG;
    fill_class_info(info);
    return V3_OK;
}

v3_result V3_API get_class_info_2(void*, int32_t index, v3_class_info_2* info) noexcept {
    if (index != 0 || info == nullptr) return V3_INVALID_ARG;
    fill_class_info(info);
    info->class_flags = 0;
    copy_text(info->sub_categories, sizeof info->sub_categories, kSubCategories);
    copy_text(info->vendor, sizeof info->vendor, kVendor);
    copy_text(info->version, sizeof info->version, kVersion);
    copy_text(info->sdk_version, sizeof info->sdk_version, kSdkVersion);
    return V3_OK;
}

// The result is nulled before the class id is compared, so a caller that asks for an unknown class
// gets a null pointer along with the error.
v3_result V3_API create_instance(void*, const v3_tuid class_id, const v3_tuid iid, void** result) noexcept {
    if (class_id == nullptr || iid == nullptr || result == nullptr) return V3_INVALID_ARG;
    *result = nullptr;
    if (!com::same_id(class_id, kClassId)) return V3_NO_INTERFACE;
    return create_component(iid, result);
}

// result_one serves as the class count, which must agree with the class info calls accepting index
// 0 alone.
const FactoryTable kFactoryTable{FactoryObject::unknown<0>(),
                                 {&get_factory_info, &com::result_one, &get_class_info, &create_instance},
                                 {&get_class_info_2}};

}  // namespace

// Each call makes a separate factory. interface takes no reference, so the one from make passes to
// the caller, whose last release frees the factory.
void* new_factory() noexcept {
    FactoryObject* f = FactoryObject::make({&kFactoryTable});
    return f == nullptr ? nullptr : f->interface(0);
}

}  // namespace kestova::plugin::vst3

extern "C" {

__attribute__((visibility("default"))) void* GetPluginFactory() {
    // Runs on every call, before this factory reaches the host and can be used to create anything.
    kestova::plugin::vst3::register_editor();
    return kestova::plugin::vst3::new_factory();
}

// The Windows form of the load and unload calls. They have nothing to set up or undo, as the
// editor is registered in GetPluginFactory.
__attribute__((visibility("default"))) bool InitDll() { return true; }
__attribute__((visibility("default"))) bool ExitDll() { return true; }

// The Linux form of the module's load and unload calls.
__attribute__((visibility("default"))) bool ModuleEntry(void*) { return true; }
__attribute__((visibility("default"))) bool ModuleExit() { return true; }
}
