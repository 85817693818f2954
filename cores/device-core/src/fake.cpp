/*
 * Plays the part of an audio backend in memory. Each successful build makes a StreamCore shared by
 * the device's list and the returned stream: the stream's play and destructor change its flags,
 * and pump and unplug go by them, running the callbacks on the caller's thread. A stream has to be
 * built and played before pump delivers anything. The device's mutex guards its stream list and
 * release flag and each core has its own, but the script members are read without a lock, so they
 * should be set before other threads use the device.
 */
#include "device_core/fake.hpp"

namespace device_core::fake {

namespace {
class FakeStream final : public Stream {
public:
    FakeStream(std::shared_ptr<StreamCore> core, const std::optional<std::string>& fail_play, std::uint32_t frames)
        : core_(std::move(core)), fail_play_(fail_play), frames_(frames) {}
    std::optional<std::uint32_t> buffer_frames() const override { return frames_; }
    // Takes the mutex pump holds during a callback, so destruction waits for a running callback to
    // end, and a callback must not destroy its own stream. The core lives on in the device's list,
    // marked dead.
    ~FakeStream() override {
        std::lock_guard lock(core_->mutex);
        core_->alive = false;
        core_->playing = false;
        // The callbacks (and what they own) go with the stream, as with a real backend.
        core_->data = nullptr;
        core_->error = nullptr;
    }
    Status play() override {
        // playing stays false after this failure, so pump refuses the stream.
        if (fail_play_) return Status::failure(*fail_play_);
        std::lock_guard lock(core_->mutex);
        core_->playing = true;
        return Status::success();
    }

private:
    std::shared_ptr<StreamCore> core_;
    // Copied when the stream is built: changing the device's script later does not affect this
    // stream.
    std::optional<std::string> fail_play_;
    std::uint32_t frames_;
};
}  // namespace

std::shared_ptr<FakeDevice> FakeDevice::stereo(std::string name, bool with_input) {
    auto d = std::make_shared<FakeDevice>(std::move(name));
    d->outputs = std::vector<ConfigRange>{ConfigRange{2, 8000, 192000, std::nullopt, SampleFormat::F32}};
    d->default_output = OutputConfig{2, 48000, std::nullopt, SampleFormat::F32};
    // Otherwise inputs stays an empty list, so the query succeeds and offers nothing, unlike a
    // missing list, which makes it fail.
    if (with_input) d->inputs = std::vector<ConfigRange>{ConfigRange{2, 8000, 192000, std::nullopt, SampleFormat::F32}};
    return d;
}

Result<std::string> FakeDevice::name() const {
    if (!name_) return Result<std::string>::failure("device name unavailable");
    return *name_;
}

Result<std::vector<ConfigRange>> FakeDevice::supported_input_configs() const {
    if (!inputs) return Result<std::vector<ConfigRange>>::failure("input query failed");
    return *inputs;
}

Result<std::vector<ConfigRange>> FakeDevice::supported_output_configs() const {
    if (!outputs) return Result<std::vector<ConfigRange>>::failure("output query failed");
    return *outputs;
}

Result<OutputConfig> FakeDevice::default_output_config() const {
    if (!default_output) return Result<OutputConfig>::failure("no default format");
    return *default_output;
}

Result<std::unique_ptr<Stream>> FakeDevice::build(bool input, const StreamConfig& config, SampleFormat format,
                                                  DataCallback data, ErrorCallback error) {
    auto core = std::make_shared<StreamCore>();
    core->input = input;
    core->config = config;
    core->format = format;
    core->data = std::move(data);
    core->error = std::move(error);
    {
        std::lock_guard lock(mutex_);
        // Listed before play, so a test can find a stream that was built but never started.
        streams_.push_back(core);
    }
    std::unique_ptr<Stream> s = std::make_unique<FakeStream>(
        core, input ? fail_input_play : fail_play, config.fixed_frames ? *config.fixed_frames : host_default_frames);
    return s;
}

Result<std::unique_ptr<Stream>> FakeDevice::build_output_stream(const StreamConfig& config, SampleFormat format,
                                                                DataCallback data, ErrorCallback error) {
    // The hang comes before the failure checks, so a build that is let go can still fail.
    if (output_build_hangs) hang_until_released();
    if (fail_build) return Result<std::unique_ptr<Stream>>::failure(*fail_build);
    // Fails only when a fixed size is asked for, so a retry with the backend's own buffer size can
    // succeed.
    if (fail_fixed_build && config.fixed_frames) return Result<std::unique_ptr<Stream>>::failure(*fail_fixed_build);
    return build(false, config, format, std::move(data), std::move(error));
}

Result<std::unique_ptr<Stream>> FakeDevice::build_input_stream(const StreamConfig& config, SampleFormat format,
                                                               DataCallback data, ErrorCallback error) {
    if (input_build_hangs) hang_until_released();
    // The output scripts fail_build and fail_fixed_build have no effect on inputs.
    if (fail_input_build) return Result<std::unique_ptr<Stream>>::failure(*fail_input_build);
    return build(true, config, format, std::move(data), std::move(error));
}

void FakeDevice::hang_until_released() {
    std::unique_lock lock(mutex_);
    // Waiting gives up mutex_, so the device's other methods keep working meanwhile. The predicate
    // covers spurious wakeups and a release that came before the build.
    released_cv_.wait(lock, [&] { return released_; });
}

void FakeDevice::release_hung_builds() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so a build between checking the flag and going to sleep cannot miss
        // the wakeup. It is not reset, which lets later builds through.
        released_ = true;
    }
    released_cv_.notify_all();
}

std::vector<std::shared_ptr<StreamCore>> FakeDevice::streams() const {
    std::lock_guard lock(mutex_);
    // A copy, so callers can walk it without holding mutex_.
    return streams_;
}

std::shared_ptr<StreamCore> FakeDevice::last_output() const {
    std::lock_guard lock(mutex_);
    // Searches from the newest build back; the stream found may already be dead, so check alive
    // where it matters.
    for (auto it = streams_.rbegin(); it != streams_.rend(); ++it)
        if (!(*it)->input) return *it;
    return nullptr;
}

std::shared_ptr<StreamCore> FakeDevice::last_input() const {
    std::lock_guard lock(mutex_);
    for (auto it = streams_.rbegin(); it != streams_.rend(); ++it)
        if ((*it)->input) return *it;
    return nullptr;
}

bool FakeDevice::pump(StreamCore& s, void* buffer, std::size_t count) {
    // Held through the callback, which therefore must not pump or destroy the same stream.
    std::lock_guard lock(s.mutex);
    if (!s.alive || !s.playing || !s.data) return false;
    // The count is in samples, not frames: 512 stereo frames are 1024.
    s.data(buffer, count);
    return true;
}

void FakeDevice::unplug() {
    // Walks a copy of the list, so mutex_ is free while the callbacks run. Each core's own mutex
    // is held, though, so an error callback must not destroy its stream. The flags stay as they
    // are: a playing stream can still be pumped afterwards.
    for (auto& s : streams()) {
        std::lock_guard lock(s->mutex);
        if (s->alive && s->error) s->error(StreamError{StreamError::Kind::DeviceNotAvailable, "device unplugged"});
    }
}

Result<std::vector<DevicePtr>> FakeHost::devices() {
    if (fail_devices) return Result<std::vector<DevicePtr>>::failure(*fail_devices);
    // Converts each pointer to the base type; the devices stay shared with the test, so script
    // changes show up in devices already handed out.
    return std::vector<DevicePtr>(list.begin(), list.end());
}

}  // namespace device_core::fake
