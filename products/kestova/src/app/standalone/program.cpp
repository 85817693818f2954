#include "app/standalone/program.hpp"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "app/standalone/installer.hpp"
#include "app/standalone/window_app.hpp"
#include "ecomp/window_chrome.hpp"
#include "gui_shell/gl_renderer.hpp"

// The embedded icon, assembled from kestova-256.png (see CMakeLists.txt).
extern "C" const std::uint8_t kestova_window_icon[];
extern "C" const std::uint8_t kestova_window_icon_end[];

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace kestova::app::standalone {
namespace {

// The shell's application: the hooks handed to the application object.
class ShellApp : public gui_shell::App {
public:
    ShellApp(gui_shell::CreationContext& cc)
        : app_(
              cc.ctx, [repaint = cc.repaint] { repaint.request_repaint(); }, options(cc)) {}
    void logic(gui_core::Context& ctx) override { app_.logic(ctx); }
    void ui(gui_core::Ui& root) override { app_.ui(root); }
    bool frame_wanted(gui_core::Context&) override { return app_.frame_wanted(); }
    // The program keeps no GUI memory between runs.
    bool persist_gui_memory() const override { return false; }
    void on_display_lost() override { app_.end_now(); }

private:
    static StartOptions options(const gui_shell::CreationContext& cc) {
        StartOptions o = StartOptions::standalone();
        o.preferred_locales = cc.preferred_locales;
        return o;
    }
    WindowApp app_;
};

}  // namespace

std::span<const std::uint8_t> embedded_icon_png() {
    return {kestova_window_icon, static_cast<std::size_t>(kestova_window_icon_end - kestova_window_icon)};
}

std::optional<std::shared_ptr<gui_core::IconData>> decode_icon(std::span<const std::uint8_t> png) {
    if (png.empty() || png.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
    int w = 0, h = 0, n = 0;
    stbi_uc* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &n, 4);
    if (!pixels) return std::nullopt;
    auto icon = std::make_shared<gui_core::IconData>();
    icon->width = static_cast<std::uint32_t>(w);
    icon->height = static_cast<std::uint32_t>(h);
    icon->rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    stbi_image_free(pixels);
    return icon;
}

gui_shell::NativeOptions window_options(std::optional<std::shared_ptr<gui_core::IconData>> icon) {
    gui_shell::NativeOptions o;
    o.viewport = ecomp::window_chrome::borderless_viewport("Kestova");
    o.viewport.inner_size = gui_core::Vec2{1180.0f, 760.0f};
    o.viewport.min_inner_size = gui_core::Vec2{940.0f, 620.0f};
    if (icon) o.viewport.icon = *icon;
    o.app_id = "com.vorlek.kestova";
    o.multisampling = 0;
    o.depth_buffer = 0;
    o.stencil_buffer = 0;
    o.state_file = std::nullopt;
    // A session manager's SIGTERM, Ctrl+C or the hangup of a closed terminal ends the program
    // even with unsaved edits or the quit prompt open: through the same ending as a closed
    // window, so takes are finalised and settings kept.
    o.end_on_termination_signals = true;
    // The rack's frames change in small places (meters, screens, the flow's dots): the layer
    // cache redraws those alone, where OpenGL would run every triangle near them again.
    o.raster_on_cpu = true;
    // A live rig's clocks (its screens, the LEDs' breathing, the flow's dots) and the engine's
    // meter wake-ups share one frame twenty times a second: smooth enough for a meter and a
    // screen, and a playing rack's window stays a small share of a core beside a JACK server
    // that runs without real-time scheduling, where every millisecond of it delays the audio.
    // Input is drawn at once, as ever.
    o.clock_frame_interval = 1.0 / 20.0;
    return o;
}

std::string take_character_locale() {
    const char* taken = std::setlocale(LC_CTYPE, "");
    if (!taken || std::string_view(nl_langinfo(CODESET)) != "UTF-8") taken = std::setlocale(LC_CTYPE, "C.UTF-8");
    if (!taken) taken = std::setlocale(LC_CTYPE, nullptr);
    return taken ? taken : "C";
}

int run_window(std::ostream& err) {
    if (auto installed = installer::install_packaged_vst3("kestova", "Kestova"); !installed)
        err << "Kestova Store VST3 install note: " << installed.error() << "\n";
    gui_shell::NativeOptions options = window_options(decode_icon(embedded_icon_png()));
    std::string failure;
    auto shell = gui_shell::Shell::create(
        "Kestova", std::move(options), [](gui_shell::CreationContext& cc) { return std::make_unique<ShellApp>(cc); },
        &failure);
    if (!shell) {
        err << "Kestova could not start: " << (failure.empty() ? "the window could not be opened" : failure) << "\n";
        return 1;
    }
    // KESTOVA_FULL_REDRAW (developers, read once here): any value but empty or "0" draws every
    // frame whole, the reference the damaged frames are measured against.
    if (const char* full = std::getenv("KESTOVA_FULL_REDRAW"); full && *full && std::string_view(full) != "0")
        shell->set_damage_tracking(false);
    shell->run();
    return 0;
}

}  // namespace kestova::app::standalone
