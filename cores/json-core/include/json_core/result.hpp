#pragma once
// A value or an error, for the operations of this library and of the file formats built on it.

#include <string>

#include "result_core/result.hpp"

namespace json_core {

// A reader or writer failure. A reader message ends with " at line L column C".
struct Error {
    std::string message;
    friend bool operator==(const Error&, const Error&) = default;
};

template <class T, class E = Error>
using Result = result_core::Result<T, E>;

}  // namespace json_core
