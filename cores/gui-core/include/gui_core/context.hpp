// The GUI context: frames and passes, input, memory, focus, layers, interaction,
// accessibility records, repaint requests and the frame's output.
#pragma once

#include <any>
#include <functional>

#include "gui_core/function_ref.hpp"
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "gui_core/id.hpp"
#include "gui_core/input.hpp"
#include "gui_core/memory_map.hpp"
#include "gui_core/output.hpp"
#include "gui_core/shapes.hpp"
#include "gui_core/style.hpp"
#include "gui_core/text.hpp"

namespace gui_core {

class Context;
class Ui;
class Painter;
struct ContextImpl;

// Paint and interaction order of layers, back to front.
enum class Order : std::uint8_t { Background = 0, Middle = 1, Foreground = 2, Tooltip = 3, Debug = 4 };

struct LayerId {
    Order order = Order::Background;
    Id id;
    static LayerId background() { return {Order::Background, Id::make("background")}; }
    static LayerId debug() { return {Order::Debug, Id::make("debug")}; }
    friend bool operator==(const LayerId&, const LayerId&) = default;
    friend auto operator<=>(const LayerId&, const LayerId&) = default;
};

struct Sense {
    bool click = false;
    bool drag = false;
    bool focusable = false;
    static constexpr Sense hover() { return {}; }
    static constexpr Sense click_sense() { return {true, false, true}; }
    static constexpr Sense drag_sense() { return {false, true, true}; }
    static constexpr Sense click_and_drag() { return {true, true, true}; }
    static constexpr Sense focusable_noninteractive() { return {false, false, true}; }
    Sense operator|(Sense o) const { return {click || o.click, drag || o.drag, focusable || o.focusable}; }
    bool interactive() const { return click || drag; }
    friend bool operator==(const Sense&, const Sense&) = default;
};

// --- Accessibility ------------------------------------------------------------------
enum class AccessRole : std::uint8_t {
    Unknown,
    Label,
    TextInput,
    Button,
    CheckBox,
    RadioButton,
    ComboBox,
    Slider,
    ProgressIndicator,
    Window,
    Group,
};
enum class Toggled : std::uint8_t { False, True, Mixed };

struct AccessNode {
    Id id;
    AccessRole role = AccessRole::Unknown;
    std::optional<std::string> name;
    std::optional<std::string> value;
    std::optional<double> numeric_value;
    std::optional<Toggled> toggled;
    bool disabled = false;
    std::optional<std::string> placeholder;
    std::optional<std::string> description;
    bool invalid = false;
    Rect bounds{};
};

enum class WidgetType : std::uint8_t {
    Label,
    Link,
    TextEdit,
    Button,
    Checkbox,
    RadioButton,
    RadioGroup,
    SelectableLabel,
    ComboBox,
    Slider,
    DragValue,
    ColorButton,
    ImageButton,
    Image,
    CollapsingHeader,
    ProgressIndicator,
    Window,
    ResizeHandle,
    ScrollBar,
    Other,
};

// A widget's description; the library turns it into the widget's accessibility node.
struct WidgetInfo {
    WidgetType typ = WidgetType::Other;
    bool enabled = true;
    std::optional<std::string> label;
    std::optional<bool> selected;
    std::optional<double> value;
    std::optional<std::string> current_text_value;
    std::optional<std::string> prev_text_value;
    std::optional<std::string> hint_text;
    static WidgetInfo labeled(WidgetType t, bool enabled, std::string label) {
        WidgetInfo w;
        w.typ = t;
        w.enabled = enabled;
        w.label = std::move(label);
        return w;
    }
    static WidgetInfo selected_labeled(WidgetType t, bool enabled, bool selected, std::string label) {
        WidgetInfo w = labeled(t, enabled, std::move(label));
        w.selected = selected;
        return w;
    }
};
void fill_access_node(AccessNode& node, const WidgetInfo& info);

// --- Shell-facing records ---------------------------------------------------------------
enum class CursorIcon : std::uint8_t {
    Default,
    None,
    ContextMenu,
    Help,
    PointingHand,
    Progress,
    Wait,
    Cell,
    Crosshair,
    Text,
    VerticalText,
    Alias,
    Copy,
    Move,
    NoDrop,
    NotAllowed,
    Grab,
    Grabbing,
    AllScroll,
    ResizeHorizontal,
    ResizeNeSw,
    ResizeNwSe,
    ResizeVertical,
    ResizeEast,
    ResizeSouthEast,
    ResizeSouth,
    ResizeSouthWest,
    ResizeWest,
    ResizeNorthWest,
    ResizeNorth,
    ResizeNorthEast,
    ResizeColumn,
    ResizeRow,
    ZoomIn,
    ZoomOut,
};

enum class ResizeDirection : std::uint8_t { North, South, East, West, NorthEast, SouthEast, NorthWest, SouthWest };

struct IconData {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // straight alpha
};

namespace viewport_command {
struct Close {};
struct CancelClose {};
struct Title {
    std::string title;
};
struct Minimized {
    bool on;
};
struct Maximized {
    bool on;
};
struct Fullscreen {
    bool on;
};
struct StartDrag {};
struct BeginResize {
    ResizeDirection direction;
};
struct Focus {};
}  // namespace viewport_command
using ViewportCommand =
    std::variant<viewport_command::Close, viewport_command::CancelClose, viewport_command::Title,
                 viewport_command::Minimized, viewport_command::Maximized, viewport_command::Fullscreen,
                 viewport_command::StartDrag, viewport_command::BeginResize, viewport_command::Focus>;

// What an operating-system window should look like; unset fields take the shell's defaults.
struct ViewportBuilder {
    std::optional<std::string> title;
    std::optional<Vec2> inner_size;
    std::optional<Vec2> min_inner_size;
    std::optional<bool> decorations;
    std::optional<bool> transparent;
    std::optional<bool> resizable;
    std::optional<bool> maximized;
    std::optional<std::shared_ptr<IconData>> icon;
};

struct ImeOutput {
    Rect rect;         // the text edit
    Rect cursor_rect;  // where the candidate window goes
};

// What a widget did in a frame, with its description built for that moment only.
enum class OutputEventKind : std::uint8_t { Clicked, DoubleClicked, TripleClicked, FocusGained, ValueChanged };
struct OutputEvent {
    OutputEventKind kind = OutputEventKind::Clicked;
    Id id;
    WidgetInfo info;
};

struct PlatformOutput {
    CursorIcon cursor_icon = CursorIcon::Default;
    std::vector<OutputEvent> events;  // the frame's widget events, in the order they were described
    std::string copied_text;          // non-empty: put on the clipboard
    std::optional<ImeOutput> ime;
    std::vector<ViewportCommand> commands;
    // The window-edge zone the pointer is over, as the window's chrome reported it: a press
    // there resizes the window. A resize cursor alone (a split divider's) never does.
    std::optional<ResizeDirection> resize_zone;
};

struct FullOutput {
    PlatformOutput platform_output;
    TexturesDelta textures_delta;
    std::vector<ClippedShape> shapes;  // paint order
    float pixels_per_point = 1.0f;
    double repaint_delay = kInfinity;  // seconds until the next frame is wanted (0: now)
    std::vector<std::string> discard_reasons;
    int passes = 1;
    std::vector<AccessNode> accessibility;  // when enabled, in the order widgets were described
};

enum class ThemePreference : std::uint8_t { Dark, Light, System };

struct Options {
    int max_passes = 2;  // passes per frame at most, however often a discard is asked for
    ThemePreference theme_preference = ThemePreference::System;
    Theme fallback_theme = Theme::Dark;
    float feathering = 1.0f;  // anti-aliasing width in physical pixels
};

// Keys a focused widget keeps for itself.
struct EventFilter {
    bool tab = false;
    bool horizontal_arrows = false;
    bool vertical_arrows = false;
    bool escape = false;
};

// The previous frame's state of an area (floating or popup layer).
struct AreaState {
    Pos2 pivot_pos;
    Vec2 size{0, 0};
    bool has_size = false;
    bool interactable = true;
    std::uint64_t last_visible_pass = 0;
    double visible_since = 0.0;
};

// The menu record a menu keeps under its id + "menu_state".
struct MenuState {
    std::optional<Id> open_submenu;
    std::uint64_t last_visible_pass = 0;
};

class Response;

class Context {
public:
    Context();
    explicit Context(std::shared_ptr<ContextImpl> impl) : impl_(std::move(impl)) {}
    friend bool operator==(const Context& a, const Context& b) { return a.impl_ == b.impl_; }

