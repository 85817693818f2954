/*
 * Turns the master strip's numbers into text, a form choice and queued actions. Its functions keep
 * no state, so each result depends on the arguments alone.
 */
#include "ui/panels/master/values.hpp"
#include "domain/number_text.hpp"

#include <cmath>

namespace kestova::ui::panels::master {

std::string gain_reduction_text(float db) { return domain::fixed_text(db > 0.0f ? db : 0.0f, 1) + " dB"; }

std::string peak_text(float db) {
    // Written as a negated comparison so that NaN also gives the dash.
    if (!(db > -59.0f)) return "\u2014";
    return domain::signed_db_text(db);
}

float rounded_tempo(float bpm) { return std::round(bpm); }

bool wide_form(float width) { return width >= 260.0f; }

void push_control(const ControlEvents& e, const app::core::ParamTarget& target, const app::core::Action& value,
                  app::core::ActionQueue& queue) {
    if (e.drag_started) {
        queue.push(app::core::Action::BeginParameterGesture{target});
        // Pushed even without a change, so a gesture has a value before its end; the else below
        // prevents a second one.
        queue.push(value);
    } else if (e.changed) {
        queue.push(value);
    }
    if (e.drag_stopped) queue.push(app::core::Action::EndParameterGesture{target});
}

}  // namespace kestova::ui::panels::master
