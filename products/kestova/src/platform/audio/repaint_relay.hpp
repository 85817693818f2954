// A repaint callback that the audio thread may call without waiting: it only marks a repaint as
// wanted and wakes a thread of its own ("kestova repaint"), which calls the UI's repaint request.
// The UI's request takes a lock shared with the UI thread and writes to the window system's
// connection; on the audio thread either can take as long as the UI thread or the display
// server makes it, which is time the audio thread does not have.
//
// Threads: the returned callback may be called from any thread; on the caller's side it is one
// atomic exchange and, when no repaint is pending yet, one semaphore post (no lock, no
// allocation). Requests made while one is pending are one request. `repaint` runs on the relay's
// thread only. The thread ends when the last copy of the callback goes; that copy's owner waits
// for it, so the last copy must not be dropped on the audio thread (the engine's copies go on
// the output worker's and the UI's threads).
#pragma once

#include <functional>

#include "platform/audio/engine_controls.hpp"

namespace kestova::platform::audio {

RepaintCallback make_relayed_repaint_callback(std::function<void()> repaint);

}  // namespace kestova::platform::audio
