// A device probe prints nothing of its libraries on standard error: ALSA's messages about the
// PCMs of its configuration that the machine lacks (about sixty "ALSA lib ... Unknown PCM" lines
// where those cards are missing) and libjack's about a server that does not run stay out of it;
// what goes wrong reaches the caller as the device layer's own failure texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "device_core/device.hpp"

namespace device_core {
namespace {

// Runs `probe` with standard error going to a file of its own; what was written there.
template <typename F>
std::string standard_error_of(F&& probe) {
    char path[] = "/tmp/kestova-probe-stderr-XXXXXX";
    const int file = ::mkstemp(path);
    EXPECT_GE(file, 0);
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(file, 2);
    probe();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(file);
    std::ifstream in(path);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ::unlink(path);
    return text;
}

TEST(DeviceProbe, PrintsNothingOfItsLibrariesOnStandardError) {
    // No JACK server by this name, and none started for it.
    ::setenv("JACK_DEFAULT_SERVER", ("kestova-none-" + std::to_string(::getpid())).c_str(), 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    std::size_t listed = 0;
    const std::string said = standard_error_of([&] {
        const auto host = make_system_host();
        auto devices = host->devices();
        if (devices.ok()) {
            for (const DevicePtr& d : devices.value()) {
                (void)d->supported_output_configs();
                (void)d->supported_input_configs();
                ++listed;
            }
        }
        (void)host->default_output_device();
        (void)host->default_input_device();
    });
    ::unsetenv("JACK_DEFAULT_SERVER");
    ::unsetenv("JACK_NO_START_SERVER");
    EXPECT_EQ(said.find("ALSA lib"), std::string::npos) << said;
    EXPECT_EQ(said, "") << "after listing " << listed << " devices";
}

}  // namespace
}  // namespace device_core
