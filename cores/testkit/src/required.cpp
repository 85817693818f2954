/*
 * Decides whether a component may be missing, by looking it up in a comma-separated environment
 * variable. An unset variable allows nothing.
 */
#include "testkit/required.hpp"

#include <cstdlib>

namespace testkit {

bool missing_allowed_by(std::string_view list, std::string_view component) {
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        // Whole items are compared: "a, bc" allows "bc" but not "b". Blank items match nothing,
        // not even an empty component.
        if (!item.empty() && item == component) return true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

bool missing_allowed(std::string_view component) {
    const char* list = std::getenv("KESTOVA_ALLOW_MISSING");
    return list != nullptr && missing_allowed_by(list, component);
}

}  // namespace testkit
