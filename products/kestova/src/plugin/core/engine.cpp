#include "plugin/core/engine.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "backend/chain/float_mode.hpp"

#include "plugin/core/state/wire.hpp"

namespace kestova::plugin::core {
namespace {

namespace parameter = domain::parameter;

constexpr std::uint64_t kWritten = std::uint64_t{1} << 63;
constexpr std::uint32_t kNumberMask = 0x7FFFFFFFu;

std::uint64_t pack(float value, std::uint32_t number) {
    return kWritten | (static_cast<std::uint64_t>(number & kNumberMask) << 32) | std::bit_cast<std::uint32_t>(value);
}
bool written(std::uint64_t word) { return (word & kWritten) != 0; }
std::uint32_t number_of(std::uint64_t word) { return static_cast<std::uint32_t>(word >> 32) & kNumberMask; }
float value_of(std::uint64_t word) { return std::bit_cast<float>(static_cast<std::uint32_t>(word)); }

// Zeroes every non-finite sample of the channel; true when any sample is not zero. Denormals
// count as zero, as they compare under denormals-are-zero. Written on the samples' bits, without
// a branch, so that it runs vectorised over the block: it is all the block step adds per sample.
bool scrub(float* samples, std::size_t n) {
    constexpr std::uint32_t kExponent = 0x7F800000u;
    std::uint32_t heard = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t bits = std::bit_cast<std::uint32_t>(samples[i]);
        bits = (bits & kExponent) == kExponent ? 0u : bits;
        samples[i] = std::bit_cast<float>(bits);
        heard |= bits & kExponent;
    }
    return heard != 0;
}

}  // namespace

PluginEngine::PluginEngine()
    : rack_(domain::RackState::make_default()), chain_(48000, rack_), controller_rack_(rack_) {}

BlockResult PluginEngine::play(std::span<const ParameterPoint> points, bool live, const AudioBlock& block) {
    const backend::ScopedRealtimeFloatMode float_mode;
    float* const left = block.out_left;
    float* const right = block.out_right;
    const std::size_t n = block.frames;
    const auto silence = [&] {
        std::fill_n(left, n, 0.0f);
        std::fill_n(right, n, 0.0f);
        return BlockResult{false, 3};
    };
    std::unique_lock<std::mutex> guard(lock_, std::try_to_lock);
    if (!guard.owns_lock()) {
        // Kept so that host and plug-in agree once the lock is free again.
        keep_for_later(points);
        return silence();
    }
    apply_parameter_changes(points);
    if (!live) return silence();
    if (block.input_unreadable) return BlockResult{true, 0};
    if (block.in_left != nullptr) {
        if (block.in_left != left) std::memmove(left, block.in_left, n * sizeof(float));
        if (block.in_right != right) std::memmove(right, block.in_right, n * sizeof(float));
    }
    chain_.process(std::span<float>(left, n), std::span<float>(right, n));
    published_meters_.store(chain_.meters()->clone());
    // A host must never receive a non-finite sample.
    const bool heard_left = scrub(left, n);
    const bool heard_right = scrub(right, n);
    return BlockResult{false, (heard_left ? 0u : 1u) | (heard_right ? 0u : 2u)};
}

void PluginEngine::flush(std::span<const ParameterPoint> points) {
    const backend::ScopedRealtimeFloatMode float_mode;
    std::unique_lock<std::mutex> guard(lock_, std::try_to_lock);
    if (guard.owns_lock()) {
        apply_parameter_changes(points);
    } else {
        keep_for_later(points);
    }
}

// The controller's sets come first, then the host's values that arrived while the lock was busy,
// so this block's own changes win. The rack is sanitised and handed to the chain once for all of
// them: every set touches only its own field, and applying the rack updates every module of the
// chain. The host's values go back to the controller side so that its reads and state follow.
void PluginEngine::apply_parameter_changes(std::span<const ParameterPoint> points) {
    bool changed = take_controller_sets();
    if (pending_.any) {
        for (std::uint32_t id = 0; id < kCount; ++id) {
            if (!pending_.marked[id]) continue;
            parameter::set_normalized(id, rack_, pending_.values[id]);
            report_host_change(id, pending_.values[id]);
            pending_.marked[id] = false;
        }
        pending_.any = false;
        changed = true;
    }
    for (const ParameterPoint& p : points) {
        if (p.id >= kCount) continue;
        parameter::set_normalized(p.id, rack_, p.value);
        report_host_change(p.id, p.value);
        changed = true;
    }
    if (!changed) return;
    rack_.sanitize();
    apply();
}

void PluginEngine::keep_for_later(std::span<const ParameterPoint> points) {
    for (const ParameterPoint& p : points) {
        if (p.id >= kCount) continue;
        pending_.values[p.id] = p.value;
        pending_.marked[p.id] = true;
        pending_.any = true;
    }
}

void PluginEngine::prepare(std::uint32_t rate) {
    std::lock_guard<std::mutex> guard(lock_);
    if (rate == sample_rate_) return;
    sample_rate_ = rate;
    published_rate_.store(rate, std::memory_order_release);
    chain_ = backend::PreparedChain(rate, rack_);
    if (custom_ir_source_) custom_ir_ = storage::custom_ir::prepare(*custom_ir_source_, rate);
    if (custom_ir_) chain_.set_custom_ir(custom_ir_);
    custom_ir_frames_.store(custom_ir_ ? custom_ir_->samples.size() : 0, std::memory_order_release);
}

