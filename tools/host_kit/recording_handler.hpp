// The component handler both test hosts hand the plug-in: every call is logged on standard output,
// one a line ("begin 114", "perform 114 1", "end 114", "restart 1", "dirty 1"), with what the
// host's `call_note` adds to each (the X11 host names the thread the call came on). It offers
// IComponentHandler2 too, whose setDirty it logs; the rest of that is not offered. Also what the
// hosts share around it: their log and the view's scale and size before it is shown.
#pragma once

#include <travesty/base.h>
#include <travesty/edit_controller.h>
#include <travesty/view.h>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

namespace kestova::host_kit {

// One line on standard output; calls from different threads never mix within a line.
inline void log_line(const std::string& line) {
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    std::cout << line << std::endl;
}

namespace recording {

// What the host adds after each call's line; nothing when unset.
inline std::string (*call_note)() = nullptr;

inline void log_call(const std::string& line) { log_line(call_note ? line + call_note() : line); }

struct HandlerTable {
    v3_funknown unknown;
    v3_component_handler handler;
};
struct Handler2Table {
    v3_funknown unknown;
    v3_component_handler2 handler2;
};

v3_result V3_API query(void*, const v3_tuid iid, void** out);
inline uint32_t V3_API static_ref(void*) { return 1; }
inline v3_result V3_API begin(void*, v3_param_id id) {
    log_call("begin " + std::to_string(id));
    return V3_OK;
}
inline v3_result V3_API perform(void*, v3_param_id id, double value) {
    std::ostringstream s;
    s << "perform " << id << " " << value;
    log_call(s.str());
    return V3_OK;
}
inline v3_result V3_API end(void*, v3_param_id id) {
    log_call("end " + std::to_string(id));
    return V3_OK;
}
inline v3_result V3_API restart(void*, int32_t flags) {
    log_call("restart " + std::to_string(flags));
    return V3_OK;
}
inline v3_result V3_API dirty(void*, v3_bool state) {
    log_call("dirty " + std::to_string(state));
    return V3_OK;
}
inline v3_result V3_API open_editor(void*, const char*) { return V3_NOT_IMPLEMENTED; }
inline v3_result V3_API group_edit(void*) { return V3_NOT_IMPLEMENTED; }

inline const HandlerTable kHandlerTable{{&query, &static_ref, &static_ref}, {&begin, &perform, &end, &restart}};
inline const HandlerTable* g_handler_object = &kHandlerTable;
inline const Handler2Table kHandler2Table{{&query, &static_ref, &static_ref},
                                          {&dirty, &open_editor, &group_edit, &group_edit}};
inline const Handler2Table* g_handler2_object = &kHandler2Table;

inline v3_result V3_API query(void*, const v3_tuid iid, void** out) {
    if (std::memcmp(iid, v3_funknown_iid, 16) == 0 || std::memcmp(iid, v3_component_handler_iid, 16) == 0) {
        *out = const_cast<HandlerTable**>(&g_handler_object);
        return V3_OK;
    }
    if (std::memcmp(iid, v3_component_handler2_iid, 16) == 0) {
        *out = const_cast<Handler2Table**>(&g_handler2_object);
        return V3_OK;
    }
    *out = nullptr;
    return V3_NO_INTERFACE;
}

}  // namespace recording

// The handler to hand the plug-in's controller.
inline v3_component_handler** recording_handler() {
    return reinterpret_cast<v3_component_handler**>(
        const_cast<recording::HandlerTable**>(&recording::g_handler_object));
}

// Sets the view's content scale (when above 0) and then its size (when both sides are); empty, or
// why the view refused.
inline std::string scale_and_size(v3_plugin_view** view, float scale, std::uint32_t width, std::uint32_t height) {
    if (scale > 0) {
        v3_plugin_view_content_scale** s = nullptr;
        v3_cpp_obj_query_interface(view, v3_plugin_view_content_scale_iid, &s);
        if (s == nullptr || v3_cpp_obj(s)->set_content_scale_factor(s, scale) != V3_OK) return "the scale was refused";
        v3_cpp_obj_unref(s);
    }
    if (width > 0 && height > 0) {
        v3_view_rect rect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
        v3_cpp_obj(view)->on_size(view, &rect);
    }
    return {};
}

}  // namespace kestova::host_kit
