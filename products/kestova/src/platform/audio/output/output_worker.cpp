#include "platform/audio/output/output_worker.hpp"

#include <chrono>
#include <thread>

namespace kestova::platform::audio::output_worker {

using device_core::DeviceError;

BuildResult build_stream(device_core::Device& device, const device_core::StreamConfig& config,
                         device_core::SampleFormat format, const std::shared_ptr<AdapterSlot>& slot,
                         const std::shared_ptr<device_core::StreamStatus>& status, const RepaintCallback& repaint) {
    auto state = std::make_shared<OutputCallbackState>();
    state->slot = slot;
    device_core::DataCallback data = device_core::visit_format(format, [&](auto* tag) -> device_core::DataCallback {
        using T = std::remove_pointer_t<decltype(tag)>;
        return [state](void* p, std::size_t n) { output_adapter::on_output<T>(*state, static_cast<T*>(p), n); };
    });
    // A backend that can tell (JACK) keeps the status's period and rate as the stream runs them.
    device_core::StreamConfig followed = config;
    followed.state = status->live;
    // The window shows the fault at once: with the rack bypassed or nothing playing, no meter
    // asks for a frame that would.
    auto r = device.build_output_stream(followed, format, std::move(data),
                                        [status, repaint](const device_core::StreamError& e) {
                                            device_core::record_stream_error(*status, e);
                                            if (repaint && *repaint) (*repaint)();
                                        });
    if (!r) return DeviceError::stream(r.error());
    return std::move(r.value());
}

void run(Inputs in) {
    auto fail = [&](DeviceError e) {
        // Drop what was built before reporting, so nothing of this engine outlives the report.
        in.seed = EngineSeed{};
        in.startup.send(startup::Failed{std::move(e)});
        in.startup.reset();
        in.status.reset();
        in.stop.reset();
    };

    auto host = device_core::default_host();
    auto found = device_core::find_output_device(*host, in.device_name);
    if (!found.ok()) return fail(std::move(found).error());
    device_core::DevicePtr device = std::move(found).value();

    std::string name;
    if (auto n = device->name()) name = n.value();
    else name = in.device_name ? *in.device_name : "default";

    auto chosen = device_core::choose_output_config(*device, in.sample_rate);
    if (!chosen.ok()) return fail(std::move(chosen).error());
    const device_core::OutputConfig config = chosen.value();
    const std::uint32_t frames = device_core::fixed_buffer_frames(in.buffer_frames, config.buffer);

    // A device that offers one buffer size only runs its own (a JACK server's period).
    const bool own_period = config.buffer && config.buffer->min == config.buffer->max;
    StreamSummary summary{name, config.sample_rate, frames, std::max<std::uint16_t>(config.channels, 1), own_period};
    in.seed.stream_sample_rate = config.sample_rate;
    const std::shared_ptr<std::atomic<std::uint8_t>> riff_choice = in.seed.controls.riff_choice;
    const RepaintCallback repaint = in.seed.repaint;

    auto prepared = renderer::prepare(
        [&](renderer::PrepareStage s) {
            return s == renderer::PrepareStage::Preparing ? in.startup.send(startup::Preparing{})
                                                          : in.startup.send(startup::Prepared{});
        },
        std::move(in.seed));
    if (!prepared) return fail(DeviceError::stream(renderer::kNotAwaited));

    const std::shared_ptr<RiffBank> riffs = prepared.value()->riff_bank();
    auto slot = std::make_shared<AdapterSlot>();
    slot->adapter.emplace(OutputAdapter{
        std::move(prepared).value(), std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f),
        summary.channels,
        in.promote ? RealtimePromotion::pending_with(frames, config.sample_rate) : RealtimePromotion::done()});

    device_core::StreamConfig sc{config.channels, config.sample_rate, frames};
    auto built = build_stream(*device, sc, config.format, slot, in.status, repaint);
    bool host_buffer = false;
    if (!built.ok()) {
        const DeviceError first = built.error();
        sc.fixed_frames.reset();
        built = build_stream(*device, sc, config.format, slot, in.status, repaint);
        if (!built.ok())
            return fail(DeviceError::stream("output stream failed with fixed buffer (" + first.to_string() +
                                            "); default buffer also failed: " + built.error().to_string()));
        host_buffer = true;
    }
    auto stream = std::move(built).value();
    if (auto st = stream->play(); !st.ok()) {
        stream.reset();
        return fail(DeviceError::stream("could not start the output stream: " + st.error()));
    }
    if (host_buffer) {
        // Report the buffer the host actually runs, not the one it refused; the backend may only
        // learn it from the first callback.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        std::optional<std::uint32_t> used = stream->buffer_frames();
        while (!used && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            used = stream->buffer_frames();
        }
        if (used) summary.buffer_frames = *used;
    }

    slot.reset();
    device.reset();
    const bool taken = in.startup.send(startup::Ready{summary});
    in.startup.reset();
    if (taken) {
        // The demo riffs come now that the stream plays: the start did not wait for them. A stop
        // that arrives meanwhile is seen before the next riff.
        bool stopped = false;
        renderer::render_riffs(*riffs, config.sample_rate, riff_choice ? riff_choice->load() : 0, [&] {
            std::optional<Stop> stop;
            stopped = stopped || in.stop.try_recv(stop) != sync_core::RecvStatus::Timeout;
            return !stopped;
        });
        // Plays until a stop arrives or the engine handle is gone.
        if (!stopped) (void)in.stop.recv();
    }
    stream.reset();
    in.status.reset();
    in.stop.reset();
}

}  // namespace kestova::platform::audio::output_worker
