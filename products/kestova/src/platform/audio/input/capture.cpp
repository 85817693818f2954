/*
 * Opens one input device, starts its stream and then holds the thread until a stop comes, while
 * the device's callbacks fold samples into the capture ring. Each way through run sends exactly
 * one message on the ready channel, either the first failure met or Ready, because the starting
 * side waits for it. The ring producer is moved out of the inputs into the callback's state, so
 * from then on the callback feeds the ring.
 */
#include "platform/audio/input/capture.hpp"

namespace kestova::platform::audio::capture {

namespace {
// Binds the sample type once, when the stream is built, so the choice is not repeated for each
// block. Formats other than the three integer ones are read as float. The lambdas are mutable
// because on_input takes the state they own by non-const reference.
device_core::DataCallback data_callback(InputState state, device_core::InputSampleFormat format) {
    using F = device_core::InputSampleFormat;
    switch (format) {
        case F::I16:
            return [s = std::move(state)](void* p, std::size_t n) mutable {
                on_input(s, static_cast<const std::int16_t*>(p), n);
            };
        case F::I32:
            return [s = std::move(state)](void* p, std::size_t n) mutable {
                on_input(s, static_cast<const std::int32_t*>(p), n);
            };
        case F::U16:
            return [s = std::move(state)](void* p, std::size_t n) mutable {
                on_input(s, static_cast<const std::uint16_t*>(p), n);
            };
        default:
            return [s = std::move(state)](void* p, std::size_t n) mutable {
                on_input(s, static_cast<const float*>(p), n);
            };
    }
}
}  // namespace

void run(Inputs in) {
    auto host = device_core::default_host();
    device_core::DevicePtr device;
    if (!in.device_name) {
        device = host->default_input_device();
        if (!device) {
            in.ready.send(AudioError::no_device_matches("default input"));
            return;
        }
    } else {
        auto list = host->devices();
        if (!list) {
            in.ready.send(AudioError::device(list.error()));
            return;
        }
        for (const auto& d : list.value()) {
            // A device without an input configuration is passed over before its name is compared,
            // so an output of the same name cannot be picked. Of several inputs sharing a name the
            // first listed wins, and one whose name cannot be read is skipped.
            if (!d || !device_core::has_input_config(*d)) continue;
            auto n = d->name();
            if (n && n.value() == *in.device_name) {
                device = d;
                break;
            }
        }
        if (!device) {
            in.ready.send(AudioError::no_device_matches(*in.device_name));
            return;
        }
    }

    auto ranges = device->supported_input_configs();
    if (!ranges) {
        in.ready.send(AudioError::device("input capabilities: " + ranges.error()));
        return;
    }
    const auto choice =
        device_core::choose_input_config(device_core::input_capabilities(ranges.value()), in.sample_rate);
    if (!choice) {
        auto n = device->name();
        in.ready.send(AudioError::no_device_matches(
            device_core::no_readable_input_text(n ? n.value() : std::string(), in.sample_rate)));
        return;
    }

    const std::uint16_t channels = std::max<std::uint16_t>(choice->channels, 1);
    // One object goes to both the stream and the callback's state: on_input reads its connected
    // bits to decide which of two channels counts.
    auto sources = std::make_shared<device_core::StreamState>();
    auto stream =
        device->build_input_stream(device_core::StreamConfig{choice->channels, in.sample_rate, std::nullopt, sources},
                                   device_core::library_format(choice->format),
                                   data_callback(InputState{std::move(in.ring), channels, sources}, choice->format),
                                   [](const device_core::StreamError&) {});
    if (!stream) {
        in.ready.send(AudioError::stream_start("input stream: " + stream.error()));
        return;
    }
    // Ready is reported only once the stream plays, so that a stream that cannot start is seen by
    // the waiting start (as a missing input) instead of being reported after "ready".
    if (auto st = stream.value()->play(); !st.ok()) {
        stream.value().reset();
        in.ready.send(AudioError::stream_start("input start: " + st.error()));
        return;
    }
    in.ready.send(Ready{});

    // Captures until a stop arrives or nobody holds the stop channel any more.
    (void)in.stop.recv();
    stream.value().reset();
}

}  // namespace kestova::platform::audio::capture
