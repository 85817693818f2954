// A decoded, validated multi-channel impulse response and its folding to one channel.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "backend/cabinet/error.hpp"

namespace kestova::backend::cabinet::response {

class ImpulseResponse {
public:
    // Validates and cleans: rate not 0, at least one channel, a non-empty first channel, all
    // channels of the same length; non-finite samples become 0, the others are limited to -1..1.
    static IrResult<ImpulseResponse> create(std::uint32_t sample_rate, std::vector<std::vector<float>> channels,
                                            std::filesystem::path source);

    std::uint32_t sample_rate() const { return sample_rate_; }
    const std::vector<std::vector<float>>& channels() const { return channels_; }
    std::size_t frames() const { return channels_.empty() ? 0 : channels_.front().size(); }
    const std::filesystem::path& source() const { return source_; }

private:
    ImpulseResponse(std::uint32_t rate, std::vector<std::vector<float>> channels, std::filesystem::path source)
        : sample_rate_(rate), channels_(std::move(channels)), source_(std::move(source)) {}

    std::uint32_t sample_rate_;
    std::vector<std::vector<float>> channels_;
    std::filesystem::path source_;
};

// The mean of the channels, sample by sample (sum in channel order, then times 1/c).
std::vector<float> average_channels(const ImpulseResponse& response);

}  // namespace kestova::backend::cabinet::response
