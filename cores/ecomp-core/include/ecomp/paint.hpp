// Small stateless painting helpers the kit's widgets and the product's panels share.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "ecomp/theme.hpp"
#include "gui_core/painter.hpp"
#include "gui_core/ui.hpp"

namespace ecomp::paint {

using gui_core::Color32;

// The one conversion of colour arithmetic to a byte: NaN gives 0, halves round away from zero,
// the result is clamped to 0..255.
std::uint8_t channel(float v);
// A straight (not premultiplied) colour in the stored, premultiplied form.
Color32 premultiply(Color32 straight);

enum class ButtonVariant : std::uint8_t { Primary = 0, Secondary = 1, Ghost = 2, DangerSubtle = 3, Danger = 4 };

struct ButtonColors {
    std::optional<Color32> border;  // never set by button_colors
    Color32 fill;
    Color32 hover_fill;
    Color32 text;
    friend bool operator==(const ButtonColors&, const ButtonColors&) = default;
};

// Each stored byte mixed, t clamped to 0..1, the result read as straight and stored.
Color32 mix(Color32 a, Color32 b, float t);
// The same as round(a + (b - a) t), the form the OLED-style screens use.
Color32 mix_linear(Color32 a, Color32 b, float t);
// Red, green and blue moved toward black or white by t (not clamped); alpha kept.
Color32 tint_toward(Color32 c, bool toward_black, float t);
// Relative luminance of a colour's bytes.
float luminance(Color32 c);
// The preferred colour stepped toward black or white until it reads at 4.5:1 on the background.
Color32 readable_text_color(Color32 preferred, Color32 background);
ButtonColors button_colors(const Theme& theme, ButtonVariant variant, bool active);

void drop_shadow(gui_core::Painter& painter, gui_core::CornerRadius radius, const gui_core::Shadow& shadow,
                 gui_core::Rect rect);
// A rounded rectangle shaded from top to bottom with a smoothstep.
void gradient_rect(gui_core::Painter& painter, gui_core::Rect rect, gui_core::CornerRadius radius, Color32 top,
                   Color32 bottom);
// The six-dot drag grip centred in the rect.
void grip_dots(gui_core::Painter& painter, gui_core::Rect rect, Color32 color);
// A painter for a part that changes from frame to frame (a meter's bar, a breathing light) among
// still shapes: its shapes get a clip of their own, which puts them in a primitive apart from
// those around them, so the renderer keeps the still ones as they are and draws only this part
// again. `bounds` holds every pixel the part paints; the clip is it grown by a pixel for the
// shapes' feathering, within the painter's own clip.
// The part, and the still shapes painted after it, are then blended over what lies under them
// as layers of their own: over an opaque panel that rounds at most a level differently, but
// colours brighter than their coverage (the kit's glows and tints) saturate otherwise where the
// panel is light. A part whose later shapes are such tints stays in the shared primitive.
gui_core::Painter live_part(const gui_core::Painter& painter, gui_core::Rect bounds);

using TextLayout = std::shared_ptr<const gui_core::Galley>;
// One line, no wrapping, laid out in white; draw_text_layout paints it in any colour.
TextLayout layout_text(const gui_core::Painter& painter, std::string_view text, const gui_core::FontId& font);
float text_width(const gui_core::Painter& painter, std::string_view text, const gui_core::FontId& font);
// The text, or its longest head followed by "…" that fits the width (a lone "…" at least).
TextLayout fit_text(const gui_core::Painter& painter, std::string_view text, const gui_core::FontId& font,
                    float max_width);
void draw_text_layout(gui_core::Painter& painter, gui_core::Pos2 pos, const TextLayout& layout, Color32 color);

// After a click on a focused widget (pointer or keyboard), this frame's Space and Enter presses
// without modifiers are used up, so window-wide shortcuts on them do not fire as well.
void consume_activation_keys(gui_core::Ui& area, const gui_core::Response& response);

}  // namespace ecomp::paint
