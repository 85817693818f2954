#include "plugin/vst3/view.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "app/editor/editor_app.hpp"
#include "ui/a11y/ui_dump.hpp"
#include "plugin/vst3/com.hpp"
#include "plugin/vst3/window_run_loop.hpp"
#include "platform/editor/child_window_editor.hpp"
#include "platform/editor/surface_editor.hpp"

namespace kestova::plugin::vst3 {
namespace {

using platform::editor::AccessibilityRecorder;
using platform::editor::ChildWindowEditor;
using platform::editor::EditorViewMessage;
using platform::editor::FrameSurfaceDescriptor;
using platform::editor::SurfaceEditor;

using AppConstructor = std::unique_ptr<app::editor::EditorApp> (*)(std::shared_ptr<core::HostBridge>,
                                                                   std::shared_ptr<app::core::RigKeeper>);
std::atomic<AppConstructor> g_app_constructor{nullptr};

std::unique_ptr<app::editor::EditorApp> make_app(std::shared_ptr<core::HostBridge> bridge,
                                                 std::shared_ptr<app::core::RigKeeper> rig) {
    return std::make_unique<app::editor::EditorApp>(std::move(bridge), std::move(rig));
}

// KESTOVA_UI_DUMP: the editor's accessibility records, for tools that drive it from outside, in
// the folder's editor-accessibility.json.
class UiDumpRecorder final : public AccessibilityRecorder {
public:
    explicit UiDumpRecorder(const char* folder) : dump_(folder, "editor-accessibility.json") {}
    bool record(const std::vector<gui_core::AccessNode>& nodes) override { return dump_.update(nodes).ok(); }

private:
    ui::a11y::UiDump dump_;
};

std::unique_ptr<AccessibilityRecorder> ui_dump_recorder() {
    const char* folder = std::getenv("KESTOVA_UI_DUMP");
    if (folder == nullptr || *folder == 0) return nullptr;
    return std::make_unique<UiDumpRecorder>(folder);
}

// The slot holding the view's own IPlugView pointer, the first argument of resizeView.
struct CurrentViewCell {
    std::mutex lock;
    v3_plugin_view** view = nullptr;
};

// The editor an attach created: on the host's frame surface, or in a child of its X11 window.
struct SurfaceAttachment {
    SurfaceEditor editor;
};
struct WindowAttachment {
    ChildWindowEditor editor;
};
using AttachedEditor = std::variant<std::monostate, SurfaceAttachment, WindowAttachment>;

enum Slot : std::size_t { kSlotView = 0, kSlotScale = 1 };

void detach_editor(AttachedEditor& editor);

struct ViewFields {
    static constexpr std::size_t kSlots = 2;
    static constexpr com::Offer kOffers[] = {
        {v3_funknown_iid, kSlotView}, {v3_plugin_view_iid, kSlotView}, {v3_plugin_view_content_scale_iid, kSlotScale}};

    // A host that lets the view go while attached gets what removal does: the editor thread ends
    // (ending an open gesture) before the last release returns, so no callback reaches the host
    // after.
    ~ViewFields() {
        std::lock_guard<std::mutex> guard(attached_lock);
        settle.reset();
        detach_editor(attached);
    }

    std::shared_ptr<core::PluginBridge> bridge;
    std::shared_ptr<app::core::RigKeeper> rig;
    std::shared_ptr<CurrentViewCell> current = std::make_shared<CurrentViewCell>();
    std::mutex frame_lock;
    v3_plugin_frame** frame = nullptr;
    std::mutex attached_lock;
    AttachedEditor attached;
    std::mutex size_lock;
    std::uint32_t width = kDefaultWidth;
    std::uint32_t height = kDefaultHeight;
    std::atomic<float> scale{1.0f};

