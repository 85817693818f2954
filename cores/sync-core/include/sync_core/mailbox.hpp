// Latest-wins hand-over of boxed values from the UI thread to the audio thread.
//
// The UI thread publishes a heap box; the audio thread takes the newest one with an atomic
// exchange, applies it and sends the box back on a small return ring, so that only the UI thread
// ever frees boxes. A box that cannot go back yet (return ring full or busy) is parked on the
// audio side, and no new box is taken while one is parked.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>

#include "sync_core/spsc_ring.hpp"

namespace sync_core {

template <class T>
class MailboxSender;
template <class T>
class MailboxReceiver;

template <class T>
struct MailboxEnds;

// The shared allocation of one mailbox: the latest slot and the return ring of consumed boxes.
template <class T>
class Mailbox {
public:
    explicit Mailbox(std::size_t return_slots) : returns_(return_slots) {}
    Mailbox(const Mailbox&) = delete;
    Mailbox& operator=(const Mailbox&) = delete;

    // Teardown (last end dropped): the unclaimed latest box, then every returned box.
    ~Mailbox() {
        delete latest_.exchange(nullptr, std::memory_order_seq_cst);
        T* box = nullptr;
        while (returns_.pop_slice(std::span<T*>(&box, 1)) == 1) delete box;
    }

    static MailboxEnds<T> create(std::size_t return_slots);

    SpscRing<T*>& returns() { return returns_; }
    bool has_latest() const { return latest_.load(std::memory_order_seq_cst) != nullptr; }

private:
    friend class MailboxSender<T>;
    friend class MailboxReceiver<T>;

    std::atomic<T*> latest_{nullptr};
    SpscRing<T*> returns_;
};

// The UI thread's end.
template <class T>
class MailboxSender {
public:
    MailboxSender() = default;
    explicit MailboxSender(std::shared_ptr<Mailbox<T>> box) : mailbox_(std::move(box)) {}

    explicit operator bool() const { return mailbox_ != nullptr; }

    // Frees every box the audio thread has returned, then makes `box` the newest value. An older
    // box the audio thread never took is freed here: the newest value always wins.
    void publish(std::unique_ptr<T> box) {
        free_returned();
        T* older = mailbox_->latest_.exchange(box.release(), std::memory_order_seq_cst);
        delete older;
    }

    // Pops and frees returned boxes until the ring is empty or its consumer flag is busy.
    void free_returned() {
        for (;;) {
            T* box = nullptr;
            // One pointer per hold of the consumer flag; 0 means empty or busy.
            if (mailbox_->returns_.pop_slice(std::span<T*>(&box, 1)) != 1) return;
            delete box;
        }
    }

    Mailbox<T>& mailbox() const { return *mailbox_; }

private:
    std::shared_ptr<Mailbox<T>> mailbox_;
};

// The audio thread's end: the ring handle plus the parked box.
template <class T>
class MailboxReceiver {
public:
    MailboxReceiver() = default;
    explicit MailboxReceiver(std::shared_ptr<Mailbox<T>> box) : mailbox_(std::move(box)) {}

    MailboxReceiver(MailboxReceiver&& other) noexcept
        : mailbox_(std::move(other.mailbox_)), parked_(std::exchange(other.parked_, nullptr)) {}
    MailboxReceiver& operator=(MailboxReceiver&& other) noexcept {
        if (this != &other) {
            drop_parked();
            mailbox_ = std::move(other.mailbox_);
            parked_ = std::exchange(other.parked_, nullptr);
        }
        return *this;
    }
    MailboxReceiver(const MailboxReceiver&) = delete;
    MailboxReceiver& operator=(const MailboxReceiver&) = delete;

    // A parked box goes back on the return ring when it can; otherwise it is freed here.
    ~MailboxReceiver() { drop_parked(); }

    explicit operator bool() const { return mailbox_ != nullptr; }

    // Applies every box published until `latest` is empty: `apply(T&)` runs on each taken box,
    // which then goes back on the return ring or is parked. Never waits, never frees.
    template <class Apply>
    void receive(Apply&& apply) {
        if (!mailbox_) return;
        for (;;) {
            if (parked_) {
                if (!mailbox_->returns_.push(parked_)) return;
                parked_ = nullptr;
            }
            T* box = mailbox_->latest_.exchange(nullptr, std::memory_order_seq_cst);
            if (!box) return;
            apply(*box);
            if (!mailbox_->returns_.push(box)) parked_ = box;
        }
    }

    bool has_parked() const { return parked_ != nullptr; }
    Mailbox<T>& mailbox() const { return *mailbox_; }

private:
    void drop_parked() {
        if (!parked_) return;
        if (!mailbox_ || !mailbox_->returns_.push(parked_)) delete parked_;
        parked_ = nullptr;
    }

    std::shared_ptr<Mailbox<T>> mailbox_;
    T* parked_ = nullptr;
};

template <class T>
struct MailboxEnds {
    MailboxSender<T> sender;
    MailboxReceiver<T> receiver;
};

template <class T>
MailboxEnds<T> Mailbox<T>::create(std::size_t return_slots) {
    auto box = std::make_shared<Mailbox<T>>(return_slots);
    return MailboxEnds<T>{MailboxSender<T>(box), MailboxReceiver<T>(box)};
}

}  // namespace sync_core
