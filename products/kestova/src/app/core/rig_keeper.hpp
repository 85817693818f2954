// The rig that outlives the sessions over it: a plug-in instance's, which hosts show through one
// editor view after another (most destroy the view when the editor is closed and make a new one
// when it is opened again). Each session hands its rig in whenever it changed, and a new one
// takes it up, so its name, baseline and edited mark, A/B slots and history continue where the
// last view left them; two views open at once follow each other.
//
// Threads: any (a window editor runs on the host's UI thread, a surface editor on a thread of its
// own). A lock guards the rig; the number of the last rig handed in is read without it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include "app/core/rig_session.hpp"

namespace kestova::app::core {

class RigKeeper {
public:
    // The number of the rig handed in last: 0 until one is, then rising by one with each.
    std::uint64_t number() const { return number_.load(std::memory_order_acquire); }

    // The rig handed in last, and its number; none before any was.
    std::optional<std::pair<KeptRig, std::uint64_t>> take() const {
        std::lock_guard<std::mutex> guard(lock_);
        if (!rig_) return std::nullopt;
        return std::make_pair(*rig_, number_.load(std::memory_order_relaxed));
    }

    // Keeps the session's rig for the sessions that follow, unless it is the one kept already; the
    // number of the rig kept now.
    std::uint64_t hand_in(const RigSession& session) {
        std::lock_guard<std::mutex> guard(lock_);
        std::uint64_t number = number_.load(std::memory_order_relaxed);
        if (rig_ && session.holds(*rig_)) return number;
        rig_ = session.kept();
        number_.store(++number, std::memory_order_release);
        return number;
    }

private:
    mutable std::mutex lock_;
    std::optional<KeptRig> rig_;
    std::atomic<std::uint64_t> number_{0};
};

}  // namespace kestova::app::core
