/*
 * Keeps action texts behind a pointer that is allocated only for non-empty text, and collects a
 * frame's actions in a list that push() fills without repeats and take() hands over.
 */
#include "app/core/action.hpp"

#include <algorithm>

namespace kestova::app::core {

ActionText::ActionText(std::string_view text) {
    if (!text.empty()) text_ = std::make_unique<std::string>(text);
}

ActionText::ActionText(std::string text) {
    if (!text.empty()) text_ = std::make_unique<std::string>(std::move(text));
}

ActionText::ActionText(const ActionText& other) : ActionText(other.view()) {}

ActionText& ActionText::operator=(const ActionText& other) {
    // The copy is complete before it is moved in, so a failed allocation leaves the old text
    // intact.
    if (this != &other) *this = ActionText(other);
    return *this;
}

std::string_view ActionText::view() const { return text_ ? std::string_view(*text_) : std::string_view(); }

void ActionQueue::push(Action action) {
    if (std::find(actions_.begin(), actions_.end(), action) != actions_.end()) return;
    actions_.push_back(std::move(action));
}

std::vector<Action> ActionQueue::take() {
    std::vector<Action> out;
    out.swap(actions_);
    return out;
}

}  // namespace kestova::app::core
