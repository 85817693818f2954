#include "app/standalone/repaint.hpp"

#include <mutex>
#include <utility>

namespace kestova::app::standalone {

namespace detail {
struct RepaintShared {
    std::mutex mutex;
    std::function<void()> wake;  // empty once the window is gone
};
}  // namespace detail

void RepaintHandle::call() const {
    if (!shared_) return;
    // The waker runs under the lock so that the window cannot go away in the middle of a call.
    std::lock_guard lock(shared_->mutex);
    if (shared_->wake) shared_->wake();
}

bool RepaintHandle::connected() const {
    if (!shared_) return false;
    std::lock_guard lock(shared_->mutex);
    return static_cast<bool>(shared_->wake);
}

RepaintSource::RepaintSource(std::function<void()> wake) : shared_(std::make_shared<detail::RepaintShared>()) {
    shared_->wake = std::move(wake);
}

RepaintSource::~RepaintSource() { disconnect(); }

void RepaintSource::disconnect() {
    std::function<void()> gone;
    {
        std::lock_guard lock(shared_->mutex);
        gone.swap(shared_->wake);
    }
    // The waker's captures are released outside the lock.
}

}  // namespace kestova::app::standalone