    // --- Frames and passes ---
    // Runs fn for each pass of one frame (more than one when a pass asks to be discarded).
    FullOutput run(RawInput input, FunctionRef<void(Context&)> fn);
    void begin_pass(RawInput input);
    FullOutput end_pass();
    std::uint64_t frame_nr() const;            // same for every pass of a frame
    std::uint64_t cumulative_pass_nr() const;  // counts every pass
    int current_pass_index() const;            // 0 for a frame's first pass
    void request_discard(std::string reason);
    bool will_discard() const;        // this pass will be thrown away and run again
    bool is_discard_allowed() const;  // another pass is still possible in this frame

    // --- Repaint (safe from any thread) ---
    void request_repaint();
    void request_repaint_after(double seconds);
    void set_request_repaint_callback(std::function<void(double delay)> cb);

    // --- Animation ---
    // A number that follows `target` over `seconds`, kept under id in the temporary memory. The
    // first call for an id shows the target at once; a new target starts a straight leg from the
    // value reached so far. A duration that is not a positive finite number, a target that is not
    // finite and a clock that went back all jump to the target. Asks for a repaint while moving.
    float animate_value_with_time(Id id, float target, float seconds);

    // --- Input ---
    const InputState& input() const;
    template <class F>
    auto input_mut(F&& f) {
        return f(input_mut_ref());
    }
    Rect screen_rect() const;
    float pixels_per_point() const;
    double time() const { return input().time; }

