/*
 * Builds the user-facing text of a cabinet response error by putting a fixed prefix for its kind
 * before the stored detail.
 */
#include "backend/cabinet/error.hpp"

namespace kestova::backend {

std::string CabinetIrError::fmt() const {
    switch (kind_) {
        case Kind::UnsupportedSampleRate: return "unsupported sample rate: " + detail_;
        case Kind::InvalidInput: return "invalid input: " + detail_;
        case Kind::DecodeFailed: return "decode failed: " + detail_;
        case Kind::UnsupportedChannelLayout: return "unsupported channel layout: " + detail_;
        case Kind::UnsupportedFormat: return "unsupported format: " + detail_;
    }
    // Reached only when kind_ matches no listed enumerator.
    return detail_;
}

}  // namespace kestova::backend
