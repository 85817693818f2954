#pragma once
// A thread with a name. The full name is kept here (and readable from inside the thread); the
// operating system's copy is cut to its 15-byte limit, at a character boundary.

#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace sync_core {

class NamedThread {
public:
    NamedThread() = default;
    // Starts body on a new thread named name. Throws std::system_error when the thread cannot
    // be started.
    NamedThread(std::string name, std::function<void()> body);
    NamedThread(NamedThread&&) noexcept = default;
    NamedThread& operator=(NamedThread&& other) noexcept;
    NamedThread(const NamedThread&) = delete;
    NamedThread& operator=(const NamedThread&) = delete;
    // Joins a thread that is still running.
    ~NamedThread();

    const std::string& name() const { return name_; }
    bool joinable() const { return thread_.joinable(); }
    void join();

private:
    std::string name_;
    std::thread thread_;
};

// Starts body on a new named thread (as NamedThread does) and hands out the plain thread, for a
// caller that may have to release it without joining. Throws std::system_error like it.
std::thread spawn_named(std::string name, std::function<void()> body);

// The full name of the calling thread when a NamedThread or spawn_named started it, else empty.
const std::string& current_thread_name();

// The name as the operating system gets it: at most 15 bytes, never half a UTF-8 character.
std::string os_thread_name(std::string_view name);

}  // namespace sync_core
