// Meters the chain publishes after every block. One writer (the chain's thread), any number of
// readers; every field is its own relaxed atomic, so a snapshot may mix two consecutive blocks.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>

namespace kestova::backend {

struct ChainMeterValues {
    float input_db = -60.0f;
    float output_db = -60.0f;
    float output_peak_db = -60.0f;
    float gain_reduction_db = 0.0f;
    float gate_reduction = 0.0f;
    float amp_meter = 0.0f;
    bool clip = false;
    friend bool operator==(const ChainMeterValues&, const ChainMeterValues&) = default;
};

class ChainMeters {
public:
    ChainMeters() { store(ChainMeterValues{}); }

    // Relaxed stores, field by field.
    void store(const ChainMeterValues& v) {
        put(input_db_, v.input_db);
        put(output_db_, v.output_db);
        put(output_peak_db_, v.output_peak_db);
        put(gain_reduction_db_, v.gain_reduction_db);
        put(gate_reduction_, v.gate_reduction);
        put(amp_meter_, v.amp_meter);
        clip_.store(v.clip ? 1 : 0, std::memory_order_relaxed);
    }

    // Plain copy of the seven fields.
    ChainMeterValues clone() const {
        ChainMeterValues v;
        v.input_db = get(input_db_);
        v.output_db = get(output_db_);
        v.output_peak_db = get(output_peak_db_);
        v.gain_reduction_db = get(gain_reduction_db_);
        v.gate_reduction = get(gate_reduction_);
        v.amp_meter = get(amp_meter_);
        v.clip = clip_.load(std::memory_order_relaxed) != 0;
        return v;
    }

private:
    static void put(std::atomic<std::uint32_t>& cell, float v) {
        cell.store(std::bit_cast<std::uint32_t>(v), std::memory_order_relaxed);
    }
    static float get(const std::atomic<std::uint32_t>& cell) {
        return std::bit_cast<float>(cell.load(std::memory_order_relaxed));
    }

    std::atomic<std::uint32_t> input_db_{0};
    std::atomic<std::uint32_t> output_db_{0};
    std::atomic<std::uint32_t> output_peak_db_{0};
    std::atomic<std::uint32_t> gain_reduction_db_{0};
    std::atomic<std::uint32_t> gate_reduction_{0};
    std::atomic<std::uint32_t> amp_meter_{0};
    std::atomic<std::uint8_t> clip_{0};
};

}  // namespace kestova::backend
