/*
 * Starts, owns and tears down one audio engine, made of a capture thread and an output worker.
 * Starting brings up capture first, then the worker, and waits for each to report through a
 * channel before going on. Rings carry samples between the threads, mailboxes carry rack and
 * impulse response changes, and all the ends this side keeps are gathered in one heap object
 * behind the handle. Destroying that object stops and joins the threads, both for a running engine
 * and for a start that failed halfway.
 */
#include "platform/audio/engine_handle.hpp"

#include <chrono>

#include "sync_core/channel.hpp"
#include "platform/audio/input/capture.hpp"
#include "platform/audio/output/output_worker.hpp"
#include "sync_core/named_thread.hpp"

namespace kestova::platform::audio {

// Duration of one buffer at the rate the stream really runs at: 256 frames at 48000 give about
// 5.33 ms. A rate of 0 is taken as 1 so the division stays defined.
float latency_ms(const EngineSummary& s) {
    return static_cast<float>(s.actual_buffer_frames) * 1000.0f /
           static_cast<float>(std::max<std::uint32_t>(s.actual_sample_rate, 1));
}

using sync_core::spawn_named;

// Filled step by step during the start, so any member may still be empty when it is destroyed. It
// is held by pointer, which keeps its address unchanged when the handle moves.
struct EngineHandle::Parts {
    sync_core::Sender<output_worker::Stop> output_stop;
    std::thread output_thread;
    std::shared_ptr<device_core::StreamStatus> status;
    sync_core::Sender<capture::Stop> capture_stop;
    std::thread capture_thread;
    EngineSummary summary;
    RackMailboxSender rack_mailbox;
    IrMailboxSender ir_mailbox;
    std::optional<Recorder> recorder;
    sync_core::RingConsumer<float> tap;
    std::shared_ptr<backend::ChainMeters> meters;
    std::shared_ptr<CaptureStats> capture_stats = std::make_shared<CaptureStats>();
    std::shared_ptr<RiffBank> riffs = std::make_shared<RiffBank>();
    std::uint64_t generation = 0;
    bool input_missing = false;

