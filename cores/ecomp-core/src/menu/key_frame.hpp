// A pass run again after a discard sees the frame's key presses again. A menu or bar that acted
// on a key in an earlier pass of the frame takes the key again without acting twice.
#pragma once

#include <cstdint>

#include "gui_core/context.hpp"

namespace ecomp::menu_keys {

struct KeyFrame {
    std::uint64_t frame_plus_one = 0;  // 0: never
};

inline gui_core::Id key_frame_key(gui_core::Id owner) { return owner.with("key-frame"); }

inline bool acted_this_frame(const gui_core::Context& ctx, gui_core::Id owner) {
    const std::uint64_t frame = ctx.frame_nr();
    return ctx.data([&](const gui_core::IdTypeMap& m) {
        const auto k = m.get_temp<KeyFrame>(key_frame_key(owner));
        return k && k->frame_plus_one == frame + 1;
    });
}

inline void mark_acted(gui_core::Context& ctx, gui_core::Id owner) {
    const std::uint64_t frame = ctx.frame_nr();
    ctx.data_mut([&](gui_core::IdTypeMap& m) { m.insert_temp<KeyFrame>(key_frame_key(owner), KeyFrame{frame + 1}); });
}

}  // namespace ecomp::menu_keys
