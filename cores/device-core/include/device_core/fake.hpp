// A scripted backend for tests: devices with chosen names, ranges and failures; streams whose
// callbacks run only when the test pumps them, so every run is deterministic.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "device_core/device.hpp"

namespace device_core::fake {

struct StreamCore {
    std::mutex mutex;
    bool alive = true;
    bool playing = false;
    bool input = false;
    StreamConfig config;
    SampleFormat format = SampleFormat::F32;
    DataCallback data;
    ErrorCallback error;
};

class FakeDevice final : public Device, public std::enable_shared_from_this<FakeDevice> {
public:
    explicit FakeDevice(std::string name) : name_(std::move(name)) {}

    // Script.
    std::optional<std::string> name_;                                              // none: reading the name fails
    std::optional<std::vector<ConfigRange>> inputs = std::vector<ConfigRange>{};   // none: the query fails
    std::optional<std::vector<ConfigRange>> outputs = std::vector<ConfigRange>{};  // none: the query fails
    std::optional<OutputConfig> default_output;                                    // none: unreadable
    std::optional<std::string> fail_fixed_build;  // building with a fixed buffer fails with this text
    std::optional<std::string> fail_build;        // every build fails with this text
    std::optional<std::string> fail_play;         // play fails with this text
    std::optional<std::string> fail_input_build;
    std::optional<std::string> fail_input_play;
    std::uint32_t host_default_frames = 512;
    // Building an input (output) stream hangs until release_hung_builds(): a device that never
    // answers, whatever the deadline and however slow the machine.
    bool input_build_hangs = false;
    bool output_build_hangs = false;

    // Convenience: a stereo f32 output (and input) at 48000 Hz.
    static std::shared_ptr<FakeDevice> stereo(std::string name, bool with_input = true);

    Result<std::string> name() const override;
    Result<std::vector<ConfigRange>> supported_input_configs() const override;
    Result<std::vector<ConfigRange>> supported_output_configs() const override;
    Result<OutputConfig> default_output_config() const override;
    Result<std::unique_ptr<Stream>> build_output_stream(const StreamConfig& config, SampleFormat format,
                                                        DataCallback data, ErrorCallback error) override;
    Result<std::unique_ptr<Stream>> build_input_stream(const StreamConfig& config, SampleFormat format,
                                                       DataCallback data, ErrorCallback error) override;

    // Every stream built so far (dead ones included), in build order.
    std::vector<std::shared_ptr<StreamCore>> streams() const;
    std::shared_ptr<StreamCore> last_output() const;
    std::shared_ptr<StreamCore> last_input() const;
    // Calls the data callback of a live, playing stream with a buffer of `count` samples; false
    // when the stream is gone or not playing.
    static bool pump(StreamCore& s, void* buffer, std::size_t count);
    // Unplug: every live stream's error callback gets a device-not-available error.
    void unplug();
    // Lets every hung build (and every later one) go on.
    void release_hung_builds();

private:
    Result<std::unique_ptr<Stream>> build(bool input, const StreamConfig& config, SampleFormat format,
                                          DataCallback data, ErrorCallback error);
    void hang_until_released();
    mutable std::mutex mutex_;
    std::condition_variable released_cv_;
    bool released_ = false;
    std::vector<std::shared_ptr<StreamCore>> streams_;
};

class FakeHost final : public Host {
public:
    std::vector<std::shared_ptr<FakeDevice>> list;
    std::optional<std::string> fail_devices;  // the device list fails with this text
    std::shared_ptr<FakeDevice> default_input;
    std::shared_ptr<FakeDevice> default_output;

    Result<std::vector<DevicePtr>> devices() override;
    DevicePtr default_input_device() override { return default_input; }
    DevicePtr default_output_device() override { return default_output; }
};

// A host whose only device, the default for input and output, is a stereo card named "Card".
struct OneCard {
    std::shared_ptr<FakeHost> host;
    std::shared_ptr<FakeDevice> card;
};

// Makes a fresh OneCard and installs its host as the default one (set_default_host(nullptr)
// takes it away again).
inline OneCard install_one_card() {
    OneCard made{std::make_shared<FakeHost>(), FakeDevice::stereo("Card")};
    made.host->list = {made.card};
    made.host->default_input = made.card;
    made.host->default_output = made.card;
    set_default_host(made.host);
    return made;
}

// A OneCard that is the default host for as long as it lives: a test fixture derives from it, so
// that the fixture's own members (an engine on the card) are gone before the host is taken away.
struct InstalledOneCard : OneCard {
    InstalledOneCard() : OneCard(install_one_card()) {}
    ~InstalledOneCard() { set_default_host(nullptr); }
    // A fresh card in a fresh host, for a test that runs one case after another.
    void install_again() { static_cast<OneCard&>(*this) = install_one_card(); }
    InstalledOneCard(const InstalledOneCard&) = delete;
    InstalledOneCard& operator=(const InstalledOneCard&) = delete;
};

}  // namespace device_core::fake
