// Between the output stream's data callback and the renderer: takes the renderer state over on
// the first callback, promotes the callback thread once, cuts the host buffer into fixed chunks
// and writes left and right into the device's channels in the device's sample format.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "backend/chain/float_mode.hpp"
#include "device_core/choice.hpp"
#include "device_core/convert.hpp"
#include "platform/audio/renderer.hpp"

namespace kestova::platform::audio {

struct RealtimePromotion {
    bool pending = false;
    std::uint32_t buffer_frames = 0;
    std::uint32_t sample_rate = 0;
    static RealtimePromotion pending_with(std::uint32_t frames, std::uint32_t rate) { return {true, frames, rate}; }
    static RealtimePromotion done() { return {}; }
};

struct OutputAdapter {
    std::unique_ptr<RenderState> render;
    // One chunk of the host buffer per side: their length is the chunk size.
    std::vector<float> left;
    std::vector<float> right;
    std::uint32_t channels = 2;
    RealtimePromotion promotion;
};

// The hand-over cell between the output worker and the stream's data callback.
struct AdapterSlot {
    std::optional<OutputAdapter> adapter;
    std::atomic<std::uint8_t> taken{0};
};

// One per built output stream.
struct OutputCallbackState {
    std::optional<OutputAdapter> adapter;
    std::shared_ptr<AdapterSlot> slot;
};

namespace output_adapter {

// Walks an interleaved host buffer of `count` samples in chunks of chunk_frames frames; for each
// chunk calls render(frames) (in sub-blocks of at most max_block frames, writing into left/right
// at the given offset) and then writes the converted samples.
template <class T, class RenderFn>
void fill_chunks(T* out, std::size_t count, std::size_t channels, std::size_t chunk_frames, std::span<float> left,
                 std::span<float> right, std::size_t max_block, RenderFn&& render) {
    using Traits = device_core::SampleTraits<T>;
    const std::size_t c = std::max<std::size_t>(channels, 1);
    const std::size_t chunk = std::max<std::size_t>(chunk_frames, 1) * c;
    for (std::size_t start = 0; start < count; start += chunk) {
        const std::size_t len = std::min(chunk, count - start);
        const std::size_t frames = len / c;
        // A device whose buffers exceed the renderer's block gets several renders per chunk.
        for (std::size_t off = 0; off < frames; off += max_block) {
            const std::size_t n = std::min(max_block, frames - off);
            render(left.subspan(off, n), right.subspan(off, n));
        }
        T* chunk_out = out + start;
        for (std::size_t i = 0; i < frames; ++i)
            for (std::size_t j = 0; j < c; ++j)
                chunk_out[i * c + j] = Traits::convert(device_core::output_sample_for_channel(left[i], right[i], j, c));
        for (std::size_t k = frames * c; k < len; ++k) chunk_out[k] = Traits::silence;
    }
}

// The data callback for one sample format.
template <class T>
void on_output(OutputCallbackState& state, T* out, std::size_t count) {
    using Traits = device_core::SampleTraits<T>;
    const backend::ScopedRealtimeFloatMode float_mode;
    if (!state.adapter && state.slot) {
        std::uint8_t expected = 0;
        if (state.slot->taken.compare_exchange_strong(expected, 1, std::memory_order_acq_rel) && state.slot->adapter) {
            state.adapter.emplace(std::move(*state.slot->adapter));
            state.slot->adapter.reset();
        }
    }
    if (!state.adapter || !state.adapter->render) {
        std::fill(out, out + count, Traits::silence);
        return;
    }
    OutputAdapter& a = *state.adapter;
    const RealtimePromotion p = a.promotion;
    a.promotion = RealtimePromotion::done();
    if (p.pending) device_core::promote_current_thread(p.buffer_frames, p.sample_rate);
    RenderState& rs = *a.render;
    fill_chunks(out, count, a.channels, a.left.size(), std::span<float>(a.left), std::span<float>(a.right),
                RenderState::kMaxFrames, [&rs](std::span<float> l, std::span<float> r) { renderer::render(rs, l, r); });
}

}  // namespace output_adapter

}  // namespace kestova::platform::audio
