// The thread "kestova capture": opens the input device at the engine's rate, folds its first one
// or two channels into mono and pushes it into the capture ring in batches of 128 samples.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "result_core/result.hpp"
#include "device_core/choice.hpp"
#include "platform/audio/audio_error.hpp"
#include "sync_core/channel.hpp"
#include "sync_core/spsc_ring.hpp"

namespace kestova::platform::audio::capture {

struct Ready {};
using ReadyMessage = result_core::Result<Ready, AudioError>;
struct Stop {};

struct Inputs {
    sync_core::Receiver<Stop> stop;
    sync_core::Sender<ReadyMessage> ready;
    std::optional<std::string> device_name;
    std::uint32_t sample_rate = 48000;
    sync_core::RingProducer<float> ring;
};

struct InputState {
    sync_core::RingProducer<float> ring;
    std::size_t channels = 1;
    // Which channels have a source wired to them, where the backend tells (JACK ports); none
    // counts every channel.
    std::shared_ptr<const device_core::StreamState> sources = nullptr;
};

inline constexpr std::size_t kBatch = 128;

template <class T>
inline float input_sample(T s) {
    if constexpr (std::is_same_v<T, float>) return s;
    else if constexpr (std::is_same_v<T, std::int16_t>) return static_cast<float>(s) * (1.0f / 32768.0f);
    else if constexpr (std::is_same_v<T, std::int32_t>) return static_cast<float>(s) * (1.0f / 2147483648.0f);
    else return (static_cast<float>(s) - 32768.0f) * (1.0f / 32768.0f);
}

// The input data callback for one readable format (f32, i16, i32, u16). Of two channels, one
// with nothing wired to it is left out of the fold: it reads silence and would halve the other.
template <class T>
void on_input(InputState& state, const T* in, std::size_t len) {
    const std::size_t c = std::max<std::size_t>(state.channels, 1);
    const std::size_t n = len - len % c;
    if (n < c) return;
    const std::uint32_t wired =
        state.sources ? state.sources->connected.load(std::memory_order_acquire) : ~std::uint32_t{0};
    const bool first = (wired & 1u) != 0, second = (wired & 2u) != 0;
    const std::size_t only = first == second ? c : first ? 0 : 1;  // c: both count
    float batch[kBatch] = {};
    std::size_t k = 0;
    for (std::size_t f = 0; f < n; f += c) {
        const float x = c == 1     ? input_sample(in[f])
                        : only < c ? input_sample(in[f + only])
                                   : (input_sample(in[f]) + input_sample(in[f + 1])) * 0.5f;
        batch[k++] = x;
        if (k == kBatch) {
            if (state.ring) state.ring.push_slice(std::span<const float>(batch, k));
            k = 0;
        }
    }
    if (k > 0 && state.ring) state.ring.push_slice(std::span<const float>(batch, k));
}

// The thread body; everything it reports goes over the ready channel.
void run(Inputs inputs);

}  // namespace kestova::platform::audio::capture
