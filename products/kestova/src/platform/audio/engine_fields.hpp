// The audio part of the application object: the engine slot and what belongs with it. Lives on
// the UI thread only. The engine, pending settings job and summary types come from the engine
// handle's side, so the record is a template over them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "backend/cabinet/ir.hpp"
#include "backend/chain/meters.hpp"
#include "platform/audio/engine_controls.hpp"

namespace kestova::platform::audio {

template <class EngineHandleT, class PendingAudioJobT, class EngineSummaryT>
struct EngineFields {
    // The running engine; empty when no engine runs (also at start-up).
    std::optional<EngineHandleT> engine;
    // The audio-settings job being applied, if any.
    std::optional<PendingAudioJobT> pending_settings;
    // Summary of the running engine; empty while none runs.
    std::optional<EngineSummaryT> summary;
    // Meters of the running engine's chain and the generation they belong to.
    std::shared_ptr<backend::ChainMeters> meters;
    std::uint64_t meters_generation = 0;
    // Set to the generation of each installed engine.
    std::uint64_t engine_counter = 0;
    // The custom impulse response in use, kept to re-send it to every new engine.
    std::optional<std::string> custom_ir_name;
    std::shared_ptr<const backend::CabinetIr> custom_ir;
    // Created once and kept across engine restarts.
    EngineControls controls = EngineControls::create();
};

}  // namespace kestova::platform::audio
