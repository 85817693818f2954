// One tick of the window editor, and what the view asks of it.
#include "platform/editor/child_window_editor.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "gui_core/gui_core.hpp"
#include "raster_core/renderer.hpp"

namespace kestova::platform::editor {

namespace {
using Clock = std::chrono::steady_clock;
}

bool UiThreadLock::try_lock() {
    if (owner_.load() == std::this_thread::get_id()) return false;
    if (!mutex_.try_lock()) return false;
    owner_.store(std::this_thread::get_id());
    return true;
}

bool UiThreadLock::lock() {
    if (owner_.load() == std::this_thread::get_id()) return false;
    mutex_.lock();
    owner_.store(std::this_thread::get_id());
    return true;
}

bool UiThreadLock::held_here() const { return owner_.load() == std::this_thread::get_id(); }

void UiThreadLock::unlock() {
    owner_.store(std::thread::id{});
    mutex_.unlock();
}

float clamp_child_scale(float scale) {
    if (!(scale >= 0.5f)) return 0.5f;
    return scale > 4.0f ? 4.0f : scale;
}

struct ChildWindowEditor::Parts {
    UiThreadLock window_lock;
    std::optional<ChildWindow> window;

    UiThreadLock editor_lock;
    raster_core::Renderer renderer{true};
    std::vector<PresentRect> damage;
    // The last frame's triangles, whose storage the next frame's reuse.
    std::vector<gui_core::ClippedPrimitive> primitives;
    ChildClock now = &Clock::now;
    Clock::time_point start;
    std::optional<Clock::time_point> deadline;
    gui_core::Context ctx;
    std::unique_ptr<EditorApplication> app;
    // The editor's accessibility records for tools that drive it from outside, when asked for.
    std::unique_ptr<AccessibilityRecorder> recorder;
    std::uint32_t width = 1, height = 1;
    float scale = 1.0f;
    bool focused = true;
    bool has_drawn = false;
    // The window could not be seen at the last tick: the next one that sees it draws.
    bool hidden = false;
    // Every frame drawn and sent whole (the reference for damage).
    bool whole = false;

    // Messages that found the locks held, for the next tick.
    std::mutex waiting_mutex;
    std::vector<EditorViewMessage> waiting;

    std::atomic<std::uint64_t> frames{0};
    std::atomic<std::uint64_t> ticks{0};
    bool detached = false;
    // A detach that arrived from inside a tick (the host removed the view while answering an
    // edit): the tick finishes it before it lets the locks go.
    bool detach_waiting = false;
    // The same for a handle dropped from inside a tick: only the timer stops.
    bool stop_waiting = false;

    // Both locks held.
    void finish_detach() {
        if (window) (void)window->stop_timer();
        if (app) app->flush_pending_edit();
        detach_waiting = false;
    }

