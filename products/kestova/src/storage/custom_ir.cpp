/*
 * Turns a WAV file into a levelled mono response at the engine's rate. Loading decodes the file,
 * checks its rate, folds the channels and hands the result to the preparing step, which resamples
 * or copies, cuts and then levels. The unresampled source travels with the result, so a later
 * preparation starts from the file's own samples instead of resampling twice.
 */
#include "storage/custom_ir.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "backend/cabinet/codec.hpp"
#include "backend/cabinet/error.hpp"
#include "backend/cabinet/normalize.hpp"
#include "backend/cabinet/response.hpp"
#include "json_core/writer.hpp"

namespace kestova::storage::custom_ir {
namespace {

namespace cabinet = backend::cabinet;

// Linear interpolation from the source rate to the target rate, at most kMaxSamples long.
std::vector<float> resample(const std::vector<float>& mono, std::uint32_t source_rate, std::uint32_t target_rate) {
    // There must be at least one sample, since n - 1 would wrap at zero; loading refuses an empty
    // fold beforehand.
    const std::size_t n = mono.size();
    const double ratio = static_cast<double>(target_rate) / static_cast<double>(source_rate);
    const double wanted = std::round(static_cast<double>(n) * ratio);
    // The lower bound matters for tiny inputs: one sample going from 192000 to 48000 Hz rounds to
    // 0 but still yields one.
    const auto count = static_cast<std::size_t>(std::clamp(wanted, 1.0, static_cast<double>(kMaxSamples)));
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Position of output i in the source: from 48000 to 96000 Hz the ratio is 2, so output 3
        // reads at 1.5, halfway between samples 1 and 2.
        const double x = static_cast<double>(i) / ratio;
        const std::size_t k = std::min(static_cast<std::size_t>(std::floor(x)), n - 1);
        const float a = mono[k];
        // Past the last sample both ends are equal, so the last value is held.
        const float b = k + 1 < n ? mono[k + 1] : mono[n - 1];
        const auto t = static_cast<float>(x - static_cast<double>(k));
        out[i] = (b - a) * t + a;
    }
    return out;
}

}  // namespace

std::string display_name(const std::filesystem::path& path) {
    // Only the last extension goes: "amp.v2.wav" shows as "amp.v2".
    const std::string stem = path.stem().string();
    if (stem.empty() || !json_core::is_valid_utf8(stem)) return kFallbackName;
    return stem;
}

std::shared_ptr<const backend::CabinetIr> prepare(const DecodedIr& source, std::uint32_t engine_sample_rate) {
    const std::uint32_t target_rate = std::max<std::uint32_t>(engine_sample_rate, 8000);
    std::vector<float> samples;
    if (source.sample_rate == target_rate) {
        samples.assign(source.mono.begin(),
                       source.mono.begin() + static_cast<std::ptrdiff_t>(std::min(source.mono.size(), kMaxSamples)));
    } else {
        samples = resample(source.mono, source.sample_rate, target_rate);
    }
    // Levelling follows the cut, so it works on just the samples that are kept.
    if (!cabinet::normalize::normalize_level(samples, target_rate)) return nullptr;
    return std::make_shared<const backend::CabinetIr>(backend::CabinetIr{std::move(samples), source.name});
}

LoadResult load_wav(const std::filesystem::path& path, std::uint32_t engine_sample_rate) {
    auto decoded = cabinet::codec::decode_wav(path);
    if (!decoded.ok()) return decoded.error().fmt();
    const std::uint32_t file_rate = decoded.value().sample_rate();
    if (file_rate < kMinSourceRate || file_rate > kMaxSourceRate)
        return backend::CabinetIrError::unsupported_sample_rate(file_rate).fmt();

    auto source = std::make_shared<DecodedIr>();
    source->mono = cabinet::response::average_channels(decoded.value());
    if (source->mono.empty()) return std::string(kNoSamplesText);
    source->sample_rate = file_rate;
    source->name = display_name(path);

    auto ir = prepare(*source, engine_sample_rate);
    if (!ir) return std::string(kSilentText);
    // Braced initialisers run left to right, so the name is copied before the source is moved
    // away.
    return LoadedIr{source->name, std::move(ir), std::move(source)};
}

}  // namespace kestova::storage::custom_ir
