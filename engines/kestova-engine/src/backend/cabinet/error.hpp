// The error of decoding or validating a cabinet impulse response, with its one-line display text.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "result_core/result.hpp"

namespace kestova::backend {

class CabinetIrError {
public:
    enum class Kind : std::uint8_t {
        UnsupportedSampleRate,     // "unsupported sample rate: {}"
        InvalidInput,              // "invalid input: {}"
        DecodeFailed,              // "decode failed: {}"
        UnsupportedChannelLayout,  // "unsupported channel layout: {}"
        UnsupportedFormat,         // "unsupported format: {}"
    };

    static CabinetIrError unsupported_sample_rate(std::uint32_t rate) {
        return CabinetIrError(Kind::UnsupportedSampleRate, std::to_string(rate), rate);
    }
    static CabinetIrError invalid_input(std::string text) { return {Kind::InvalidInput, std::move(text)}; }
    static CabinetIrError decode_failed(std::string text) { return {Kind::DecodeFailed, std::move(text)}; }
    static CabinetIrError unsupported_channel_layout(std::string text) {
        return {Kind::UnsupportedChannelLayout, std::move(text)};
    }
    static CabinetIrError unsupported_format(std::string text) { return {Kind::UnsupportedFormat, std::move(text)}; }

    Kind kind() const { return kind_; }
    // The variant's value as text (the rate in decimal for UnsupportedSampleRate).
    const std::string& detail() const { return detail_; }
    // The rate of UnsupportedSampleRate, 0 for the other kinds.
    std::uint32_t rate() const { return rate_; }

    // The display text shown to the user.
    std::string fmt() const;

    friend bool operator==(const CabinetIrError&, const CabinetIrError&) = default;

private:
    CabinetIrError(Kind kind, std::string detail, std::uint32_t rate = 0)
        : kind_(kind), detail_(std::move(detail)), rate_(rate) {}

    Kind kind_;
    std::string detail_;
    std::uint32_t rate_;
};

// A value or the error that kept it from being made.
template <class T>
using IrResult = result_core::Result<T, CabinetIrError>;

}  // namespace kestova::backend
