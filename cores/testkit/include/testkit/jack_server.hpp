// A dummy JACK server of a test's own, under a fresh name that starts with kJackNamePrefix.
//
// JACK keeps a machine-wide registry with room for eight servers. A server that ends without its
// own cleanup (killed, or its test crashed) keeps its slot and leaves its socket and semaphore
// files in /dev/shm; after eight of those no server can start. So the server runs in a process
// group of its own that stop() kills whole, and every new server first clears what servers of
// this prefix left behind once their process is gone.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace testkit {

inline constexpr std::string_view kJackNamePrefix = "kestova-test-";

class JackServer {
public:
    // Chooses the name and clears the leftovers of earlier servers; starts nothing yet.
    JackServer();
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    const std::string& name() const { return name_; }

    // Runs `jackd --no-realtime -t 10000 -n <name> -d dummy -r <rate> -p <period>` and waits until
    // it takes a client (`jack_wait -c`), within testkit's generous limit. Empty when the server
    // is up, else a one-line reason.
    std::string start(unsigned rate = 48000, unsigned period = 256);

    // Ends the server's process group (SIGTERM, then SIGKILL after 3 s), waits for it and clears
    // anything it left behind. Does nothing when no server runs.
    void stop();

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // What the server printed so far (kept after stop() until the object goes), for a failing
    // test to show why a client lost its server.
    std::string output() const;

private:
    std::string name_;
    std::string log_path_;
    pid_t pid_ = -1;
};

// One taken slot of JACK's table of servers, the registry "jack-shm-registry" in the shared
// memory folder. jackd2 keeps eight slots, takes a slot back only from a dead server of its own
// name, and exits without a word when it finds none free.
struct JackTableEntry {
    std::string name;  // the server's name
    std::string user;  // the user id it was started by
    pid_t pid = 0;
    bool runs = false;  // its process still runs
};

// The taken slots of the table in `shm_dir`; none when there is no registry there or it is not
// one of the layout jackd2 writes.
std::vector<JackTableEntry> jack_server_table(const std::string& shm_dir = "/dev/shm");

// When every slot of that table is taken, a sentence that says so and names each server; empty
// otherwise.
std::string jack_table_full(const std::string& shm_dir = "/dev/shm");

// Full path of `program` found on PATH, or empty.
std::string find_on_path(std::string_view program);

// Removes the registry entries of this user's servers named kJackNamePrefix... whose process no
// longer runs, and the socket and semaphore files in `shm_dir` of every such name without a
// running server. Returns the names cleared.
std::vector<std::string> clear_stale_jack_servers(const std::string& shm_dir = "/dev/shm");

}  // namespace testkit