    // --- Memory ---
    // One locked access to the typed memory.
    template <class F>
    auto data(F&& f) const {
        auto l = lock();
        return f(data_ref());
    }
    template <class F>
    auto data_mut(F&& f) {
        auto l = lock();
        return f(data_ref());
    }
    IdTypeMap& data_ref() const;
    Options& options() const;

    // --- Style and theme ---
    std::shared_ptr<const Style> style() const;
    void set_style(std::shared_ptr<const Style> s);
    void set_style(Style s) { set_style(std::make_shared<const Style>(std::move(s))); }
    std::shared_ptr<const Style> style_of(Theme t) const;
    void set_style_of(Theme t, Style s);
    void set_style_of(Theme t, std::shared_ptr<const Style> s);
    // A copy of `from` to edit for one area or scope. Copies no longer held anywhere else are
    // reused, so that the areas of a steady frame edit their styles without allocating.
    std::shared_ptr<Style> style_copy(const Style& from) const;
    ThemePreference theme_preference() const;
    void set_theme_preference(ThemePreference p);
    Theme theme() const;  // effective: preference, else system report, else fallback
    std::optional<Theme> system_theme() const;

    // --- Fonts ---
    Fonts& fonts() const;
    void set_fonts(FontDefinitions defs);
    void add_font(FontInsert insert);

    // --- Focus ---
    std::optional<Id> focused() const;
    bool has_focus(Id id) const;
    void request_focus(Id id);
    void surrender_focus(Id id);
    void set_focus_lock_filter(Id id, EventFilter f);
    bool had_focus_last_frame(Id id) const;

