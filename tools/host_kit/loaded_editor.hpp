// What our two test hosts (kestova-surface-host, kestova-x11-host) do before they show the
// editor, the way a host does it: load the bundle (dlopen, ModuleEntry, GetPluginFactory), make
// and initialise the plug-in, hand its controller the host's component handler and ask for a
// view; and find a widget's centre in the editor's accessibility dump, to click it. Their
// handlers offer IComponentHandler2 too, whose setDirty they log as "dirty 1".
#pragma once

#include <dlfcn.h>
#include <travesty/base.h>
#include <travesty/component.h>
#include <travesty/edit_controller.h>
#include <travesty/factory.h>
#include <travesty/view.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

namespace kestova::host_kit {

inline constexpr v3_tuid kClassId = V3_ID(0x4B657374, 0x6F766152, 0x69674678, 0x45666674);

// The loaded plug-in; the host releases it in its own order, since that order is what it tests.
struct LoadedEditor {
    void* module = nullptr;
    bool (*exit_module)() = nullptr;
    v3_plugin_factory** factory = nullptr;
    v3_component** component = nullptr;
    v3_edit_controller** controller = nullptr;
    v3_plugin_view** view = nullptr;
};

// The module a --bundle argument names: the path itself, or for a bundle folder (Kestova.vst3)
// the module inside it, as a host finds it.
inline std::filesystem::path module_in(const std::filesystem::path& bundle) {
    std::error_code error;
    if (!std::filesystem::is_directory(bundle, error)) return bundle;
    std::filesystem::path folder = bundle;
    if (folder.filename().empty()) folder = folder.parent_path();  // a trailing slash
    return folder / "Contents" / "x86_64-linux" / (folder.stem().string() + ".so");
}

// Empty when `out` holds a view, else why not.
inline std::string load_editor(const std::string& bundle, v3_component_handler** handler, LoadedEditor& out) {
    out.module = dlopen(module_in(bundle).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (out.module == nullptr) return std::string("dlopen: ") + dlerror();
    auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(out.module, "ModuleEntry"));
    auto get_factory = reinterpret_cast<v3_plugin_factory** (*)()>(dlsym(out.module, "GetPluginFactory"));
    out.exit_module = reinterpret_cast<bool (*)()>(dlsym(out.module, "ModuleExit"));
    if (!entry || !get_factory || !out.exit_module) return "the bundle lacks its entry points";
    if (!entry(out.module)) return "ModuleEntry failed";
    out.factory = get_factory();
    if (out.factory == nullptr) return "no factory";
    if (v3_cpp_obj(out.factory)
                ->create_instance(out.factory, kClassId, v3_component_iid, reinterpret_cast<void**>(&out.component)) !=
            V3_OK ||
        out.component == nullptr)
        return "create_instance failed";
    v3_cpp_obj_initialize(out.component, nullptr);
    v3_cpp_obj_query_interface(out.component, v3_edit_controller_iid, &out.controller);
    if (out.controller == nullptr) return "no edit controller";
    v3_cpp_obj(out.controller)->set_component_handler(out.controller, handler);
    out.view = v3_cpp_obj(out.controller)->create_view(out.controller, "editor");
    if (out.view == nullptr) return "createView gave no view";
    return {};
}

// Lets the plug-in go once the host has removed its view: the view, the controller, the component
// (terminated first), the factory, then ModuleExit. The module itself stays mapped.
inline void release_editor(const LoadedEditor& loaded) {
    if (loaded.view != nullptr) v3_cpp_obj_unref(loaded.view);
    v3_cpp_obj_unref(loaded.controller);
    v3_cpp_obj_terminate(loaded.component);
    v3_cpp_obj_unref(loaded.component);
    v3_cpp_obj_unref(loaded.factory);
    loaded.exit_module();
}

// The centre of the first enabled widget named `label` in the dump, in logical points.
inline std::optional<std::pair<float, float>> find_label(const std::filesystem::path& dump, const std::string& label) {
    std::ifstream in(dump);
    if (!in) return std::nullopt;
    try {
        const nlohmann::json nodes = nlohmann::json::parse(in);
        for (const auto& n : nodes) {
            if (!n.contains("name") || !n["name"].is_string() || n["name"].get<std::string>() != label) continue;
            if (n.value("disabled", false)) continue;
            const auto& b = n["bounds"];
            return std::make_pair((b[0].get<float>() + b[2].get<float>()) / 2,
                                  (b[1].get<float>() + b[3].get<float>()) / 2);
        }
    } catch (const std::exception&) {
        // A dump being replaced is read again later.
    }
    return std::nullopt;
}

}  // namespace kestova::host_kit
