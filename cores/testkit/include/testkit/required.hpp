// Real components some tests need: a JACK server ("jack"), an X server ("x11") and Ardour's
// scanner and session runner ("ardour"). When one is missing or does not come up, the test fails
// with a one-line reason, so a run can never pass without testing what it claims. A developer's
// own machine may name the components it lacks in KESTOVA_ALLOW_MISSING (a comma list, e.g.
// "jack,x11"); those tests are then skipped, and ctest reports them as skipped.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace testkit {

// Whether `list` (KESTOVA_ALLOW_MISSING's form) names `component`.
bool missing_allowed_by(std::string_view list, std::string_view component);

// Whether KESTOVA_ALLOW_MISSING names `component`.
bool missing_allowed(std::string_view component);

}  // namespace testkit

// Ends the current test, or the fixture's SetUp, because `component` is missing or did not come
// up: a skip when KESTOVA_ALLOW_MISSING names it, a failure otherwise.
#define KESTOVA_COMPONENT_MISSING(component, reason)                                       \
    do {                                                                                   \
        const std::string kestova_missing_reason_ = (reason);                              \
        if (::testkit::missing_allowed(component)) {                                       \
            GTEST_SKIP() << kestova_missing_reason_;                                       \
        }                                                                                  \
        FAIL() << kestova_missing_reason_ << " (set KESTOVA_ALLOW_MISSING=" << (component) \
               << " only where this component cannot run)";                                \
    } while (0)
