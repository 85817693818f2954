// Flush-to-zero and denormals-are-zero for the threads that run the chain.
//
// Feedback paths (delay, reverb, filter and envelope tails) decay towards zero through the
// denormal range, where every x86 float operation costs a hundred cycles or more: a rig ringing
// out into silence would cost far more than one playing. With both flags set such values read
// and compute as zero. The guard saves the thread's control word and puts it back on scope exit,
// so a host's own floating-point settings survive a call into the engine.
#pragma once

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define KESTOVA_HAS_MXCSR 1
#endif

namespace kestova::backend {

class ScopedRealtimeFloatMode {
public:
#ifdef KESTOVA_HAS_MXCSR
    // Bit 15 flush-to-zero, bit 6 denormals-are-zero.
    static constexpr unsigned kFlags = 0x8040u;

    ScopedRealtimeFloatMode() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFlags); }
    ~ScopedRealtimeFloatMode() { _mm_setcsr(saved_); }
#else
    ScopedRealtimeFloatMode() = default;
    ~ScopedRealtimeFloatMode() = default;
#endif
    ScopedRealtimeFloatMode(const ScopedRealtimeFloatMode&) = delete;
    ScopedRealtimeFloatMode& operator=(const ScopedRealtimeFloatMode&) = delete;

private:
#ifdef KESTOVA_HAS_MXCSR
    unsigned saved_;
#endif
};

}  // namespace kestova::backend