    // Applies one message; both locks held.
    void apply(const EditorViewMessage& m) {
        switch (m.kind) {
            case EditorViewMessage::Kind::Resize: {
                const std::uint32_t w = std::max(m.width, 1u), h = std::max(m.height, 1u);
                if (window) (void)window->resize(w, h);
                width = w, height = h;
                break;
            }
            case EditorViewMessage::Kind::Scale: scale = clamp_child_scale(m.scale); break;
            case EditorViewMessage::Kind::Focus: focused = m.focused; break;
            case EditorViewMessage::Kind::Close: return;
        }
        deadline = now();
    }
};

ChildResult<ChildWindowEditor> ChildWindowEditor::attach(
    unsigned long parent, std::uint32_t width, std::uint32_t height, float scale, std::unique_ptr<RunLoop> run_loop,
    std::unique_ptr<EditorApplication> app, std::unique_ptr<AccessibilityRecorder> recorder, ChildClock clock) {
    width = std::max(width, 1u);
    height = std::max(height, 1u);
    auto made = ChildWindow::create(parent, width, height, std::move(run_loop));
    if (!made) return std::move(made).error();
    auto parts = std::make_shared<Parts>();
    parts->window.emplace(std::move(made).value());
    parts->app = std::move(app);
    if (clock) parts->now = std::move(clock);
    parts->start = parts->now();
    parts->deadline = parts->start;
    parts->width = width;
    parts->height = height;
    parts->scale = clamp_child_scale(scale);
    if (recorder) {
        parts->ctx.set_accessibility_enabled(true);
        parts->recorder = std::move(recorder);
    }
    // The closure keeps the parts while the timer runs; stopping the timer lets them go.
    (void)parts->window->start_timer(0, kChildTickNanoseconds, [keep = parts] { ChildWindowEditor::tick(*keep); });
    return ChildWindowEditor(std::move(parts));
}

ChildWindowEditor::ChildWindowEditor(std::shared_ptr<Parts> parts) : parts_(std::move(parts)) {}
ChildWindowEditor::ChildWindowEditor(ChildWindowEditor&&) noexcept = default;
ChildWindowEditor& ChildWindowEditor::operator=(ChildWindowEditor&& o) noexcept {
    if (this != &o) {
        ChildWindowEditor gone(std::move(*this));
        parts_ = std::move(o.parts_);
    }
    return *this;
}

ChildWindowEditor::~ChildWindowEditor() {
    if (!parts_ || parts_->detached) return;
    // The tick closure holds the parts: stopping the timer is what lets them go.
    if (parts_->window_lock.held_here()) {
        parts_->stop_waiting = true;
    } else if (parts_->window_lock.lock()) {
        if (parts_->window) (void)parts_->window->stop_timer();
        parts_->window_lock.unlock();
    }
}

void ChildWindowEditor::handle_message(const EditorViewMessage& message) {
    if (!parts_ || message.kind == EditorViewMessage::Kind::Close) return;
    Parts& p = *parts_;
    if (p.window_lock.try_lock()) {
        if (p.editor_lock.try_lock()) {
            p.apply(message);
            p.editor_lock.unlock();
            p.window_lock.unlock();
            return;
        }
        p.window_lock.unlock();
    }
    std::lock_guard<std::mutex> lock(p.waiting_mutex);
    p.waiting.push_back(message);
}

void ChildWindowEditor::detach() {
    if (!parts_ || parts_->detached) return;
    Parts& p = *parts_;
    p.detached = true;
    if (p.window_lock.held_here() || p.editor_lock.held_here()) {
        p.detach_waiting = true;
        return;
    }
    if (p.window_lock.lock()) {
        if (p.window) (void)p.window->stop_timer();
        p.window_lock.unlock();
    }
    if (p.editor_lock.lock()) {
        if (p.app) p.app->flush_pending_edit();
        p.editor_lock.unlock();
    }
}

void ChildWindowEditor::tick(Parts& p) {
    p.ticks.fetch_add(1);
    if (!p.window_lock.try_lock()) return;
    if (!p.editor_lock.try_lock()) {
        p.window_lock.unlock();
        return;
    }
    struct Unlock {
        Parts& p;
        ~Unlock() {
            if (p.detach_waiting) {
                p.finish_detach();
            } else if (p.stop_waiting && p.window) {
                (void)p.window->stop_timer();
            }
            p.editor_lock.unlock();
            p.window_lock.unlock();
        }
    } unlock{p};
    if (!p.window || !p.app) return;

    std::vector<EditorViewMessage> waiting;
    {
        std::lock_guard<std::mutex> lock(p.waiting_mutex);
        waiting.swap(p.waiting);
    }
    for (const auto& m : waiting) p.apply(m);

    auto taken = p.window->take_input(p.scale);
    if (!taken) return;
    gui_core::RawInput input = std::move(taken).value();
    const auto [cw, ch] = p.window->client_size();
    p.width = std::max(cw, 1u);
    p.height = std::max(ch, 1u);

    // A hidden editor draws nothing (a host may only unmap the window when it closes it); shown
    // again, it draws at once.
    if (!p.window->viewable()) {
        if (!std::exchange(p.hidden, true)) (void)p.window->set_timer_period(0, kHiddenTickNanoseconds);
        return;
    }
    bool due = std::exchange(p.hidden, false);
    if (due) (void)p.window->set_timer_period(0, kChildTickNanoseconds);
    // A deadline less than half a tick away is met by this tick rather than the next one.
    const Clock::time_point tick_start = p.now();
    if (p.deadline && tick_start + kChildTickSlack >= *p.deadline) {
        p.deadline.reset();
        due = true;
    }
    const bool changed = p.app->sync_from_plugin();
    if (input.events.empty() && !due && !changed && p.has_drawn) return;

    p.app->apply_host_hints(p.ctx);
    p.has_drawn = true;
    input.time = std::chrono::duration<double>(p.now() - p.start).count();
    input.focused = p.focused;
    input.viewport.focused = p.focused;
    gui_core::FullOutput out = p.ctx.run(std::move(input), [&](gui_core::Context& c) {
        gui_core::CentralPanel().frame(gui_core::Frame::none()).show(c, [&](gui_core::Ui& ui) { p.app->ui(ui); });
    });
    p.ctx.tessellate(out.shapes, out.pixels_per_point, p.primitives);
    // The renderer's frame is the whole picture (zero where no layer ever drew); it changed only
    // where the renderer found damage, and only that is sent to the window, which keeps the rest.
    p.renderer.render_tiled(p.width, p.height, p.primitives, out.textures_delta, out.pixels_per_point);
    p.damage.clear();
    if (p.whole) p.damage.push_back(PresentRect{0, 0, p.width, p.height});
    else
        for (const raster_core::DamageRect& d : p.renderer.damage())
            p.damage.push_back(PresentRect{static_cast<std::uint32_t>(d.x0), static_cast<std::uint32_t>(d.y0),
                                           static_cast<std::uint32_t>(d.x1), static_cast<std::uint32_t>(d.y1)});
    // The next frame falls due counted from this one's start, so frames keep the pace asked for.
    p.deadline.reset();
    const double delay = out.repaint_delay;
    if (std::isfinite(delay) && delay >= 0.0 && delay < 1.0e6)
        p.deadline = tick_start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delay));
    // The rest of the output stays unused here: the window keeps its own pointer shape.
    (void)p.window->present(p.renderer.frame(), p.damage);
    p.frames.fetch_add(1);
    if (p.recorder && !p.recorder->record(out.accessibility)) p.recorder.reset();
    // The next frame builds its shapes in this one's storage.
    p.ctx.reuse_output(std::move(out));
}

void ChildWindowEditor::draw_whole_frames(bool on) {
    if (!parts_ || !parts_->editor_lock.lock()) return;
    parts_->whole = on;
    parts_->renderer.set_damage_tracking(!on);
    parts_->editor_lock.unlock();
}

std::uint64_t ChildWindowEditor::frames_drawn() const { return parts_ ? parts_->frames.load() : 0; }
std::uint64_t ChildWindowEditor::ticks() const { return parts_ ? parts_->ticks.load() : 0; }

std::pair<std::uint32_t, std::uint32_t> ChildWindowEditor::size() const {
    return parts_ ? std::make_pair(parts_->width, parts_->height) : std::make_pair(0u, 0u);
}
float ChildWindowEditor::scale() const { return parts_ ? parts_->scale : 1.0f; }
unsigned long ChildWindowEditor::window_id() const {
    return parts_ && parts_->window ? parts_->window->window_id() : 0;
}

bool ChildWindowEditor::with_window(const std::function<void(ChildWindow&)>& fn) {
    if (!parts_ || !parts_->window_lock.try_lock()) return false;
    if (parts_->window) fn(*parts_->window);
    parts_->window_lock.unlock();
    return true;
}

}  // namespace kestova::platform::editor
