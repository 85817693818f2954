// The kit's headless harness: frames, records, gestures, the late probe and rendering.
#include "ecomp_testkit/harness.hpp"

#include <algorithm>
#include <cmath>

#include "ecomp/fonts.hpp"
#include "ecomp/style.hpp"
#include "raster_core/renderer.hpp"

namespace ecomp::testkit {

using gui_core::AccessNode;
using gui_core::AccessRole;
using gui_core::Key;
using gui_core::Pos2;

// Sets these four fields only; the others keep the defaults of ThemeChoice.
ThemeChoice ThemeSetup::choice() const {
    ThemeChoice c;
    c.comfortable = comfortable ? 1 : 0;
    c.reduced_motion = reduced_motion ? 1 : 0;
    c.appearance = static_cast<std::uint8_t>(dark ? Appearance::Dark : Appearance::Light);
    c.accent = static_cast<std::uint8_t>(accent);
    return c;
}

std::string LateProbe::text() const {
    return "space=" + std::to_string(space) + " enter=" + std::to_string(enter) + " escape=" + std::to_string(escape);
}

namespace {
struct RoleName {
    AccessRole role;
    std::string_view name;
};
// Read in both directions by role_name and role_from_name, so each role and each name may appear
// once. A role without a row is reported as unknown.
constexpr RoleName kRoles[] = {
    {AccessRole::Unknown, "unknown"},
    {AccessRole::Label, "label"},
    {AccessRole::TextInput, "text_input"},
    {AccessRole::Button, "button"},
    {AccessRole::CheckBox, "check_box"},
    {AccessRole::RadioButton, "radio_button"},
    {AccessRole::ComboBox, "combo_box"},
    {AccessRole::Slider, "slider"},
    {AccessRole::ProgressIndicator, "progress_indicator"},
    {AccessRole::Window, "window"},
    {AccessRole::Group, "group"},
};

// Counts the presses still in the event list and skips releases. It has to run after the UI, since
// a control takes a key it acted on out of that list.
LateProbe probe_input(const gui_core::InputState& in) {
    LateProbe p;
    for (const auto& e : in.events) {
        const auto* k = std::get_if<gui_core::event::KeyEvent>(&e);
        if (!k || !k->pressed) continue;
        if (k->key == Key::Space) ++p.space;
        if (k->key == Key::Enter) ++p.enter;
        if (k->key == Key::Escape) ++p.escape;
    }
    return p;
}

// A node of unknown role is still kept when it has a name or a value.
bool describes_something(const AccessNode& n) { return n.role != AccessRole::Unknown || n.name || n.value; }
}  // namespace

std::string_view role_name(AccessRole role) {
    for (const auto& r : kRoles)
        if (r.role == role) return r.name;
    return "unknown";
}

std::optional<AccessRole> role_from_name(std::string_view name) {
    for (const auto& r : kRoles)
        if (r.name == name) return r.role;
    return std::nullopt;
}

std::optional<Key> key_from_name(std::string_view name) {
    // The arrows also by the names the key enumeration gives them.
    if (name == "ArrowDown") return Key::ArrowDown;
    if (name == "ArrowLeft") return Key::ArrowLeft;
    if (name == "ArrowRight") return Key::ArrowRight;
    if (name == "ArrowUp") return Key::ArrowUp;
    // Walks the enumeration by number, so it relies on the values being contiguous from 0, and a
    // key placed after F12 is not found.
    for (int i = 0; i <= static_cast<int>(Key::F12); ++i) {
        const Key k = static_cast<Key>(i);
        if (name == gui_core::key_name(k)) return k;
    }
    return std::nullopt;
}

// Empty text means no modifiers. "ctrl+shift" is read as ctrl, then the text is cut to "shift" and
// the loop ends there. An unknown or empty part, as in "+shift", fails the whole text.
std::optional<gui_core::Modifiers> modifiers_from_text(std::string_view text) {
    gui_core::Modifiers m;
    while (!text.empty()) {
        const auto plus = text.find('+');
        const std::string_view part = text.substr(0, plus);
        // Without this test a trailing plus would leave empty text, end the loop and be accepted.
        if (plus != std::string_view::npos && plus + 1 == text.size()) return std::nullopt;  // "ctrl+"
        if (part == "ctrl") m = m.plus(gui_core::Modifiers::ctrl_mod());
        else if (part == "shift") m.shift = true;
        else if (part == "alt") m.alt = true;
        else return std::nullopt;
        if (plus == std::string_view::npos) break;
        text.remove_prefix(plus + 1);
    }
    return m;
}

// Texture changes wait here between calls of render, while the renderer itself lives as long as
// the harness.
struct Harness::RenderState {
    raster_core::Renderer renderer{false};
    std::vector<gui_core::TexturesDelta> pending;
};

// Accessibility is switched on before the first frame because find and the gestures built on it
// read its records.
Harness::Harness(ThemeSetup theme, gui_core::Vec2 screen)
    : h_(screen), theme_(theme), render_(std::make_unique<RenderState>()) {
    h_.ctx().set_accessibility_enabled(true);
    fonts::install(h_.ctx());
}

Harness::~Harness() = default;

// Advances the clock, runs the UI, then publishes the probe and the count before the callback, so
// the callback can already use late() and frame_count().
const gui_core::HeadlessFrame& Harness::frame() {
    h_.advance(dt_);
    // The request is taken out first, so it lasts for one frame; the copy lets every pass of that
    // frame ask for the same focus.
    const auto focus = focus_request_;
    focus_request_.reset();
    LateProbe probe;
    // This body runs again when a pass is discarded. Each run overwrites the probe, so the last
    // pass's result remains.
    h_.run([&](gui_core::Ui& root) {
        // A raw choice wins over the setup until set_theme clears it.
        theme::apply_choice(choice_.value_or(theme_.choice()), root);
        // Asked for before the UI runs, so the widget can already see the focus in this pass.
        if (focus) root.ctx().request_focus(*focus);
        if (ui_) ui_(root);
        probe = probe_input(root.ctx().input());
    });
    late_ = probe;
    ++frame_count_;
    // Saved for every frame, because render may come many frames later and would otherwise miss
    // textures uploaded in between.
    render_->pending.push_back(h_.last().frame.textures_delta);
    if (on_frame_) on_frame_(h_.last(), late_);
    return h_.last();
}

void Harness::frames(int n) {
    for (int i = 0; i < n; ++i) frame();
}

std::vector<AccessNode> Harness::records() const {
    std::vector<AccessNode> out;
    for (const auto& n : h_.last().output.accessibility)
        if (describes_something(n)) out.push_back(n);
    return out;
}

// The first match in record order wins. Only the name is compared, so a label whose text is its
// value is found through the overload without a role.
std::optional<AccessNode> Harness::find(AccessRole role, std::string_view name) const {
    for (const auto& n : h_.last().output.accessibility)
        if (n.role == role && n.name && *n.name == name) return n;
    return std::nullopt;
}

std::optional<AccessNode> Harness::find(std::string_view name) const {
    // A label's text is its value; every other role is named.
    for (const auto& n : h_.last().output.accessibility) {
        if (n.role == AccessRole::Unknown) continue;
        const auto& text = n.role == AccessRole::Label ? n.value : n.name;
        if (text && *text == name) return n;
    }
    return std::nullopt;
}

// Aims at the centre of the record's bounds in the last frame, so a frame must have run before any
// gesture. When nothing matches, no frame is run.
bool Harness::with_record(AccessRole role, std::string_view name, const std::function<void(Pos2)>& fn) {
    const auto n = find(role, name);
    if (!n) return false;
    fn(gui_core::center(n->bounds));
    return true;
}

void Harness::move_to(Pos2 p) {
    h_.move_pointer(p);
    frame();
}

bool Harness::hover(AccessRole role, std::string_view name) {
    return with_record(role, name, [&](Pos2 p) { move_to(p); });
}
bool Harness::click(AccessRole role, std::string_view name) {
    return with_record(role, name, [&](Pos2 p) { click_at(p); });
}
bool Harness::tap(AccessRole role, std::string_view name) {
    return with_record(role, name, [&](Pos2 p) { tap_at(p); });
}
bool Harness::double_click(AccessRole role, std::string_view name) {
    return with_record(role, name, [&](Pos2 p) { double_click_at(p); });
}
bool Harness::drag(AccessRole role, std::string_view name, gui_core::Vec2 delta, gui_core::Modifiers held) {
    return with_record(role, name, [&](Pos2 p) { drag_from(p, delta, held); });
}
bool Harness::focus(AccessRole role, std::string_view name) {
    const auto n = find(role, name);
    if (!n) return false;
    focus_id(n->id);
    return true;
}

void Harness::focus_id(gui_core::Id id) {
    focus_request_ = id;
    frame();
}

// Three frames: the pointer arrives, the button goes down, the button comes up. The UI therefore
// sees the hover before the press.
void Harness::click_at(Pos2 p) {
    h_.move_pointer(p);
    frame();
    h_.press();
    frame();
    h_.release();
    frame();
}

void Harness::tap_at(Pos2 p) {
    h_.move_pointer(p);
    frame();
    h_.press();
    h_.release();
    frame();
}

// Five frames in all. At the default step the second release comes three frames, or 0.05 s, after
// the first press; a large time step could pull the clicks too far apart to count as double.
void Harness::double_click_at(Pos2 p) {
    h_.move_pointer(p);
    frame();
    for (int i = 0; i < 2; ++i) {
        h_.press();
        frame();
        h_.release();
        frame();
    }
}

// The modifiers are held from the first move through the release and are cleared only after that
// frame.
void Harness::drag_from(Pos2 start, gui_core::Vec2 delta, gui_core::Modifiers held) {
    h_.modifiers() = held;
    h_.move_pointer(start);
    frame();
    h_.press();
    frame();
    // Steps of at most 10 points, so the first one already counts as a drag.
    const float len = delta.length();
    // A length of 25 makes 3 steps of about 8.3 points; a zero delta still makes one step, which
    // keeps the pointer in place.
    const int steps = std::max(1, static_cast<int>(std::ceil(len / 10.0f)));
    Pos2 at = start;
    for (int i = 1; i <= steps; ++i) {
        const Pos2 next = start + delta * (static_cast<float>(i) / static_cast<float>(steps));
        // Rounding of the steps never changes the total: the last one lands on the target.
        at = next;
        h_.move_pointer(at);
        frame();
    }
    h_.release();
    frame();
    h_.modifiers() = {};
}

void Harness::key(Key k, gui_core::Modifiers m) { keys({k}, m); }

void Harness::keys(const std::vector<Key>& ks, gui_core::Modifiers m) {
    h_.modifiers() = m;
    // All keys go down before any comes up, so they are held together within the one frame.
    for (Key k : ks) h_.key_down(k, m);
    for (Key k : ks) h_.key_up(k, m);
    frame();
    h_.modifiers() = {};
}

void Harness::text(std::string t) {
    h_.text(std::move(t));
    frame();
}

void Harness::ime(gui_core::ImeEventKind kind, std::string t) {
    h_.ime(kind, std::move(t));
    frame();
}

// GCC 12 reports the variant's inactive members as maybe uninitialised when an event is moved
// into the queue here; the event is fully constructed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
void Harness::release_pointer_gone() {
    // The release arrives where the pointer was last seen, then the pointer is gone.
    h_.release();
    gui_core::Event gone;
    gone.emplace<gui_core::event::PointerGone>();
    h_.push(gone);
    frame();
}
#pragma GCC diagnostic pop

Image Harness::render() {
    const gui_core::Vec2 s = h_.screen_size();
    const auto w = static_cast<std::uint64_t>(s.x), hh = static_cast<std::uint64_t>(s.y);
    gui_core::TexturesDelta merged;
    // Joined in frame order, so a later update of a texture follows the earlier ones it builds on.
    for (auto& d : render_->pending) {
        for (auto& e : d.set) merged.set.push_back(std::move(e));
        for (auto& f : d.free) merged.free.push_back(f);
    }
    // Each change is handed to the renderer once; a second call without a new frame passes no
    // texture changes and draws the same frame.
    render_->pending.clear();
    const auto& f = h_.last().frame;
    render_->renderer.render_tiled(w, hh, f.primitives, merged, f.pixels_per_point);
    Image out;
    out.width = static_cast<std::uint32_t>(w);
    out.height = static_cast<std::uint32_t>(hh);
    out.rgba.resize(w * hh * 4);
    const auto& px = render_->renderer.frame();
    // The lowest byte of a pixel is written first: 0xFF102030 becomes the bytes 30, 20, 10, FF.
    // The loop stops at the shorter of the two buffers.
    for (std::size_t i = 0; i < px.size() && 4 * i + 3 < out.rgba.size(); ++i)
        for (int c = 0; c < 4; ++c) out.rgba[4 * i + c] = static_cast<std::uint8_t>(px[i] >> (8 * c));
    return out;
}

// When the sizes differ the counts stay 0, so a caller must check same_size before reading them.
ImageDiff compare_images(const Image& a, const Image& b, int tolerance) {
    ImageDiff d;
    d.same_size = a.width == b.width && a.height == b.height && a.rgba.size() == b.rgba.size();
    if (!d.same_size) return d;
    for (std::size_t i = 0; i + 3 < a.rgba.size(); i += 4) {
        int worst = 0;
        for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])));
        // Includes differences within the tolerance, so max_delta can be above 0 while no pixel
        // counts as differing.
        d.max_delta = std::max(d.max_delta, worst);
        // A pixel counts once by its worst channel: with tolerance 2, channel differences of 1, 3,
        // 0 and 4 add one.
        if (worst > tolerance) ++d.differing;
    }
    return d;
}

}  // namespace ecomp::testkit
