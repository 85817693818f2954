// The looping phase clock and the eased transition on top of the stored transition step.
#include "ecomp/animation.hpp"

#include <algorithm>
#include <cmath>

#include "ecomp/state.hpp"

namespace ecomp {

float ease(Easing e, float x) {
    switch (static_cast<std::uint8_t>(e)) {
        case 0: return x;
        case 1: {
            const float r = 1.0f - x;
            return 1.0f - r * r * r;
        }
        default: return (3.0f - 2.0f * x) * x * x;
    }
}

namespace animation {

namespace {
// Frames keep coming at about 60 a second while a clock runs.
constexpr double kCycleRepaintSeconds = 0.016;
}  // namespace

float cycle(gui_core::Context& ctx, std::uint64_t salt, float period, bool reduce, bool active) {
    const gui_core::Id key = gui_core::Id::make(salt::kCycle).with(salt);
    if (!active || reduce || !(period > 0.0f) || !std::isfinite(period)) {
        cycle::clear_start(ctx, key);
        return 0.0f;
    }
    const double now = ctx.time();
    if (!std::isfinite(now)) return 0.0f;
    const double start = cycle::start_time(ctx, key, now);
    ctx.request_repaint_after(kCycleRepaintSeconds);
    const double p = static_cast<double>(period);
    double r = std::fmod(now - start, p);
    if (r < 0.0) r += p;
    const float phase = static_cast<float>(r / p);
    // Narrowing a remainder just below one period may round up to a whole turn.
    return phase < 1.0f ? phase : 0.0f;
}

TransitionValue transition(gui_core::Context& ctx, std::uint64_t salt, float target, float duration, Easing easing,
                           bool snap, bool scale_by_distance) {
    if (!std::isfinite(target)) target = 0.0f;
    double now = ctx.time();
    if (!std::isfinite(now)) now = 0.0;
    if (!std::isfinite(duration) || duration < 0.0f) duration = 0.0f;
    const gui_core::Id key = gui_core::Id::make(salt::kTransition).with(salt);
    const TransitionValue r = transition::advance(ctx, key, target, now, duration, easing, scale_by_distance, snap);
    if (r.animating) ctx.request_repaint();
    return r;
}

float transition_toggle(bool reduced_motion, gui_core::Context& ctx, std::uint64_t salt, bool on, float duration,
                        Easing easing) {
    const TransitionValue r = transition(ctx, salt, on ? 1.0f : 0.0f, duration, easing, reduced_motion, true);
    return std::clamp(r.value, 0.0f, 1.0f);
}

}  // namespace animation
}  // namespace ecomp
