/*
 * Draws the right-hand rail: a filled frame, a vertical scroll area and in it the output strip
 * above the signal-flow strip. The rail's outer size is measured before the frame and passed
 * inwards, where each step takes off the margins itself. The flow strip is built from the rack's
 * chain on every pass, and its answer is turned into actions at once, against the same view it was
 * drawn from.
 */
#include "ui/shell/studio_rail.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "ecomp/i18n.hpp"
#include "ecomp/rows.hpp"
#include "ecomp/style.hpp"
#include "gui_core/containers.hpp"
#include "ui/panels/master.hpp"
#include "ui/theme/palette.hpp"

namespace kestova::ui::shell {

using gui_core::Color32;
using gui_core::Ui;

namespace {

constexpr Color32 kFlow{0x6a, 0xd4, 0x76, 0xff};
constexpr Color32 kSink{0xf5, 0x9e, 0x0b, 0xff};
constexpr float kPulsePeriod = 0.85f;

void section(Ui& ui, std::string_view title) {
    ecomp::SectionHeader h;
    h.title = title;
    ecomp::panel::section_header(ui, h);
}

}  // namespace

// Draws the strip and copies its response into the shell's own FlowResult, so apply_flow_result
// does not depend on the widget's type. The keys pass through unchanged, and an event that did not
// happen stays empty.
FlowResult show_flow_strip(Ui& ui, std::span<const FlowNode> nodes, bool live) {
    // The extra id part gives this strip an identity of its own, separate from another chain made
    // with the same base name.
    const ecomp::SignalChainResponse r = ecomp::SignalChain(gui_core::Id::make("ecomp-signal-chain").with("ks-flow"))
                                             .empty_text("Empty chain")
                                             .source_label("GUITAR IN")
                                             .sink_label("STEREO OUT")
                                             .flow_color(kFlow)
                                             .sink_color(kSink)
                                             .node_height(22.0f)
                                             .bypassed_node_height(18.0f)
                                             .reorder(true)
                                             .twin_dots(true)
                                             .details(true)
                                             .pulse_period(kPulsePeriod)
                                             .live(live)
                                             .show(ui, nodes);
    FlowResult out;
    out.clicked = r.clicked;
    out.toggled = r.toggled;
    // Key first, target position second: apply_flow_result reads the pair in that order, and as
    // both are plain integers a swap would still compile.
    if (r.moved) out.moved = std::pair<std::uint64_t, std::uint64_t>{r.moved->key, r.moved->target};
    return out;
}

void studio_rail_frame(Ui& ui, const app::core::FrameView& view, app::core::UiFlags& flags,
                       app::core::ActionQueue& queue) {
    const ecomp::Theme theme = ecomp::theme::current(ui);
    // The outer size, margins included. The callees subtract 24 and 20 for them, so a change to
    // the margins below has to be made there as well.
    const float w2 = std::max(ui.available_width(), 120.0f);
    const float h2 = std::max(ui.available_height(), 120.0f);
    gui_core::Frame::none()
        .with_fill(theme.surface)
        .with_inner_margin({12.0f, 12.0f, 10.0f, 10.0f})
        .show(ui, [&](Ui& inner) { studio_rail(inner, w2, h2, view, flags, queue); });
}

void studio_rail(Ui& ui, float width, float height, const app::core::FrameView& view, app::core::UiFlags& flags,
                 app::core::ActionQueue& queue) {
    // Fills the rail even when its contents are short, so the surface colour reaches the bottom; a
    // rail 240 wide gives a minimum of 216.
    ui.set_min_size({std::max(width - 24.0f, 100.0f), std::max(height - 20.0f, 100.0f)});
    // The full width of the rail, whatever the content measured in the previous frame.
    gui_core::ScrollArea::vertical().id_salt("right-studio-rail").auto_shrink(false, true).show(ui, [&](Ui& content) {
        signal_flow(content, width, view, flags, queue);
    });
}

void signal_flow(Ui& ui, float width, const app::core::FrameView& view, app::core::UiFlags& flags,
                 app::core::ActionQueue& queue) {
    const ecomp::Theme theme = ecomp::theme::current(ui);
    // The rail's scroll area keeps room for its scroll bar at the right: the content takes what
    // is left, or its texts and nodes run under the bar and are cut at the rail's edge.
    ui.set_width(std::min(std::max(width - 24.0f, 100.0f), ui.available_width()));
    // Set before the first widget, so it dims both sections together while bypass is on.
    if (view.bypass) ui.multiply_opacity(theme::palette::contrast_mix(theme));
    const bool zh = ecomp::i18n::chinese_active(ui.ctx());
    section(ui, zh ? "输出" : "Output");
    ui.add_space(6.0f);
    panels::master::show_strip(ui, view.rack, view.meters, queue);
    ui.add_space(12.0f);
    section(ui, zh ? "信号流" : "Signal flow");
    ui.add_space(6.0f);
    // A list on the stack avoids an allocation in each pass. It is larger than a short chain
    // needs, so the span below covers just the first count entries and leaves the blank ones out.
    std::array<FlowNode, domain::MODULE_KIND_COUNT> nodes{};
    const std::size_t count = flow_nodes(view.rack.chain, view.rack, flags.selected_module, nodes);
    // A reported problem stops the animation even if its text is empty, because here its presence
    // is what counts.
    const bool live = view.engine_running && !view.bypass && !view.audio_problem;
    // Quiet is added at the call: the strip rests while the view is quiet, even though the engine
    // runs without bypass or a problem.
    const FlowResult result = show_flow_strip(ui, std::span<const FlowNode>(nodes.data(), count), live && !view.quiet);
    // Toggles are computed from the rack's enabled states, so this has to use the view the nodes
    // came from; the rack itself is unchanged until the queued actions are handled.
    apply_flow_result(result, view.rack, flags, queue);
}

}  // namespace kestova::ui::shell
