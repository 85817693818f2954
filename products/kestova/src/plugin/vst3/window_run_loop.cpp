/*
 * Adapts the host's reference-counted run loop to the RunLoop interface, so an editor can wait on
 * a file descriptor and a timer on the host's loop. The host calls a handler through its function
 * table, and the handler forwards to whatever callback the loop object has stored in it. Handlers
 * are counted separately from the loop object, because the host may keep one after the loop object
 * is gone. Stopping therefore unregisters the handler and empties its callback.
 */
#include "plugin/vst3/window_run_loop.hpp"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "plugin/vst3/vst3.hpp"

namespace kestova::plugin::vst3 {
namespace {

using platform::editor::RunLoop;

// One handler object the host holds references to. Its callback is cleared when the window lets
// go, so a host that calls late (or keeps a reference) reaches nothing; a call in progress runs
// on a copy of the callback and a reference of its own, so the callback may drop the loop.
struct Handler {
    // Must stay the first member: the host reads the function table through the object's own
    // address.
    const void* table;
    // Starts at 1 for the reference HostLoop owns and gives back in its destructor.
    std::atomic<std::uint32_t> refs{1};
    std::function<void()> callback;
};

void call(Handler* h);

v3_result V3_API handler_query(void* self, const v3_tuid iid, void** obj);
std::uint32_t V3_API handler_ref(void* self) { return static_cast<Handler*>(self)->refs.fetch_add(1) + 1; }
std::uint32_t V3_API handler_unref(void* self) {
    auto* h = static_cast<Handler*>(self);
    // fetch_sub returns the count before the subtraction, so the caller that took it from 1 to 0
    // deletes the object.
    const std::uint32_t left = h->refs.fetch_sub(1) - 1;
    if (left == 0) delete h;
    return left;
}
void V3_API timer_on_timer(void* self) { call(static_cast<Handler*>(self)); }
void V3_API fd_on_fd(void* self, int) { call(static_cast<Handler*>(self)); }

const v3_timer_handler_cpp kTimerTable = {{handler_query, handler_ref, handler_unref}, {timer_on_timer}};
const v3_event_handler_cpp kFdTable = {{handler_query, handler_ref, handler_unref}, {fd_on_fd}};

v3_result V3_API handler_query(void* self, const v3_tuid iid, void** obj) {
    auto* h = static_cast<Handler*>(self);
    // Both handler kinds share this function; the table address tells which interface besides the
    // base one may be answered.
    const bool timer = h->table == &kTimerTable;
    if (std::memcmp(iid, v3_funknown_iid, 16) == 0 ||
        std::memcmp(iid, timer ? v3_timer_handler_iid : v3_event_handler_iid, 16) == 0) {
        // The pointer handed out carries its own reference, which the receiver must release.
        handler_ref(self);
        *obj = self;
        return V3_OK;
    }
    *obj = nullptr;
    return V3_NO_INTERFACE;
}

void call(Handler* h) {
    handler_ref(h);  // the object outlives a release from inside this call
    // A tick may stop its own timer, which empties h->callback; running the stored function
    // directly would destroy it in mid-call.
    const std::function<void()> callback = h->callback;
    if (callback) callback();
    handler_unref(h);
}

template <class T>
T** as_interface(Handler* h) {
    return reinterpret_cast<T**>(h);
}

std::string refused(const char* call, v3_result code) { return std::string(call) + ": " + std::to_string(code); }

class HostLoop final : public RunLoop {
public:
    // Takes a reference to the loop, and the one reference each handler was made with.
    HostLoop(v3_run_loop** loop, Handler* fd, Handler* timer) : loop_(loop), fd_(fd), timer_(timer) {
        v3_cpp_obj_ref(loop_);
    }
    // A copy would release the same handler and loop references a second time.
    HostLoop(const HostLoop&) = delete;
    HostLoop& operator=(const HostLoop&) = delete;

    ~HostLoop() override {
        // Unregistering needs both the loop and the handlers, so their references are dropped only
        // afterwards, the loop's last.
        unwatch();
        stop_timer();
        release(fd_);
        release(timer_);
        v3_cpp_obj_unref(loop_);
    }

    Result watch(int fd, std::function<void()> ready) override {
        // There is one descriptor handler, so a new watch replaces the previous one.
        unwatch();
        // Set before registering, so a call arriving as soon as the host knows the handler finds
        // its callback.
        fd_->callback = std::move(ready);
        const v3_result r = v3_cpp_obj(loop_)->register_event_handler(loop_, as_interface<v3_event_handler>(fd_), fd);
        if (r != V3_OK) {
            // The registered flag is still false here, so a later unwatch would return early and
            // leave the callback, with all it captured, in place.
            fd_->callback = nullptr;
            return refused("registerEventHandler", r);
        }
        fd_registered_ = true;
        return {};
    }

    void unwatch() override {
        if (!fd_registered_) return;
        v3_cpp_obj(loop_)->unregister_event_handler(loop_, as_interface<v3_event_handler>(fd_));
        fd_registered_ = false;
        fd_->callback = nullptr;
    }

    Result start_timer(std::uint64_t ms, std::function<void()> tick) override {
        // Restarting replaces the running timer, as both would share one handler and callback.
        stop_timer();
        timer_->callback = std::move(tick);
        const v3_result r = v3_cpp_obj(loop_)->register_timer(loop_, as_interface<v3_timer_handler>(timer_), ms);
        if (r != V3_OK) {
            timer_->callback = nullptr;
            return refused("registerTimer", r);
        }
        timer_registered_ = true;
        return {};
    }

    void stop_timer() override {
        if (!timer_registered_) return;
        v3_cpp_obj(loop_)->unregister_timer(loop_, as_interface<v3_timer_handler>(timer_));
        timer_registered_ = false;
        timer_->callback = nullptr;
    }

private:
    static void release(Handler* h) {
        h->callback = nullptr;
        handler_unref(h);
    }

    v3_run_loop** loop_;
    Handler* fd_;
    Handler* timer_;
    bool fd_registered_ = false;
    bool timer_registered_ = false;
};

}  // namespace

std::unique_ptr<RunLoop> window_run_loop(v3_run_loop** loop) {
    if (loop == nullptr) return nullptr;
    // The smart pointers free both handlers if a later allocation throws; they let go only once
    // the HostLoop exists and owns those references.
    std::unique_ptr<Handler> fd(new Handler{&kFdTable, {1}, {}});
    std::unique_ptr<Handler> timer(new Handler{&kTimerTable, {1}, {}});
    auto made = std::make_unique<HostLoop>(loop, fd.get(), timer.get());
    fd.release();
    timer.release();
    return made;
}

}  // namespace kestova::plugin::vst3