    // --- Layers, areas, popups, modals ---
    std::optional<LayerId> layer_id_at(Pos2 pos) const;  // topmost interactable layer under the point
    void move_to_top(LayerId layer);
    void set_modal_layer(LayerId layer);  // registers a modal layer for this pass
    std::optional<LayerId> top_modal_layer() const;
    bool is_top_modal_layer(LayerId layer) const { return top_modal_layer() == std::optional<LayerId>(layer); }
    bool allows_interaction(LayerId layer) const;  // not beneath the topmost modal layer
    std::optional<AreaState> area_state(Id area_id) const;
    void open_popup(Id id);
    void keep_popup_open(Id id);
    void close_popup(Id id);
    void close_all_popups();
    void toggle_popup(Id id);
    bool is_popup_open(Id id) const;
    bool any_popup_open() const;
    // The clickable widget the pointer lies over, by the previous pass's layout.
    std::optional<Id> click_target_under_pointer() const;
    Painter layer_painter(LayerId layer) const;
    // The layer order (back to front) of this pass's painted layers.
    std::vector<LayerId> layer_order() const;

    // --- Interaction ---
    Response interact(Rect rect, Id id, Sense sense, LayerId layer, Rect clip_rect, bool enabled);
    void stop_dragging();
    bool is_being_dragged(Id id) const;
    bool dragging_something() const;
    void set_cursor_icon(CursorIcon icon);
    // The pointer lies in the window's own resize zone on that edge (see PlatformOutput).
    void set_resize_zone(ResizeDirection zone);
    void copy_text(std::string text);
    void set_ime_output(ImeOutput ime);

    // --- Window commands ---
    void send_viewport_cmd(ViewportCommand cmd);
    const ViewportInfo& viewport() const { return input().viewport; }

    // --- Accessibility ---
    void set_accessibility_enabled(bool on);
    bool accessibility_enabled() const;
    // Runs fn on the node of id when the tree is on; returns whether it did.
    bool accessibility_node(Id id, FunctionRef<void(AccessNode&)> fn);
    std::optional<AccessNode> accessibility_record(Id id) const;
    // This pass's records so far, in the order widgets were described.
    std::vector<AccessNode> accessibility_records() const;

    // --- Output ---
    std::vector<ClippedPrimitive> tessellate(const std::vector<ClippedShape>& shapes, float pixels_per_point) const;
    // The same into out, reusing the storage of the primitives it holds (the last frame's), so
    // that a steady frame tessellates without allocating.
    void tessellate(const std::vector<ClippedShape>& shapes, float pixels_per_point,
                    std::vector<ClippedPrimitive>& out) const;
    // Tessellates a full output into the record the renderers take.
    FrameOutput to_frame_output(FullOutput&& out) const;

    // --- Storage from frame to frame ---
    // Takes a drawn frame's output back: its shape list, its shapes' point lists and the meshes
    // no one else holds are kept and handed out again while the next frames are built, so that
    // a steady frame builds its shapes in the storage of the last one.
    void reuse_output(FullOutput&& out);
    // An empty point list, with the room of one handed back when there is one.
    std::vector<Pos2> take_points() const;
    // An empty list for a shape made of shapes, likewise.
    std::vector<Shape> take_shape_list() const;
    // An empty mesh on the font texture, with the room of one handed back when there is one.
    // Given the room wanted, the handed-back mesh with the least room that holds it, or a new
    // one when none does: a small mesh never uses up the room a large one needs.
    Mesh take_mesh(std::size_t vertices = 0, std::size_t indices = 0) const;
    // A taken mesh left empty, kept for the next taker instead of dropped with its room.
    void give_back_mesh(Mesh m) const;
    // The mesh in a shared holder, one handed back when there is one.
    std::shared_ptr<const Mesh> share_mesh(Mesh m) const;

