// A layout area: places widgets one after another in a direction, with spacing and clipping.
#pragma once

#include <any>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui_core/context.hpp"
#include "gui_core/painter.hpp"

namespace gui_core {

enum class Direction : std::uint8_t { LeftToRight, RightToLeft, TopDown, BottomUp };

struct Layout {
    Direction main_dir = Direction::TopDown;
    Align main_align = Align::Min;
    Align cross_align = Align::Min;
    bool cross_justify = false;
    bool main_justify = false;

    static Layout left_to_right(Align cross) { return {Direction::LeftToRight, Align::Min, cross}; }
    static Layout right_to_left(Align cross) { return {Direction::RightToLeft, Align::Min, cross}; }
    static Layout top_down(Align cross) { return {Direction::TopDown, Align::Min, cross}; }
    static Layout top_down_justified(Align cross) { return {Direction::TopDown, Align::Min, cross, true}; }
    static Layout bottom_up(Align cross) { return {Direction::BottomUp, Align::Min, cross}; }
    // One item centred in the whole available space.
    static Layout centered_and_justified(Direction d) { return {d, Align::Center, Align::Center, true, true}; }
    bool is_horizontal() const { return main_dir == Direction::LeftToRight || main_dir == Direction::RightToLeft; }
    bool is_vertical() const { return !is_horizontal(); }
    Layout with_cross_justify(bool j) const {
        Layout l = *this;
        l.cross_justify = j;
        return l;
    }
    Layout with_main_justify(bool j) const {
        Layout l = *this;
        l.main_justify = j;
        return l;
    }
};

// The per-area tag list; nested areas form a chain from child to parent.
struct UiTags {
    std::vector<std::pair<std::string, std::any>> tags;
    std::shared_ptr<const UiTags> parent;
};

// One tag an area builder adds. Its name is a constant that outlives the area (a string literal).
struct UiBuilderTag {
    std::string_view name;
    std::any value;
};

struct UiBuilder {
    std::optional<Id> id_salt;
    std::optional<Rect> max_rect;
    std::optional<Layout> layout;
    std::optional<std::shared_ptr<const Style>> style;
    bool disabled = false;
    bool invisible = false;
    bool sizing_pass = false;
    // The first tags stay in the builder itself, so that tagging an area allocates nothing.
    std::array<UiBuilderTag, 2> tags{};
    std::size_t tag_count = 0;
    std::vector<UiBuilderTag> more_tags;
    std::optional<Sense> sense;  // the area's own response senses this

    UiBuilder& with_id_salt(Id s) {
        id_salt = s;
        return *this;
    }
    UiBuilder& with_max_rect(Rect r) {
        max_rect = r;
        return *this;
    }
    UiBuilder& with_layout(Layout l) {
        layout = l;
        return *this;
    }
    UiBuilder& with_style(std::shared_ptr<const Style> s) {
        style = std::move(s);
        return *this;
    }
    UiBuilder& with_disabled() {
        disabled = true;
        return *this;
    }
    UiBuilder& with_invisible() {
        invisible = true;
        return *this;
    }
    UiBuilder& with_sizing_pass() {
        sizing_pass = true;
        invisible = true;
        return *this;
    }
    UiBuilder& with_tag(std::string_view name, std::any value) {
        if (tag_count < tags.size()) tags[tag_count++] = {name, std::move(value)};
        else more_tags.push_back({name, std::move(value)});
        return *this;
    }
    UiBuilder& with_sense(Sense s) {
        sense = s;
        return *this;
    }
};

class Ui {
public:
    // A root area covering max_rect in a layer.
    Ui(Context ctx, LayerId layer, Id id, Rect max_rect, Rect clip_rect, std::shared_ptr<const Style> style);

    // --- Identity ---
    Context& ctx() { return ctx_; }
    const Context& ctx() const { return ctx_; }
    Id id() const { return id_; }
    LayerId layer_id() const { return painter_.layer_id(); }
    // Id of the next widget that does not name its own (stable while created in the same place).
    Id next_auto_id() const { return next_auto_id_; }
    Id make_persistent_id(std::string_view salt) const { return id_.with(salt); }
    Id make_persistent_id(Id salt) const { return id_.with(salt); }

    // --- Style ---
    const std::shared_ptr<const Style>& style() const { return style_; }
    void set_style(std::shared_ptr<const Style> s);
    Style& style_mut();  // a private copy of the style for this area
    const Spacing& spacing() const { return style_->spacing; }
    Spacing& spacing_mut() { return style_mut().spacing; }
    const Visuals& visuals() const { return style_->visuals; }
    Visuals& visuals_mut() { return style_mut().visuals; }
    FontId text_style_font(const TextStyle& ts) const { return style_->font_of(ts); }

    // --- Tags ---
    const std::shared_ptr<const UiTags>& tags() const { return tags_; }
    // The nearest value of the named tag, this area first, then its parents.
    const std::any* find_tag(std::string_view name) const;

    // --- State ---
    bool is_enabled() const { return enabled_; }
    void disable() {
        enabled_ = false;
        painter_.set_fade_to_color(style_->visuals.fade_out_to_color());
    }
    bool is_visible() const { return painter_.is_visible(); }
    void set_invisible() { painter_.set_invisible(); }
    bool is_sizing_pass() const { return sizing_pass_; }
    void set_sizing_pass() {
        sizing_pass_ = true;
        set_invisible();
    }
    Painter& painter() { return painter_; }
    const Painter& painter() const { return painter_; }
    Painter painter_at(Rect r) const { return painter_.with_clip_rect(r); }
    Rect clip_rect() const { return painter_.clip_rect(); }
    void set_clip_rect(Rect r) { painter_.set_clip_rect(r); }
    void shrink_clip_rect(Rect r) { painter_.set_clip_rect(intersect(painter_.clip_rect(), r)); }
    bool is_rect_visible(Rect r) const { return painter_.is_visible() && painter_.is_rect_visible(r); }
    void set_opacity(float o) { painter_.set_opacity(o); }
    void multiply_opacity(float o) { painter_.multiply_opacity(o); }
    const InputState& input() const { return ctx_.input(); }
    template <class F>
    auto input_mut(F&& f) {
        return ctx_.input_mut(std::forward<F>(f));
    }

