// Fixed-length ring of samples. The slot at the write index holds the oldest sample (written n
// samples ago) until it is overwritten, so "read oldest, then write" is a delay of exactly n.
#pragma once

#include <cstddef>
#include <vector>

namespace fx_core {

class HistoryBuffer {
public:
    // One zero sample.
    HistoryBuffer() : HistoryBuffer(1) {}
    // n samples (at least 1), all zero, write index 0.
    static HistoryBuffer zeroed(std::size_t n) { return HistoryBuffer(n); }

    std::size_t len() const { return data_.size(); }
    std::size_t write_index() const { return write_; }
    float oldest() const { return data_[write_]; }
    // Slot i modulo the length. Readers ask for a write index plus the length minus a delay, so
    // below twice the length one subtraction does without the division.
    float at(std::size_t i) const {
        const std::size_t n = data_.size();
        return data_[i < n ? i : i - n < n ? i - n : i % n];
    }
    // Stores at the write index and advances it.
    void write(float x) {
        data_[write_] = x;
        if (++write_ == data_.size()) write_ = 0;
    }
    // The slots themselves, for loops that read and write a stretch up to the end and then call
    // advance().
    float* slots() { return data_.data(); }
    // Moves the write index on by count slots (at most the length), as that many write() calls.
    void advance(std::size_t count) {
        write_ += count;
        if (write_ >= data_.size()) write_ -= data_.size();
    }
    // Zeroes every slot and the write index.
    void clear();

private:
    explicit HistoryBuffer(std::size_t n) : data_(n == 0 ? 1 : n, 0.0f) {}
    std::vector<float> data_;
    std::size_t write_ = 0;
};

}  // namespace fx_core