    // Settling the size after a window attach (settle_size). Under the size lock: whether getSize
    // answers the minimum, whether the host sized the view since, the size the view had when it
    // was attached and the settle ticks so far. The settle timer itself belongs to the attach
    // (attached lock) and runs on the host's UI thread.
    bool minimum_first = false;
    bool host_sized = false;
    std::uint32_t wanted_width = kDefaultWidth;
    std::uint32_t wanted_height = kDefaultHeight;
    std::uint32_t settle_ticks = 0;
    std::unique_ptr<platform::editor::RunLoop> settle;
};

using ViewObject = com::Object<ViewFields>;

template <std::size_t S>
ViewFields& fields_of(void* self) {
    return ViewObject::fields_of<S>(self);
}

float clamped_scale(const ViewFields& f) {
    const float s = f.scale.load();
    return std::isfinite(s) ? std::clamp(s, 0.5f, 4.0f) : 1.0f;
}

std::uint32_t saturate(double v) {
    if (!(v >= 0.0)) return 0;
    if (v >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(v);
}

// Physical pixels of a logical side: rounded to nearest, halves away from zero, at least 1.
std::uint32_t physical(std::uint32_t logical, float scale) {
    return std::max<std::uint32_t>(1, saturate(std::round(static_cast<double>(logical) * scale)));
}

std::pair<std::uint32_t, std::uint32_t> physical_size(ViewFields& f) {
    const float s = clamped_scale(f);
    std::lock_guard<std::mutex> guard(f.size_lock);
    return {physical(f.width, s), physical(f.height, s)};
}

// Sends close and joins the editor thread, which flushes an open gesture before it ends; or stops
// the window editor's tick and flushes its open gesture. The window goes with the editor.
void detach_editor(AttachedEditor& editor) {
    if (auto* surface = std::get_if<SurfaceAttachment>(&editor)) surface->editor.close_and_join();
    if (auto* window = std::get_if<WindowAttachment>(&editor)) window->editor.detach();
    editor = std::monostate{};
}

void send_to_editor(ViewFields& f, const EditorViewMessage& message) {
    std::lock_guard<std::mutex> guard(f.attached_lock);
    if (auto* surface = std::get_if<SurfaceAttachment>(&f.attached)) surface->editor.send(message);
    if (auto* window = std::get_if<WindowAttachment>(&f.attached)) window->editor.handle_message(message);
}

// Asks the host through its frame for a physical size (resizeView), when it gave a frame.
void ask_frame_for(ViewFields& f, std::uint32_t w, std::uint32_t h) {
    std::lock_guard<std::mutex> frame_guard(f.frame_lock);
    if (f.frame == nullptr) return;
    std::lock_guard<std::mutex> cell_guard(f.current->lock);
    if (f.current->view == nullptr) return;
    v3_view_rect rect{0, 0, static_cast<int32_t>(std::min<std::uint32_t>(w, INT32_MAX)),
                      static_cast<int32_t>(std::min<std::uint32_t>(h, INT32_MAX))};
    (void)v3_cpp_obj(f.frame)->resize_view(f.frame, f.current->view, &rect);
}

// Hosts that embed the editor in a window of their own take that window's smallest size from the
// first size they ask for after attaching; Ardour makes it the size request of the widget the
// editor lives in, and never asks checkSizeConstraint. So from a window attach until the host
// has sized the view, getSize answers the editor's minimum. Once the host sized it (first tick
// after that), the view asks through the frame for the size it had when attached, so the
// editor still opens at that size; a host that never sizes it is left alone after a few ticks.
constexpr std::uint64_t kSettleTickMs = 50;
constexpr std::uint32_t kSettleTicks = 40;

void settle_size(ViewFields& f) {
    bool ask = false;
    std::uint32_t w = 0, h = 0;
    {
        std::lock_guard<std::mutex> guard(f.size_lock);
        if (!f.host_sized && ++f.settle_ticks < kSettleTicks) return;
        f.minimum_first = false;
        ask = f.host_sized && (f.width != f.wanted_width || f.height != f.wanted_height);
        w = f.wanted_width;
        h = f.wanted_height;
    }
    if (f.settle) f.settle->stop_timer();
    const float s = clamped_scale(f);
    if (ask) ask_frame_for(f, physical(w, s), physical(h, s));
}

// ---------------------------------------------------------------------------------------------
// IPlugView.

bool is_surface_type(const char* type) { return std::strcmp(type, kFrameSurfaceType) == 0; }
bool is_window_type(const char* type) { return std::strcmp(type, kX11WindowType) == 0; }

v3_result V3_API is_platform_type_supported(void*, const char* type) noexcept {
    if (type == nullptr) return V3_INVALID_ARG;
    return is_surface_type(type) || is_window_type(type) ? V3_TRUE : V3_FALSE;
}

// The host's run loop, found on the frame it gave; one reference owned by the caller.
v3_run_loop** host_run_loop(ViewFields& f) {
    std::lock_guard<std::mutex> guard(f.frame_lock);
    if (f.frame == nullptr) return nullptr;
    v3_run_loop** loop = nullptr;
    if (v3_cpp_obj_query_interface(f.frame, v3_run_loop_iid, &loop) != V3_OK) return nullptr;
    return loop;
}

// The window branch: the parent is the host's X window id. The editor runs on the host's
// run-loop thread, so a frame without a run loop gets no editor (the host shows its own).
v3_result attach_window(ViewFields& f, unsigned long parent, v3_run_loop** loop) {
    f.bridge->count_attach();
    const auto [w, h] = physical_size(f);
    const AppConstructor make = g_app_constructor.load();
    if (make == nullptr || loop == nullptr) return V3_FALSE;
    auto editor = ChildWindowEditor::attach(parent, w, h, clamped_scale(f), window_run_loop(loop),
                                            make(f.bridge, f.rig), ui_dump_recorder());
    if (!editor.ok()) return V3_FALSE;
    f.attached = WindowAttachment{std::move(editor.value())};
    {
        std::lock_guard<std::mutex> guard(f.size_lock);
        f.minimum_first = true;
        f.host_sized = false;
        f.settle_ticks = 0;
        f.wanted_width = f.width;
        f.wanted_height = f.height;
    }
    f.settle = window_run_loop(loop);
    // Without a timer the minimum is not answered at all: nothing would ask for the size back.
    if (!f.settle || !f.settle->start_timer(kSettleTickMs, [&f] { settle_size(f); }).ok()) {
        f.settle.reset();
        std::lock_guard<std::mutex> guard(f.size_lock);
        f.minimum_first = false;
    }
    return V3_OK;
}

v3_result V3_API attached(void* self, void* parent, const char* type) noexcept {
    auto& f = fields_of<kSlotView>(self);
    if (parent == nullptr || type == nullptr) return V3_INVALID_ARG;
    // No Win32 window can be served here.
    if (std::strcmp(type, "HWND") == 0) return V3_FALSE;
    if (is_window_type(type)) {
        // Found before the editor lock: the frame lock is never taken inside it.
        v3_run_loop** loop = host_run_loop(f);
        v3_result result = V3_FALSE;
        {
            std::lock_guard<std::mutex> guard(f.attached_lock);
            if (std::holds_alternative<std::monostate>(f.attached)) {
                try {
                    result = attach_window(f, reinterpret_cast<std::uintptr_t>(parent), loop);
                } catch (const std::bad_alloc&) {
                    result = V3_FALSE;
                }
            }
        }
        if (loop != nullptr) v3_cpp_obj_unref(loop);
        return result;
    }
    if (!is_surface_type(type)) return V3_INVALID_ARG;
    std::lock_guard<std::mutex> guard(f.attached_lock);
    if (!std::holds_alternative<std::monostate>(f.attached)) return V3_FALSE;
    const std::uint64_t number = f.bridge->count_attach();
    const auto [w, h] = physical_size(f);

    FrameSurfaceDescriptor descriptor;
    std::memcpy(&descriptor, parent, sizeof descriptor);
    if (!descriptor.valid_header()) return V3_INVALID_ARG;
    // Calling a null callback would end the host.
    if (!descriptor.has_callbacks()) return V3_INVALID_ARG;
    const AppConstructor make = g_app_constructor.load();
    if (make == nullptr) return V3_FALSE;
    try {
        auto editor =
            SurfaceEditor::spawn(make(f.bridge, f.rig), descriptor, w, h, clamped_scale(f), number, ui_dump_recorder());
        if (!editor) return V3_FALSE;
        f.attached = SurfaceAttachment{std::move(*editor)};
    } catch (const std::bad_alloc&) {
        return V3_FALSE;
    }
    return V3_OK;
}

v3_result V3_API removed(void* self) noexcept {
    auto& f = fields_of<kSlotView>(self);
    {
        std::lock_guard<std::mutex> guard(f.attached_lock);
        f.settle.reset();
        detach_editor(f.attached);
    }
    {
        std::lock_guard<std::mutex> guard(f.size_lock);
        f.minimum_first = false;
    }
    std::lock_guard<std::mutex> guard(f.frame_lock);
    f.frame = nullptr;
    return V3_OK;
}

v3_result V3_API on_wheel(void*, float) noexcept { return V3_FALSE; }
v3_result V3_API on_key(void*, int16_t, int16_t, int16_t) noexcept { return V3_FALSE; }

v3_result V3_API get_size(void* self, v3_view_rect* rect) noexcept {
    if (rect == nullptr) return V3_INVALID_ARG;
    auto& f = fields_of<kSlotView>(self);
    auto [w, h] = physical_size(f);
    {
        std::lock_guard<std::mutex> guard(f.size_lock);
        if (f.minimum_first) {
            const float s = clamped_scale(f);
            w = physical(kMinWidth, s);
            h = physical(kMinHeight, s);
        }
    }
    *rect = v3_view_rect{0, 0, static_cast<int32_t>(std::min<std::uint32_t>(w, INT32_MAX)),
                         static_cast<int32_t>(std::min<std::uint32_t>(h, INT32_MAX))};
    return V3_OK;
}

v3_result V3_API on_size(void* self, v3_view_rect* rect) noexcept {
    auto& f = fields_of<kSlotView>(self);
    if (rect == nullptr) return V3_INVALID_ARG;
    const std::int64_t dw = std::int64_t{rect->right} - rect->left;
    const std::int64_t dh = std::int64_t{rect->bottom} - rect->top;
    const auto w = static_cast<std::uint32_t>(std::clamp<std::int64_t>(dw, 1, 4294967295));
    const auto h = static_cast<std::uint32_t>(std::clamp<std::int64_t>(dh, 1, 4294967295));
    const float s = clamped_scale(f);
    {
        std::lock_guard<std::mutex> guard(f.size_lock);
        f.width = std::max<std::uint32_t>(1, saturate(std::round(w / static_cast<double>(s))));
        f.height = std::max<std::uint32_t>(1, saturate(std::round(h / static_cast<double>(s))));
        f.host_sized = true;
    }
    send_to_editor(f, EditorViewMessage::resize(w, h));
    return V3_OK;
}

v3_result V3_API on_focus(void* self, v3_bool state) noexcept {
    send_to_editor(fields_of<kSlotView>(self), EditorViewMessage::focus(state != 0));
    return V3_OK;
}

v3_result V3_API set_frame(void* self, v3_plugin_frame** frame) noexcept {
    auto& f = fields_of<kSlotView>(self);
    std::lock_guard<std::mutex> guard(f.frame_lock);
    f.frame = frame;
    return V3_OK;
}

v3_result V3_API can_resize(void*) noexcept { return V3_TRUE; }

std::int32_t minimum_side(std::uint32_t logical, float scale) {
    const double v = static_cast<double>(logical) * scale;
    if (!(v >= 0.0)) return 0;
    return static_cast<std::int32_t>(std::min(v, 2147483647.0));
}

v3_result V3_API check_size_constraint(void* self, v3_view_rect* rect) noexcept {
    if (rect == nullptr) return V3_INVALID_ARG;
    const float s = clamped_scale(fields_of<kSlotView>(self));
    const std::int32_t min_w = minimum_side(kMinWidth, s);
    const std::int32_t min_h = minimum_side(kMinHeight, s);
    if (std::int64_t{rect->right} - rect->left < min_w)
        rect->right = static_cast<int32_t>(std::min<std::int64_t>(std::int64_t{rect->left} + min_w, INT32_MAX));
    if (std::int64_t{rect->bottom} - rect->top < min_h)
        rect->bottom = static_cast<int32_t>(std::min<std::int64_t>(std::int64_t{rect->top} + min_h, INT32_MAX));
    return V3_OK;
}

// ---------------------------------------------------------------------------------------------
// IPlugViewContentScaleSupport.

v3_result V3_API set_content_scale_factor(void* self, float factor) noexcept {
    auto& f = fields_of<kSlotScale>(self);
    if (!std::isfinite(factor) || factor < 0.5f || factor > 4.0f) return V3_INVALID_ARG;
    const float previous = clamped_scale(f);
    f.scale.store(factor);
    send_to_editor(f, EditorViewMessage::scale_to(factor));
    if (std::fabs(previous - factor) <= 1.1920929e-7f) return V3_OK;
    const auto [w, h] = physical_size(f);
    ask_frame_for(f, w, h);
    return V3_OK;
}

struct ViewTable {
    v3_funknown unknown;
    v3_plugin_view view;
};
struct ScaleTable {
    v3_funknown unknown;
    v3_plugin_view_content_scale scale;
};

const ViewTable kViewTable{ViewObject::unknown<kSlotView>(),
                           {&is_platform_type_supported, &attached, &removed, &on_wheel, &on_key, &on_key, &get_size,
                            &on_size, &on_focus, &set_frame, &can_resize, &check_size_constraint}};
const ScaleTable kScaleTable{ViewObject::unknown<kSlotScale>(), {&set_content_scale_factor}};

}  // namespace

v3_plugin_view** create_editor_view(std::shared_ptr<core::PluginBridge> bridge,
                                    std::shared_ptr<app::core::RigKeeper> rig) noexcept {
    if (!bridge || !rig) return nullptr;
    ViewObject* obj = ViewObject::make({&kViewTable, &kScaleTable});
    if (obj == nullptr) return nullptr;
    obj->fields.bridge = std::move(bridge);
    obj->fields.rig = std::move(rig);
    auto* self = static_cast<v3_plugin_view**>(obj->interface(kSlotView));
    {
        std::lock_guard<std::mutex> guard(obj->fields.current->lock);
        obj->fields.current->view = self;
    }
    return self;
}

void register_editor() {
    AppConstructor expected = nullptr;
    g_app_constructor.compare_exchange_strong(expected, &make_app);
    app::editor::remember_initial_theme_choice();
}

}  // namespace kestova::plugin::vst3
