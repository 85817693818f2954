// A poll-based run loop with the host interface that Linux VST3 plug-ins register with.
#include "plugin/vst3/tests/host_run_loop.hpp"

#include <poll.h>
#include <travesty/base.h>
#include <travesty/view.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace kestova::plugin::vst3::test {

// Holds all of the loop's data and the functions the plug-in calls through its table. Those
// functions are static because a table entry gets a bare self pointer; of() turns it back into a
// State. Each entry in timers and fds owns one reference on its handler, taken when it is added
// and dropped when it is removed or the loop is destroyed.
struct HostRunLoop::State {
    struct Timer {
        v3_timer_handler** handler;
        std::uint64_t ms;
        std::chrono::steady_clock::time_point due;
    };
    struct Fd {
        v3_event_handler** handler;
        int fd;
    };
    struct Watched {
        int fd;
        std::function<void()> on_ready;
    };
    // What the plug-in's pointer points at. The table pointer must stay the first member, because
    // interface() casts the address of this struct to v3_run_loop** and callers read the table
    // from its first word.
    struct Object {
        const v3_run_loop_cpp* table;
        State* state;
    };

    Object object{nullptr, this};
    // Only a tally of the references taken and given back. Reaching 0 frees nothing, since the
    // State belongs to the HostRunLoop.
    std::atomic<std::uint32_t> refs{0};
    std::vector<Timer> timers;
    std::vector<Fd> fds;
    std::vector<Watched> watched;

    static State* of(void* self) { return static_cast<Object*>(self)->state; }

    static v3_result V3_API query(void* self, const v3_tuid iid, void** obj) {
        if (std::memcmp(iid, v3_funknown_iid, 16) == 0 || std::memcmp(iid, v3_run_loop_iid, 16) == 0) {
            of(self)->refs.fetch_add(1);
            *obj = self;
            return V3_OK;
        }
        *obj = nullptr;
        return V3_NO_INTERFACE;
    }
    static std::uint32_t V3_API ref(void* self) { return of(self)->refs.fetch_add(1) + 1; }
    static std::uint32_t V3_API unref(void* self) { return of(self)->refs.fetch_sub(1) - 1; }

    // The same handler may be registered more than once: two calls make two entries and two
    // references, and each unregister_fd call removes the first match only.
    static v3_result V3_API register_fd(void* self, v3_event_handler** h, int fd) {
        if (!h || fd < 0) return V3_INVALID_ARG;
        v3_cpp_obj_ref(h);
        of(self)->fds.push_back({h, fd});
        return V3_OK;
    }
    static v3_result V3_API unregister_fd(void* self, v3_event_handler** h) {
        auto& fds = of(self)->fds;
        const auto it = std::find_if(fds.begin(), fds.end(), [&](const Fd& f) { return f.handler == h; });
        if (it == fds.end()) return V3_INVALID_ARG;
        // The entry goes before its reference does. Dropping the last reference can destroy the
        // handler, and the list must not hold a dead pointer by then.
        fds.erase(it);
        v3_cpp_obj_unref(h);
        return V3_OK;
    }
    static v3_result V3_API register_timer(void* self, v3_timer_handler** h, std::uint64_t ms) {
        // A period of 0 would be due on every pass and cut every poll to a zero wait, so it is
        // refused.
        if (!h || ms == 0) return V3_INVALID_ARG;
        v3_cpp_obj_ref(h);
        of(self)->timers.push_back({h, ms, std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)});
        return V3_OK;
    }
    static v3_result V3_API unregister_timer(void* self, v3_timer_handler** h) {
        auto& timers = of(self)->timers;
        const auto it = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.handler == h; });
        if (it == timers.end()) return V3_INVALID_ARG;
        timers.erase(it);
        v3_cpp_obj_unref(h);
        return V3_OK;
    }
};

namespace {
// Entries are matched by position, so they must keep the order of the interface: the three
// FUnknown functions, then the four of the run loop. The table is shared by all loops, as it holds
// no state of its own.
const v3_run_loop_cpp kLoopTable = {{HostRunLoop::State::query, HostRunLoop::State::ref, HostRunLoop::State::unref},
                                    {HostRunLoop::State::register_fd, HostRunLoop::State::unregister_fd,
                                     HostRunLoop::State::register_timer, HostRunLoop::State::unregister_timer}};
}  // namespace

