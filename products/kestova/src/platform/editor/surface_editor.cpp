/*
 * Runs the editor on its own thread, from spawn to close_and_join. Each turn of the loop drains
 * the view's messages, pumps the host's input, passes hints to the context and asks the
 * application whether the plug-in changed; only if something calls for it does it draw and present
 * a frame. turn_wait and schedule_ms then turn the repaint deadline into the delay given to the
 * host, whose schedule callback paces the loop. Other threads reach the loop only through the
 * message channel and an atomic repaint flag.
 */
#include "platform/editor/surface_editor.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "gui_core/containers.hpp"
#include "platform/editor/embedded.hpp"
#include "raster_core/renderer.hpp"
#include "sync_core/named_thread.hpp"

namespace kestova::platform::editor {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::nanoseconds;

// The finite check is needed because std::clamp hands a NaN straight through, and the scale is
// later a divisor. Infinity and NaN give 1, while 8 gives 4 and 0.1 gives 0.5.
float clamp_scale(float s) { return std::isfinite(s) ? std::clamp(s, 0.5f, 4.0f) : 1.0f; }

struct RunArgs {
    FrameSurfaceDescriptor descriptor;
    std::uint32_t width;
    std::uint32_t height;
    float scale;
    std::unique_ptr<EditorApplication> app;
    sync_core::Receiver<EditorViewMessage> messages;
    std::unique_ptr<AccessibilityRecorder> recorder;
};

// Body of the editor thread. It owns everything in args, so the application, context and renderer
// are used and released on this thread alone.
void run(RunArgs args) {
    EditorApplication& app = *args.app;
    SurfaceHost host;
    host.descriptor = args.descriptor;
    gui_core::Context ctx;
    // Repaints asked for from other threads (a file worker's result) make the next turn due.
    auto wake = std::make_shared<std::atomic<bool>>(false);
    // The callback shares ownership of the flag, so a copy that outlives this function still
    // writes to live memory. It only sets the flag and ignores the delay; the loop sees it on its
    // next turn.
    ctx.set_request_repaint_callback([wake](double) { wake->store(true); });
    if (args.recorder) ctx.set_accessibility_enabled(true);
    auto renderer = std::make_unique<raster_core::Renderer>(false);
    FrameSize size = limit_frame_size(args.width, args.height);
    std::vector<std::uint32_t> frame(std::size_t{size.width} * size.height, 0);
    const Clock::time_point start = Clock::now();
    // The repaint deadline; "now" at start so that the first turn draws.
    Clock::time_point deadline = start;
    bool has_deadline = true;
    float scale = clamp_scale(args.scale);
    bool focused = true;
    bool drawn = false;

    for (;;) {
        const Clock::time_point t0 = Clock::now();
        bool closing = false;
        // Every waiting message is taken before drawing, so several resizes in a row cost one
        // frame at the last size. Close ends the draining at once, and the loop leaves without
        // another frame.
        while (auto message = args.messages.try_recv()) {
            switch (message->kind) {
                case EditorViewMessage::Kind::Resize: size = limit_frame_size(message->width, message->height); break;
                case EditorViewMessage::Kind::Scale: scale = clamp_scale(message->scale); break;
                case EditorViewMessage::Kind::Focus: focused = message->focused; break;
                case EditorViewMessage::Kind::Close: closing = true; break;
            }
            if (closing) break;
            // Whatever the message changed shows only in a new frame, so one is made due now.
            deadline = Clock::now();
            has_deadline = true;
        }
        if (closing) break;

        gui_core::RawInput input;
        embedded::pump_host_events(input, host);
        bool hints_changed = false;
        if (host.pending_dark) {
            const bool dark = *host.pending_dark;
            ctx.data_mut([&](gui_core::IdTypeMap& d) { d.insert_temp<bool>(gui_core::Id::make(kHostDarkKey), dark); });
            host.pending_dark.reset();
            hints_changed = true;
        }
        if (host.pending_language) {
            const std::uint32_t language = *host.pending_language;
            ctx.data_mut([&](gui_core::IdTypeMap& d) {
                d.insert_temp<std::uint32_t>(gui_core::Id::make(kHostLanguageKey), language);
            });
            host.pending_language.reset();
            hints_changed = true;
        }
        // Reading and clearing in one step keeps a request that arrives just afterwards for the
        // next turn.
        if (wake->exchange(false)) {
            deadline = Clock::now();
            has_deadline = true;
        }
        bool due = false;
        if (has_deadline && Clock::now() >= deadline) {
            has_deadline = false;
            due = true;
        }
        // Called on its own line rather than inside the condition below, where short-circuiting
        // would skip it on turns that draw anyway.
        const bool changed = app.sync_from_plugin();
        // Must be worked out before the input is moved into the context, since it looks at the
        // events.
        const bool draw = due || !drawn || !input.events.empty() || hints_changed || changed;
        if (draw) {
            app.apply_host_hints(ctx);
            drawn = true;
            // The GUI lays out in points: 800 pixels at scale 2 are 400 points.
            const float w_points = static_cast<float>(size.width) / scale;
            const float h_points = static_cast<float>(size.height) / scale;
            const gui_core::Rect screen{{0, 0}, {w_points, h_points}};
            input.time = std::chrono::duration<double>(Clock::now() - start).count();
            input.focused = focused;
            input.screen_rect = screen;
            input.pixels_per_point = scale;
            input.viewport.inner_rect = screen;
            input.viewport.focused = focused;
            gui_core::FullOutput out = ctx.run(std::move(input), [&](gui_core::Context& c) {
                gui_core::CentralPanel().frame(gui_core::Frame::none()).show(c, [&](gui_core::Ui& ui) { app.ui(ui); });
            });
            const auto primitives = ctx.tessellate(out.shapes, out.pixels_per_point);
            // The size may have changed since the last frame, and the buffer must hold width times
            // height pixels before the renderer and the host get it.
            frame.resize(std::size_t{size.width} * size.height, 0);
            renderer->render(raster_core::SurfaceBuffer(frame.data(), frame.size(), size.width, size.height),
                             primitives, out.textures_delta, out.pixels_per_point);
            host.descriptor.present_frame(frame.data(), frame.size(), size.width, size.height);
            const std::uint32_t cursor = embedded::cursor_code(out.platform_output.cursor_icon);
            // The host hears of a cursor only when it changes; last_cursor starts empty, so the
            // first frame sends one.
            if (host.last_cursor != cursor) {
                host.descriptor.cursor(cursor);
                host.last_cursor = cursor;
            }
            // A drawn frame replaces the old deadline with its own request. Infinite, negative or
            // huge delays mean no deadline, which also keeps the conversion to clock ticks from
            // overflowing.
            has_deadline = false;
            if (std::isfinite(out.repaint_delay) && out.repaint_delay >= 0.0 && out.repaint_delay < 1.0e6) {
                deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(out.repaint_delay));
                has_deadline = true;
            }
            // Has to come before the output is given back to the context below. A recorder that
            // reports failure is dropped and not called again.
            if (args.recorder && !args.recorder->record(out.accessibility)) args.recorder.reset();
            ctx.reuse_output(std::move(out));
        }
        const Clock::time_point now = Clock::now();
        std::optional<nanoseconds> until;
        if (has_deadline) until = std::max(nanoseconds(0), std::chrono::duration_cast<nanoseconds>(deadline - now));
        const nanoseconds wait = turn_wait(draw, std::chrono::duration_cast<nanoseconds>(now - t0), until);
        // A zero wait skips the host's callback and the next turn starts immediately.
        if (auto ms = schedule_ms(wait)) host.descriptor.schedule(*ms, kScheduleMaxMs);
    }
    // The application must still be alive for this call, so it precedes the releases. They finish
    // before the thread ends, and so before a join returns.
    app.flush_pending_edit();
    renderer.reset();
    ctx = gui_core::Context();
    std::vector<std::uint32_t>().swap(frame);
    args.messages.reset();
    args.app.reset();
}

}  // namespace

