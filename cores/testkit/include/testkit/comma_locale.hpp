// A locale whose decimal mark is a comma, for tests of what code writes under one: de_DE.UTF-8,
// compiled by localedef (from the package locales) into a folder of the test's own, so that it
// needs no root rights and leaves the system's locales alone. A program finds it through
// LOCPATH; the test process itself too, when LOCPATH is set before setlocale is called.
#pragma once

#include <filesystem>
#include <string>

namespace testkit {

inline constexpr const char* kCommaLocale = "de_DE.UTF-8";

// Compiles kCommaLocale into `folder` (created), which then serves as LOCPATH. Empty when it is
// there, else a one-line reason. Takes some seconds.
std::string make_comma_locale(const std::filesystem::path& folder);

}  // namespace testkit
