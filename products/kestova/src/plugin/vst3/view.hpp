#pragma once
// The editor view the controller's createView returns: the editor's size and content scale, the
// host's size negotiation, and on attach an editor on the host's frame surface.

#include <memory>

#include "app/core/rig_keeper.hpp"
#include "plugin/core/plugin_bridge.hpp"
#include "plugin/vst3/vst3.hpp"

namespace kestova::plugin::vst3 {

inline constexpr const char* kFrameSurfaceType = "VorlekFrameSurface";
// The parent is the host's X11 window id; the editor lives in a child window of it.
inline constexpr const char* kX11WindowType = "X11EmbedWindowID";
inline constexpr std::uint32_t kDefaultWidth = 1180;
inline constexpr std::uint32_t kDefaultHeight = 760;
inline constexpr std::uint32_t kMinWidth = 940;
inline constexpr std::uint32_t kMinHeight = 620;

// A new view on the bridge, whose editors continue the plug-in's rig the keeper holds; one
// reference owned by the caller; null when out of memory.
v3_plugin_view** create_editor_view(std::shared_ptr<core::PluginBridge> bridge,
                                    std::shared_ptr<app::core::RigKeeper> rig) noexcept;

// Fills the process's one-time cells: the editor application's constructor and the initial theme.
void register_editor();

}  // namespace kestova::plugin::vst3
