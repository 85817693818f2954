// Typed per-widget records and the three operations with logic of their own: the transition
// step, the cycle start and the confirm dialog's decision memory.
#include "ecomp/state.hpp"

#include <algorithm>
#include <cmath>

namespace ecomp {

using gui_core::Context;
using gui_core::Id;
using gui_core::IdTypeMap;

namespace {
// The dragged node's key has a type of its own so that it cannot be read as another 64-bit record.
struct ChainDrag {
    std::uint64_t node_key = 0;
};
}  // namespace

namespace widget_state {

// The insert, load and remove of a record must name the same type, here float. Changing it in one
// of the three means changing it in the others, or the value is no longer found.
void insert_f32(Context& ctx, Id key, float value) {
    ctx.data_mut([&](IdTypeMap& m) { m.insert_temp<float>(key, value); });
}
std::optional<float> load_f32(const Context& ctx, Id key) {
    return ctx.data([&](const IdTypeMap& m) { return m.get_temp<float>(key); });
}
void remove_f32(Context& ctx, Id key) {
    ctx.data_mut([&](IdTypeMap& m) { m.remove<float>(key); });
}

// The cycle functions below keep their start time as a double too, so a key used for both would
// address the same record.
void insert_f64(Context& ctx, Id key, double value) {
    ctx.data_mut([&](IdTypeMap& m) { m.insert_temp<double>(key, value); });
}

void insert_flag(Context& ctx, Id key, bool flag) {
    ctx.data_mut([&](IdTypeMap& m) { m.insert_temp<bool>(key, flag); });
}
std::optional<bool> load_flag(const Context& ctx, Id key) {
    return ctx.data([&](const IdTypeMap& m) { return m.get_temp<bool>(key); });
}
// An absent flag and a stored false look alike here; a caller that must tell them apart uses
// load_flag.
bool load_flag_or_false(const Context& ctx, Id key) { return load_flag(ctx, key).value_or(false); }

// Wraps the key in ChainDrag, the type that load_drag_state and clear_drag_state ask for under the
// same id.
void insert_drag(Context& ctx, Id key, std::uint64_t node_key) {
    ctx.data_mut([&](IdTypeMap& m) { m.insert_temp<ChainDrag>(key, ChainDrag{node_key}); });
}

}  // namespace widget_state

namespace signal_chain {
std::optional<std::uint64_t> load_drag_state(const Context& ctx, Id key) {
    // The return type is spelled out because the two returns, an integer and nullopt, have
    // different types and could not be deduced.
    return ctx.data([&](const IdTypeMap& m) -> std::optional<std::uint64_t> {
        if (auto d = m.get_temp<ChainDrag>(key)) return d->node_key;
        return std::nullopt;
    });
}
void clear_drag_state(Context& ctx, Id key) {
    ctx.data_mut([&](IdTypeMap& m) { m.remove<ChainDrag>(key); });
}
}  // namespace signal_chain

namespace transition {

namespace {
// A leg counts as finished from this progress on (1 − 2⁻²⁵: the point from which the 32-bit
// progress rounds to 1).
constexpr double kSettled = 0.9999999701976776;

float leg_length(float duration, float from, float to, bool scale) {
    return scale ? duration * std::min(std::fabs(to - from), 1.0f) : duration;
}
// Divides by the length, so advance rules out a zero length before each use.
double raw_progress(double now, double start, float length) {
    return std::clamp((now - start) / static_cast<double>(length), 0.0, 1.0);
}
float progress(double now, double start, float length) {
    const float p = static_cast<float>(raw_progress(now, start, length));
    return std::isfinite(p) ? p : 0.0f;
}
}  // namespace

// Updates the record in one locked step, then computes the value from the copy it returns. The
// bool in the result is true while the leg is still under way.
TransitionValue advance(Context& ctx, Id key, float target, double now, float duration, Easing easing,
                        bool scale_by_distance, bool jump) {
    const auto e = static_cast<std::uint8_t>(easing);
    const std::uint8_t s = scale_by_distance ? 1 : 0;
    const TransitionState next = ctx.data_mut([&](IdTypeMap& m) {
        // Without a record the leg starts and ends at the target, so the first call returns the
        // target at rest instead of animating towards it.
        const TransitionState old =
            m.get_temp<TransitionState>(key).value_or(TransitionState{now, target, target, duration, e, s});
        TransitionState st = old;
        // A start later than now means the clock went back; the value then lands on the target, as
        // it does for a jump or a zero duration.
        if (duration == 0.0f || jump || old.start > now) {
            st.from = target;
            st.start = now;
        } else if (old.to == target && old.duration == duration && old.easing == e && old.scale_by_distance == s) {
            // The running leg goes on.
        } else {
            // The interrupted leg is measured with its own duration, easing and scaling; the new
            // arguments apply only to the leg that begins now.
            const float len = leg_length(old.duration, old.from, old.to, old.scale_by_distance == 1);
            if (old.from == old.to || len == 0.0f || raw_progress(now, old.start, len) >= kSettled) {
                st.from = old.to;
            } else {
                const float k = ease(static_cast<Easing>(old.easing), progress(now, old.start, len));
                // The new leg begins at the value reached so far, which avoids a visible step.
                // From 0 to 1 with k at 0.5, a turn back to 0 starts from 0.5.
                st.from = old.from + (old.to - old.from) * k;
            }
            st.start = now;
        }
        st.to = target;
        st.duration = duration;
        st.easing = e;
        st.scale_by_distance = s;
        m.insert_temp<TransitionState>(key, st);
        return st;
    });

    const float len = leg_length(duration, next.from, target, scale_by_distance);
    if (next.from == target || len == 0.0f) return {target, false};
    const float p = progress(now, next.start, len);
    // The largest float below 1 is still under kSettled, so only a progress of exactly 1 passes.
    // This agrees with the double test above.
    if (static_cast<double>(p) >= kSettled) return {target, false};
    const float k = ease(easing, p);
    return {next.from * (1.0f - k) + target * k, true};
}

}  // namespace transition

namespace cycle {
// The first call stores now and later calls return it. With 5.0 stored, now = 7.0 gives 5.0, while
// now = 3.0 stores and returns 3.0, so the elapsed time is never negative.
double start_time(Context& ctx, Id key, double now) {
    return ctx.data_mut([&](IdTypeMap& m) {
        const std::optional<double> stored = m.get_temp<double>(key);
        const double start = stored && *stored <= now ? *stored : now;
        m.insert_temp<double>(key, start);
        return start;
    });
}
void clear_start(Context& ctx, Id key) {
    ctx.data_mut([&](IdTypeMap& m) { m.remove<double>(key); });
}
}  // namespace cycle

namespace confirm_dialog {
// A decision made in a pass that will be discarded is stored and None is returned. The next pass
// of the same frame, which may see no decision of its own, then returns the stored one.
ConfirmDecision settle_decision(Context& ctx, Id key, std::uint64_t frame_nr, ConfirmDecision pass_decision,
                                bool will_discard) {
    return ctx.data_mut([&](IdTypeMap& m) {
        ConfirmDecision stored = ConfirmDecision::None;
        // A memory from another frame is ignored, so an old decision cannot answer a later dialog.
        if (auto mem = m.get_temp<ConfirmMemory>(key); mem && mem->frame == frame_nr) stored = mem->decision;
        const ConfirmDecision decision = pass_decision != ConfirmDecision::None ? pass_decision : stored;
        if (will_discard) {
            if (decision != ConfirmDecision::None) m.insert_temp<ConfirmMemory>(key, ConfirmMemory{frame_nr, decision});
            else m.remove<ConfirmMemory>(key);
            return ConfirmDecision::None;
        }
        // Erased on delivery, so a stored decision is returned once.
        m.remove<ConfirmMemory>(key);
        return decision;
    });
}
}  // namespace confirm_dialog

}  // namespace ecomp
