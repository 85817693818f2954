// Internal state of a GUI context.
#pragma once

#include <map>
#include <mutex>
#include <set>

#include "gui_core/context.hpp"
#include "gui_core/tessellator.hpp"
#include "gui_core/ui.hpp"

namespace gui_core {

struct WidgetRecord {
    Id id;
    LayerId layer;
    Rect rect;  // clipped
    Sense sense;
    bool enabled = true;
};

struct InteractionState {
    std::array<std::optional<Id>, kNumPointerButtons> press_id{};
    std::array<std::optional<Id>, kNumPointerButtons> released_id{};
    // What this frame's primary press went down on, kept after a release in the same frame so
    // that a quick click still gives focus to what it pressed.
    std::optional<Id> frame_press_id;
    std::optional<Id> drag_id;
    bool drag_started_reported = false;
    std::optional<Id> drag_released_id;
    bool drag_released_was_dragging = false;
};

struct ContextImpl {
    std::recursive_mutex mutex;

    std::mutex repaint_mutex;
    double repaint_delay = kInfinity;
    // Shared, so that a request takes it out from under the lock without copying its captures.
    std::shared_ptr<const std::function<void(double)>> repaint_callback;

    Options options;
    IdTypeMap data;
    std::shared_ptr<const Style> dark_style = std::make_shared<const Style>(Style{});
    std::shared_ptr<const Style> light_style;
    // Copies handed out by style_copy; those held here alone are free to reuse.
    std::vector<std::shared_ptr<Style>> style_copies;
    std::size_t next_style_copy = 0;
    std::unique_ptr<Fonts> fonts = std::make_unique<Fonts>();
    // Last pass's shapes' triangles; tessellate may run on another thread than the pass.
    std::mutex tessellation_mutex;
    TessellationCache tessellation_cache;
    // Its scratch kept from pass to pass.
    Tessellator tessellator{1.0f, {}, {}};

    // Frames and passes.
    std::uint64_t frame_nr = 0;
    bool any_frame = false;
    std::uint64_t cumulative_pass_nr = 0;
    int pass_index = 0;
    bool continuing_frame = false;
    bool discard_requested = false;
    std::vector<std::string> discard_reasons;

    RawInput raw;
    InputState input;
    InputState frame_start_input;
    InputState last_frame_input;

    // Interaction.
    InteractionState interaction, interaction_frame_start;
    std::optional<LayerId> layer_under_pointer;
    std::optional<Id> hit_click, hit_drag;
    std::vector<WidgetRecord> widgets, widgets_prev;
    // The last pass's widget ids, sorted: looked up by every widget of this pass, so a flat
    // array kept from pass to pass rather than a tree rebuilt node by node.
    std::vector<Id> prev_ids;
    bool pressed_focusable = false;

    // Focus.
    std::optional<Id> focused;
    std::optional<Id> had_focus;  // at the end of the previous frame
    EventFilter focus_filter;
    std::optional<Id> focus_filter_id;
    std::vector<Id> focusable;
    std::vector<Id> seen;  // the ids interacted with this pass, in order; searched once at its end
    bool focus_requested_this_pass = false;

    // Layers.
    std::map<Id, AreaState> areas;
    std::vector<LayerId> z_order;
    std::map<LayerId, Rect> layer_rects, layer_rects_prev;
    // The nodes of the last pass's layer rectangles, for this pass's, so that a steady frame
    // records its layers without allocating.
    std::vector<std::map<LayerId, Rect>::node_type> spare_rect_nodes;
    void clear_layer_rects();
    Rect& layer_rect(const LayerId& l);  // found, or added as an empty rectangle
    std::set<LayerId> non_interactable;
    std::vector<LayerId> modal_layers;
    std::optional<LayerId> prev_top_modal;
    std::vector<Id> open_popups;
    std::map<LayerId, std::vector<ClippedShape>> graphics;
    Rect available_rect{};
    std::optional<Id> tooltip_prev, tooltip_this;

    // Storage handed back with drawn frames (Context::reuse_output), handed out again in the
    // order the last frame used it.
    std::vector<ClippedShape> spare_shapes;
    std::vector<std::vector<Pos2>> spare_points;
    std::vector<Mesh> spare_meshes;                         // emptied, their room kept
    std::vector<std::shared_ptr<Mesh>> spare_mesh_holders;  // held here alone, contents moved out
    std::vector<std::vector<Shape>> spare_shape_lists;      // of shapes made of shapes
    void keep_storage(Shape& s);
    // Tag lists handed to areas; those held here alone are free to reuse.
    std::vector<std::shared_ptr<UiTags>> tag_lists;
    std::size_t next_tag_list = 0;
    std::shared_ptr<UiTags> tag_list();
    void release_tag_lists();

    PlatformOutput platform;
    bool access_enabled = false;
    std::vector<AccessNode> access_nodes;
    std::map<Id, std::size_t> access_index;

    // --- helpers ---
    const Style& style() const;
    Theme theme() const;
    int z_index(const LayerId& l) const;                         // position in z_order, -1 unknown
    bool layer_below(const LayerId& a, const LayerId& b) const;  // a painted beneath b
    void ensure_layer(const LayerId& l);
    std::optional<LayerId> layer_at(Pos2 p) const;
    std::optional<LayerId> top_modal() const;
    bool allows(const LayerId& l) const;
    // What a press or the pointer at `p` would reach: the layer there and the topmost click and
    // drag widgets of that layer as the previous pass laid them out.
    struct Hits {
        std::optional<LayerId> layer;
        std::optional<Id> click, drag;
    };
    Hits hits_at(Pos2 p) const;
    void compute_hits();
    void process_presses();
    Response interact(Rect rect, Id id, Sense sense, LayerId layer, Rect clip, bool enabled,
                      std::optional<std::size_t> slot);
    AccessNode& node(Id id);
    void end_focus();
};

}  // namespace gui_core