// Drawing after 5 ms with a deadline 20 ms away waits max(11, 20) = 20 ms; with the deadline
// already due it still waits 11 ms, which holds the frame rate down. A deadline 100 ms away is cut
// to 25 ms, so messages and input are looked at again by then.
nanoseconds turn_wait(bool drew, nanoseconds since_turn_start, std::optional<nanoseconds> until_deadline) {
    nanoseconds wait;
    if (drew) {
        wait = std::max(nanoseconds(0), nanoseconds(kFrameTime) - since_turn_start);
        if (until_deadline) wait = std::max(wait, *until_deadline);
    } else {
        wait = until_deadline ? std::max(nanoseconds(0), *until_deadline) : nanoseconds(kIdleWait);
    }
    return std::min(wait, nanoseconds(kIdleWait));
}

std::optional<std::uint32_t> schedule_ms(nanoseconds wait) {
    // Rounding down could give 0 for a short wait such as 0.4 ms, so the clamp raises it to 1.
    if (wait <= nanoseconds(0)) return std::nullopt;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wait).count();
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(ms, 1, kScheduleMaxMs));
}

SurfaceEditor::~SurfaceEditor() { close_and_join(); }

std::optional<SurfaceEditor> SurfaceEditor::spawn(std::unique_ptr<EditorApplication> app,
                                                  const FrameSurfaceDescriptor& descriptor, std::uint32_t width,
                                                  std::uint32_t height, float scale, std::uint64_t attach_number,
                                                  std::unique_ptr<AccessibilityRecorder> recorder) {
    if (!app || !descriptor.has_callbacks()) return std::nullopt;
    auto [sender, receiver] = sync_core::make_channel<EditorViewMessage>(kMessageCapacity);
    // The lambda must carry move-only members, and a shared pointer to them keeps it copyable.
    // Zero sides become 1 here.
    auto args = std::make_shared<RunArgs>(RunArgs{descriptor, std::max<std::uint32_t>(width, 1),
                                                  std::max<std::uint32_t>(height, 1), scale, std::move(app),
                                                  std::move(receiver), std::move(recorder)});
    SurfaceEditor editor;
    try {
        editor.thread_ = sync_core::spawn_named("kestova-editor-" + std::to_string(attach_number),
                                                [args] { run(std::move(*args)); });
    } catch (const std::system_error&) {
        // The locals still own the application, recorder and both channel ends, so returning
        // releases them.
        return std::nullopt;
    }
    editor.sender_ = std::move(sender);
    return editor;
}

void SurfaceEditor::send(const EditorViewMessage& message) { (void)sender_.send(message); }

// Does nothing when no thread is attached, as after an earlier call or a move, so the destructor
// can call it again. It must not run on the editor thread, which would then join itself.
void SurfaceEditor::close_and_join() {
    if (!thread_.joinable()) return;
    (void)sender_.send(EditorViewMessage::close());
    thread_.join();
    // Dropped only after the join, since the close message above needs it.
    sender_.reset();
}

}  // namespace kestova::platform::editor
