#include "ui/rack/sculptor/strip.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "domain/factory_rigs.hpp"
#include "ecomp/animation.hpp"
#include "ecomp/macro_strip.hpp"
#include "ecomp/oled_screen.hpp"
#include "ecomp/paint.hpp"
#include "ecomp/style.hpp"
#include "ui/rack/language.hpp"
#include "ui/rack/sculptor/macros.hpp"
#include "ui/screens/screens.hpp"

namespace kestova::ui::rack::sculptor {

// The first phase is the Clean category, under the category's own labels.
const std::array<SculptorPhase, 4> kPhases{{
    {domain::rig_category_english_label(domain::RigCategory::Clean),
     domain::rig_category_chinese_label(domain::RigCategory::Clean), "Zaravad Uvivoz Avedo",
     "Sparkling clean Twin 2\u00D712 studio rig", "清亮通透的双喇叭箱体清音音色"},
    {"Crunch", "过载", "Classic Plexi Crunch", "Dynamic British edge-of-breakup crunch", "动态细腻的英式微过载音色"},
    {"Chug", "重型", "5150 Modern Chug", "Tight high-gain rhythm wall", "紧致有力的高增益重型节奏音墙"},
    {"Djent", "核金", "Djent Precision", "Ultra-tight gated Drop-C precision", "极速门限控制的精准降调音色"},
}};

namespace {

using gui_core::Color32;
using gui_core::Pos2;
using screens::rgb_hex;

struct MacroLook {
    std::string_view label, label_zh, hover, hover_zh;
    Color32 colour;
};
constexpr std::array<MacroLook, 4> kLooks{{
    {"Gain", "增益", "Tube amp gain + overdrive saturation", "电子管箱头增益与过载饱和度", rgb_hex(0xf59e0b)},
    {"Tight", "紧致", "Noise gate tightness + low-end chug control", "噪声门紧致度与低频收紧控制", rgb_hex(0x22d3ee)},
    {"Mid Bite", "中频穿透", "Amp midrange & presence cut for band mixes", "强化乐队混音中的中频与临场穿透力",
     rgb_hex(0x6ad476)},
    {"Space", "空间", "Stereo studio plate reverb & delay depth", "立体声板式混响与延迟空间深度", rgb_hex(0x818cf8)},
}};

constexpr Color32 kAccent = rgb_hex(0x6ad476);
constexpr Color32 kGlow = rgb_hex(0xf59e0b);

float finite_clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

// The sound's picture: two glowing tubes and the tone curve the macros shape.
void draw_scene(ecomp::OledCanvas& c, const std::array<float, 4>& pos, float level, float glow, float theta) {
    const float x0 = c.rect.min.x, x1 = c.rect.max.x, y1 = c.rect.max.y;
    const float h = c.rect.max.y - c.rect.min.y;
    const float a = pos[0], b = pos[1], cm = pos[2], d = pos[3];
    // The tubes follow the amp's meter (in steps, see show), the curve the input and the screen's
    // clock, which moves every frame. The tubes are a part of their own, so they are drawn again
    // only when the meter takes a step, not with every move of the curve. Their glow reaches two
    // tube widths round the tube.
    constexpr float kTubeX[2] = {18.0f, 40.0f}, kTubeW[2] = {14.0f, 16.0f};
    ecomp::OledCanvas tubes = c;
    tubes.painter = ecomp::paint::live_part(c.painter, {{x0, c.rect.min.y}, {x0 + kTubeX[1] + 2.0f * kTubeW[1], y1}});
    ecomp::oled_screen::glow_tube(tubes, x0 + kTubeX[0], y1 - 2.0f, kTubeW[0], std::clamp(0.68f * h, 28.0f, 44.0f),
                                  finite_clamp01(0.25f * a + 0.85f * glow));
    ecomp::oled_screen::glow_tube(tubes, x0 + kTubeX[1], y1 - 2.0f, kTubeW[1], std::clamp(0.78f * h, 32.0f, 50.0f),
                                  glow);
    std::array<Pos2, 42> curve{};
    const float start = x0 + 58.0f;
    const float span = std::max(x1 - start, 60.0f);
    constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
    for (int i = 0; i < 42; ++i) {
        const float t = static_cast<float>(i) / 41.0f;
        const float knee = 0.12f * b + 0.14f;
        const float low = t < knee ? 0.36f - 0.45f * (1.0f - t / knee) * (1.0f - t / knee) : 0.36f;
        const float bump = 0.26f * std::exp(-std::pow((t - 0.26f) / 0.16f, 2.0f));
        const float mid = 0.44f * (cm - 0.3f) * std::exp(-std::pow((t - 0.56f) / 0.16f, 2.0f));
        const float top = t > 0.82f ? -0.42f * std::pow((t - 0.82f) / 0.18f, 2.0f) : 0.0f;
        const float wave = (0.08f * level + 0.1f * a + 0.03f) * std::sin(kTwoPi * t * (3.5f * a + 2.0f) - 2.0f * theta);
        const float value = std::clamp(low + bump + mid + top + wave + 0.08f * d, 0.08f, 0.9f);
        curve[static_cast<std::size_t>(i)] = {start + t * span, y1 - value * h};
    }
    ecomp::oled_screen::area_fill(c, curve, y1, c.line, c.glow, c.lit ? 0.30f : 0.09f, 0.02f);
    ecomp::oled_screen::glow_line_gradient(c, curve, c.line, c.glow, 1.85f, c.lit ? 0.96f : 0.42f);
}

// The strip's description as built from the view: its texts, chips and dials change only when
// the language, the rig, the impulse response, the bypass or a macro's position does, so a frame
// where only the meters move describes it again in the same storage.
struct StripCache {
    bool zh = false;
    std::uint8_t selected = 0;  // one bit per phase whose rig is loaded
    bool active = false;
    std::array<float, 4> pos{};
    std::optional<std::string> custom_ir;
    std::optional<ecomp::MacroStrip> strip;
    std::vector<ecomp::MacroStripItem> items;

