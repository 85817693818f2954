// libjack's error messages, shared by the JACK backend and the PortAudio backend.
//
// libjack prints every failed connection attempt. Looking for a server that is not running (each
// device listing does) and keeping PortAudio off JACK fail on purpose, so those messages are
// silenced for the thread that makes the attempt; everything else still reaches stderr.
#pragma once

namespace device_core::jack_messages {

// Installs our message handler once per process (idempotent, thread-safe).
void install();

// While alive, libjack's error messages raised on this thread are dropped.
class Quiet {
public:
    Quiet();
    ~Quiet();
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

private:
    bool was_;
};

}  // namespace device_core::jack_messages
