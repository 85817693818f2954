/*
 * Builds validated multi-channel responses and folds them to one channel. Creation checks the rate
 * and shape, cleans the samples in place and then moves the channels into the result. The
 * averaging relies on that equal length when it indexes every channel by the first one's size.
 */
#include "backend/cabinet/response.hpp"

#include <algorithm>
#include <cmath>

namespace kestova::backend::cabinet::response {

IrResult<ImpulseResponse> ImpulseResponse::create(std::uint32_t sample_rate, std::vector<std::vector<float>> channels,
                                                  std::filesystem::path source) {
    if (sample_rate == 0) return CabinetIrError::unsupported_sample_rate(0);
    if (channels.empty()) {
        return CabinetIrError::invalid_input("cabinet impulse response must contain at least one channel");
    }
    if (channels.front().empty()) {
        return CabinetIrError::invalid_input("cabinet impulse response must contain at least one frame");
    }
    const std::size_t frames = channels.front().size();
    for (auto& channel : channels) {
        if (channel.size() != frames) {
            return CabinetIrError::invalid_input("cabinet impulse response channels must have the same frame count");
        }
        // The finite test comes first because clamp would let NaN through; 1.5 becomes 1 and
        // infinity becomes 0.
        for (float& s : channel) s = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
    }
    return ImpulseResponse(sample_rate, std::move(channels), std::move(source));
}

std::vector<float> average_channels(const ImpulseResponse& response) {
    const auto& channels = response.channels();
    if (channels.empty() || channels.front().empty()) return {};
    std::vector<float> sum(channels.front().size(), 0.0f);
    for (const auto& channel : channels) {
        for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += channel[i];
    }
    // Two channels give a scale of 0.5, so samples 1 and 0.5 sum to 1.5 and average to 0.75.
    const float scale = 1.0f / static_cast<float>(channels.size());
    for (float& s : sum) s *= scale;
    return sum;
}

}  // namespace kestova::backend::cabinet::response