    // Blocks until both threads have ended. Each stop sender is also closed before its join, and
    // the checks skip whatever was never started. The recorder goes last because the output worker
    // was given its recording flag and the producer end of its ring.
    ~Parts() {
        // The output first: its worker drops the stream, and with it the renderer state.
        if (output_stop) output_stop.send(output_worker::Stop{});
        output_stop.reset();
        if (output_thread.joinable()) output_thread.join();
        if (capture_stop) capture_stop.send(capture::Stop{});
        capture_stop.reset();
        if (capture_thread.joinable()) capture_thread.join();
        recorder.reset();
    }
};

EngineHandle::EngineHandle(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
EngineHandle::EngineHandle(EngineHandle&&) noexcept = default;
// Assigning over a handle that holds a running engine destroys that engine, so the call waits for
// its threads to end. A moved-from handle has no parts, and the accessors below do not check for
// that.
EngineHandle& EngineHandle::operator=(EngineHandle&&) noexcept = default;
EngineHandle::~EngineHandle() = default;

void EngineHandle::send_rack(const domain::RackState& rack) { audio::publish_rack(parts_->rack_mailbox, rack); }
void EngineHandle::publish_ir(std::shared_ptr<const backend::CabinetIr> ir) {
    audio::publish_ir(parts_->ir_mailbox, std::move(ir));
}
const EngineSummary& EngineHandle::summary() const { return parts_->summary; }
std::shared_ptr<backend::ChainMeters> EngineHandle::meters() const { return parts_->meters; }
const CaptureStats& EngineHandle::capture_stats() const { return *parts_->capture_stats; }
std::uint64_t EngineHandle::generation() const { return parts_->generation; }
bool EngineHandle::input_missing() const { return parts_->input_missing; }
bool EngineHandle::demo_riffs_ready() const { return parts_->riffs->complete(); }
device_core::StreamStatus& EngineHandle::stream_status() const { return *parts_->status; }
// Constness of the handle does not reach through the pointer, so a const handle still hands out
// the mutable consumer end.
sync_core::RingConsumer<float>& EngineHandle::tap() const { return parts_->tap; }
Recorder& EngineHandle::recorder() const { return *parts_->recorder; }
// Passes the stream's actual rate, which can differ from the one requested in the settings.
RecordingToggle EngineHandle::toggle_recording() {
    return audio::toggle_recording(*parts_->recorder, parts_->summary.actual_sample_rate);
}

// Blocks the caller until the output stream is ready or a step fails, and returns failures as
// values. Any early return destroys the parts gathered so far, which also stops a capture thread
// that had already started.
StartResult EngineHandle::start(const storage::AudioSettings& requested, const domain::RackState& rack,
                                std::shared_ptr<const backend::CabinetIr> custom_ir, std::uint64_t generation,
                                RepaintCallback repaint, const EngineControls& controls) {
    using std::chrono::milliseconds;
    const milliseconds deadline(kStartDeadlineMs);

    auto parts = std::make_unique<Parts>();
    auto capture_ring = sync_core::SpscRing<float>::create(kCaptureRingSlots);
    auto tap_ring = sync_core::SpscRing<float>::create(kTapRingSlots);
    auto rack_box = make_rack_mailbox();
    auto ir_box = make_ir_mailbox();
    auto [meters_tx, meters_rx] = sync_core::make_channel<std::shared_ptr<backend::ChainMeters>>(1);

    // Everything below uses this normalized copy, so the summary reports these values and not the
    // raw request.
    storage::AudioSettings settings = requested;
    settings.normalize();

    // Capture.
    {
        auto [stop_tx, stop_rx] = sync_core::make_channel<capture::Stop>(1);
        auto [ready_tx, ready_rx] = sync_core::make_channel<capture::ReadyMessage>(1);
        // Failures are collected here and not returned at once, because whether they end the start
        // depends on whether an input was chosen.
        std::optional<AudioError> error;
        try {
            capture::Inputs ci{std::move(stop_rx), std::move(ready_tx), settings.input, settings.sample_rate,
                               capture_ring.producer};
            std::thread t = spawn_named(
                "kestova capture",
                [ci = std::make_shared<capture::Inputs>(std::move(ci))]() mutable { capture::run(std::move(*ci)); });
            std::optional<capture::ReadyMessage> msg;
            switch (ready_rx.recv_for(deadline, msg)) {
                case sync_core::RecvStatus::Value:
                    if (msg->ok()) {
                        // From here the destructor of Parts is responsible for stopping this
                        // thread.
                        parts->capture_stop = std::move(stop_tx);
                        parts->capture_thread = std::move(t);
                    } else {
                        error = std::move(*msg).error();
                        t.join();
                    }
                    break;
                case sync_core::RecvStatus::Closed:
                    t.join();
                    error = AudioError::stream_start("capture thread stopped early");
                    break;
                case sync_core::RecvStatus::Timeout:
                    // The thread ends by itself once it sees that nobody waits (its stop channel
                    // is closed); it is released, not joined.
                    stop_tx.reset();
                    ready_rx.reset();
                    // A std::thread that is still joinable when it goes out of scope terminates
                    // the program. The detached thread owns its inputs, so it uses nothing from
                    // this stack frame.
                    t.detach();
                    error = AudioError::stream_start("the input did not start within " +
                                                     std::to_string(kStartDeadlineMs) + " ms");
                    break;
            }
        } catch (const std::system_error& e) {
            error = AudioError::stream_start(std::string("capture thread: ") + e.what());
        }
        // A chosen input that fails ends the start. With none chosen the engine still runs, fed
        // with silence, and the flag records that.
        if (error) {
            if (settings.input) return *std::move(error);
            parts->input_missing = true;
        }
    }

    // Must exist before the seed is filled, which takes the recorder's flag and ring producer.
    parts->recorder.emplace(settings.sample_rate);
    parts->status = std::make_shared<device_core::StreamStatus>();

    auto [ostop_tx, ostop_rx] = sync_core::make_channel<output_worker::Stop>(sync_core::kUnbounded);
    auto [startup_tx, startup_rx] = sync_core::make_channel<StartupMessage>(0);

    EngineSeed seed;
    seed.meters_sender = [tx = meters_tx](std::shared_ptr<backend::ChainMeters> m) mutable { tx.send(std::move(m)); };
    // Leaves the seed with the only sender. If the seed is destroyed without sending, the wait for
    // the meters ends at once and not after the full deadline.
    meters_tx.reset();
    seed.rack = rack;
    seed.custom_ir = std::move(custom_ir);
    seed.rack_mailbox = std::move(rack_box.receiver);
    seed.ir_mailbox = std::move(ir_box.receiver);
    seed.capture = capture_ring.consumer;
    seed.capture_stats = parts->capture_stats;
    seed.riffs = parts->riffs;
    seed.tap = tap_ring.producer;
    seed.controls = controls;
    seed.recording = parts->recorder->recording_flag();
    seed.recorder_ring = parts->recorder->ring_producer();
    seed.repaint = repaint;

    auto fail_stream = [&](const device_core::DeviceError& e) -> StartResult {
        return AudioError::stream_start(e.to_string());
    };

    // Kept outside the parts until the stream is ready, so every exit from the loop below has to
    // join or detach it first.
    std::thread worker;
    try {
        auto wi = std::make_shared<output_worker::Inputs>(
            output_worker::Inputs{std::move(seed), std::move(startup_tx), std::move(ostop_rx), settings.output,
                                  settings.sample_rate, settings.buffer_frames, true, parts->status});
        worker = spawn_named("audio-core output worker", [wi]() mutable { output_worker::run(std::move(*wi)); });
    } catch (const std::system_error& e) {
        return fail_stream(device_core::DeviceError::stream(std::string("could not spawn output worker: ") + e.what()));
    }

    std::optional<StreamSummary> summary;
    // Every wait for the worker's next report has the deadline, so a device that hangs while it
    // opens or starts is not waited for forever, except the wait from Preparing to Prepared: that
    // is the renderer state being built (the chain and the four demo riffs), our own work, which a
    // slow or busy machine or a sanitizer build may take longer over than any device step.
    bool preparing = false;
    // The deadline applies to each report and not to their sum: three reports that each arrive
    // just in time can take almost three deadlines.
    for (;;) {
        std::optional<StartupMessage> msg;
        sync_core::RecvStatus r = sync_core::RecvStatus::Closed;
        if (preparing) {
            // An empty result means the worker closed its end, and r then keeps its initial value
            // of Closed.
            msg = startup_rx.recv();
            if (msg) r = sync_core::RecvStatus::Value;
        } else {
            r = startup_rx.recv_for(deadline, msg);
        }
        if (r == sync_core::RecvStatus::Timeout) {
            startup_rx.reset();
            // A join could wait on a hung device for as long as it hangs. The worker shares
            // ownership of the status object, so that stays valid after the parts are gone.
            worker.detach();
            return fail_stream(device_core::DeviceError::start_timeout(kStartDeadlineMs));
        }
        if (r == sync_core::RecvStatus::Closed) {
            worker.join();
            return fail_stream(device_core::DeviceError::stream("output worker exited before the stream became ready"));
        }
        // Set again for every message, so the first report after Preparing brings the deadline
        // back.
        preparing = std::holds_alternative<startup::Preparing>(*msg);
        if (auto* ready = std::get_if<startup::Ready>(&*msg)) {
            summary = std::move(ready->summary);
            break;
        }
        if (auto* failed = std::get_if<startup::Failed>(&*msg)) {
            auto e = std::move(failed->error);
            // Closed before the join, so that a worker still trying to report is not left waiting
            // for a receiver that no longer listens.
            startup_rx.reset();
            worker.join();
            return fail_stream(e);
        }
    }
    startup_rx.reset();
    // The parts now own the worker too, so the error return below stops both threads through their
    // destructor.
    parts->output_stop = std::move(ostop_tx);
    parts->output_thread = std::move(worker);

    std::optional<std::shared_ptr<backend::ChainMeters>> meters;
    if (meters_rx.recv_for(deadline, meters) != sync_core::RecvStatus::Value)
        return AudioError::stream_start("the output stream never prepared its engine");

    // Initialized by position, so the order must match the fields of EngineSummary. The settings
    // come first, then what the stream really got: a request for 48000 and 128 on a device running
    // at 44100 and 256 keeps both pairs.
    parts->summary =
        EngineSummary{summary->device_name,   settings.input,       settings.output,        settings.sample_rate,
                      settings.buffer_frames, summary->sample_rate, summary->buffer_frames, summary->own_period};
    // The matching receivers went to the worker in the seed, so changes sent through the handle
    // reach the running renderer.
    parts->rack_mailbox = std::move(rack_box.sender);
    parts->ir_mailbox = std::move(ir_box.sender);
    parts->tap = tap_ring.consumer;
    parts->meters = std::move(*meters);
    parts->generation = generation;
    return EngineHandle(std::move(parts));
}

}  // namespace kestova::platform::audio