    ContextImpl& impl() const { return *impl_; }
    std::shared_ptr<ContextImpl> shared() const { return impl_; }

private:
    InputState& input_mut_ref();
    std::unique_lock<std::recursive_mutex> lock() const;
    std::shared_ptr<ContextImpl> impl_;
};

class Response {
public:
    Context ctx{std::shared_ptr<ContextImpl>{}};
    LayerId layer_id;
    Id id;
    Rect rect{};           // the widget's rectangle
    Rect interact_rect{};  // clipped
    Sense sense;
    bool enabled = true;
    bool contains_pointer_ = false;
    bool hovered_ = false;
    bool highlighted_ = false;
    std::array<bool, kNumPointerButtons> clicked_{};
    std::array<bool, kNumPointerButtons> double_clicked_{};
    std::array<bool, kNumPointerButtons> triple_clicked_{};
    bool fake_primary_click_ = false;  // keyboard activation of the focused widget
    bool drag_started_ = false;
    bool dragged_ = false;
    bool drag_stopped_ = false;
    bool is_pointer_button_down_on_ = false;
    std::optional<Pos2> interact_pointer_pos_;
    bool changed_ = false;

    bool clicked() const { return fake_primary_click_ || clicked_[0]; }
    bool clicked_by(PointerButton b) const { return clicked_[static_cast<std::size_t>(b)]; }
    bool secondary_clicked() const { return clicked_by(PointerButton::Secondary); }
    bool double_clicked() const { return double_clicked_[0]; }
    bool triple_clicked() const { return triple_clicked_[0]; }
    bool long_touched() const { return false; }
    bool clicked_elsewhere() const;
    bool hovered() const { return hovered_; }
    bool contains_pointer() const { return contains_pointer_; }
    bool highlighted() const { return highlighted_; }
    bool has_focus() const { return ctx.has_focus(id); }
    bool gained_focus() const { return has_focus() && !ctx.had_focus_last_frame(id); }
    bool lost_focus() const { return !has_focus() && ctx.had_focus_last_frame(id); }
    void request_focus() const { const_cast<Context&>(ctx).request_focus(id); }
    void surrender_focus() const { const_cast<Context&>(ctx).surrender_focus(id); }
    bool dragged() const { return dragged_; }
    bool drag_started() const { return drag_started_; }
    bool drag_stopped() const { return drag_stopped_; }
    Vec2 drag_delta() const { return dragged_ ? ctx.input().pointer.delta() : Vec2{}; }
    bool is_pointer_button_down_on() const { return is_pointer_button_down_on_; }
    std::optional<Pos2> interact_pointer_pos() const { return interact_pointer_pos_; }
    std::optional<Pos2> hover_pos() const { return hovered_ ? ctx.input().pointer.hover_pos() : std::nullopt; }
    bool changed() const { return changed_; }
    void mark_changed() { changed_ = true; }

    // Tooltips: shown after the pointer rests on an enabled, hovered widget for the style's delay.
    bool should_show_hover_ui() const;
    Response& on_hover_text(std::string_view text);
    Response& on_hover_text_at(std::string_view text, float gap);
    Response& on_hover_ui(FunctionRef<void(Ui&)> add_contents, float gap = -1.0f);
    Response& on_disabled_hover_text(std::string_view text);
    bool is_tooltip_open() const;
    Response& on_hover_cursor(CursorIcon icon);
    // Describes the widget: the description is built only when this frame has an output event of
    // the widget (click, double or triple click, focus gained, value changed), which then carries
    // it, or when the accessibility tree is on.
    void widget_info(FunctionRef<WidgetInfo()> make) const;
    // Same rectangle, more senses.
    Response interact(Sense s) const;
    Response union_with(const Response& other) const;
};

template <class R>
struct InnerResponse {
    R inner;
    Response response;
};
template <>
struct InnerResponse<void> {
    Response response;
};

}  // namespace gui_core
