#pragma once
// A bounded first-in first-out queue between two threads, with one sending and one receiving
// end. Releasing an end closes the queue for the other side; a closed queue still delivers what
// was queued before it closed.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace kestova::storage {

namespace detail {
template <class T>
struct QueueState {
    explicit QueueState(std::size_t cap) : capacity(cap) {}
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<T> items;
    std::size_t capacity;
    bool sender_open = true;
    bool receiver_open = true;
};
}  // namespace detail

template <class T>
class QueueSender {
public:
    QueueSender() = default;
    explicit QueueSender(std::shared_ptr<detail::QueueState<T>> s) : state_(std::move(s)) {}
    QueueSender(QueueSender&&) noexcept = default;
    QueueSender& operator=(QueueSender&& other) noexcept {
        release();
        state_ = std::move(other.state_);
        return *this;
    }
    ~QueueSender() { release(); }

    // Waits while the queue is full; false when the receiving end is gone.
    bool send(T value) {
        if (!state_) return false;
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [&] { return !state_->receiver_open || state_->items.size() < state_->capacity; });
        if (!state_->receiver_open) return false;
        state_->items.push_back(std::move(value));
        state_->changed.notify_all();
        return true;
    }
    // Never waits; false when full or when the receiving end is gone.
    bool try_send(T value) {
        if (!state_) return false;
        std::lock_guard lock(state_->mutex);
        if (!state_->receiver_open || state_->items.size() >= state_->capacity) return false;
        state_->items.push_back(std::move(value));
        state_->changed.notify_all();
        return true;
    }
    void release() {
        if (!state_) return;
        {
            std::lock_guard lock(state_->mutex);
            state_->sender_open = false;
        }
        state_->changed.notify_all();
        state_.reset();
    }

private:
    std::shared_ptr<detail::QueueState<T>> state_;
};

template <class T>
class QueueReceiver {
public:
    QueueReceiver() = default;
    explicit QueueReceiver(std::shared_ptr<detail::QueueState<T>> s) : state_(std::move(s)) {}
    QueueReceiver(QueueReceiver&&) noexcept = default;
    QueueReceiver& operator=(QueueReceiver&& other) noexcept {
        release();
        state_ = std::move(other.state_);
        return *this;
    }
    ~QueueReceiver() { release(); }

    // Waits for the next item; none once the queue is closed and empty.
    std::optional<T> receive() {
        if (!state_) return std::nullopt;
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [&] { return !state_->items.empty() || !state_->sender_open; });
        return pop_locked();
    }
    // Never waits.
    std::optional<T> try_receive() {
        if (!state_) return std::nullopt;
        std::lock_guard lock(state_->mutex);
        return pop_locked();
    }
    void release() {
        if (!state_) return;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_open = false;
            state_->items.clear();
        }
        state_->changed.notify_all();
        state_.reset();
    }

private:
    std::optional<T> pop_locked() {
        if (state_->items.empty()) return std::nullopt;
        std::optional<T> v(std::move(state_->items.front()));
        state_->items.pop_front();
        state_->changed.notify_all();
        return v;
    }

    std::shared_ptr<detail::QueueState<T>> state_;
};

template <class T>
std::pair<QueueSender<T>, QueueReceiver<T>> make_bounded_queue(std::size_t capacity) {
    auto state = std::make_shared<detail::QueueState<T>>(capacity);
    return {QueueSender<T>(state), QueueReceiver<T>(state)};
}

}  // namespace kestova::storage
