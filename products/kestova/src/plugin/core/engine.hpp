#pragma once
// The engine state one plug-in object shares between the host's threads.
//
// Two sides, two locks. The audio side (the chain, the rack it plays, the custom response and the
// rate) sits behind the engine lock, which process only ever tries. The controller side keeps its
// own copy of the rack behind the controller lock, which process never touches. The two meet
// through one atomic word per parameter in each direction:
// - a controller set is written to the controller's rack at once and to its parameter's set word;
//   process takes the newest set word of each parameter at the start of its next block;
// - a change the host sends with process data is reported back in its parameter's host word,
//   together with the number of the newest controller set process had taken for that parameter;
//   the controller side takes it in unless it has set that parameter again since.
// Both sides apply the same last value per parameter to a rack, and every field of a rack depends
// only on the last value written to it, so the two racks agree once the words are taken.
//
// So no controller call (parameter reads and sets, getState, value texts, tail) ever makes process
// output a silent block. Only loading a whole state and building a new chain wait for the engine
// lock, and may cost the block whose try-lock fails.
//
// The editor's reads of the meters and the rate take no lock either: process copies the chain's
// meters into the published meters after every block it plays, and a new chain publishes its rate.
// Both are plain atomic words (one writer each), so an editor pass or idle turn never holds the
// engine lock against process.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "backend/cabinet/ir.hpp"
#include "backend/chain/prepared.hpp"
#include "domain/parameter/address.hpp"
#include "domain/rack_state.hpp"
#include "plugin/core/block.hpp"
#include "result_core/result.hpp"
#include "storage/custom_ir.hpp"

namespace kestova::plugin::core {

class PluginEngine {
public:
    PluginEngine();
    PluginEngine(const PluginEngine&) = delete;
    PluginEngine& operator=(const PluginEngine&) = delete;

    // ---- Audio thread: the block step, for a block with samples and for one without. Neither
    // waits for the engine lock. A block that gets it takes the controller's sets, then the
    // points kept from blocks that met the lock busy, then its own points (so its own win), and
    // hands the rack to the chain once for all of them; the host's points go back to the
    // controller side. A block that meets the lock busy keeps its points for the next one.
    // Both run with flush-to-zero and denormals-are-zero, and the caller's mode comes back on
    // return. Never allocate.
    //
    // With samples: a live block plays the input through the chain into the output, every
    // sample finite; a block that is not live, or that met the lock busy, writes silence.
    BlockResult play(std::span<const ParameterPoint> points, bool live, const AudioBlock& block);
    // Without samples (how hosts hand over parameter changes while no audio runs): the points only.
    void flush(std::span<const ParameterPoint> points);

    // ---- Set-up: the host's other threads; each waits for the engine lock.
    // A new chain for a new rate; the same rate keeps the chain.
    void prepare(std::uint32_t rate);
    // Processing stops: the chain lets go of what it held, so it starts from silence again.
    void stop();
    // The response the chain plays from now on, and the source it was prepared from (none when
    // it has no file of its own).
    void set_custom_ir(std::shared_ptr<const backend::CabinetIr> ir,
                       std::shared_ptr<const storage::custom_ir::DecodedIr> source);

    // ---- Editor side: any thread, no lock.
    backend::ChainMeterValues published_meters() const { return published_meters_.clone(); }
    std::uint32_t published_rate() const { return published_rate_.load(std::memory_order_acquire); }

    // ---- Timing: what the host is told of the chain's delay and ring-out. The host's rack at the
    // published rate, with the length of the custom response the engine holds; any thread but the
    // audio one (it takes the controller lock).
    backend::ModuleTiming timing();

    // ---- Controller side: each call takes the controller lock itself and never the engine lock.
    float normalized_value(std::uint32_t id);
    void set_normalized(std::uint32_t id, float value);
    // A copy of the rack as the host sees it: its own sets and the changes it sent with process data.
    domain::RackState controller_rack();

    // Decodes a state record onto the host's rack and, on success, gives it to the audio side at
    // once (waiting for the engine lock), superseding every earlier set. The decode error otherwise,
    // with nothing changed.
    result_core::Result<void, std::string> load_state(std::span<const std::uint8_t> record);
    // The rack (sanitised) becomes the host's and the audio side's at once, superseding every
    // earlier set, as a loaded state does. Takes the controller lock, then the engine lock.
    void replace_rack(domain::RackState rack);

    // For tests that hold them the way a busy controller call, or a state being loaded, does.
    std::mutex& controller_lock() { return controller_lock_; }
    std::mutex& engine_lock() { return lock_; }
    // For tests: copies of the rack the chain plays and of the custom response the engine keeps
    // for new chains, taken under the engine lock.
    domain::RackState audio_rack();
    std::shared_ptr<const backend::CabinetIr> custom_ir();

private:
    static constexpr std::uint32_t kCount = domain::parameter::count;

    // Engine lock held (audio side).
    // Writes the controller's sets made since the last call into the rack (not yet sanitised or
    // applied). True when there was any.
    bool take_controller_sets();
    // Tells the controller side that the host's own change of a parameter went into the rack.
    void report_host_change(std::uint32_t id, float value);
    // The block step's parameter part: see play.
    void apply_parameter_changes(std::span<const ParameterPoint> points);
    // The points of a block that met the engine lock busy, kept for the next block that gets it.
    void keep_for_later(std::span<const ParameterPoint> points);
    // The rack (sanitised) goes to the chain.
    void apply() { chain_.apply_rack(rack_); }

    // Controller lock held.
    void take_host_changes();
    // Controller lock held: the rack goes to both sides, every earlier set and change taken.
    void install_rack(const domain::RackState& rack);

    // ---- Audio side: the engine lock guards these.
    std::mutex lock_;
    domain::RackState rack_;
    backend::PreparedChain chain_;
    std::shared_ptr<const backend::CabinetIr> custom_ir_;
    // The decoded file custom_ir_ was prepared from, so a chain at another rate gets the response
    // prepared for that rate rather than one resampled for the old rate.
    std::shared_ptr<const storage::custom_ir::DecodedIr> custom_ir_source_;
    std::uint32_t sample_rate_ = 48000;
    // The block step's alone (no lock: see PendingChanges).
    PendingChanges pending_;

    // Shared words: value bits low, a 31-bit set number above them, and the top bit marking a word
    // that was written (so that a value of 0 with number 0 is still seen).
    std::array<std::atomic<std::uint64_t>, kCount> set_words_{};
    std::atomic<std::uint32_t> set_generation_{0};
    std::array<std::atomic<std::uint64_t>, kCount> host_words_{};
    std::atomic<std::uint32_t> host_generation_{0};

    // Audio side (engine lock): the number of the set last taken per parameter.
    std::array<std::uint32_t, kCount> taken_{};
    std::uint32_t taken_generation_ = 0;

    // Written by play and prepare (engine lock held), read by the editor without it.
    backend::ChainMeters published_meters_;
    std::atomic<std::uint32_t> published_rate_{48000};
    // The custom response's length in frames (0 for none), written with it (engine lock held).
    std::atomic<std::size_t> custom_ir_frames_{0};

    // Controller side (controller lock).
    std::mutex controller_lock_;
    domain::RackState controller_rack_;
    std::uint32_t last_set_number_ = 0;
    std::array<std::uint32_t, kCount> newest_set_{};
    std::array<std::uint64_t, kCount> host_taken_{};
    std::uint32_t host_generation_seen_ = 0;
};

}  // namespace kestova::plugin::core