    // --- Layout ---
    const Layout& layout() const { return layout_; }
    Rect max_rect() const { return max_rect_; }
    Rect min_rect() const { return min_rect_; }
    Rect cursor() const { return cursor_; }
    // The space left in the main direction (and the full cross size).
    Rect available_rect_before_wrap() const;
    Vec2 available_size() const { return size(available_rect_before_wrap()); }
    float available_width() const { return available_size().x; }
    float available_height() const { return available_size().y; }
    void set_max_width(float w);
    void set_max_height(float h);
    void set_min_width(float w);
    void set_min_height(float h);
    void set_width(float w) {
        set_min_width(w);
        set_max_width(w);
    }
    void set_height(float h) {
        set_min_height(h);
        set_max_height(h);
    }
    void set_min_size(Vec2 s) {
        set_min_width(s.x);
        set_min_height(s.y);
    }
    void expand_to_include_rect(Rect r);
    void add_space(float amount);

    // Allocation: takes space in the layout and returns where the item goes.
    Rect allocate_space(Vec2 desired);
    std::pair<Rect, Response> allocate_exact_size(Vec2 desired, Sense sense);
    Response allocate_response(Vec2 desired, Sense sense);
    Response allocate_rect(Rect r, Sense sense);  // an explicit rectangle; the layout grows to include it
    // Interaction without taking space.
    Response interact(Rect r, Id id, Sense sense);
    Response interact_bg(Sense sense);  // the area's own rectangle so far

    // --- Child areas ---
    Ui new_child(const UiBuilder& b);
    template <class F>
    auto scope_builder(const UiBuilder& b, F&& add_contents) {
        Ui child = new_child(b);
        using R = decltype(add_contents(child));
        if constexpr (std::is_void_v<R>) {
            add_contents(child);
            return InnerResponse<void>{finish_child(child, b)};
        } else {
            R r = add_contents(child);
            return InnerResponse<R>{std::move(r), finish_child(child, b)};
        }
    }
    template <class F>
    auto scope(F&& f) {
        return scope_builder(UiBuilder{}, std::forward<F>(f));
    }
    template <class F>
    auto with_layout(Layout l, F&& f) {
        UiBuilder b;
        b.layout = l;
        return scope_builder(b, std::forward<F>(f));
    }
    // A row: items left to right, centred vertically on the interaction height.
    template <class F>
    auto horizontal(F&& f) {
        return horizontal_layout(Layout::left_to_right(Align::Center), std::forward<F>(f));
    }
    template <class F>
    auto vertical(F&& f) {
        return with_layout(Layout::top_down(Align::Min), std::forward<F>(f));
    }
    template <class F>
    auto vertical_centered(F&& f) {
        return with_layout(Layout::top_down(Align::Center), std::forward<F>(f));
    }
    template <class F>
    auto add_enabled_ui(bool enabled, F&& f) {
        UiBuilder b;
        b.disabled = !enabled;
        return scope_builder(b, std::forward<F>(f));
    }
    // A child area of a fixed size in this layout.
    template <class F>
    auto allocate_ui_with_layout(Vec2 desired, Layout l, F&& f) {
        Rect r = next_item_rect(desired);
        UiBuilder b;
        b.max_rect = r;
        b.layout = l;
        return scope_builder(b, std::forward<F>(f));
    }
    template <class F>
    auto allocate_new_ui(UiBuilder b, F&& f) {
        return scope_builder(b, std::forward<F>(f));
    }
    template <class F>
    auto horizontal_layout(Layout l, F&& f) {
        Vec2 initial{available_width(), style_->spacing.interact_size.y};
        return allocate_ui_with_layout(initial, l, std::forward<F>(f));
    }

    // --- Simple widgets the library paints itself ---
    Response label(std::string text);
    Response label_with(std::string_view text, FontId font, Color32 color, bool wrap = true);
    Response separator();

    // --- Scrolling ---
    // Asks the enclosing scroll area to bring rect into view (animated by the style).
    void scroll_to_rect(Rect r, std::optional<Align> align = std::nullopt);

    // Internal: placement of the next item of the given size (without allocating).
    Rect next_item_rect(Vec2 desired) const;
    Response finish_child(Ui& child, const UiBuilder& b);
    void advance_after(Rect frame);
    std::size_t child_counter_ = 0;
    std::vector<std::pair<Rect, std::optional<Align>>>* scroll_requests_ = nullptr;
    std::optional<std::size_t> sense_slot_;

private:
    void bump_auto_id();
    Id take_auto_id();  // next_auto_id(), then moves on to the one after it
    Context ctx_;
    Id id_;
    Id next_auto_id_;
    std::uint64_t auto_id_counter_ = 0;
    Painter painter_;
    std::shared_ptr<const Style> style_;
    bool style_owned_ = false;
    Layout layout_;
    Rect max_rect_;
    Rect min_rect_;
    Rect cursor_;  // the free region: main-axis start moves as items are placed
    bool enabled_ = true;
    bool sizing_pass_ = false;
    bool placed_any_ = false;
    std::shared_ptr<const UiTags> tags_;
};

}  // namespace gui_core
