/*
 * Moves repaint calls to a separate thread: request raises a flag and posts the semaphore only if
 * the flag was down, and run sleeps on that semaphore.
 */
#include "platform/audio/repaint_relay.hpp"

#include <semaphore.h>

#include <atomic>
#include <memory>
#include <thread>

#include "sync_core/named_thread.hpp"

namespace kestova::platform::audio {

namespace {

class Relay {
public:
    explicit Relay(std::function<void()> repaint) : repaint_(std::move(repaint)) {
        ::sem_init(&wake_, 0, 0);
        thread_ = sync_core::spawn_named("kestova repaint", [this] { run(); });
    }
    ~Relay() {
        // The flag is stored before the post, so the woken thread finds it and returns instead of
        // repainting.
        stop_.store(true, std::memory_order_release);
        ::sem_post(&wake_);
        thread_.join();
        ::sem_destroy(&wake_);
    }
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    void request() {
        if (!wanted_.exchange(true, std::memory_order_acq_rel)) ::sem_post(&wake_);
    }

private:
    void run() {
        for (;;) {
            while (::sem_wait(&wake_) != 0) {
            }  // EINTR: wait again
            if (stop_.load(std::memory_order_acquire)) return;
            // Lowered before the call, so that a request arriving while repaint_ runs posts again;
            // lowering it afterwards would lose that request.
            wanted_.store(false, std::memory_order_release);
            if (repaint_) repaint_();
        }
    }

    std::function<void()> repaint_;
    sem_t wake_;
    std::atomic<bool> wanted_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

RepaintCallback make_relayed_repaint_callback(std::function<void()> repaint) {
    auto relay = std::make_shared<Relay>(std::move(repaint));
    return make_repaint_callback([relay] { relay->request(); });
}

}  // namespace kestova::platform::audio
