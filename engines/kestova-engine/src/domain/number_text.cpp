#include "domain/number_text.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace kestova::domain {

std::string fixed_text(double value, int decimals, bool plus) {
    if (decimals < 0) decimals = 0;
    if (decimals > 17) decimals = 17;
    // Room for the 309 integer digits of the largest double, a sign, the point and the decimals.
    char buf[340];
    char* first = buf;
    if (plus && !std::signbit(value)) *first++ = '+';
    const auto r = std::to_chars(first, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc{}) return {};
    return std::string(buf, r.ptr);
}

std::string signed_db_text(double db) { return fixed_text(db, 1, true) + " dB"; }

}  // namespace kestova::domain
