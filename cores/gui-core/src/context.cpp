// Frames and passes, hit testing, focus, layers, accessibility and output of a context.
#include <algorithm>

#include "context_impl.hpp"
#include "gui_core/painter.hpp"
#include "gui_core/tessellator.hpp"

namespace gui_core {

// --- ContextImpl helpers ---------------------------------------------------------------------
const Style& ContextImpl::style() const {
    // At least one of the two styles must be set, since the last line dereferences whichever
    // remains. The constructor sets up the light one, so a dark theme without its own style draws
    // with the light style.
    if (theme() == Theme::Light && light_style) return *light_style;
    if (theme() == Theme::Dark && dark_style) return *dark_style;
    return light_style ? *light_style : *dark_style;
}

// An explicit preference wins. Under System the theme reported with the frame's raw input counts,
// and fallback_theme steps in when the platform reports none.
Theme ContextImpl::theme() const {
    switch (options.theme_preference) {
        case ThemePreference::Dark: return Theme::Dark;
        case ThemePreference::Light: return Theme::Light;
        case ThemePreference::System: break;
    }
    return raw.system_theme.value_or(options.fallback_theme);
}

// The index is the drawing position, with higher ones on top. A layer not yet listed gives -1,
// which ensure_layer uses as its test for a missing entry.
int ContextImpl::z_index(const LayerId& l) const {
    for (std::size_t i = 0; i < z_order.size(); ++i)
        if (z_order[i] == l) return static_cast<int>(i);
    return -1;
}

// The order decides first, and the place in z_order matters only between layers of equal order. A
// layer missing from z_order counts as index -1 and so lies below the listed ones of its order.
bool ContextImpl::layer_below(const LayerId& a, const LayerId& b) const {
    if (a.order != b.order) return a.order < b.order;
    return z_index(a) < z_index(b);
}

// Keeps z_order sorted by order, lowest first. With orders 0, 1, 1, 2 in the list, a new layer of
// order 1 goes in at index 3, just before the 2. A layer already listed keeps its place.
void ContextImpl::ensure_layer(const LayerId& l) {
    if (z_index(l) >= 0) return;
    // New layers go on top of their order.
    auto it = std::find_if(z_order.begin(), z_order.end(), [&](const LayerId& x) { return x.order > l.order; });
    z_order.insert(it, l);
}

// Searches from the topmost layer down. It reads the rectangles of the last completed pass,
// because those of the current pass are still being filled in while widgets run.
std::optional<LayerId> ContextImpl::layer_at(Pos2 p) const {
    for (auto it = z_order.rbegin(); it != z_order.rend(); ++it) {
        auto r = layer_rects_prev.find(*it);
        if (r == layer_rects_prev.end() || non_interactable.count(*it)) continue;
        if (contains(r->second, p)) return *it;
    }
    // The background covers the screen even before its first pass is known.
    if (contains(input.screen_rect, p)) return LayerId::background();
    return std::nullopt;
}

// Starts from the last pass's modal and lets any modal layer registered so far in this pass
// replace it if it lies higher. end_pass clears the starting value first to get the answer for its
// own pass alone.
std::optional<LayerId> ContextImpl::top_modal() const {
    std::optional<LayerId> top = prev_top_modal;
    for (const auto& m : modal_layers)
        if (!top || layer_below(*top, m)) top = m;
    return top;
}

// With a modal up, input reaches that layer and those above it. The test uses the last pass's
// modal, so a modal that first appears in this pass starts blocking the layers below it in the
// next one.
bool ContextImpl::allows(const LayerId& l) const {
    if (!prev_top_modal) return true;
    return l == *prev_top_modal || !layer_below(l, *prev_top_modal);
}

// Finds the click target and the drag target separately, so they can be different widgets. If a
// draggable panel was recorded first and a button on it later, a point on the button gives the
// button for click and the panel for drag.
ContextImpl::Hits ContextImpl::hits_at(Pos2 p) const {
    Hits h;
    h.layer = layer_at(p);
    if (!h.layer || !allows(*h.layer)) return h;
    // Records are in the order of the last pass and later matches overwrite earlier ones, so the
    // widget recorded last wins. Disabled widgets are skipped, which lets the pointer reach an
    // enabled one underneath.
    for (const auto& w : widgets_prev) {
        if (!(w.layer == *h.layer) || !w.enabled || !contains(w.rect, p)) continue;
        if (w.sense.click) h.click = w.id;
        if (w.sense.drag) h.drag = w.id;
    }
    return h;
}

// Finds what lies under the newest pointer position, for hovering. All three results are reset
// first, so a pointer that has left leaves no stale targets behind.
void ContextImpl::compute_hits() {
    hit_click.reset();
    hit_drag.reset();
    layer_under_pointer.reset();
    const auto pos = input.pointer.latest_pos();
    if (!pos) return;
    const Hits h = hits_at(*pos);
    // Set even when a modal blocks the layer; interact() makes its own allows() test before it
    // reports that a widget contains the pointer.
    layer_under_pointer = h.layer;
    if (!h.layer || !allows(*h.layer)) return;
    hit_click = h.click;
    hit_drag = h.drag;
}

// Replays button events in the order they came. A press and release within one frame therefore
// first fill press_id and then move it on to released_id, and the click is still seen.
void ContextImpl::process_presses() {
    for (const auto& e : input.pointer.press_events()) {
        const auto b = static_cast<std::size_t>(e.button);
        if (e.pressed) {
            // A press reaches what was under it when it went down, not what the pointer moved on
            // to later in the same frame: a fast drag's press and moves can arrive together.
            const Hits h = hits_at(e.pos);
            // A clickable widget takes the press before a draggable one. The drag target is kept
            // apart in drag_id, so one press can arm a button and the panel behind it at once.
            interaction.press_id[b] = h.click ? h.click : h.drag;
            if (e.button == PointerButton::Primary) {
                // Outlives the release, which clears press_id. interact() needs it to give focus
                // to a widget that was pressed and released within the same frame.
                interaction.frame_press_id = interaction.press_id[b];
                interaction.drag_id = h.drag;
                interaction.drag_started_reported = false;
            }
        } else {
            // The release goes to the widget that took the press, wherever the pointer is now.
            // Whether it counts as a click is decided in interact().
            interaction.released_id[b] = interaction.press_id[b];
            interaction.press_id[b].reset();
            if (e.button == PointerButton::Primary && interaction.drag_id) {
                interaction.drag_released_id = interaction.drag_id;
                // Remembers whether the drag was ever reported as started. Without it, a plain
                // click on a widget that senses drags would also end in drag_stopped.
                interaction.drag_released_was_dragging = interaction.drag_started_reported;
                interaction.drag_id.reset();
                interaction.drag_started_reported = false;
            }
        }
    }
}

// Finds or creates the node of an id. The index maps to positions rather than pointers because the
// vector may move as it grows; for the same reason the returned reference holds only until another
// node is created.
AccessNode& ContextImpl::node(Id id) {
    auto it = access_index.find(id);
    if (it != access_index.end()) return access_nodes[it->second];
    access_index[id] = access_nodes.size();
    AccessNode n;
    n.id = id;
    access_nodes.push_back(n);
    return access_nodes.back();
}

// Records the widget for the next pass's hit test and works out its response from the hits of the
// last one. Hovering thus depends on what was drawn before, while the rectangle tested against the
// pointer is the current one.
Response ContextImpl::interact(Rect rect, Id id, Sense sense, LayerId layer, Rect clip, bool enabled,
                               std::optional<std::size_t> slot) {
    Response r;
    r.layer_id = layer;
    r.id = id;
    r.rect = rect;
    r.interact_rect = intersect(rect, clip);
    r.sense = sense;
    r.enabled = enabled;
    // end_focus() drops the focus of a widget whose id is missing here, so even a disabled or
    // clipped widget has to be noted.
    seen.push_back(id);
    // Stores the clipped rectangle, so parts scrolled or cut out of view cannot be hit in the next
    // pass.
    WidgetRecord rec{id, layer, r.interact_rect, sense, enabled};
    // A slot puts the record at a place taken earlier in the list instead of at the end. Widgets
    // recorded after that place then win over this one in hits_at(). A slot beyond the list falls
    // back to appending.
    if (slot && *slot < widgets.size()) widgets[*slot] = rec;
    else widgets.push_back(rec);
    if (access_enabled) node(id).bounds = rect;
    if (sense.focusable && enabled) focusable.push_back(id);

    const auto& ptr = input.pointer;
    const auto pos = ptr.latest_pos();
    const bool in_layer = layer_under_pointer ? *layer_under_pointer == layer : false;
    // A fully clipped widget has no positive rectangle and cannot contain the pointer. The layer
    // test keeps a widget from reacting through another layer that covers it.
    r.contains_pointer_ =
        pos && is_positive(r.interact_rect) && contains(r.interact_rect, *pos) && in_layer && allows(layer);
    // prev_ids is sorted by end_pass(), which the binary search relies on. An unknown id was not
    // drawn in the last pass, so the hit test had no chance to pick it.
    const bool known = std::binary_search(prev_ids.begin(), prev_ids.end(), id);
    if (sense.interactive()) {
        if (!enabled) {
            r.hovered_ = false;
        } else if (interaction.drag_id && ptr.any_down()) {
            // While a drag is held, hovering is confined to the dragged widget, so others do not
            // light up as the pointer crosses them.
            r.hovered_ = r.contains_pointer_ && interaction.drag_id == id;
        } else if (known) {
            r.hovered_ = r.contains_pointer_ && (hit_click == id || hit_drag == id);
            // The last pass's record may have missed the pointer, for instance because the widget
            // moved or was disabled then. If nothing else was hit, the current rectangle is
            // enough.
            if (r.contains_pointer_ && sense.click && !hit_click && !hit_drag) r.hovered_ = true;
        } else {
            // A new widget hovers only where the hit test found no older target, so it does not
            // compete with one that already owns the spot.
            r.hovered_ = r.contains_pointer_ && !hit_click && !hit_drag;
        }
    } else {
        r.hovered_ = r.contains_pointer_ && (!interaction.drag_id || !ptr.any_down() || interaction.drag_id == id);
    }

    // A disabled widget has been recorded and may report that it contains the pointer, but it
    // takes no press, focus, click or drag.
    if (!enabled) return r;
    // A press this frame on a widget not yet known to the hit test.
    if (sense.interactive() && r.hovered_ && ptr.primary_pressed() && !interaction.press_id[0] && !known) {
        // process_presses() could not have found this widget, so the press is claimed here. The
        // first such widget gets it, since press_id is then set for those that follow.
        interaction.press_id[0] = id;
        if (sense.drag) interaction.drag_id = id;
    }
    const bool down_on = interaction.press_id[0] == id || (interaction.drag_id == id);
    r.is_pointer_button_down_on_ = down_on && ptr.any_down();
    if (r.is_pointer_button_down_on_) r.highlighted_ = true;
    // Runs for the frame of the press, not for as long as the button is held. pressed_focusable
    // tells end_focus() that the press landed on something that takes focus, so the focus is not
    // cleared again.
    if (ptr.primary_pressed() && (down_on || interaction.frame_press_id == id) && sense.focusable) {
        focused = id;
        pressed_focusable = true;
    }
    if (sense.click) {
        for (std::size_t b = 0; b < kNumPointerButtons; ++b) {
            // A click needs the press and the release on the same widget, a press that still
            // qualifies as a click, and the pointer over the widget now. Sliding off before
            // letting go therefore cancels it.
            if (interaction.released_id[b] == id && ptr.button_released(static_cast<PointerButton>(b)) &&
                ptr.could_be_click() && r.contains_pointer_) {
                r.clicked_[b] = true;
                r.double_clicked_[b] = ptr.button_double_clicked(static_cast<PointerButton>(b));
                r.triple_clicked_[b] = ptr.button_triple_clicked(static_cast<PointerButton>(b));
            }
        }
        // Enter or Space without modifiers acts as a primary click on the focused widget. It is
        // kept in its own flag, apart from clicked_, as no pointer was involved.
        if (focused == id) {
            for (const auto& e : input.events) {
                auto* ke = std::get_if<event::KeyEvent>(&e);
                if (ke && ke->pressed && (ke->key == Key::Enter || ke->key == Key::Space) &&
                    ke->modifiers.matches_logically(Modifiers::none()))
                    r.fake_primary_click_ = true;
            }
        }
    }
    if (sense.drag) {
        if (interaction.drag_id == id && ptr.primary_down()) {
            // A widget that senses only drags reacts from the first moment of the press. One that
            // also senses clicks waits until the movement is clearly a drag, so a slightly shaky
            // click does not start one.
            r.dragged_ = !sense.click || ptr.is_decidedly_dragging();
            // Reports the start once per drag. The flag is part of the interaction state that
            // begin_pass() rewinds, so a repeated pass of the same frame reports the start again
            // rather than losing it.
            if (r.dragged_ && !interaction.drag_started_reported) {
                r.drag_started_ = true;
                interaction.drag_started_reported = true;
            }
        }
        if (interaction.drag_released_id == id && ptr.primary_released() && interaction.drag_released_was_dragging)
            r.drag_stopped_ = true;
    }
    if (r.is_pointer_button_down_on_ || r.clicked() || r.drag_stopped_) r.interact_pointer_pos_ = ptr.interact_pos();
    return r;
}

// Settles the focus once all widgets of the frame's last pass have run, as it needs the complete
// seen and focusable lists. Reasons to lose focus come first and Tab last, so Tab starts from what
// is left.
void ContextImpl::end_focus() {
    // Tab moves focus along the order widgets were drawn in; Shift+Tab goes back.
    bool tab = false, back = false, escape = false;
    for (const auto& e : input.events) {
        auto* ke = std::get_if<event::KeyEvent>(&e);
        if (!ke || !ke->pressed) continue;
        // Tab with Ctrl or Command held is left alone here and does not move the focus.
        if (ke->key == Key::Tab && !ke->modifiers.command && !ke->modifiers.ctrl) {
            tab = true;
            back = ke->modifiers.shift;
        }
        if (ke->key == Key::Escape) escape = true;
    }
    // The key filter applies while the widget that set it holds the focus. It then keeps Escape or
    // Tab for itself, and the filter has no effect once another widget is focused.
    const bool filtered = focused && focus_filter_id == focused;
    // A widget that is no longer drawn loses focus. A request made in this pass is exempt, because
    // it may name a widget that will first appear in the next one.
    if (focused && std::find(seen.begin(), seen.end(), *focused) == seen.end() && !focus_requested_this_pass)
        focused.reset();
    if (input.pointer.primary_pressed() && !pressed_focusable && !focus_requested_this_pass) focused.reset();
    if (escape && focused && !(filtered && focus_filter.escape)) focused.reset();
    if (tab && !(filtered && focus_filter.tab) && !focusable.empty()) {
        // An id can be listed twice, for instance after Response::interact() adds a sense. With a,
        // a, b the search would find the first a and step to the second, so Tab would never get to
        // b; repeats are therefore dropped.
        std::vector<Id> order;
        for (Id id : focusable)
            if (std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
        auto it = focused ? std::find(order.begin(), order.end(), *focused) : order.end();
        const std::size_t n = order.size();
        // Without a focused widget in the list, Tab enters at the first one and Shift+Tab at the
        // last.
        if (it == order.end()) {
            focused = back ? order.back() : order.front();
        } else {
            std::size_t k = static_cast<std::size_t>(it - order.begin());
            // Wraps at both ends. Of three widgets, going back from index 0 gives (0 + 3 - 1) % 3
            // = 2, and going forward from index 2 gives 3 % 3 = 0. Adding n first keeps the
            // unsigned value from dropping below zero.
            focused = order[back ? (k + n - 1) % n : (k + 1) % n];
        }
        focus_requested_this_pass = true;
    }
}

// --- Context ----------------------------------------------------------------------------------
Context::Context() : impl_(std::make_shared<ContextImpl>()) {
    impl_->light_style = std::make_shared<const Style>([] {
        Style s;
        s.visuals = Visuals::light();
        return s;
    }());
}

// The mutex is recursive, so a callback run while it is held, as in accessibility_node(), can call
// methods that lock it again on the same thread.
std::unique_lock<std::recursive_mutex> Context::lock() const { return std::unique_lock(impl_->mutex); }

// Runs passes until one is kept. Shapes and platform output come from the last pass alone, while
// texture updates, repaint delay and discard reasons are gathered over all of them.
FullOutput Context::run(RawInput input, FunctionRef<void(Context&)> fn) {
    FullOutput merged;
    TexturesDelta deltas;
    double delay = kInfinity;
    std::vector<std::string> reasons;
    int passes = 0;
    for (;;) {
        // The input is copied, not moved, because the loop may come round again. A repeated pass
        // works from the raw input stored by the first one.
        begin_pass(input);
        fn(*this);
        const bool again = will_discard();
        FullOutput out = end_pass();
        ++passes;
        // end_pass() takes each font update out of the fonts, so one from a discarded pass would
        // not come again. Dropping it would leave the renderer's texture behind the atlas.
        for (auto& s : out.textures_delta.set) deltas.set.push_back(std::move(s));
        for (auto& f : out.textures_delta.free) deltas.free.push_back(f);
        // end_pass() resets the pending delay after reading it. Without the minimum, a repaint
        // asked for in a discarded pass would be lost.
        delay = std::min(delay, out.repaint_delay);
        for (auto& r : out.discard_reasons) reasons.push_back(r);
        merged = std::move(out);
        if (!again) break;
    }
    merged.textures_delta = std::move(deltas);
    merged.repaint_delay = delay;
    merged.discard_reasons = std::move(reasons);
    merged.passes = passes;
    return merged;
}

// Starts a new frame, or repeats the current one if the last pass was discarded. It must be paired
// with end_pass(), which decides between the two through continuing_frame.
void Context::begin_pass(RawInput input) {
    auto l = lock();
    ContextImpl& m = *impl_;
    if (m.continuing_frame) {
        ++m.pass_index;
        // Undoes what the discarded pass did to presses and drags. The same button events are then
        // replayed from the same starting state instead of being applied twice.
        m.interaction = m.interaction_frame_start;
    } else {
        // The very first frame keeps number 0; counting starts with the second.
        if (m.any_frame) ++m.frame_nr;
        m.any_frame = true;
        m.pass_index = 0;
        m.raw = std::move(input);
        // The input state at the end of the last kept frame. Every pass of this frame is built
        // from it and the stored raw input, so time and events do not advance between passes.
        m.frame_start_input = m.last_frame_input;
        m.interaction_frame_start = m.interaction;
        // Releases of the previous frame are no longer news.
        m.interaction_frame_start.released_id = {};
        m.interaction_frame_start.frame_press_id.reset();
        m.interaction_frame_start.drag_released_id.reset();
        m.interaction = m.interaction_frame_start;
    }
    m.input.begin_pass(m.frame_start_input, m.raw);
    m.fonts->begin_pass(m.input.pixels_per_point, m.style().visuals.text_rendering.alpha_from_coverage);
    m.discard_requested = false;
    m.discard_reasons.clear();
    // Empties the lists but leaves the map entries, so the storage of each layer's list is used
    // again.
    for (auto& [layer, shapes] : m.graphics) shapes.clear();
    m.release_tag_lists();
    m.widgets.clear();
    m.focusable.clear();
    m.seen.clear();
    m.modal_layers.clear();
    m.clear_layer_rects();
    m.non_interactable.clear();
    m.access_nodes.clear();
    m.access_index.clear();
    m.platform = PlatformOutput{};
    m.pressed_focusable = false;
    m.focus_requested_this_pass = false;
    m.tooltip_this.reset();
    m.available_rect = m.input.screen_rect;
    // The background needs its entry in z_order before anything is drawn, and its rectangle is the
    // whole screen from the start of the pass.
    m.ensure_layer(LayerId::background());
    m.layer_rect(LayerId::background()) = m.input.screen_rect;
    // Both steps need the new input and read the widgets and layer rectangles saved by the last
    // end_pass(). In a repeated pass those come from the discarded one, so its layout already
    // counts for the hit test.
    m.compute_hits();
    m.process_presses();
}

// Closes the pass and turns its state into the previous state for the next one. This happens for a
// discarded pass too, but focus and the input history advance only with a kept pass.
FullOutput Context::end_pass() {
    auto l = lock();
    ContextImpl& m = *impl_;
    FullOutput out;
    const bool again = will_discard();
    if (m.discard_requested && !again) request_repaint();  // the cap stopped a discard: draw again soon
    if (!again) {
        m.end_focus();
        m.had_focus = m.focused;
        // The next frame builds on this input. A discarded pass must not store it, or the repeated
        // pass would measure its changes from the wrong starting point.
        m.last_frame_input = m.input;
        m.tooltip_prev = m.tooltip_this;
    }
    m.continuing_frame = again;
    // A pass of the same widgets as the last one, as a steady frame is, keeps the sorted ids.
    const bool same_widgets =
        std::equal(m.widgets.begin(), m.widgets.end(), m.widgets_prev.begin(), m.widgets_prev.end(),
                   [](const WidgetRecord& a, const WidgetRecord& b) { return a.id == b.id; });
    // Ids are compared in drawing order, so a mere reordering also leads to a rebuild. interact()
    // searches prev_ids by halves and needs it sorted.
    if (!same_widgets) {
        m.prev_ids.clear();
        for (auto& w : m.widgets) m.prev_ids.push_back(w.id);
        std::sort(m.prev_ids.begin(), m.prev_ids.end());
    }
    // This pass's records become the last pass's; the next pass begins by emptying the others.
    std::swap(m.widgets_prev, m.widgets);
    m.layer_rects_prev = m.layer_rects;
    // The topmost of this pass's modal layers, for the next pass.
    m.prev_top_modal.reset();
    m.prev_top_modal = m.top_modal();

    std::size_t count = 0;
    for (const auto& [layer, shapes] : m.graphics) count += shapes.size();
    // Takes over the storage that reuse_output() kept. The sum above lets it reserve once instead
    // of growing while the layers are joined.
    out.shapes = std::move(m.spare_shapes);
    m.spare_shapes = {};
    out.shapes.clear();
    out.shapes.reserve(count);
    // Output follows z_order from bottom to top, so later shapes paint over earlier ones. Shapes
    // of a layer missing from z_order are not put out.
    for (const auto& layer : m.z_order) {
        auto it = m.graphics.find(layer);
        if (it == m.graphics.end()) continue;
        for (auto& s : it->second) out.shapes.push_back(std::move(s));
    }
    // Each layer's list keeps its storage for the next pass.
    for (auto& [layer, shapes] : m.graphics) shapes.clear();
    if (auto d = m.fonts->take_delta()) out.textures_delta.set.push_back({kFontTexture, std::move(*d)});
    m.fonts->end_pass();
    out.platform_output = std::move(m.platform);
    out.pixels_per_point = m.input.pixels_per_point;
    out.discard_reasons = m.discard_reasons;
    if (m.access_enabled) out.accessibility = m.access_nodes;
    {
        // Repaint requests have their own mutex, so request_repaint_after() need not wait for the
        // context's lock. The delay is read and reset under it together, so a request arriving
        // between the two is not lost.
        std::lock_guard rl(m.repaint_mutex);
        out.repaint_delay = m.repaint_delay;
        m.repaint_delay = kInfinity;
    }
    ++m.cumulative_pass_nr;
    return out;
}

std::uint64_t Context::frame_nr() const { return impl_->frame_nr; }
std::uint64_t Context::cumulative_pass_nr() const { return impl_->cumulative_pass_nr; }
int Context::current_pass_index() const { return impl_->pass_index; }
void Context::request_discard(std::string reason) {
    auto l = lock();
    impl_->discard_requested = true;
    impl_->discard_reasons.push_back(std::move(reason));
}
// A discard is granted while another pass is still allowed. With max_passes at 2, pass 0 may be
// discarded because 1 < 2, but pass 1 may not because 2 < 2 fails. This bounds the loop in run().
bool Context::will_discard() const {
    return impl_->discard_requested && impl_->pass_index + 1 < impl_->options.max_passes;
}
bool Context::is_discard_allowed() const { return impl_->pass_index + 1 < impl_->options.max_passes; }

void Context::request_repaint() { request_repaint_after(0.0); }
void Context::request_repaint_after(double seconds) {
    // Written as a negation so that NaN, which fails every comparison, becomes 0 along with
    // negative values.
    if (!(seconds >= 0.0)) seconds = 0.0;
    std::shared_ptr<const std::function<void(double)>> cb;
    {
        std::lock_guard rl(impl_->repaint_mutex);
        // The earliest request wins: after 0.5 and then 2.0 seconds the pending delay stays 0.5.
        impl_->repaint_delay = std::min(impl_->repaint_delay, seconds);
        cb = impl_->repaint_callback;
    }
    // Called after the mutex is released, through a shared pointer taken under it. The callback
    // can thus request a repaint or be replaced meanwhile without a deadlock or a dangling
    // function. It gets the delay of this call, not the pending minimum.
    if (cb && *cb) (*cb)(seconds);
}
void Context::set_request_repaint_callback(std::function<void(double)> cb) {
    // An empty function is stored as a null pointer, which turns notification off.
    auto shared = cb ? std::make_shared<const std::function<void(double)>>(std::move(cb)) : nullptr;
    std::lock_guard rl(impl_->repaint_mutex);
    impl_->repaint_callback = std::move(shared);
}

const InputState& Context::input() const { return impl_->input; }
InputState& Context::input_mut_ref() { return impl_->input; }
Rect Context::screen_rect() const { return impl_->input.screen_rect; }
float Context::pixels_per_point() const { return impl_->input.pixels_per_point; }
IdTypeMap& Context::data_ref() const { return impl_->data; }
Options& Context::options() const { return impl_->options; }

std::shared_ptr<const Style> Context::style() const {
    auto l = lock();
    const Theme t = impl_->theme();
    return t == Theme::Light ? impl_->light_style : impl_->dark_style;
}
void Context::set_style(std::shared_ptr<const Style> s) {
    // Replaces the style of the theme in use now and leaves the other theme's style as it was.
    auto l = lock();
    if (impl_->theme() == Theme::Light) impl_->light_style = std::move(s);
    else impl_->dark_style = std::move(s);
}
std::shared_ptr<const Style> Context::style_of(Theme t) const {
    auto l = lock();
    return t == Theme::Light ? impl_->light_style : impl_->dark_style;
}
// Hands out a copy of a style, reusing an earlier copy that nobody holds any more. The returned
// pointer marks it as in use, and dropping that pointer is all a caller does to give it back.
std::shared_ptr<Style> Context::style_copy(const Style& from) const {
    // Enough for the areas nested at once and the scopes a frame keeps; past that, copies are
    // made and dropped as before.
    constexpr std::size_t kMaxKept = 256;
    auto l = lock();
    auto& kept = impl_->style_copies;
    for (std::size_t k = 0, n = kept.size(); k < n; ++k) {
        std::size_t& at = impl_->next_style_copy;
        // The search goes on from where the last one stopped and wraps round. With 3 kept copies,
        // index 2 is followed by 0. Each copy is looked at once at most.
        at = at + 1 < n ? at + 1 : 0;
        // A count of 1 means that only this list holds the copy. The source may itself be such a
        // copy and must not be handed out as its own duplicate.
        if (kept[at].use_count() == 1 && kept[at].get() != &from) {
            *kept[at] = from;
            return kept[at];
        }
    }
    auto made = std::make_shared<Style>(from);
    if (kept.size() < kMaxKept) kept.push_back(made);
    return made;
}
void Context::set_style_of(Theme t, Style s) { set_style_of(t, std::make_shared<const Style>(std::move(s))); }
void Context::set_style_of(Theme t, std::shared_ptr<const Style> p) {
    auto l = lock();
    if (t == Theme::Light) impl_->light_style = std::move(p);
    else impl_->dark_style = std::move(p);
}
ThemePreference Context::theme_preference() const { return impl_->options.theme_preference; }
void Context::set_theme_preference(ThemePreference p) { impl_->options.theme_preference = p; }
Theme Context::theme() const { return impl_->theme(); }
std::optional<Theme> Context::system_theme() const { return impl_->raw.system_theme; }

Fonts& Context::fonts() const { return *impl_->fonts; }
void Context::set_fonts(FontDefinitions defs) { impl_->fonts->set_definitions(std::move(defs)); }
void Context::add_font(FontInsert insert) { impl_->fonts->add_font(std::move(insert)); }

std::optional<Id> Context::focused() const { return impl_->focused; }
bool Context::has_focus(Id id) const { return impl_ && impl_->focused == std::optional<Id>(id); }
void Context::request_focus(Id id) {
    auto l = lock();
    impl_->focused = id;
    impl_->focus_requested_this_pass = true;
}
void Context::surrender_focus(Id id) {
    auto l = lock();
    // Does nothing if the focus has already moved on, so a widget cannot take it away from
    // another.
    if (impl_->focused == std::optional<Id>(id)) impl_->focused.reset();
}
void Context::set_focus_lock_filter(Id id, EventFilter f) {
    auto l = lock();
    // A filter from a widget without focus is ignored, so it has to be set after the focus was
    // gained.
    if (impl_->focused == std::optional<Id>(id)) {
        impl_->focus_filter = f;
        impl_->focus_filter_id = id;
    }
}
bool Context::had_focus_last_frame(Id id) const { return impl_ && impl_->had_focus == std::optional<Id>(id); }

std::optional<LayerId> Context::layer_id_at(Pos2 pos) const { return impl_->layer_at(pos); }
void Context::move_to_top(LayerId layer) {
    auto l = lock();
    auto& z = impl_->z_order;
    // Removing the layer first makes ensure_layer() insert it as new, on top of its own order but
    // still below layers of a higher order.
    std::erase(z, layer);
    impl_->ensure_layer(layer);
}
void Context::set_modal_layer(LayerId layer) { impl_->modal_layers.push_back(layer); }
std::optional<LayerId> Context::top_modal_layer() const { return impl_->top_modal(); }
bool Context::allows_interaction(LayerId layer) const { return impl_->allows(layer); }
std::optional<AreaState> Context::area_state(Id area_id) const {
    auto it = impl_->areas.find(area_id);
    if (it == impl_->areas.end()) return std::nullopt;
    return it->second;
}
// Replaces the whole list, so opening one popup closes the others. keep_popup_open() adds to the
// list instead.
void Context::open_popup(Id id) { impl_->open_popups = {id}; }
void Context::keep_popup_open(Id id) {
    auto& p = impl_->open_popups;
    if (std::find(p.begin(), p.end(), id) == p.end()) p.push_back(id);
}
void Context::close_popup(Id id) { std::erase(impl_->open_popups, id); }
void Context::close_all_popups() { impl_->open_popups.clear(); }
void Context::toggle_popup(Id id) {
    if (is_popup_open(id)) close_popup(id);
    else open_popup(id);
}
bool Context::is_popup_open(Id id) const {
    auto& p = impl_->open_popups;
    return std::find(p.begin(), p.end(), id) != p.end();
}
bool Context::any_popup_open() const { return !impl_->open_popups.empty(); }
std::optional<Id> Context::click_target_under_pointer() const { return impl_->hit_click; }
Painter Context::layer_painter(LayerId layer) const {
    // Without an entry in z_order, end_pass() would leave out what is painted on this layer.
    impl_->ensure_layer(layer);
    return Painter(*this, layer, kEverythingRect);
}
std::vector<LayerId> Context::layer_order() const { return impl_->z_order; }

Response Context::interact(Rect rect, Id id, Sense sense, LayerId layer, Rect clip_rect, bool enabled) {
    auto l = lock();
    Response r = impl_->interact(rect, id, sense, layer, clip_rect, enabled, std::nullopt);
    r.ctx = *this;
    return r;
}
// Ends the drag without a release. process_presses() then finds no drag_id when the button goes
// up, so drag_stopped is not reported; the press itself stays and can still become a click.
void Context::stop_dragging() {
    impl_->interaction.drag_id.reset();
    impl_->interaction.drag_started_reported = false;
}
bool Context::is_being_dragged(Id id) const {
    return impl_->interaction.drag_id == std::optional<Id>(id) && impl_->input.pointer.any_down();
}
bool Context::dragging_something() const {
    return impl_->interaction.drag_id.has_value() && impl_->input.pointer.any_down();
}
void Context::set_cursor_icon(CursorIcon icon) { impl_->platform.cursor_icon = icon; }
void Context::set_resize_zone(ResizeDirection zone) { impl_->platform.resize_zone = zone; }
void Context::copy_text(std::string text) { impl_->platform.copied_text = std::move(text); }
void Context::set_ime_output(ImeOutput ime) { impl_->platform.ime = ime; }
void Context::send_viewport_cmd(ViewportCommand cmd) { impl_->platform.commands.push_back(std::move(cmd)); }

void Context::set_accessibility_enabled(bool on) { impl_->access_enabled = on; }
bool Context::accessibility_enabled() const { return impl_->access_enabled; }
// Runs fn under the lock and only while accessibility is on; the result tells whether it ran. The
// node must not be kept past the call, as later nodes may move it.
bool Context::accessibility_node(Id id, FunctionRef<void(AccessNode&)> fn) {
    auto l = lock();
    if (!impl_->access_enabled) return false;
    fn(impl_->node(id));
    return true;
}
std::optional<AccessNode> Context::accessibility_record(Id id) const {
    auto it = impl_->access_index.find(id);
    if (it == impl_->access_index.end()) return std::nullopt;
    return impl_->access_nodes[it->second];
}

std::vector<AccessNode> Context::accessibility_records() const {
    auto l = lock();
    return impl_->access_nodes;
}

std::vector<ClippedPrimitive> Context::tessellate(const std::vector<ClippedShape>& shapes, float ppp) const {
    std::vector<ClippedPrimitive> out;
    tessellate(shapes, ppp, out);
    return out;
}

// The tessellator and its cache are shared by all callers of this context, hence a mutex of their
// own, held for the whole run. The cache gets the same scale, options and atlas as the
// tessellator, so both work from one setup.
void Context::tessellate(const std::vector<ClippedShape>& shapes, float ppp, std::vector<ClippedPrimitive>& out) const {
    TessellationOptions opts;
    opts.feathering_px = impl_->options.feathering;
    const TextureAtlasInfo atlas = impl_->fonts->atlas_size();
    std::lock_guard<std::mutex> guard(impl_->tessellation_mutex);
    Tessellator& t = impl_->tessellator;
    t.configure(ppp, opts, atlas);
    impl_->tessellation_cache.begin_pass(ppp, opts, atlas);
    t.set_cache(&impl_->tessellation_cache);
    t.tessellate_shapes(shapes, out);
    impl_->tessellation_cache.end_pass();
}

namespace {
// Enough for the shapes of a busy frame; past that, lists are made and dropped as before.
constexpr std::size_t kMaxSpareLists = 2048;
constexpr std::size_t kMaxSpareMeshes = 512;
}  // namespace

// Takes the heap storage out of a shape that is done with, for the take_ and share_ methods to
// hand out again. Once a pool is full, further storage is left to be freed with its shape.
void ContextImpl::keep_storage(Shape& s) {
    if (auto* path = std::get_if<PathShape>(&s.v)) {
        if (path->points.capacity() > 0 && spare_points.size() < kMaxSpareLists) {
            path->points.clear();
            spare_points.push_back(std::move(path->points));
        }
    } else if (auto* ms = std::get_if<MeshShape>(&s.v)) {
        // Only a mesh held by this shape alone may be emptied for another frame.
        if (ms->mesh && ms->mesh.use_count() == 1 && spare_mesh_holders.size() < kMaxSpareMeshes) {
            auto held = std::const_pointer_cast<Mesh>(std::move(ms->mesh));
            // A mesh is split in two: its arrays go to take_mesh() and the emptied shared object
            // to share_mesh(). The two pools are used at different moments of building a mesh.
            if (spare_meshes.size() < kMaxSpareMeshes) {
                Mesh room;
                room.indices = std::move(held->indices);
                room.vertices = std::move(held->vertices);
                room.indices.clear();
                room.vertices.clear();
                spare_meshes.push_back(std::move(room));
            }
            // The holder must not keep arrays of its own. If the mesh pool was full, this frees
            // them instead of tying up the memory in an idle holder.
            held->indices = {};
            held->vertices = {};
            spare_mesh_holders.push_back(std::move(held));
        }
    } else if (auto* list = std::get_if<std::vector<Shape>>(&s.v)) {
        // Children are handled before the list is cleared, which would destroy them. Going
        // backwards matches the pools, which hand out from the back.
        for (auto it = list->rbegin(); it != list->rend(); ++it) keep_storage(*it);
        if (list->capacity() > 0 && spare_shape_lists.size() < kMaxSpareLists) {
            list->clear();
            spare_shape_lists.push_back(std::move(*list));
        }
    }
}

void ContextImpl::clear_layer_rects() {
    while (!layer_rects.empty()) spare_rect_nodes.push_back(layer_rects.extract(layer_rects.begin()));
}

// Finds or adds a layer's rectangle. Nodes taken out by clear_layer_rects() are put back under a
// new key, so a steady set of layers needs no new allocations.
Rect& ContextImpl::layer_rect(const LayerId& l) {
    if (auto it = layer_rects.find(l); it != layer_rects.end()) return it->second;
    if (spare_rect_nodes.empty()) return layer_rects[l];
    auto node = std::move(spare_rect_nodes.back());
    spare_rect_nodes.pop_back();
    node.key() = l;
    // A reused node still holds the rectangle of the layer it last served, while callers expect a
    // new entry to start out empty.
    node.mapped() = Rect{};
    return layer_rects.insert(std::move(node)).position->second;
}

std::shared_ptr<UiTags> ContextImpl::tag_list() {
    // Enough for the tagged areas nested at once; past that, lists are made and dropped as before.
    constexpr std::size_t kMaxKept = 256;
    for (std::size_t k = 0, n = tag_lists.size(); k < n; ++k) {
        next_tag_list = next_tag_list + 1 < n ? next_tag_list + 1 : 0;
        // A count of 1 means nobody but this list holds it. As in style_copy(), the search moves
        // round the list from its last position.
        if (tag_lists[next_tag_list].use_count() == 1) return tag_lists[next_tag_list];
    }
    auto made = std::make_shared<UiTags>();
    if (tag_lists.size() < kMaxKept) tag_lists.push_back(made);
    return made;
}

void ContextImpl::release_tag_lists() {
    // A free list lets go of its parent and its values, so that they are free in turn; children
    // come after their parents, so one sweep from the back frees a whole chain.
    for (auto it = tag_lists.rbegin(); it != tag_lists.rend(); ++it) {
        if (it->use_count() != 1) continue;
        (*it)->parent.reset();
        // The names stay in the list while their values are let go, so the entries themselves can
        // be used again.
        for (auto& [name, value] : (*it)->tags) value.reset();
    }
}

// Call this once the shapes have been drawn or tessellated, as they are emptied here. The storage
// then serves the next frames.
void Context::reuse_output(FullOutput&& out) {
    auto l = lock();
    ContextImpl& m = *impl_;
    // Backwards, so that the lists are handed out again in the order this frame used them.
    for (auto it = out.shapes.rbegin(); it != out.shapes.rend(); ++it) m.keep_storage(it->shape);
    out.shapes.clear();
    // Keeps whichever list has more room, so a small frame does not replace the storage of a
    // larger one.
    if (out.shapes.capacity() > m.spare_shapes.capacity()) m.spare_shapes = std::move(out.shapes);
}

// The result has no elements, at most spare capacity. An empty pool gives a plain new vector, so
// callers need no special case.
std::vector<Pos2> Context::take_points() const {
    auto l = lock();
    auto& spare = impl_->spare_points;
    if (spare.empty()) return {};
    std::vector<Pos2> v = std::move(spare.back());
    spare.pop_back();
    return v;
}

std::vector<Shape> Context::take_shape_list() const {
    auto l = lock();
    auto& spare = impl_->spare_shape_lists;
    if (spare.empty()) return {};
    std::vector<Shape> v = std::move(spare.back());
    spare.pop_back();
    return v;
}

// Without a size it gives the last spare mesh. With one it gives the smallest that fits both
// counts: for 100 vertices and 300 indices, room for 120 and 360 beats room for 400 and 1200, and
// room for 50 and 600 is passed over.
Mesh Context::take_mesh(std::size_t vertices, std::size_t indices) const {
    auto l = lock();
    auto& spare = impl_->spare_meshes;
    if (spare.empty()) return {};
    std::size_t at = spare.size() - 1;
    if (vertices > 0 || indices > 0) {
        std::size_t best = spare.size(), best_room = 0;
        for (std::size_t k = spare.size(); k-- > 0;) {
            const Mesh& s = spare[k];
            if (s.vertices.capacity() < vertices || s.indices.capacity() < indices) continue;
            const std::size_t room =
                s.vertices.capacity() * sizeof(Vertex) + s.indices.capacity() * sizeof(std::uint32_t);
            // The comparison is strict and the loop runs from the back, so of equal sizes the one
            // nearest the end is taken.
            if (best == spare.size() || room < best_room) {
                best = k;
                best_room = room;
            }
        }
        // If none is large enough, the caller gets a new mesh and the small ones stay for others,
        // rather than one being taken and grown at once.
        if (best == spare.size()) return {};
        at = best;
    }
    Mesh m = std::move(spare[at]);
    // Erased in place, so that the others are still handed out in the order the last frame used them.
    spare.erase(spare.begin() + static_cast<std::ptrdiff_t>(at));
    // A mesh from give_back_mesh() may still name another texture, so a reused one is set to the
    // font texture.
    m.texture_id = kFontTexture;
    return m;
}

// For a mesh that was taken but not needed in the output. One without storage is not worth a place
// in the pool, and with a full pool the mesh is simply dropped.
void Context::give_back_mesh(Mesh m) const {
    if (m.vertices.capacity() == 0 && m.indices.capacity() == 0) return;
    auto l = lock();
    auto& spare = impl_->spare_meshes;
    if (spare.size() >= kMaxSpareMeshes) return;
    m.vertices.clear();
    m.indices.clear();
    // At the far end from the next takers without a size, whose meshes come in the last frame's order.
    spare.insert(spare.begin(), std::move(m));
}

std::shared_ptr<const Mesh> Context::share_mesh(Mesh m) const {
    auto l = lock();
    auto& holders = impl_->spare_mesh_holders;
    if (holders.empty()) return std::make_shared<const Mesh>(std::move(m));
    // Reuses an emptied shared object, so sharing the mesh needs no allocation. It is handed out
    // as const, and its count lets keep_storage() see later whether anyone else still holds it.
    std::shared_ptr<Mesh> held = std::move(holders.back());
    holders.pop_back();
    *held = std::move(m);
    return held;
}

// The shapes are only read here and remain in out, so the caller can still pass it to
// reuse_output() afterwards. Platform output and accessibility nodes are not carried over.
FrameOutput Context::to_frame_output(FullOutput&& out) const {
    FrameOutput f;
    f.primitives = tessellate(out.shapes, out.pixels_per_point);
    f.textures_delta = std::move(out.textures_delta);
    f.pixels_per_point = out.pixels_per_point;
    return f;
}

// --- Accessibility mapping ------------------------------------------------------------------------
void fill_access_node(AccessNode& n, const WidgetInfo& w) {
    switch (w.typ) {
        case WidgetType::Label: n.role = AccessRole::Label; break;
        case WidgetType::TextEdit: n.role = AccessRole::TextInput; break;
        case WidgetType::Button:
        case WidgetType::SelectableLabel:
        case WidgetType::ImageButton:
        case WidgetType::Link:
        case WidgetType::ColorButton: n.role = AccessRole::Button; break;
        case WidgetType::Checkbox: n.role = AccessRole::CheckBox; break;
        case WidgetType::RadioButton: n.role = AccessRole::RadioButton; break;
        case WidgetType::ComboBox: n.role = AccessRole::ComboBox; break;
        case WidgetType::Slider:
        case WidgetType::DragValue: n.role = AccessRole::Slider; break;
        case WidgetType::ProgressIndicator: n.role = AccessRole::ProgressIndicator; break;
        case WidgetType::Window: n.role = AccessRole::Window; break;
        default: n.role = AccessRole::Unknown; break;
    }
    n.disabled = !w.enabled;
    // For a plain label the text is the content itself and goes into value; for other roles it is
    // the name of the control.
    if (w.label) {
        if (n.role == AccessRole::Label) n.value = w.label;
        else n.name = w.label;
    }
    if (w.current_text_value) n.value = w.current_text_value;
    if (w.value) n.numeric_value = w.value;
    if (w.hint_text) n.placeholder = w.hint_text;
    // A checkbox without a known state is reported as mixed. For other roles a missing state means
    // that there is nothing to toggle, and the field is cleared.
    if (w.selected) n.toggled = *w.selected ? Toggled::True : Toggled::False;
    else if (n.role == AccessRole::CheckBox) n.toggled = Toggled::Mixed;
    else n.toggled.reset();
}

// Reports at most one event, the first that matches in the order below. make() is called once at
// most, and not at all without an event while accessibility is off, so building the info costs
// nothing in an idle frame.
void Response::widget_info(FunctionRef<WidgetInfo()> make) const {
    Context c = ctx;
    Rect r = rect;
    std::optional<OutputEventKind> event;
    if (clicked()) event = OutputEventKind::Clicked;
    else if (double_clicked()) event = OutputEventKind::DoubleClicked;
    else if (triple_clicked()) event = OutputEventKind::TripleClicked;
    else if (gained_focus()) event = OutputEventKind::FocusGained;
    else if (changed()) event = OutputEventKind::ValueChanged;
    std::optional<WidgetInfo> info;
    if (event) {
        info = make();
        c.impl().platform.events.push_back(OutputEvent{*event, id, *info});
    }
    c.accessibility_node(id, [&](AccessNode& n) {
        fill_access_node(n, info ? *info : make());
        // Set after the mapping, with the widget's full rectangle rather than the clipped one.
        n.bounds = r;
    });
}

Response Response::interact(Sense s) const {
    // If the wanted senses are already covered, the response is returned as it is and no second
    // record is made.
    if ((sense | s) == sense) return *this;
    Context c = ctx;
    // Adds another record under the same id with the joined senses. Being later in the list, it
    // wins over the first in hits_at(). The old interact_rect serves as the clip, so the clipped
    // area stays the same.
    Response r = c.interact(rect, id, sense | s, layer_id, interact_rect, enabled);
    return r;
}

// Joins two responses into one for a widget made of parts: any flag set in either is set in the
// result. Id, layer and sense stay those of the left one, so the order of the two matters.
Response Response::union_with(const Response& o) const {
    Response r = *this;
    r.rect = union_rect(rect, o.rect);
    r.interact_rect = union_rect(interact_rect, o.interact_rect);
    r.contains_pointer_ |= o.contains_pointer_;
    r.hovered_ |= o.hovered_;
    r.highlighted_ |= o.highlighted_;
    for (std::size_t i = 0; i < kNumPointerButtons; ++i) {
        r.clicked_[i] |= o.clicked_[i];
        r.double_clicked_[i] |= o.double_clicked_[i];
        r.triple_clicked_[i] |= o.triple_clicked_[i];
    }
    r.fake_primary_click_ |= o.fake_primary_click_;
    r.drag_started_ |= o.drag_started_;
    r.dragged_ |= o.dragged_;
    r.drag_stopped_ |= o.drag_stopped_;
    r.is_pointer_button_down_on_ |= o.is_pointer_button_down_on_;
    r.changed_ |= o.changed_;
    if (!r.interact_pointer_pos_) r.interact_pointer_pos_ = o.interact_pointer_pos_;
    return r;
}

// Looks at where the buttons were released, not where the pointer is now, so a quick move after
// the click does not change the answer. A press begun inside but released outside counts as well.
bool Response::clicked_elsewhere() const {
    const auto& p = ctx.input().pointer;
    if (!p.any_released()) return false;
    for (auto& e : p.press_events())
        if (!e.pressed && !contains(interact_rect, e.pos)) return true;
    return false;
}

Response& Response::on_hover_cursor(CursorIcon icon) {
    // The platform output is reset at the start of each pass, so the icon has to be set again
    // while the pointer hovers. Within a pass the last call wins.
    if (hovered_) ctx.impl().platform.cursor_icon = icon;
    return *this;
}

}  // namespace gui_core