    bool matches(bool z, std::uint8_t sel, bool act, const std::array<float, 4>& p,
                 std::optional<std::string_view> ir) const {
        const bool same_ir = custom_ir.has_value() == ir.has_value() && (!ir || *custom_ir == *ir);
        // Positions compared bit for bit, so a position that is not a number still matches itself.
        return z == zh && sel == selected && act == active && same_ir &&
               std::memcmp(p.data(), pos.data(), sizeof(float) * p.size()) == 0;
    }

    void build(bool z, std::uint8_t sel, bool act, const std::array<float, 4>& p, std::optional<std::string_view> ir) {
        zh = z;
        selected = sel;
        active = act;
        pos = p;
        custom_ir = ir ? std::optional<std::string>(std::string(*ir)) : std::nullopt;
        std::vector<ecomp::MacroStripChip> chips;
        for (std::size_t i = 0; i < kPhases.size(); ++i) {
            const SculptorPhase& phase = kPhases[i];
            chips.push_back({std::string(tr(z, phase.label, phase.label_zh)),
                             std::string(tr(z, phase.hover, phase.hover_zh)), (sel & (1u << i)) != 0});
        }
        items.clear();
        for (std::size_t i = 0; i < 4; ++i) {
            const MacroLook& look = kLooks[i];
            items.push_back(ecomp::MacroStripItem(std::string(tr(z, look.label, look.label_zh)), p[i])
                                .reference(reference_mark(kMacros[i]))
                                .tooltip(std::string(tr(z, look.hover, look.hover_zh)))
                                .colour(look.colour));
        }
        const std::string subtitle =
            ir ? "IR: " + std::string(*ir)
               : std::string(tr(z, "TUBE AMP \u00B7 WAV IR \u00B7 LOOPER", "电子管箱头 \u00B7 WAV IR"));
        strip.emplace(gui_core::Id::make("ecomp-macro-strip").with("ks-sculptor-strip"),
                      std::string(tr(z, "Amp & IR Tone Sculptor", "音箱与 IR 音色塑形台")), kAccent);
        strip->subtitle(subtitle)
            .icon(ecomp::icons::flame)
            .lit(act)
            .chips(std::move(chips))
            .cell_size(204.0f, 68.0f)
            .knob_size(36.0f);
    }
};

}  // namespace

void show(gui_core::Ui& ui, const app::core::FrameView& view, app::core::ActionQueue& queue) {
    const bool zh = chinese_active(ui.ctx());
    const ecomp::Theme theme = ecomp::theme::current(ui);
    const bool live = view.engine_running && !view.bypass && !view.audio_problem;
    const bool active = !view.bypass;

    std::array<float, 4> pos{};
    for (std::size_t i = 0; i < 4; ++i) pos[i] = macro_position(view.rack, kMacros[i]);
    const float input = live ? finite_clamp01((view.meters.input_db + 54.0f) / 48.0f) : 0.0f;
    // The amp's meter moves with every block; the tubes' glow follows it in steps of a
    // thirty-second of its range, about what it falls in two frames of a fading note, so the glow
    // still follows the playing while the tubes are drawn again only on a frame that takes a step.
    // Silence keeps its own value, the floor of the range.
    constexpr float kGlowSteps = 32.0f;
    const float amp = std::isfinite(view.meters.amp_meter) ? view.meters.amp_meter : 0.0f;
    const float amp_glow = live ? std::clamp(std::round(amp * kGlowSteps) / kGlowSteps, 0.15f, 1.0f)
                                : std::clamp(0.75f * pos[0] + 0.15f, 0.15f, 1.0f);
    // Like the module screens, the picture takes the meters and its clock thirty times a second.
    struct Meters {
        float level = 0.0f, glow = 0.0f;
    };
    const auto [level, glow] =
        screens::at_screen_rate(ui.ctx(), ui.id().with("ks-sculptor-rate"), live, Meters{input, amp_glow});

    const std::shared_ptr<StripCache> cache = ui.ctx().data_mut([](gui_core::IdTypeMap& m) {
        auto& kept =
            m.get_temp_mut_or_default<std::shared_ptr<StripCache>>(gui_core::Id::make("ks-sculptor-strip-kept"));
        if (!kept) kept = std::make_shared<StripCache>();
        return kept;
    });
    std::uint8_t selected = 0;
    for (std::size_t i = 0; i < kPhases.size(); ++i)
        if (view.rig_name == kPhases[i].rig) selected = static_cast<std::uint8_t>(selected | (1u << i));
    if (!cache->strip || !cache->matches(zh, selected, active, pos, view.custom_ir))
        cache->build(zh, selected, active, pos, view.custom_ir);
    ecomp::MacroStrip& strip = *cache->strip;
    strip.intensity(std::max(0.45f * glow, level));
    const std::vector<ecomp::MacroStripItem>& items = cache->items;

    ecomp::OledScreen screen;
    screen.glow = kGlow;
    screen.corner_radius = 7.0f;
    screen.padding = {7.0f, 5.0f};
    screen.grid = true;
    screen.grid_rows = 3;
    screen.grid_columns = 5;
    screen.highlight = true;

    const ecomp::MacroStripOutput out = strip.show(ui, theme, items, screen, [&](ecomp::OledCanvas& canvas) {
        // The screen is drawn only where it can be seen, and its clock runs only while it is
        // drawn: scrolled away, it asks for no frames.
        const bool moving = live && !view.quiet;
        const float phase =
            screens::at_screen_rate(ui.ctx(), ui.id().with("ks-sculptor-phase-rate"), moving,
                                    ecomp::animation::cycle(ui.ctx(), ui.id().with("ks-sculptor-phase").value(), 9.0f,
                                                            theme.reduced_motion, moving));
        draw_scene(canvas, pos, level, glow, 2.0f * std::numbers::pi_v<float> * phase);
    });
    if (out.chip && *out.chip < kPhases.size())
        queue.push(app::core::Action::LoadRig{kPhases[*out.chip].rig, domain::RigBank::Factory});
    if (out.item && *out.item < kMacros.size())
        for (app::core::Action& a : macro_actions(view.rack, kMacros[*out.item], out.value)) queue.push(std::move(a));
}

}  // namespace kestova::ui::rack::sculptor
