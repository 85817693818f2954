#include "plugin/core/engine.hpp"

#include <bit>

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

}  // namespace

PluginEngine::PluginEngine() : rack(domain::RackState::make_default()), chain(48000, rack), controller_rack_(rack) {}

void PluginEngine::rebuild_chain(std::uint32_t rate) {
    if (rate == sample_rate) return;
    sample_rate = rate;
    published_rate_.store(rate, std::memory_order_release);
    chain = backend::PreparedChain(rate, rack);
    if (custom_ir_source) custom_ir = storage::custom_ir::prepare(*custom_ir_source, rate);
    if (custom_ir) chain.set_custom_ir(custom_ir);
    custom_ir_frames_.store(custom_ir ? custom_ir->samples.size() : 0, std::memory_order_release);
}

void PluginEngine::set_custom_ir(std::shared_ptr<const backend::CabinetIr> ir,
                                 std::shared_ptr<const storage::custom_ir::DecodedIr> source) {
    custom_ir = std::move(ir);
    custom_ir_source = std::move(source);
    chain.set_custom_ir(custom_ir);
    custom_ir_frames_.store(custom_ir ? custom_ir->samples.size() : 0, std::memory_order_release);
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
        parameter::set_normalized(id, rack, value_of(word));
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
    std::lock_guard<std::mutex> audio(lock);
    rack = copy;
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
