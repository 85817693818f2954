// Blocking channels between ordinary threads: the engine's control threads, the settings writer,
// the editor's window thread and the workers behind dialogs and device lists.
//
// Every operation takes the channel's mutex and the blocking ones wait on its condition variable,
// so the audio thread never touches a channel (it has the rings and mailboxes).
//
// One receiving end (move-only) and any number of sending ends (a Sender copies). Each end is used
// by one thread at a time; different ends, copies of a Sender included, may be used from
// different threads at once.
//
// Capacity: bounded (capacity >= 1), where send waits while the channel is full; or rendezvous
// (capacity 0), where send returns once the receiver took the message. try_send never waits: it
// fails when the channel is full (always, for a rendezvous channel) or the receiver is gone.
//
// Closing: the channel closes for the receiver when every sender is gone (reset or destroyed);
// the receiver still gets what was queued before, then none. When the receiver is gone, every
// send fails at once, a waiting one wakes and fails, and what was queued is dropped (destroyed
// outside the lock).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace sync_core {

namespace chan_detail {
template <class T>
struct State {
    std::mutex m;
    std::condition_variable cv;
    std::deque<T> q;
    std::size_t capacity = 1;
    std::size_t senders = 0;
    bool receiver = true;
    std::uint64_t pushed = 0;
    std::uint64_t taken = 0;
};
}  // namespace chan_detail

enum class RecvStatus { Value, Timeout, Closed };

template <class T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<chan_detail::State<T>> s) : s_(std::move(s)) { add(); }
    Sender(const Sender& o) : s_(o.s_) { add(); }
    Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
    Sender& operator=(Sender o) noexcept {
        reset();
        s_ = std::move(o.s_);
        return *this;
    }
    ~Sender() { reset(); }

    explicit operator bool() const { return s_ != nullptr; }

    // False when the receiver is gone (for a rendezvous channel: gone before it took the message).
    bool send(T value) {
        if (!s_) return false;
        std::unique_lock lock(s_->m);
        if (!s_->receiver) return false;
        if (s_->capacity > 0) {
            s_->cv.wait(lock, [&] { return s_->q.size() < s_->capacity || !s_->receiver; });
            if (!s_->receiver) return false;
            s_->q.push_back(std::move(value));
            ++s_->pushed;
            s_->cv.notify_all();
            return true;
        }
        s_->q.push_back(std::move(value));
        const std::uint64_t id = ++s_->pushed;
        s_->cv.notify_all();
        s_->cv.wait(lock, [&] { return s_->taken >= id || !s_->receiver; });
        return s_->taken >= id;
    }

    // Never waits: false when the channel is full (a rendezvous channel always is) or the
    // receiver is gone.
    bool try_send(T value) {
        if (!s_) return false;
        std::lock_guard lock(s_->m);
        if (!s_->receiver || s_->q.size() >= s_->capacity) return false;
        s_->q.push_back(std::move(value));
        ++s_->pushed;
        s_->cv.notify_all();
        return true;
    }

    void reset() {
        if (!s_) return;
        {
            std::lock_guard lock(s_->m);
            --s_->senders;
            s_->cv.notify_all();
        }
        s_.reset();
    }

private:
    void add() {
        if (!s_) return;
        std::lock_guard lock(s_->m);
        ++s_->senders;
    }
    std::shared_ptr<chan_detail::State<T>> s_;
};

template <class T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<chan_detail::State<T>> s) : s_(std::move(s)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& o) noexcept {
        reset();
        s_ = std::move(o.s_);
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { reset(); }

    explicit operator bool() const { return s_ != nullptr; }

    // Waits for a message; none when every sender is gone and nothing is left.
    std::optional<T> recv() {
        std::optional<T> out;
        recv_until(std::nullopt, out);
        return out;
    }

    RecvStatus recv_for(std::chrono::milliseconds timeout, std::optional<T>& out) {
        return recv_until(std::chrono::steady_clock::now() + timeout, out);
    }

    RecvStatus try_recv(std::optional<T>& out) { return recv_until(std::chrono::steady_clock::time_point{}, out); }

    // Never waits: the next message, or none when nothing is queued.
    std::optional<T> try_recv() {
        std::optional<T> out;
        try_recv(out);
        return out;
    }

    void reset() {
        if (!s_) return;
        std::deque<T> left;
        {
            std::lock_guard lock(s_->m);
            s_->receiver = false;
            left.swap(s_->q);
            s_->cv.notify_all();
        }
        s_.reset();
    }

private:
    RecvStatus recv_until(std::optional<std::chrono::steady_clock::time_point> deadline, std::optional<T>& out) {
        if (!s_) return RecvStatus::Closed;
        std::unique_lock lock(s_->m);
        auto ready = [&] { return !s_->q.empty() || s_->senders == 0; };
        if (deadline) {
            if (!s_->cv.wait_until(lock, *deadline, ready)) return RecvStatus::Timeout;
        } else {
            s_->cv.wait(lock, ready);
        }
        if (s_->q.empty()) return RecvStatus::Closed;
        out.emplace(std::move(s_->q.front()));
        s_->q.pop_front();
        ++s_->taken;
        s_->cv.notify_all();
        return RecvStatus::Value;
    }
    std::shared_ptr<chan_detail::State<T>> s_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity) {
    auto s = std::make_shared<chan_detail::State<T>>();
    s->capacity = capacity;
    return {Sender<T>(s), Receiver<T>(s)};
}

// Unbounded: a large capacity is enough for stop messages.
inline constexpr std::size_t kUnbounded = static_cast<std::size_t>(-1);

}  // namespace sync_core
