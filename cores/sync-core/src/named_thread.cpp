/*
 * Each spawned thread first stores its full name in a thread-local string, then passes a shortened
 * copy to pthreads, and only then runs the body. NamedThread wraps such a thread and joins it
 * before it is destroyed or replaced.
 */
#include "sync_core/named_thread.hpp"

#include <pthread.h>

namespace sync_core {

namespace {
thread_local std::string t_name;
constexpr std::size_t kOsNameLimit = 15;
}  // namespace

std::string os_thread_name(std::string_view name) {
    if (name.size() <= kOsNameLimit) return std::string(name);
    // name[cut] is the first byte left out. With 14 ASCII bytes and a two-byte character, name[15]
    // is a continuation byte, so cut drops to 14.
    std::size_t cut = kOsNameLimit;
    // Step back over continuation bytes so that a multi-byte character is not split.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return std::string(name.substr(0, cut));
}

std::thread spawn_named(std::string name, std::function<void()> body) {
    return std::thread([full = std::move(name), body = std::move(body)]() mutable {
        t_name = full;
        const std::string os_name = os_thread_name(full);
        pthread_setname_np(pthread_self(), os_name.c_str());
        body();
    });
}

// name_ is declared before thread_, so it is already set when spawn_named copies it.
NamedThread::NamedThread(std::string name, std::function<void()> body)
    : name_(std::move(name)), thread_(spawn_named(name_, std::move(body))) {}

NamedThread& NamedThread::operator=(NamedThread&& other) noexcept {
    if (this != &other) {
        // Assigning over a joinable std::thread would terminate the program.
        if (thread_.joinable()) thread_.join();
        name_ = std::move(other.name_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

NamedThread::~NamedThread() {
    if (thread_.joinable()) thread_.join();
}

void NamedThread::join() {
    if (thread_.joinable()) thread_.join();
}

const std::string& current_thread_name() { return t_name; }

}  // namespace sync_core
