// Frames, floating areas, panels, scroll areas, popups, tooltips and the single-line text edit.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui_core/ui.hpp"

namespace gui_core {

struct Frame {
    Margin inner_margin;
    Margin outer_margin;
    CornerRadius corner_radius;
    Shadow shadow;
    Color32 fill = kTransparent;
    Stroke stroke;

    static Frame none() { return {}; }
    static Frame central_panel(const Style& s);
    static Frame side_top_panel(const Style& s);
    static Frame window(const Style& s);
    static Frame popup(const Style& s);
    static Frame menu(const Style& s);
    Frame& with_inner_margin(Margin m) {
        inner_margin = m;
        return *this;
    }
    Frame& with_fill(Color32 c) {
        fill = c;
        return *this;
    }
    Frame& with_stroke(Stroke s) {
        stroke = s;
        return *this;
    }
    Frame& with_corner_radius(CornerRadius r) {
        corner_radius = r;
        return *this;
    }
    Frame& with_shadow(Shadow s) {
        shadow = s;
        return *this;
    }

    // Runs the contents inside the margins and paints the frame beneath them.
    InnerResponse<void> show(Ui& ui, FunctionRef<void(Ui&)> add_contents) const;
    void paint(Painter& p, Rect outer) const;
};

// A floating layer at a position or anchor; remembers its size from the previous pass.
class Area {
public:
    explicit Area(Id id) : id_(id) {}
    Area& order(Order o) {
        order_ = o;
        return *this;
    }
    Area& fixed_pos(Pos2 p) {
        pos_ = p;
        return *this;
    }
    Area& pivot(Align2 a) {
        pivot_ = a;
        return *this;
    }
    Area& anchor(Align2 a, Vec2 offset) {
        anchor_ = std::make_pair(a, offset);
        return *this;
    }
    Area& constrain_to(Rect r) {
        constrain_ = r;
        return *this;
    }
    Area& interactable(bool i) {
        interactable_ = i;
        return *this;
    }
    Area& fade_in(bool f) {
        fade_in_ = f;
        return *this;
    }
    Area& default_width(float w) {
        default_width_ = w;
        return *this;
    }
    Area& sense(Sense s) {
        sense_ = s;
        return *this;
    }
    // Registers the layer as modal: layers beneath it get no pointer interaction.
    Area& modal(bool m) {
        modal_ = m;
        return *this;
    }
    // The first pass the area is shown in (it was not shown in the previous pass) lays out its
    // contents invisibly, so they can measure themselves before anything is presented.
    Area& sizing_pass_when_shown(bool s) {
        sizing_when_shown_ = s;
        return *this;
    }
    // The contents may grow as tall as the bounds, however close to their bottom edge the area is
    // placed: the area moves up to keep them inside instead of squeezing them into the room below
    // its position. Contents that grew past the bounds ask for the next frame at once.
    Area& shift_to_fit(bool s) {
        shift_to_fit_ = s;
        return *this;
    }
    LayerId layer() const { return {order_, id_}; }
    InnerResponse<void> show(Context& ctx, FunctionRef<void(Ui&)> add_contents) const;

private:
    Id id_;
    Order order_ = Order::Foreground;
    std::optional<Pos2> pos_;
    Align2 pivot_ = Align2::LeftTop;
    std::optional<std::pair<Align2, Vec2>> anchor_;
    std::optional<Rect> constrain_;
    bool interactable_ = true;
    bool fade_in_ = true;
    float default_width_ = -1.0f;
    Sense sense_ = Sense::hover();
    bool modal_ = false;
    bool sizing_when_shown_ = false;
    bool shift_to_fit_ = false;
};

// A panel along the top or bottom edge of the remaining screen (or of a parent area).
class TopBottomPanel {
public:
    static TopBottomPanel top(Id id) { return TopBottomPanel(id, true); }
    static TopBottomPanel bottom(Id id) { return TopBottomPanel(id, false); }
    TopBottomPanel& exact_height(float h) {
        exact_height_ = h;
        return *this;
    }
    TopBottomPanel& resizable(bool r) {
        resizable_ = r;
        return *this;
    }
    TopBottomPanel& frame(Frame f) {
        frame_ = f;
        return *this;
    }
    TopBottomPanel& show_separator_line(bool s) {
        separator_ = s;
        return *this;
    }
    InnerResponse<void> show(Context& ctx, FunctionRef<void(Ui&)> add_contents) const;
    InnerResponse<void> show_inside(Ui& ui, FunctionRef<void(Ui&)> add_contents) const;

private:
    TopBottomPanel(Id id, bool top) : id_(id), top_(top) {}
    Id id_;
    bool top_;
    std::optional<float> exact_height_;
    bool resizable_ = false;
    std::optional<Frame> frame_;
    bool separator_ = true;
};

// The panel filling what the edge panels leave.
class CentralPanel {
public:
    CentralPanel& frame(Frame f) {
        frame_ = f;
        return *this;
    }
    InnerResponse<void> show(Context& ctx, FunctionRef<void(Ui&)> add_contents) const;
    InnerResponse<void> show_inside(Ui& ui, FunctionRef<void(Ui&)> add_contents) const;

private:
    std::optional<Frame> frame_;
};

struct ScrollState {
    Vec2 offset;
    // Animated scroll-to.
    std::optional<Vec2> anim_from, anim_to;
    double anim_start = 0.0;
    double anim_duration = 0.0;
    Vec2 content_size;
    Vec2 inner_size;
    double last_active_time = -1e9;
};

struct ScrollAreaOutput {
    Id id;
    ScrollState state;
    Vec2 content_size;
    Rect inner_rect;
    Response response;
};

// A clipped viewport over contents larger than itself, with (thin, floating) bars.
class ScrollArea {
public:
    static ScrollArea vertical() { return ScrollArea(false, true); }
    static ScrollArea horizontal() { return ScrollArea(true, false); }
    static ScrollArea both() { return ScrollArea(true, true); }
    ScrollArea& id_salt(Id s) {
        id_salt_ = s;
        return *this;
    }
    ScrollArea& id_salt(std::string_view s) {
        id_salt_ = Id::make(s);
        return *this;
    }
    ScrollArea& max_height(float h) {
        max_height_ = h;
        return *this;
    }
    ScrollArea& max_width(float w) {
        max_width_ = w;
        return *this;
    }
    ScrollArea& min_scrolled_height(float h) {
        min_scrolled_height_ = h;
        return *this;
    }
    ScrollArea& auto_shrink(bool x, bool y) {
        auto_shrink_ = {x, y};
        return *this;
    }
    ScrollArea& scroll_offset(Vec2 o) {
        offset_ = o;
        return *this;
    }
    ScrollAreaOutput show(Ui& ui, FunctionRef<void(Ui&)> add_contents) const;

private:
    ScrollArea(bool h, bool v) : enabled_{h, v} {}
    std::array<bool, 2> enabled_;
    std::optional<Id> id_salt_;
    float max_height_ = kInfinity;
    float max_width_ = kInfinity;
    float min_scrolled_height_ = 64.0f;
    std::array<bool, 2> auto_shrink_{true, true};
    std::optional<Vec2> offset_;
};

enum class PopupCloseBehavior : std::uint8_t { CloseOnClick, CloseOnClickOutside, IgnoreClicks };

// Shows the popup when it is open: a foreground area below (or above) the anchor rect.
std::optional<InnerResponse<void>> popup_below_rect(Context& ctx, Id popup_id, Rect anchor, PopupCloseBehavior close,
                                                    float min_width, FunctionRef<void(Ui&)> add_contents);
std::optional<InnerResponse<void>> popup_below_widget(Ui& ui, Id popup_id, const Response& widget,
                                                      PopupCloseBehavior close, FunctionRef<void(Ui&)> add_contents);
// --- Menus ---
// A menu title is a button that toggles its popup, keyed by the title id + "popup". Opening one
// popup closes every other, so a bar of titles has one menu open at a time. An open menu closes
// on a pointer click outside its title and every open menu, and on an Escape that nothing inside
// it used up (the Escape is then used up too). A row of a menu may open a submenu beside it; each
// menu keeps its open submenu in a `MenuState` under its own id + "menu_state".
Id menu_popup_id(Id title_id);
Id menu_state_id(Id menu_id);

// The tag of a menu's contents area: the menu shown and the widget that opened it.
inline constexpr const char* kMenuTag = "gui-core-menu";
struct MenuTag {
    Id menu;
    Id opener;
};

struct MenuButtonOutput {
    Response response;      // the title's
    bool was_open = false;  // the popup was open when the title was reached
    bool open = false;      // the popup was shown in this pass
};

class MenuButton {
public:
    MenuButton(Id id, std::string title) : id_(id), title_(std::move(title)) {}
    // The popup's first pass after it opens is an invisible sizing pass.
    MenuButton& sizing_pass(bool s) {
        sizing_pass_ = s;
        return *this;
    }
    MenuButton& min_width(float w) {
        min_width_ = w;
        return *this;
    }
    // Changes a copy of the context's style for the popup: its frame and its contents.
    MenuButton& popup_style(std::function<void(Style&)> style) {
        popup_style_ = std::move(style);
        return *this;
    }
    // Runs once the title's interaction is known and its click has toggled the popup; it may
    // open or close the popup itself. Nothing when empty.
    using TitleHook = FunctionRef<void(const Response& title, bool was_open)>;
    MenuButtonOutput show(Ui& ui, const TitleHook& on_title, FunctionRef<void(Ui&)> add_contents) const;

private:
    Id id_;
    std::string title_;
    bool sizing_pass_ = false;
    float min_width_ = 0.0f;
    std::function<void(Style&)> popup_style_;
};

// The submenu of a row drawn in a menu's contents: its popup (row id + "popup") opens beside the
// row when asked to and stays while the enclosing menu records it as its open submenu; moving
// the pointer onto another row of the enclosing menu closes it. Nothing outside a menu.
std::optional<InnerResponse<void>> submenu(Ui& menu_ui, const Response& row, bool open_request, bool sizing_pass,
                                           FunctionRef<void(Ui&)> add_contents);

// A tooltip area beside rect (below, or above when it does not fit).
void show_tooltip_at(Context& ctx, Id id, Rect widget_rect, float gap, FunctionRef<void(Ui&)> add_contents);
void show_tooltip_text(Context& ctx, Id id, Rect widget_rect, float gap, std::string_view text);

// Cursor and selection as character indices; primary is where the cursor is drawn.
struct CCursorRange {
    std::size_t primary = 0;
    std::size_t secondary = 0;
    bool is_empty() const { return primary == secondary; }
    std::size_t min() const { return std::min(primary, secondary); }
    std::size_t max() const { return std::max(primary, secondary); }
    friend bool operator==(const CCursorRange&, const CCursorRange&) = default;
};

// A text and its cursor as they were before an edit.
struct UndoPoint {
    std::string text;
    CCursorRange cursor;
    friend bool operator==(const UndoPoint&, const UndoPoint&) = default;
};

struct TextEditState {
    std::optional<CCursorRange> cursor;
    // Ctrl+Z in the focused edit steps back through `undo`, Ctrl+Shift+Z forward through `redo`.
    std::vector<UndoPoint> undo;
    std::vector<UndoPoint> redo;
    static constexpr std::size_t kMaxUndo = 100;
    // Records the text as it is now, unless it equals the latest point; a new point drops the redo list.
    void add_undo_point(std::string text, CCursorRange cursor);
    bool ime_enabled = false;
    std::optional<CCursorRange> ime_range;  // the pre-edit text in the buffer
    float scroll_x = 0.0f;
    static std::optional<TextEditState> load(const Context& ctx, Id id);
    void store(Context& ctx, Id id) const;
};

struct TextEditOutput {
    Response response;
    std::shared_ptr<const Galley> galley;
    Pos2 galley_pos;
    Rect text_clip_rect;
    TextEditState state;
    std::optional<CCursorRange> cursor_range;
};

// Single-line text edit over a caller-owned string.
class TextEdit {
public:
    static TextEdit singleline(std::string& text) { return TextEdit(text); }
    TextEdit& id(Id i) {
        id_ = i;
        return *this;
    }
    TextEdit& id_salt(std::string_view s) {
        id_salt_ = std::string(s);
        return *this;
    }
    // Borrowed: the hint must outlive show().
    TextEdit& hint_text(std::string_view h) {
        hint_ = h;
        return *this;
    }
    TextEdit& hint_color(Color32 c) {
        hint_color_ = c;
        return *this;
    }
    TextEdit& desired_width(float w) {
        desired_width_ = w;
        return *this;
    }
    TextEdit& font(FontId f) {
        font_ = std::move(f);
        return *this;
    }
    TextEdit& text_color(Color32 c) {
        text_color_ = c;
        return *this;
    }
    TextEdit& margin(Margin m) {
        margin_ = m;
        return *this;
    }
    TextEdit& vertical_align(Align a) {
        valign_ = a;
        return *this;
    }
    TextEdit& password(bool p) {
        password_ = p;
        return *this;
    }
    TextEdit& interactive(bool i) {
        interactive_ = i;
        return *this;
    }
    TextEdit& frame(bool f) {
        frame_ = f;
        return *this;
    }
    TextEdit& char_limit(std::size_t n) {
        char_limit_ = n;
        return *this;
    }
    TextEdit& min_height(float h) {
        min_height_ = h;
        return *this;
    }
    TextEditOutput show(Ui& ui);

private:
    explicit TextEdit(std::string& t) : text_(t) {}
    std::string& text_;
    std::optional<Id> id_;
    std::optional<std::string> id_salt_;
    std::string_view hint_;
    std::optional<Color32> hint_color_;
    std::optional<float> desired_width_;
    std::optional<FontId> font_;
    std::optional<Color32> text_color_;
    Margin margin_ = Margin::symmetric(4, 2);
    Align valign_ = Align::Min;
    bool password_ = false;
    bool interactive_ = true;
    bool frame_ = true;
    std::size_t char_limit_ = static_cast<std::size_t>(-1);
    float min_height_ = 0.0f;
};

}  // namespace gui_core