HostRunLoop::HostRunLoop() : state_(std::make_unique<State>()) { state_->object.table = &kLoopTable; }

HostRunLoop::~HostRunLoop() {
    // Handlers still registered lose the loop's references.
    for (auto& t : state_->timers) v3_cpp_obj_unref(t.handler);
    for (auto& f : state_->fds) v3_cpp_obj_unref(f.handler);
}

// Hands out the pointer without counting a reference. The address stays valid because the State
// sits on the heap and never moves.
v3_run_loop** HostRunLoop::interface() { return reinterpret_cast<v3_run_loop**>(&state_->object); }

void HostRunLoop::watch(int fd, std::function<void()> on_ready) {
    state_->watched.push_back({fd, std::move(on_ready)});
}

void HostRunLoop::run_once(std::chrono::milliseconds max_wait) {
    using clock = std::chrono::steady_clock;
    auto& s = *state_;
    // This reading serves only to work out the wait. It is too old for deciding which timers are
    // due once the poll and the callbacks have run.
    auto now = clock::now();
    auto wait = max_wait;
    // Rounded up: a timer due in under a millisecond would otherwise make the poll return at once
    // until it is due, spinning the loop for that last millisecond of every period.
    for (const auto& t : s.timers)
        wait = std::min(
            wait, std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(t.due - now)));
    // Registered fds come first and watched ones after them, and results are found again by that
    // position. With two registered and one watched, the watched fd is at index 2.
    std::vector<pollfd> pfds;
    for (const auto& f : s.fds) pfds.push_back({f.fd, POLLIN, 0});
    for (const auto& w : s.watched) pfds.push_back({w.fd, POLLIN, 0});
    ::poll(pfds.data(), pfds.size(), static_cast<int>(wait.count()));

    // Callbacks may register and unregister: serve copies, and only entries still registered.
    const auto fds = s.fds;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        // Poll reports hang-ups and errors without being asked for them. They are passed on as
        // well, so a handler learns that its other end has closed.
        if (!(pfds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const bool still =
            std::any_of(s.fds.begin(), s.fds.end(), [&](const State::Fd& f) { return f.handler == fds[i].handler; });
        if (still) v3_cpp_obj(fds[i].handler)->on_fd_is_set(fds[i].handler, fds[i].fd);
    }
    const auto watched = s.watched;
    for (std::size_t i = 0; i < watched.size(); ++i)
        if (pfds[fds.size() + i].revents & (POLLIN | POLLHUP | POLLERR)) watched[i].on_ready();

    now = clock::now();
    // Due handlers are collected before any of them is called, because on_timer may register or
    // unregister timers and so invalidate an iteration over the list.
    std::vector<v3_timer_handler**> due;
    for (auto& t : s.timers) {
        if (t.due > now) continue;
        due.push_back(t.handler);
        // Counted from now and not from the old due time, so missed ticks are dropped: a 20 ms
        // timer due at 100 and served at 130 is next due at 150, not 120.
        t.due = now + std::chrono::milliseconds(t.ms);
    }
    for (auto** h : due) {
        const bool still =
            std::any_of(s.timers.begin(), s.timers.end(), [&](const State::Timer& t) { return t.handler == h; });
        if (!still) continue;
        v3_cpp_obj_ref(h);  // a timer that unregisters itself stays alive through its call
        v3_cpp_obj(h)->on_timer(h);
        v3_cpp_obj_unref(h);
    }
}

void HostRunLoop::run_until(std::chrono::steady_clock::time_point deadline) {
    while (true) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return;
        // The cast cuts off fractions, so 0.4 ms left would become a wait of 0 and spin; the added
        // millisecond makes it 1. With 200 ms left the wait is capped at 50.
        run_once(std::min(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + std::chrono::milliseconds(1),
            std::chrono::milliseconds(50)));
    }
}

std::size_t HostRunLoop::timer_count() const { return state_->timers.size(); }
std::size_t HostRunLoop::handler_count() const { return state_->fds.size(); }
// Listed in order of registration, with a handler registered twice appearing twice.
std::vector<std::uint64_t> HostRunLoop::timer_periods() const {
    std::vector<std::uint64_t> out;
    for (const auto& t : state_->timers) out.push_back(t.ms);
    return out;
}
std::uint32_t HostRunLoop::outside_references() const { return state_->refs.load(); }

}  // namespace kestova::plugin::vst3::test
