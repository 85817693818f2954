/*
 * Zeroes the stored samples and restarts writing at slot 0.
 */
#include <algorithm>

#include "fx_core/history_buffer.hpp"

namespace fx_core {

void HistoryBuffer::clear() {
    std::fill(data_.begin(), data_.end(), 0.0f);
    write_ = 0;
}

}  // namespace fx_core
