// libFuzzer target: arbitrary bytes as a cabinet impulse-response WAV file. Decoding must end in
// a response or an error, never a crash, and stay within the sample limit whatever the header claims.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "backend/cabinet/codec.hpp"

namespace codec = kestova::backend::cabinet::codec;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The decoder opens files by path: hand it an in-memory file.
    static const int fd = memfd_create("kestova-ir-fuzz", 0);
    if (fd < 0) std::abort();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    const auto result = codec::decode_wav(path);
    if (result.ok()) {
        const auto& ir = result.value();
        std::size_t samples = 0;
        for (const auto& channel : ir.channels()) {
            if (channel.size() != ir.frames()) std::abort();
            for (const float s : channel) {
                if (!(s >= -1.0f && s <= 1.0f)) std::abort();
            }
            samples += channel.size();
        }
        if (ir.sample_rate() == 0 || samples == 0 || samples > codec::kMaxSamples) std::abort();
    } else if (result.error().fmt().empty()) {
        std::abort();
    }
    return 0;
}
