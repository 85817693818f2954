// The values the UI and the audio thread share across engine restarts, and the repaint callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/audio/looper.hpp"

namespace kestova::platform::audio {

// Created once by the application and handed to every engine it starts.
struct EngineControls {
    std::shared_ptr<std::atomic<bool>> bypass;
    std::shared_ptr<std::atomic<bool>> riff_playing;
    std::shared_ptr<std::atomic<std::uint8_t>> riff_choice;  // the renderer uses min(value, 3)
    std::shared_ptr<LooperShared> looper;

    // bypass false, no riff playing, riff 0, looper level 0.85.
    static EngineControls create() {
        return EngineControls{std::make_shared<std::atomic<bool>>(false), std::make_shared<std::atomic<bool>>(false),
                              std::make_shared<std::atomic<std::uint8_t>>(0), std::make_shared<LooperShared>()};
    }
};

// Asks the window to repaint soon. Must not block; callable from any thread (the audio thread
// calls it for meter updates).
using RepaintCallback = std::shared_ptr<const std::function<void()>>;

inline RepaintCallback make_repaint_callback(std::function<void()> fn) {
    return std::make_shared<const std::function<void()>>(std::move(fn));
}

}  // namespace kestova::platform::audio