void PluginEngine::stop() {
    std::lock_guard<std::mutex> guard(lock_);
    chain_.reset();
}

void PluginEngine::set_custom_ir(std::shared_ptr<const backend::CabinetIr> ir,
                                 std::shared_ptr<const storage::custom_ir::DecodedIr> source) {
    std::lock_guard<std::mutex> guard(lock_);
    custom_ir_ = std::move(ir);
    custom_ir_source_ = std::move(source);
    chain_.set_custom_ir(custom_ir_);
    custom_ir_frames_.store(custom_ir_ ? custom_ir_->samples.size() : 0, std::memory_order_release);
}

domain::RackState PluginEngine::audio_rack() {
    std::lock_guard<std::mutex> guard(lock_);
    return rack_;
}

std::shared_ptr<const backend::CabinetIr> PluginEngine::custom_ir() {
    std::lock_guard<std::mutex> guard(lock_);
    return custom_ir_;
}

backend::ModuleTiming PluginEngine::timing() {
    return backend::chain_timing(controller_rack(), static_cast<float>(published_rate()),
                                 custom_ir_frames_.load(std::memory_order_acquire));
}

bool PluginEngine::take_controller_sets() {
    const std::uint32_t generation = set_generation_.load(std::memory_order_acquire);
    if (generation == taken_generation_) return false;
    taken_generation_ = generation;
    bool any = false;
    for (std::uint32_t id = 0; id < kCount; ++id) {
        const std::uint64_t word = set_words_[id].load(std::memory_order_acquire);
        if (!written(word) || number_of(word) == taken_[id]) continue;
        taken_[id] = number_of(word);
        parameter::set_normalized(id, rack_, value_of(word));
        any = true;
    }
    return any;
}

void PluginEngine::report_host_change(std::uint32_t id, float value) {
    if (id >= kCount) return;
    host_words_[id].store(pack(value, taken_[id]), std::memory_order_release);
    host_generation_.fetch_add(1, std::memory_order_release);
}

void PluginEngine::take_host_changes() {
    const std::uint32_t generation = host_generation_.load(std::memory_order_acquire);
    if (generation == host_generation_seen_) return;
    host_generation_seen_ = generation;
    bool any = false;
    for (std::uint32_t id = 0; id < kCount; ++id) {
        const std::uint64_t word = host_words_[id].load(std::memory_order_acquire);
        if (!written(word) || word == host_taken_[id]) continue;
        host_taken_[id] = word;
        // Process applied it before taking this side's newest set of the parameter: that set comes
        // after it on the audio side too, so the host's value is already overwritten there.
        if (number_of(word) != newest_set_[id]) continue;
        parameter::set_normalized(id, controller_rack_, value_of(word));
        any = true;
    }
    if (any) controller_rack_.sanitize();
}

float PluginEngine::normalized_value(std::uint32_t id) {
    std::lock_guard<std::mutex> guard(controller_lock_);
    take_host_changes();
    return parameter::normalized_value(id, controller_rack_);
}

void PluginEngine::set_normalized(std::uint32_t id, float value) {
    if (id >= kCount) return;
    std::lock_guard<std::mutex> guard(controller_lock_);
    take_host_changes();
    parameter::set_normalized(id, controller_rack_, value);
    controller_rack_.sanitize();
    // Number 0 is what the audio side starts from, so no set ever carries it.
    if ((++last_set_number_ & kNumberMask) == 0) ++last_set_number_;
    newest_set_[id] = last_set_number_ & kNumberMask;
    set_words_[id].store(pack(value, last_set_number_), std::memory_order_release);
    set_generation_.fetch_add(1, std::memory_order_release);
}

domain::RackState PluginEngine::controller_rack() {
    std::lock_guard<std::mutex> guard(controller_lock_);
    take_host_changes();
    return controller_rack_;
}

result_core::Result<void, std::string> PluginEngine::load_state(std::span<const std::uint8_t> record) {
    std::lock_guard<std::mutex> guard(controller_lock_);
    take_host_changes();
    domain::RackState copy = controller_rack_;
    // The decoder leaves the copy untouched on failure and sanitised on success.
    if (auto decoded = state::wire::decode(record, copy); !decoded) return decoded;
    install_rack(copy);
    return {};
}

void PluginEngine::replace_rack(domain::RackState replacement) {
    replacement.sanitize();
    std::lock_guard<std::mutex> guard(controller_lock_);
    take_host_changes();
    install_rack(replacement);
}

void PluginEngine::install_rack(const domain::RackState& copy) {
    controller_rack_ = copy;
    std::lock_guard<std::mutex> audio(lock_);
    rack_ = copy;
    apply();
    // Every set and host change so far is part of the loaded rack or replaced by it.
    for (std::uint32_t id = 0; id < kCount; ++id) {
        const std::uint64_t word = set_words_[id].load(std::memory_order_acquire);
        if (written(word)) taken_[id] = number_of(word);
        host_taken_[id] = host_words_[id].load(std::memory_order_acquire);
    }
    taken_generation_ = set_generation_.load(std::memory_order_acquire);
    host_generation_seen_ = host_generation_.load(std::memory_order_acquire);
}

}  // namespace kestova::plugin::core
