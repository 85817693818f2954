/*
 * Remembers the one open gesture in the context's temporary data, with the pass in which it was
 * last reported. Controls call began, running and ended as they draw; finish must follow them, as
 * it takes silence in the current pass for a lost control.
 */
#include "ui/widgets/gesture_guard.hpp"

#include <cstdint>
#include <optional>

namespace kestova::ui::widgets::gesture_guard {
namespace {

struct OpenGesture {
    app::core::ParamTarget target;
    std::uint64_t reported_pass = 0;  // the cumulative pass in which the drag last reported
};

gui_core::Id key() { return gui_core::Id::make("ks-open-gesture"); }

std::optional<OpenGesture> load(gui_core::Context& ctx) {
    return ctx.data([](gui_core::IdTypeMap& m) { return m.get_temp<OpenGesture>(key()); });
}
void store(gui_core::Context& ctx, std::optional<OpenGesture> g) {
    ctx.data_mut([&](gui_core::IdTypeMap& m) {
        if (g) m.insert_temp<OpenGesture>(key(), *g);
        else m.remove<OpenGesture>(key());
    });
}

}  // namespace

void began(gui_core::Context& ctx, const app::core::ParamTarget& target) {
    // Stamping the current pass stops finish from ending the gesture in the pass that opened it.
    // An earlier record is overwritten.
    store(ctx, OpenGesture{target, ctx.cumulative_pass_nr()});
}

void running(gui_core::Context& ctx, const app::core::ParamTarget& target) {
    auto g = load(ctx);
    if (!g || !(g->target == target)) return;
    g->reported_pass = ctx.cumulative_pass_nr();
    store(ctx, g);
}

void ended(gui_core::Context& ctx, const app::core::ParamTarget& target) {
    const auto g = load(ctx);
    if (g && g->target == target) store(ctx, std::nullopt);
}

void finish(gui_core::Context& ctx, app::core::ActionQueue& queue) {
    const auto g = load(ctx);
    // If the last report came in pass 41 and this is pass 42, the gesture is ended and forgotten,
    // so End is pushed once.
    if (!g || g->reported_pass == ctx.cumulative_pass_nr()) return;
    queue.push(app::core::Action::EndParameterGesture{g->target});
    store(ctx, std::nullopt);
}

}  // namespace kestova::ui::widgets::gesture_guard
