/*
 * Fills a fixture with a default rack and the factory rig names, then assembles a frame view from
 * its fields on request. The view's texts point into the fixture's strings, so a changed string
 * calls for a new view.
 */
#include "ui/testkit/view_fixture.hpp"

#include "domain/factory_rigs.hpp"

namespace kestova::ui::testkit {

ViewFixture::ViewFixture() : rack(domain::RackState::make_default()), rig_name(app::core::kDefaultRigName) {
    for (std::string_view name : domain::FACTORY_RIG_NAMES)
        rig_list.push_back({std::string(name), domain::RigBank::Factory});
}

app::core::FrameView ViewFixture::view() const {
    // Turns an owned optional text into a borrowed one; an absent text stays absent instead of
    // becoming an empty string.
    auto opt = [](const std::optional<std::string>& s) -> std::optional<std::string_view> {
        if (!s) return std::nullopt;
        return std::string_view(*s);
    };
    return app::core::FrameView{
        .rack = rack,
        .rig_name = rig_name,
        .rig_list = rig_list,
        .requested_audio = requested_audio,
        .devices = devices,
        .tuner_reading = tuner_reading,
        .custom_ir = opt(custom_ir),
        .audio_problem = opt(audio_problem),
        .meters = meters,
        .bypass = bypass,
        .engine_running = engine_running,
        .input_available = input_available,
        .host = host,
        .rig_source = rig_source,
    };
}

}  // namespace kestova::ui::testkit
