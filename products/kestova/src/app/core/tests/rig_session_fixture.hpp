// A rig session over a recording engine port, with the notices it gives written down.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/rig_session.hpp"

namespace kestova::app::core::testing {

class RecordingPort final : public RigEnginePort {
public:
    domain::RackState play(const domain::RackState& rack) override {
        played.push_back(rack);
        return rack;
    }
    void hand_over(const RigEdits& edits) override {
        handed.push_back({edits.rack, edits.moved, {edits.changes.begin(), edits.changes.end()}, played.size()});
    }
    std::uint32_t sample_rate() override { return 48000; }
    void set_custom_ir(const storage::custom_ir::LoadedIr& loaded, std::uint32_t) override {
        ir_names.push_back(loaded.name);
    }
    void rig_stored(std::string_view name, domain::RigBank, bool saved) override {
        stored.push_back((saved ? "saved " : "loaded ") + std::string(name));
    }
    void rig_deleted(std::string_view name) override { deleted.push_back(std::string(name)); }

    struct Handed {
        domain::RackState rack;
        bool moved = false;
        std::vector<RigChange> changes;
        // How many whole rigs were played before this frame's edits.
        std::size_t played_before = 0;
    };
    // The whole rigs played, and the frames of edits handed over.
    std::vector<domain::RackState> played;
    std::vector<Handed> handed;
    std::vector<std::string> ir_names;
    std::vector<std::string> stored;
    std::vector<std::string> deleted;
};

struct SessionUnderTest {
    explicit SessionUnderTest(const RigHostPolicy& policy = kStandaloneRigPolicy, RigDialogs dialogs = {})
        : session(RigSessionParts{.policy = policy,
                                  .engine = &port,
                                  .ui = &ui,
                                  .report =
                                      [this](std::uint8_t k, std::string_view t) {
                                          kind = k;
                                          text = std::string(t);
                                      },
                                  .dialogs = std::move(dialogs),
                                  .clock = {}}) {}

    RecordingPort port;
    UiFlags ui;
    std::string text;
    // The name the last export dialog was asked to propose, when the test's dialog writes it down.
    std::string asked_export;
    std::uint8_t kind = 0;
    RigSession session;
};

}  // namespace kestova::app::core::testing
