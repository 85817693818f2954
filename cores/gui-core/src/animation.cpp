// Value animation: one leg (from, to, start time) per id in the temporary memory.
#include <cmath>

#include "gui_core/context.hpp"

namespace gui_core {

namespace {

struct ValueAnimation {
    float from = 0.0f;
    float to = 0.0f;
    double start = 0.0;
};

// Where a leg stands at `now`, and whether it still moves.
std::pair<float, bool> leg_value(const ValueAnimation& a, double now, float seconds) {
    const double t = (now - a.start) / seconds;
    if (!(t < 1.0)) return {a.to, false};
    const double v = a.from + (static_cast<double>(a.to) - a.from) * t;
    return {static_cast<float>(v), true};
}

}  // namespace

float Context::animate_value_with_time(Id id, float target, float seconds) {
    const double now = time();
    const bool jump = !std::isfinite(target) || !std::isfinite(seconds) || !(seconds > 0.0f) || !std::isfinite(now);
    bool moving = false;
    const float value = data_mut([&](IdTypeMap& memory) {
        ValueAnimation* a = memory.get_temp_ptr<ValueAnimation>(id);
        if (a == nullptr || jump || now < a->start) {
            memory.insert_temp<ValueAnimation>(id, ValueAnimation{target, target, jump ? 0.0 : now});
            return target;
        }
        if (a->to != target) {
            const float reached = leg_value(*a, now, seconds).first;
            // From a value that is not finite no straight line leads anywhere: jump.
            if (!std::isfinite(reached)) {
                *a = ValueAnimation{target, target, now};
                return target;
            }
            *a = ValueAnimation{reached, target, now};
        }
        const auto [v, running] = leg_value(*a, now, seconds);
        moving = running;
        return v;
    });
    if (moving) request_repaint();
    return value;
}

}  // namespace gui_core
