/*
 * Starts, replaces and stops the audio engine and keeps its summary, meters and custom cabinet
 * response in step with it. A direct start runs on the calling thread while the old engine still
 * plays. A settings change instead hands the old engine to a detached worker, which stops it,
 * tries the new settings, falls back to the previous ones and replies through a channel. The owner
 * has to keep polling for that reply: the poll installs the engine and starts a request queued
 * meanwhile. Both paths end in install_engine().
 */
#include "platform/audio/audio_section.hpp"

#include <thread>

#include "sync_core/named_thread.hpp"

namespace kestova::platform::audio {

namespace {

// Takes what was asked for, not what the device gave: if 48000 Hz was requested and 44100 Hz
// delivered, a restart asks for 48000 again.
storage::AudioSettings settings_of(const EngineSummary& s) {
    storage::AudioSettings a;
    a.input = s.input;
    a.output = s.output;
    a.sample_rate = s.requested_sample_rate;
    a.buffer_frames = s.requested_buffer_frames;
    return a;
}

std::string start_error_text(const AudioError& e) {
    switch (e.kind) {
        case AudioError::Kind::NoDeviceMatches: return "Audio device unavailable: " + e.text;
        case AudioError::Kind::StreamStart: return "Could not start audio: " + e.text;
        case AudioError::Kind::Device: break;
    }
    return "Audio device error: " + e.text;
}

// Body of the worker thread. The reply has three shapes: an engine alone means the new settings
// run, an engine with a message means the previous ones were restored, and a message alone means
// that no engine runs.
void run_worker(std::optional<EngineHandle> old_engine, storage::AudioSettings requested, domain::RackState rack,
                std::shared_ptr<const backend::CabinetIr> ir, std::uint64_t generation, RepaintCallback repaint,
                EngineControls controls, sync_core::Sender<AudioSettingsReply> reply_tx) {
    std::optional<storage::AudioSettings> previous;
    bool had_input = false;
    if (old_engine) {
        previous = settings_of(old_engine->summary());
        had_input = !old_engine->input_missing();
    }
    // The old engine ends before the new one starts, so the two do not compete for a device. Its
    // settings and input state have to be read before this.
    old_engine.reset();

    AudioSettingsReply reply;
    auto started = EngineHandle::start(requested, rack, ir, generation, repaint, controls);
    std::optional<AudioError> error;
    if (started.ok()) {
        // A start that loses the input the old engine had counts as a failure and leads to the
        // fallback. If the old engine had no input either, or there was none, the new one is
        // accepted without it.
        if (had_input && started.value().input_missing()) error = AudioError::no_device_matches("default input");
        else reply.engine.emplace(std::move(started.value()));
    } else {
        error = std::move(started).error();
    }
    started = AudioError{};  // drops a refused engine before the previous settings start again
    if (error) {
        const std::string message = error->to_string();
        if (!previous) {
            reply.message = message;
        } else {
            // Uses the same generation as the failed attempt, since at most one of the two engines
            // reaches the reply.
            auto again = EngineHandle::start(*previous, rack, ir, generation, repaint, controls);
            if (again.ok()) {
                reply.engine.emplace(std::move(again.value()));
                reply.message = message;
            } else {
                reply.message = message + ". Previous settings: " + again.error().to_string();
            }
        }
    }
    // A reply nobody takes any more drops its engine with it.
    if (reply_tx.send(std::move(reply)) && repaint && *repaint) (*repaint)();
}

}  // namespace

namespace audio_settings_worker {

// Returns the receiving end, or the error's text when the thread cannot be created. The channel
// holds one reply, as the worker sends just one.
result_core::Result<sync_core::Receiver<AudioSettingsReply>, std::string> spawn(
    std::optional<EngineHandle> old_engine, storage::AudioSettings requested, domain::RackState rack,
    std::shared_ptr<const backend::CabinetIr> custom_ir, std::uint64_t generation, RepaintCallback repaint,
    EngineControls controls) {
    auto [tx, rx] = sync_core::make_channel<AudioSettingsReply>(1);
    try {
        struct Request {
            std::optional<EngineHandle> engine;
            storage::AudioSettings requested;
            domain::RackState rack;
            std::shared_ptr<const backend::CabinetIr> ir;
            std::uint64_t generation;
            RepaintCallback repaint;
            EngineControls controls;
            sync_core::Sender<AudioSettingsReply> tx;
        };
        // A shared pointer keeps the lambda copyable whatever the request holds.
        auto req =
            std::make_shared<Request>(Request{std::move(old_engine), std::move(requested), rack, std::move(custom_ir),
                                              generation, std::move(repaint), std::move(controls), std::move(tx)});
        sync_core::spawn_named("kestova audio settings", [req]() mutable {
            // Takes the pointer out of the lambda, so the request, with its sender, ends with this
            // call. If the worker ends without a reply, the receiver sees a closed channel.
            auto r = std::move(req);
            run_worker(std::move(r->engine), std::move(r->requested), r->rack, std::move(r->ir), r->generation,
                       std::move(r->repaint), std::move(r->controls), std::move(r->tx));
        }).detach();
    } catch (const std::system_error& e) {
        return std::string(e.what());
    }
    return std::move(rx);
}

}  // namespace audio_settings_worker

// Prepares the custom response again only when the rate is known and differs from the one it was
// made for. From 48000, a call with 44100 prepares it and a second such call returns the same
// pointer, which install_engine() relies on. If preparing fails, the old response and rate stay,
// so a later call tries again.
std::shared_ptr<const backend::CabinetIr> AudioSection::ir_for_rate(std::uint32_t rate) {
    if (fields_.custom_ir && ir_prepare_ && rate != 0 && rate != ir_rate_) {
        if (auto again = ir_prepare_(rate)) {
            fields_.custom_ir = std::move(again);
            ir_rate_ = rate;
        }
    }
    return fields_.custom_ir;
}

// Starts the new engine before the old one is closed, so a failed start leaves the sound running.
// The generation is stored only once the new engine is accepted.
void AudioSection::start_audio(const storage::AudioSettings& requested, const domain::RackState& rack,
                               RepaintCallback repaint, shared::StatusNotice& notice) {
    storage::AudioSettings normalized = requested;
    normalized.normalize();
    last_buffer_request_ = normalized.buffer_frames;
    const std::uint64_t generation = fields_.engine_counter + 1;
    auto started = EngineHandle::start(requested, rack, ir_for_rate(normalized.sample_rate), generation,
                                       std::move(repaint), fields_.controls);
    if (!started.ok()) {
        std::string text = start_error_text(started.error());
        if (const auto running = running_summary())
            text += " — still playing " + std::to_string(running->actual_sample_rate) + " Hz · " +
                    std::to_string(running->actual_buffer_frames) + " frames";
        notice.set(2, text);
        return;
    }
    EngineHandle engine = std::move(started.value());
    // An engine without input does not replace one that has it; returning here drops the new one.
    if (engine.input_missing() && fields_.engine && !fields_.engine->input_missing()) {
        notice.set(1, "Default input unavailable. The current input is still active.");
        return;
    }
    close_engine();
    fields_.engine_counter = generation;
    install_engine(std::move(engine), requested, notice);
}

// Compares what the engine runs at with what was asked and tells the difference. For 48000 Hz and
// 256 frames asked, 44100 and 512 given, the notice reads "gave 44100 Hz · 512 frames instead of
// 48000 Hz · 256 frames", after the device name.
void AudioSection::install_engine(EngineHandle engine, const storage::AudioSettings& requested,
                                  shared::StatusNotice& notice, bool buffer_chosen) {
    const EngineSummary& s = engine.summary();
    std::string actual, wanted;
    auto add = [](std::string& list, const std::string& item) { list += (list.empty() ? "" : " · ") + item; };
    if (s.actual_sample_rate != requested.sample_rate) {
        add(actual, std::to_string(s.actual_sample_rate) + " Hz");
        add(wanted, std::to_string(requested.sample_rate) + " Hz");
    }
    // A server's own period (JACK's) is set on the server: at a start, or after a change of
    // device or rate, the size asked for is only the setting's, and nothing the user did is
    // refused. It is told, as information, in answer to a size the user chose.
    const bool period_told = !s.own_period || buffer_chosen;
    if (s.actual_buffer_frames != requested.buffer_frames && period_told) {
        add(actual, std::to_string(s.actual_buffer_frames) + " frames");
        add(wanted, std::to_string(requested.buffer_frames) + " frames");
    }
    // Information when only the server's own period differs, an error when the rate differs as
    // well.
    const bool only_own_period = s.own_period && s.actual_sample_rate == requested.sample_rate;
    if (!actual.empty())
        notice.set(only_own_period ? shared::StatusNotice::Info : shared::StatusNotice::Error,
                   s.device_name + " gave " + actual + " instead of " + wanted);

    // Everything read from the engine is copied before it is moved into the fields below.
    fields_.summary = s;
    fields_.meters = engine.meters();
    fields_.meters_generation = engine.generation();
    // A custom response prepared for another rate is prepared again for this engine.
    const auto started_with = fields_.custom_ir;
    // A changed pointer means the response was prepared anew, so only then is it published.
    if (auto ir = ir_for_rate(s.actual_sample_rate); ir != started_with) engine.publish_ir(std::move(ir));
    fields_.engine.reset();
    fields_.engine.emplace(std::move(engine));
    if (auto detail = device_core::stream_error_detail(fields_.engine->stream_status())) notice.set(1, *detail);
}

AudioSection::~AudioSection() {
    if (!fields_.pending_settings) return;
    // Every step of the worker has its own deadline; this bound only guards against a driver that
    // never returns. The reply's engine stops as it is dropped here.
    std::optional<AudioSettingsReply> reply;
    // The worker is detached and cannot be joined, so the wait is for its reply.
    fields_.pending_settings->reply.recv_for(std::chrono::seconds(60), reply);
}

// Runs at most one job at a time. True means the request was started, queued or is already being
// applied; false means the worker could not be started.
bool AudioSection::apply_audio_settings(const storage::AudioSettings& requested, const domain::RackState& rack,
                                        RepaintCallback repaint, shared::StatusNotice& notice) {
    if (fields_.pending_settings) {
        // Applied once the running job ends; a newer request replaces an older queued one, and a
        // request for what is being applied right now needs nothing more.
        if (storage::AudioSettings::differs(requested, fields_.pending_settings->requested))
            queued_ = Queued{requested, std::move(repaint)};
        else queued_.reset();
        return true;
    }
    storage::AudioSettings normalized = requested;
    normalized.normalize();
    auto ir = ir_for_rate(normalized.sample_rate);
    std::optional<EngineHandle> old;
    if (fields_.engine) {
        // The worker owns the engine from here. Until the poll takes the reply, the fields hold no
        // engine, but the old summary and meters stay.
        old.emplace(std::move(*fields_.engine));
        fields_.engine.reset();
    }
    auto spawned = audio_settings_worker::spawn(std::move(old), requested, rack, std::move(ir),
                                                fields_.engine_counter + 1, std::move(repaint), fields_.controls);
    if (!spawned.ok()) {
        notice.set(2, "Could not apply audio settings: " + spawned.error());
        return false;
    }
    // Tells a size the user picked from one merely carried along: 256 before and 512 now is a
    // choice, while a new device still at 256 is not. Without an earlier request it is false.
    const bool buffer_chosen = last_buffer_request_ && *last_buffer_request_ != normalized.buffer_frames;
    fields_.pending_settings.emplace(PendingAudioJob{std::move(spawned).value(), requested, buffer_chosen});
    notice.set(0, "Applying audio settings…");
    return true;
}

// Gives the outcome of a job once, and nothing while no job runs or the worker is still busy.
std::optional<AudioSettingsOutcome> AudioSection::poll_audio_settings(const domain::RackState& rack,
                                                                      shared::StatusNotice& notice) {
    if (!fields_.pending_settings) return std::nullopt;
    std::optional<AudioSettingsReply> got;
    const auto r = fields_.pending_settings->reply.try_recv(got);
    if (r == sync_core::RecvStatus::Timeout) return std::nullopt;
    // The worker ended without replying; this is handled like a failed job without an engine.
    if (r == sync_core::RecvStatus::Closed)
        got = AudioSettingsReply{std::nullopt, std::string("The audio settings worker stopped.")};
    AudioSettingsReply reply = std::move(*got);
    const storage::AudioSettings job_settings = fields_.pending_settings->requested;
    const bool buffer_chosen = fields_.pending_settings->buffer_chosen;
    // The job's values are copied out first. It has to be cleared before the queued request is
    // applied below, or that request would only be queued again.
    fields_.pending_settings.reset();
    // Clears the summary and meters of the engine handed to the worker, so a failed job does not
    // leave them behind.
    close_engine();

    if (reply.engine) {
        // Matches the generation the worker was given, one above the counter; without an engine
        // the counter stays.
        fields_.engine_counter += 1;
        // The worker started with the rack as it was at the request; edits made since then are
        // sent now.
        reply.engine->send_rack(rack);
        if (!reply.message) notice.set(0, "Audio settings applied");
        // Measured against the settings this engine was started with. After a fallback those are
        // the previous ones, so the refused request is not reported as a mismatch.
        const storage::AudioSettings own = settings_of(reply.engine->summary());
        last_buffer_request_ = own.buffer_frames;
        install_engine(std::move(*reply.engine), own, notice, buffer_chosen && !reply.message);
    }
    if (reply.message) {
        // Set after install_engine(), so the failure replaces any notice about rate or size.
        if (fields_.engine) notice.set(2, *reply.message + ". Previous audio settings restored.");
        else notice.set(2, *reply.message);
    }
    AudioSettingsOutcome outcome{job_settings, !reply.message};
    if (queued_) {
        // Emptied before the call, so the request is not left to run a second time. It comes last,
        // so its "Applying" notice is the one that shows.
        Queued q = std::move(*queued_);
        queued_.reset();
        apply_audio_settings(q.requested, rack, std::move(q.repaint), notice);
    }
    return outcome;
}

void AudioSection::close_engine() {
    fields_.engine.reset();
    fields_.summary.reset();
    fields_.meters.reset();
}

// The rate and the preparer are stored first because ir_for_rate() reads both. A running engine
// gets the response at its actual rate; without one it waits for the next start.
void AudioSection::set_custom_ir(std::string name, std::shared_ptr<const backend::CabinetIr> ir,
                                 std::uint32_t prepared_rate, IrPreparer prepare) {
    fields_.custom_ir_name = std::move(name);
    fields_.custom_ir = std::move(ir);
    ir_rate_ = prepared_rate;
    ir_prepare_ = std::move(prepare);
    if (fields_.engine && fields_.custom_ir) {
        auto for_engine = ir_for_rate(fields_.engine->summary().actual_sample_rate);
        fields_.engine->publish_ir(std::move(for_engine));
    }
}

std::optional<std::string> AudioSection::stream_fault_text() const {
    if (!fields_.engine) return std::nullopt;
    return device_core::stream_error_text(fields_.engine->stream_status());
}

bool AudioSection::stream_lost() const {
    return fields_.engine && fields_.engine->stream_status().fault.load() ==
                                 static_cast<std::uint8_t>(device_core::StreamFault::DeviceGone);
}

// The stream's live figures replace those noted at the start, unless they are zero: 256 frames in
// the summary and 512 live gives 512. While the worker holds the engine, the stored summary is
// returned unchanged.
std::optional<EngineSummary> AudioSection::running_summary() const {
    std::optional<EngineSummary> s = fields_.summary;
    if (!s || !fields_.engine) return s;
    const device_core::StreamState& live = *fields_.engine->stream_status().live;
    if (const std::uint32_t frames = live.buffer_frames.load(std::memory_order_acquire))
        s->actual_buffer_frames = frames;
    if (const std::uint32_t rate = live.sample_rate.load(std::memory_order_acquire)) s->actual_sample_rate = rate;
    return s;
}

}  // namespace kestova::platform::audio
