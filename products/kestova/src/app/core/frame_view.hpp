// What the window shell and the rack editor see of the application during one layout pass:
// built anew for every pass, read-only, borrowing the large parts (rack, rig list, device lists,
// texts) from the application for the length of the pass. Nothing in it may be kept past the pass.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "shared/device_lists.hpp"
#include "app/core/rig.hpp"
#include "shared/looper_state.hpp"
#include "app/core/stream.hpp"
#include "app/core/theme_choice.hpp"
#include "app/core/ui_host_policy.hpp"
#include "backend/chain/meters.hpp"
#include "domain/rack_state.hpp"
#include "pitch_core/tuner.hpp"
#include "storage/audio_settings.hpp"

namespace kestova::app::core {

// Every level meter at its floor: nothing passes the rig, or nothing runs it.
inline bool meters_at_rest(const backend::ChainMeterValues& m) {
    constexpr float kFloor = -60.0f;
    return m.input_db <= kFloor && m.output_db <= kFloor && m.output_peak_db <= kFloor;
}

struct FrameView {
    float recording_seconds = 0.0f;  // 0 when no engine runs
    bool recording = false;
    float looper_progress = 0.0f;
    float looper_length = 0.0f;  // seconds
    float looper_level = 0.0f;
    std::uint8_t looper_layers = 0;
    shared::LooperState looper_state = shared::LooperState::Empty;
    const domain::RackState& rack;
    std::string_view rig_name = {};
    std::span<const RigEntry> rig_list = {};  // the factory rigs in catalogue order, then the user's
    const storage::AudioSettings& requested_audio;
    const shared::DeviceLists& devices;
    std::string_view status_line = {};
    std::string_view audio_status = {};
    std::string_view presets_folder = {};
    std::optional<pitch_core::TunerReading> tuner_reading = {};
    const StreamInfo* stream = nullptr;  // none while no stream runs
    std::optional<std::string_view> custom_ir = {};
    std::optional<std::string_view> audio_problem = {};
    ThemeChoice theme_choice = {};
    backend::ChainMeterValues meters = {};
    bool unsaved = false;
    bool bypass = false;
    bool engine_running = false;
    bool demo_riff_playing = false;
    std::uint8_t compare_slot = 0;            // 0 A, 1 B
    bool input_available = false;             // an engine runs and it has an input
    UiHostPolicy host = kStandaloneUiPolicy;  // what its host draws differently
    // Every level meter rests at its floor (`meters_at_rest`): nothing passes the rig. The rig's
    // cyclic animations then hold still, so a window on a silent input draws nothing new.
    bool quiet = false;
    bool undo_available = false;
    bool redo_available = false;
    RigSource rig_source = RigSource::Factory;
    std::uint8_t demo_riff = 0;  // 0..3

    // The bank of the loaded rig; none for an unsaved rig.
    std::optional<domain::RigBank> rig_bank() const {
        switch (rig_source) {
            case RigSource::Factory: return domain::RigBank::Factory;
            case RigSource::User: return domain::RigBank::User;
            case RigSource::Unsaved: break;
        }
        return std::nullopt;
    }
};

}  // namespace kestova::app::core
