/*
 * Holds one notice at a time; a new one replaces the old entirely.
 */
#include "storage/status_notice.hpp"

namespace kestova::storage {

void StatusNotice::set(std::uint8_t kind, std::string_view text, Clock::time_point now) {
    text_ = std::string(text);
    kind_ = kind;
    set_at_ = now;
}

void StatusNotice::expire(Clock::time_point now) {
    // At exactly kInfoLifetime the text still stays.
    if (text_ && kind_ == Info && now - set_at_ > kInfoLifetime) text_.reset();
}

}  // namespace kestova::storage
