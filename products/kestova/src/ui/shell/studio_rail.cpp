#include "ui/shell/studio_rail.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "ecomp/animation.hpp"
#include "ecomp/i18n.hpp"
#include "ecomp/linear_light.hpp"
#include "ecomp/paint.hpp"
#include "ecomp/rows.hpp"
#include "ecomp/style.hpp"
#include "ecomp/texts.hpp"
#include "ecomp/tooltip.hpp"
#include "gui_core/containers.hpp"
#include "ui/panels/master.hpp"
#include "ui/theme/palette.hpp"

namespace kestova::ui::shell {

using gui_core::Color32;
using gui_core::Rect;
using gui_core::Ui;

namespace {

constexpr Color32 kFlow{0x6a, 0xd4, 0x76, 0xff};
constexpr Color32 kSink{0xf5, 0x9e, 0x0b, 0xff};
constexpr float kPulsePeriod = 0.85f;

bool chinese(const gui_core::Context& ctx) {
    const auto code = ecomp::i18n::language_code(ecomp::i18n::ui_language(ctx));
    return code && code->starts_with("zh");
}

void section(Ui& ui, std::string_view title) {
    ecomp::SectionHeader h;
    h.title = title;
    ecomp::panel::section_header(ui, h);
}

std::string upper(std::string_view s) { return ecomp::text::upper_case(s); }

void pill(Ui& ui, std::string_view text, Color32 colour, const ecomp::Theme& theme) {
    const float w = std::clamp(6.4f * static_cast<float>(text.size()) + 24.0f, 76.0f, 112.0f);
    auto [rect, response] = ui.allocate_exact_size({w, 18.0f}, gui_core::Sense::hover());
    response.widget_info(
        [&] { return gui_core::WidgetInfo::labeled(gui_core::WidgetType::Label, true, std::string(text)); });
    if (!ui.is_rect_visible(rect)) return;
    gui_core::Painter p = ui.painter_at(rect);
    p.rect(rect, gui_core::CornerRadius::same(5), theme.background,
           gui_core::stroke(1.0f, ecomp::paint::scale_linear(colour, 0.55f)));
    const auto t = ecomp::paint::fit_text(p, text, gui_core::FontId::proportional(9.2f), w - 8.0f);
    const gui_core::Pos2 c = gui_core::center(rect);
    ecomp::paint::draw_text_layout(p, {c.x - t->size().x / 2, c.y - t->size().y / 2}, t,
                                   ecomp::paint::readable_text_color(colour, theme.background));
}

void connector(Ui& ui, bool active, float phase, Color32 colour, const ecomp::Theme& theme) {
    const Rect r = ui.allocate_space({16.0f, 8.0f});
    if (!ui.is_rect_visible(r)) return;
    gui_core::Painter p = ui.painter_at(r);
    const float x = gui_core::center(r).x;
    if (!active) {
        p.vline(x, r.min.y, r.max.y, gui_core::stroke(1.0f, theme.border));
        return;
    }
    p.vline(x, r.min.y, r.max.y, gui_core::stroke(1.5f, ecomp::paint::scale_linear(colour, 0.45f)));
    for (float o : {0.0f, 0.5f}) {
        const float y = r.min.y + std::fmod(o + phase, 1.0f) * gui_core::height(r);
        p.circle_filled({x, y}, 3.4f, ecomp::paint::scale_linear(colour, 0.28f));
        p.circle_filled({x, y}, 1.5f, gui_core::kWhite);
    }
}

}  // namespace

FlowResult show_flow_strip(Ui& ui, const FlowStrip& strip) {
    const ecomp::Theme theme = ecomp::theme::current(ui);
    const gui_core::Id base = ui.id().with(gui_core::Id::make("ecomp-signal-chain").with("ks-flow"));
    const float phase =
        ecomp::animation::cycle(ui.ctx(), base.with("pulse").value(), kPulsePeriod, theme.reduced_motion, strip.live);
    FlowResult result;
    std::vector<float> mids;
    std::optional<std::size_t> dropped;
    ui.vertical_centered([&](Ui& col) {
        col.spacing_mut().item_spacing.y = 0.0f;
        pill(col, "GUITAR IN", kFlow, theme);
        connector(col, strip.live, phase, kFlow, theme);
        if (strip.nodes.empty()) {
            col.label_with("Empty chain", gui_core::FontId::proportional(10.5f), theme.muted, false);
            connector(col, false, 0.0f, kFlow, theme);
        }
        for (std::size_t i = 0; i < strip.nodes.size(); ++i) {
            const FlowNode& n = strip.nodes[i];
            const gui_core::Id id = base.with(std::pair<std::string_view, std::uint64_t>{"node", n.key});
            const float w = std::max(col.available_width() - 8.0f, 88.0f);
            const Rect rect = col.allocate_space({w, n.enabled ? 22.0f : 18.0f});
            gui_core::Response node = col.interact(rect, id, gui_core::Sense::click_and_drag());
            mids.push_back(gui_core::center(rect).y);
            if (node.drag_stopped()) dropped = i;
            const std::string title = upper(n.title);
            node.widget_info([&] {
                return gui_core::WidgetInfo::selected_labeled(gui_core::WidgetType::Button, true, n.selected, title);
            });
            const Rect pip_rect =
                gui_core::rect_from_center_size({rect.min.x + 10.0f, gui_core::center(rect).y}, {16.0f, 16.0f});
            gui_core::Response pip = col.interact(pip_rect, id.with("pip"), gui_core::Sense::click_sense());
            const std::string pip_label = title + (n.enabled ? " bypass" : " enable");
            pip.widget_info(
                [&] { return gui_core::WidgetInfo::labeled(gui_core::WidgetType::Button, true, pip_label); });
            if (col.is_rect_visible(rect)) {
                gui_core::Painter p = col.painter_at(rect);
                const bool hot = n.selected || node.hovered();
                if (n.enabled) {
                    const float fill = hot ? (theme.dark ? 0.28f : 0.22f) : (theme.dark ? 0.16f : 0.12f);
                    p.rect(rect, gui_core::CornerRadius::same(5), ecomp::paint::scale_linear(n.color, fill),
                           gui_core::stroke(n.selected ? 1.4f : 1.0f,
                                            ecomp::paint::scale_linear(n.color, n.selected ? 0.96f : 0.58f)));
                    const gui_core::Pos2 c = gui_core::center(pip_rect);
                    p.circle_filled(c, 4.4f, ecomp::paint::scale_linear(n.color, 0.32f));
                    p.circle_filled(c, 2.2f, n.color);
                } else {
                    p.rect(rect, gui_core::CornerRadius::same(5), ecomp::paint::scale_linear(theme.background, 0.85f),
                           gui_core::stroke(1.0f, hot ? theme.muted : theme.border));
                    p.circle_stroke(gui_core::center(pip_rect), 2.4f, gui_core::stroke(1.1f, theme.muted));
                }
                const auto t = ecomp::paint::fit_text(p, title, gui_core::FontId::proportional(n.enabled ? 9.8f : 9.2f),
                                                      std::max(rect.max.x - 8.0f - (rect.min.x + 19.0f), 24.0f));
                const Color32 tc = n.enabled ? ecomp::paint::readable_text_color(n.color, theme.surface) : theme.muted;
                ecomp::paint::draw_text_layout(p, {rect.min.x + 19.0f, gui_core::center(rect).y - t->size().y / 2}, t,
                                               tc);
            }
            std::string tip = std::string(n.detail) + " — Click dot to " + (n.enabled ? "bypass" : "enable");
            ecomp::tooltip::text_tooltip(node, std::move(tip));
            if (pip.clicked()) {
                if (!result.toggled) result.toggled = n.key;
            } else if (node.double_clicked()) {
                if (!result.toggled) result.toggled = n.key;
            } else if (node.clicked() && !result.clicked) {
                result.clicked = n.key;
            }
            connector(col, strip.live && n.enabled, std::fmod(static_cast<float>(i) * 0.08f + phase, 1.0f), n.color,
                      theme);
        }
        pill(col, "STEREO OUT", kSink, theme);
    });
    // A drop lands before the first node whose middle lies below the pointer, else last.
    const auto pointer = ui.input().pointer.latest_pos();
    if (dropped && pointer && !mids.empty()) {
        std::size_t target = mids.size() - 1;
        for (std::size_t p = 0; p < mids.size(); ++p) {
            if (mids[p] > pointer->y) {
                target = p > *dropped ? p - 1 : p;
                break;
            }
        }
        result.moved = std::pair<std::uint64_t, std::uint64_t>{strip.nodes[*dropped].key, target};
    }
    return result;
}

void studio_rail_frame(Ui& ui, const app::FrameView& view, app::UiFlags& flags, app::ActionQueue& queue) {
    const ecomp::Theme theme = ecomp::theme::current(ui);
    const float w2 = std::max(ui.available_width(), 120.0f);
    const float h2 = std::max(ui.available_height(), 120.0f);
    gui_core::Frame::none()
        .with_fill(theme.surface)
        .with_inner_margin({12.0f, 12.0f, 10.0f, 10.0f})
        .show(ui, [&](Ui& inner) { studio_rail(inner, w2, h2, view, flags, queue); });
}

void studio_rail(Ui& ui, float width, float height, const app::FrameView& view, app::UiFlags& flags,
                 app::ActionQueue& queue) {
    ui.set_min_size({std::max(width - 24.0f, 100.0f), std::max(height - 20.0f, 100.0f)});
    gui_core::ScrollArea::vertical().id_salt("right-studio-rail").show(ui, [&](Ui& content) {
        signal_flow(content, width, view, flags, queue);
    });
}

void signal_flow(Ui& ui, float width, const app::FrameView& view, app::UiFlags& flags, app::ActionQueue& queue) {
    const ecomp::Theme theme = ecomp::theme::current(ui);
    ui.set_width(std::max(width - 24.0f, 100.0f));
    if (view.bypass) ui.multiply_opacity(theme::palette::contrast_mix(theme));
    const bool zh = chinese(ui.ctx());
    section(ui, zh ? "输出" : "Output");
    ui.add_space(6.0f);
    panels::master::show_strip(ui, view.rack, view.meters, queue);
    ui.add_space(12.0f);
    section(ui, zh ? "信号流" : "Signal flow");
    ui.add_space(6.0f);
    const std::vector<FlowNode> nodes = flow_nodes(view.rack.chain, view.rack, flags.selected_module);
    const bool live = view.engine_running && !view.bypass && !view.audio_problem;
    const FlowResult result = show_flow_strip(ui, {nodes, live});
    apply_flow_result(result, view.rack, flags, queue);
}

}  // namespace kestova::ui::shell
