// A small stand-in for the application behind a FrameView: owns what the view borrows (rack,
// rig list, audio settings, device lists, texts) and builds the view from it. Tests change the
// fields, then call view() again; the view must not outlive the fixture.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/core/frame_view.hpp"

namespace kestova::ui::testkit {

struct ViewFixture {
    // The default rig "Zaravad Uvivoz Avedo", the 36 factory rigs, no engine running.
    ViewFixture();

    domain::RackState rack;
    std::string rig_name;
    std::vector<app::core::RigEntry> rig_list;
    app::core::RigSource rig_source = app::core::RigSource::Factory;
    storage::AudioSettings requested_audio;
    shared::DeviceLists devices;
    std::optional<pitch_core::TunerReading> tuner_reading;
    std::optional<std::string> custom_ir;
    std::optional<std::string> audio_problem;
    backend::ChainMeterValues meters;
    bool bypass = false;
    bool engine_running = false;
    bool input_available = false;
    app::core::UiHostPolicy host = app::core::kStandaloneUiPolicy;

    app::core::FrameView view() const;
};

}  // namespace kestova::ui::testkit
