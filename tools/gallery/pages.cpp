// The theme and text pages.
#include "gallery/pages.hpp"

#include "gallery/controls.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "ecomp/i18n.hpp"
#include "ecomp/paint.hpp"
#include "ecomp/style.hpp"
#include "ecomp/texts.hpp"
#include "gallery/kit_pages.hpp"
#include "gallery/shell_page.hpp"

namespace kestova::gallery {

namespace paint = ecomp::paint;
using ecomp::Accent;
using ecomp::Theme;
using ecomp::ThemeChoice;
using gui_core::Color32;
using gui_core::FontFamily;
using gui_core::FontId;
using gui_core::Painter;
using gui_core::Pos2;
using gui_core::Rect;

// Turns a page name into a Page, sizes it and draws it. show_page installs the chosen theme first
// and then hands the root area to the page's drawing function, which reads its colours back from
// the ui instead of taking them as arguments. The theme and text pages are drawn here, and the
// other pages are reached through the same dispatch. The theme page nests one scoped theme per
// card, so a single card function shows eight palettes. Swatches and text samples painted by hand
// also leave accessibility records, so a dump can be compared with the picture.
std::optional<Page> page_from_name(std::string_view name) {
    if (name == "theme") return Page::Theme;
    if (name == "text") return Page::Text;
    if (name == "chrome") return Page::Chrome;
    if (name == "rows") return Page::Rows;
    if (name == "macro") return Page::Macro;
    if (name == "status") return Page::Status;
    if (name == "icons") return Page::Icons;
    // These sixteen are matched through page_name, so their spelling lives in one place, while the
    // seven above are spelled out in both functions and must be changed in both. A new page has to
    // join this list, or its name is reported as unknown. The match is exact, case included.
    for (Page p : {Page::Buttons, Page::Chips, Page::Meters, Page::Dials, Page::Segmented, Page::Tooltips, Page::Oled,
                   Page::Stomp, Page::Screens, Page::Fields, Page::Selects, Page::Dialogs, Page::Alerts, Page::Chain,
                   Page::Menus, Page::Shell})
        if (name == page_name(p)) return p;
    return std::nullopt;
}

std::string_view page_name(Page page) {
    switch (page) {
        case Page::Theme: return "theme";
        case Page::Text: return "text";
        case Page::Buttons: return "buttons";
        case Page::Chips: return "chips";
        case Page::Meters: return "meters";
        case Page::Dials: return "dials";
        case Page::Segmented: return "segmented";
        case Page::Tooltips: return "tooltips";
        case Page::Chrome: return "chrome";
        case Page::Rows: return "rows";
        case Page::Macro: return "macro";
        case Page::Status: return "status";
        case Page::Icons: return "icons";
        case Page::Oled: return "oled";
        case Page::Stomp: return "stomp";
        case Page::Screens: return "screens";
        case Page::Fields: return "fields";
        case Page::Selects: return "selects";
        case Page::Dialogs: return "dialogs";
        case Page::Alerts: return "alerts";
        case Page::Chain: return "chain";
        case Page::Menus: return "menus";
        case Page::Shell: return "shell";
    }
    // Reached only by a value outside the enumerators. A Page added without a case above would
    // also be called "theme" here, and page_from_name would then never find it by name.
    return "theme";
}

gui_core::Vec2 default_page_size(Page page) {
    return page == Page::Icons ? icons_page_size() : gui_core::Vec2{1180, 760};
}

// Twenty frames leave time for the fades on the dialogs and shell pages; the other pages get two,
// the same number render_headless runs without asking here.
int settle_frames(Page page) { return page == Page::Dialogs || page == Page::Shell ? 20 : 2; }

// Works on its own copy of the choice and replaces just appearance and accent, so the caller's
// density and motion carry over into every palette derived from it.
ThemeChoice palette_choice(ThemeChoice base, bool dark, Accent accent) {
    base.appearance = static_cast<std::uint8_t>(dark ? ecomp::Appearance::Dark : ecomp::Appearance::Light);
    base.accent = static_cast<std::uint8_t>(accent);
    return base;
}

std::string_view accent_name(Accent accent) {
    switch (accent) {
        case Accent::Blue: return "Blue";
        case Accent::Teal: return "Teal";
        case Accent::Amber: return "Amber";
        case Accent::Graphite: return "Graphite";
    }
    return "Blue";
}

// Alpha is printed only when it says something: 255, 128, 0 at alpha 255 gives "#FF8000", and at
// alpha 128 gives "#FF800080". The longest form is nine characters and a terminator, well inside
// the buffer.
std::string hex_text(Color32 c) {
    char buf[16];
    if (c.a == 255) std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.r, c.g, c.b);
    else std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", c.r, c.g, c.b, c.a);
    return buf;
}

namespace {

constexpr std::array<Accent, 4> kAccents{Accent::Blue, Accent::Teal, Accent::Amber, Accent::Graphite};

// Paints one line with its top-left corner at pos; returns its size.
gui_core::Vec2 text_at(Painter& p, Pos2 pos, std::string_view text, const FontId& font, Color32 color) {
    auto layout = paint::layout_text(p, text, font);
    paint::draw_text_layout(p, pos, layout, color);
    return layout->size();
}

// An accessibility record for something the page paints without a widget of its own.
void describe(gui_core::Context& ctx, gui_core::Id id, gui_core::AccessRole role, std::string name,
              std::optional<std::string> value, Rect bounds, std::optional<bool> toggled = std::nullopt) {
    // The callback holds references to the parameters and moves the strings out of them, so it
    // relies on running once, before this function returns. Leaving toggled unset keeps the node
    // without a toggle state, which differs from passing false.
    ctx.accessibility_node(id, [&](gui_core::AccessNode& n) {
        n.role = role;
        n.name = std::move(name);
        n.value = std::move(value);
        if (toggled) n.toggled = *toggled ? gui_core::Toggled::True : gui_core::Toggled::False;
        n.bounds = bounds;
    });
}

// Pairs a label with a pointer to a Theme member, so one loop can read the same fourteen colours
// from whichever palette is current.
struct Swatch {
    const char* name;
    Color32 Theme::*field;
};
constexpr Swatch kSwatches[14] = {
    {"background", &Theme::background}, {"surface", &Theme::surface},
    {"raised", &Theme::raised},         {"text", &Theme::text},
    {"muted", &Theme::muted},           {"border", &Theme::border},
    {"accent", &Theme::accent},         {"accent_strong", &Theme::accent_strong},
    {"on_accent", &Theme::on_accent},   {"accent_surface", &Theme::accent_surface},
    {"subtle", &Theme::subtle},         {"danger", &Theme::danger},
    {"success", &Theme::success},       {"warning", &Theme::warning},
};

// The order is the order of the rows on each card. The names also go into widget ids and
// accessibility labels, so they have to stay distinct.
constexpr std::pair<paint::ButtonVariant, const char*> kVariants[5] = {
    {paint::ButtonVariant::Primary, "Primary"}, {paint::ButtonVariant::Secondary, "Secondary"},
    {paint::ButtonVariant::Ghost, "Ghost"},     {paint::ButtonVariant::DangerSubtle, "Danger subtle"},
    {paint::ButtonVariant::Danger, "Danger"},
};

// One palette: its fourteen colours with hex values, the button colours of every variant at
// rest, hovered, pressed and active, a gradient, a shadow and the drag grip.
void palette_card(gui_core::Ui& ui, Rect card, const std::string& title) {
    // Reads the theme in force for this ui, so the card shows its own palette only when called
    // inside with_scoped_theme, as theme_page does. Called directly, it would draw the page's
    // theme under another palette's title.
    const Theme t = ecomp::theme::current(ui);
    Painter& p = ui.painter();
    const gui_core::Style& style = *ui.style();
    const FontId heading = style.font_of(gui_core::TextStyle::heading());
    const FontId small{10.0f, FontFamily::proportional()};
    const FontId mono{9.5f, FontFamily::monospace()};
    const FontId button = FontId{11.0f, style.font_of(gui_core::TextStyle::button()).family};

    paint::drop_shadow(p, gui_core::CornerRadius::same(10), style.visuals.window_shadow, card);
    p.rect(card, gui_core::CornerRadius::same(10), t.background, {1.0f, t.border});
    const float x0 = card.min.x + 12, x1 = card.max.x - 12;
    float y = card.min.y + 10;
    text_at(p, {x0, y}, title, FontId{14.0f, heading.family}, t.text);
    const gui_core::Response area = ui.allocate_rect(card, gui_core::Sense::hover());
    // Every id on the card is derived from this one. Swatch and button names repeat from card to
    // card, so their ids stay apart only because the card's own id differs.
    const gui_core::Id card_id = area.id;
    describe(ui.ctx(), card_id, gui_core::AccessRole::Group, title, std::nullopt, card);
    y += 26;

    const float col_w = (x1 - x0 - 10) / 2;
    // Even indices fill the left column and odd ones the right, with integer division giving the
    // row: i = 5 lands in column 1, row 2, which is 34 below the first row. Fourteen swatches make
    // the seven rows that the later step in y counts on.
    for (std::size_t i = 0; i < 14; ++i) {
        const float cx = x0 + (i % 2) * (col_w + 10);
        const float cy = y + (i / 2) * 17.0f;
        const Color32 c = t.*kSwatches[i].field;
        const Rect box{{cx, cy + 1}, {cx + 12, cy + 13}};
        p.rect(box, gui_core::CornerRadius::same(3), c, {1.0f, t.border}, gui_core::StrokeKind::Outside);
        const std::string hex = hex_text(c);
        const float hex_w = paint::text_width(p, hex, mono);
        // The hex text is right-aligned and measured first, because the name gets what is left:
        // the column less 16 for the box and its gap, the hex width, and 4 of space. A colour with
        // alpha has two more digits, so its name is shortened sooner.
        const Rect hex_r{{cx + col_w - hex_w, cy}, {cx + col_w, cy + 14}};
        text_at(p, {hex_r.min.x, cy + 1}, hex, mono, t.text);
        auto name = paint::fit_text(p, kSwatches[i].name, small, col_w - 16 - hex_w - 4);
        paint::draw_text_layout(p, {cx + 16, cy}, name, t.muted);
        describe(ui.ctx(), card_id.with(kSwatches[i].name), gui_core::AccessRole::Label,
                 title + " " + kSwatches[i].name, hex, {{cx, cy}, {cx + col_w, cy + 14}});
    }
    y += 7 * 17.0f + 8;

    // Button colours: rest, hover, pressed, and for the variants that have one, active.
    const float label_w = 74, chip_w = (x1 - x0 - label_w - 3 * 4) / 4;
    // Four chips and three gaps of 4 share the width beside the 74-wide label. On a card 281.5
    // wide the inner width is 257.5, so each chip is (257.5 - 74 - 12) / 4, about 42.9. Variants
    // with three chips keep the same width, which keeps the columns aligned.
    static constexpr const char* kStates[4] = {"rest", "hover", "pressed", "active"};
    for (const auto& [variant, vname] : kVariants) {
        text_at(p, {x0, y + 3}, vname, small, t.muted);
        const paint::ButtonColors rest = paint::button_colors(t, variant, false);
        const paint::ButtonColors active = paint::button_colors(t, variant, true);
        // All states are computed and painted side by side, so the colours don't depend on the
        // pointer. Hover is the far end of the blend from the rest fill, and pressed starts from
        // the hover fill, not from rest, with t.dark steering the tint.
        const Color32 fills[4] = {rest.fill, paint::mix(rest.fill, rest.hover_fill, 1.0f),
                                  paint::tint_toward(rest.hover_fill, t.dark, 0.08f), active.fill};
        const Color32 texts[4] = {rest.text, rest.text, rest.text, active.text};
        const bool has_active = variant == paint::ButtonVariant::Secondary || variant == paint::ButtonVariant::Ghost;
        for (int s = 0; s < (has_active ? 4 : 3); ++s) {
            const float bx = x0 + label_w + s * (chip_w + 4);
            const Rect chip{{bx, y}, {bx + chip_w, y + 19}};
            const gui_core::Id id = card_id.with(std::string(vname) + kStates[s]);
            // Makes the painted chip a real clickable widget, so it can be hit and reported as a
            // button. A click has no effect on the page, and the fill stays the one for its listed
            // state.
            gui_core::Response r = ui.interact(chip, id, gui_core::Sense::click_sense());
            // The ghost chip is outlined at rest only; its other states are told apart by their
            // fills alone.
            p.rect(chip, gui_core::CornerRadius::same(6), fills[s],
                   s == 0 && variant == paint::ButtonVariant::Ghost ? gui_core::Stroke{1.0f, t.border}
                                                                    : gui_core::Stroke{});
            auto label = paint::fit_text(p, kStates[s], button, chip_w - 6);
            paint::draw_text_layout(
                p, gui_core::anchor_rect(gui_core::Align2::CenterCenter, gui_core::center(chip), label->size()).min,
                label, texts[s]);
            // Only the fourth chip, "active", reports itself as selected. The title is part of the
            // label because the same variant and state appear on other cards.
            r.widget_info([&] {
                return gui_core::WidgetInfo::selected_labeled(gui_core::WidgetType::Button, true, s == 3,
                                                              title + " " + vname + " " + kStates[s]);
            });
        }
        y += 23;
    }
    y += 6;

    // Gradient, shadow and grip.
    const float third = (x1 - x0 - 16) / 3;
    // The last strip is three boxes of equal width with two gaps of 8. Together with the rows
    // above, it ends 314 below the card's top edge: 10 + 26 + 127 + 115 + 6 + 30. A page much
    // lower than the default would let it run out of the card.
    paint::gradient_rect(p, {{x0, y}, {x0 + third, y + 30}}, gui_core::CornerRadius::same(8), t.accent,
                         t.accent_strong);
    const Rect lifted{{x0 + third + 8, y}, {x0 + 2 * third + 8, y + 30}};
    paint::drop_shadow(p, gui_core::CornerRadius::same(8), style.visuals.popup_shadow, lifted);
    p.rect(lifted, gui_core::CornerRadius::same(8), t.raised, {1.0f, t.border});
    const Rect grip{{x1 - third, y}, {x1, y + 30}};
    p.rect(grip, gui_core::CornerRadius::same(8), t.surface, {1.0f, t.border});
    paint::grip_dots(p, grip, t.muted);
}

void theme_page(gui_core::Ui& root, ThemeChoice choice) {
    const Theme frame = ecomp::theme::current(root);
    Painter& p = root.painter();
    const Rect page = root.max_rect();
    p.rect_filled(page, {}, frame.surface);
    const FontId heading = root.style()->font_of(gui_core::TextStyle::heading());
    text_at(p, {page.min.x + 14, page.min.y + 10}, "Theme", heading, frame.text);
    char sub[96];
    std::snprintf(sub, sizeof sub, "eight palettes \u00B7 %s \u00B7 %s",
                  choice.is_comfortable() ? "comfortable" : "compact",
                  choice.reduces_motion() ? "reduced motion" : "full motion");
    text_at(p, {page.min.x + 100, page.min.y + 15}, sub, root.style()->font_of(gui_core::TextStyle::body()),
            frame.muted);

    // The grid is four columns by two rows, with margins at the sides and bottom. For a page of
    // 1180 by 760 a card is (1180 - 24 - 30) / 4 = 281.5 wide and (760 - 44 - 12 - 10) / 2 = 347
    // high.
    const float top = page.min.y + 44, gap = 10, margin = 12;
    const float w = (gui_core::width(page) - 2 * margin - 3 * gap) / 4;
    const float h = (page.max.y - top - margin - gap) / 2;
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 4; ++col) {
            const bool dark = row == 1;
            // Each card's theme keeps the density and motion of the page's choice, so the eight
            // cards differ in appearance and accent alone.
            const Theme t = Theme::from_choice(palette_choice(choice, dark, kAccents[col]), root.ctx());
            const Rect card{{page.min.x + margin + col * (w + gap), top + row * (h + gap)},
                            {page.min.x + margin + col * (w + gap) + w, top + row * (h + gap) + h}};
            const std::string title =
                std::string(dark ? "Dark" : "Light") + " \u00B7 " + std::string(accent_name(kAccents[col]));
            gui_core::UiBuilder b;
            // The title is unique to a palette, so salting with it keeps the ids of the eight
            // otherwise identical cards from colliding.
            b.with_max_rect(card).with_id_salt(gui_core::Id::make(title));
            root.allocate_new_ui(b, [&](gui_core::Ui& area) {
                // The scope covers just this card, so the next card and the rest of the page are
                // not left with its palette.
                ecomp::theme::with_scoped_theme(area, t,
                                                [&](gui_core::Ui& inner) { palette_card(inner, card, title); });
            });
        }
    }
}

// The three text styles in both scripts at every size, and fit_text at shrinking widths.
void text_page(gui_core::Ui& root) {
    const Theme t = ecomp::theme::current(root);
    Painter& p = root.painter();
    const Rect page = root.max_rect();
    const gui_core::Style& style = *root.style();
    p.rect_filled(page, {}, t.background);
    text_at(p, {page.min.x + 14, page.min.y + 10}, "Text", style.font_of(gui_core::TextStyle::heading()), t.text);

    const FontId label{10.0f, FontFamily::monospace()};
    struct StyleRow {
        const char* name;
        gui_core::TextStyle style;
        const char* sample;
    };
    const StyleRow styles[3] = {
        {"Body 400", gui_core::TextStyle::body(),
         "Warm overdrive, bright cabinet \u00B7 \u6E29\u6696\u7684\u8FC7\u8F7D\u97F3\u8272"},
        {"Button 500", gui_core::TextStyle::button(),
         "Save rig \u00B7 Tap tempo \u00B7 \u4FDD\u5B58\u97F3\u8272 \u00B7 \u8282\u62CD"},
        {"Heading 600", gui_core::TextStyle::heading(), "Tone Sculptor \u266A \u97F3\u8272\u96D5\u523B"},
    };
    // The sizes override each style's own; only its font family is taken from the style, so the
    // three groups compare the faces at equal sizes.
    static constexpr float kSizes[6] = {9, 11, 13, 16, 19, 22};
    float y = page.min.y + 46;
    const float x0 = page.min.x + 14;
    for (const StyleRow& s : styles) {
        const FontFamily family = style.font_of(s.style).family;
        for (float size : kSizes) {
            char tag[32];
            std::snprintf(tag, sizeof tag, "%s %2.0f", s.name, size);
            // Lowers the fixed 10-point tag as the sample grows, so the two lines of text stay
            // roughly level: a 22-point sample moves it down by 7.2, a 9-point one up by 0.6.
            text_at(p, {x0, y + (size - 10.0f) * 0.6f}, tag, label, t.muted);
            const gui_core::Vec2 sz = text_at(p, {x0 + 100, y}, s.sample, FontId{size, family}, t.text);
            // The tag holds both style name and size, so it gives each of the eighteen samples an
            // id of its own.
            const gui_core::Id id = gui_core::Id::make("text-sample").with(tag);
            describe(root.ctx(), id, gui_core::AccessRole::Label, tag, s.sample,
                     {{x0 + 100, y}, {x0 + 100 + sz.x, y + sz.y}});
            y += sz.y + 2;
        }
        y += 8;
    }

    // fit_text: the same line in boxes of shrinking width.
    const float fx = page.min.x + 640, fw = page.max.x - 14 - fx;
    float fy = page.min.y + 46;
    const FontId body = style.font_of(gui_core::TextStyle::body());
    text_at(p, {fx, fy}, "fit_text", FontId{11.0f, FontFamily::monospace()}, t.muted);
    fy += 22;
    const std::string line = "Vintage tube overdrive with a warm low end \u00B7 \u6E29\u6696\u7684\u4F4E\u9891";
    // The fractions run down past the useful range on purpose of coverage: on a page 1180 wide the
    // full box is 526, and the last is about 10.5, which leaves fit_text a limit of about -1.5
    // after the padding.
    for (float frac : {1.0f, 0.8f, 0.62f, 0.48f, 0.36f, 0.25f, 0.16f, 0.09f, 0.04f, 0.02f}) {
        const float w = fw * frac;
        const Rect box{{fx, fy}, {fx + w, fy + 24}};
        p.rect(box, gui_core::CornerRadius::same(4), t.surface, {1.0f, t.border});
        auto fitted = paint::fit_text(p, line, body, w - 12);
        paint::draw_text_layout(p, {fx + 6, fy + (24 - fitted->size().y) / 2}, fitted, t.text);
        char tag[32];
        std::snprintf(tag, sizeof tag, "fit %.0f", w - 12);
        // The value comes from the fitted layout rather than from line, so the record follows what
        // was laid out for this box.
        describe(root.ctx(), gui_core::Id::make("fit-sample").with(tag), gui_core::AccessRole::Label, tag,
                 fitted->text(), box);
        fy += 30;
    }

    // The kit's three looked-up texts in every language; the active one is marked.
    const ecomp::Language active = ecomp::i18n::ui_language(root.ctx());
    static constexpr const char* kKeys[3] = {"select.prompt", "select.empty", "search.clear"};
    // Starts below whichever column is longer, the samples on the left or the fitted lines on the
    // right.
    float ky = std::max(y, fy) + 6;
    const float kx = page.min.x + 14, code_w = 70, text_w = (page.max.x - 14 - kx - code_w) / 3;
    text_at(p, {kx, ky}, "kit texts", FontId{11.0f, FontFamily::monospace()}, t.muted);
    for (int k = 0; k < 3; ++k)
        text_at(p, {kx + code_w + k * text_w, ky}, kKeys[k], FontId{11.0f, FontFamily::monospace()}, t.muted);
    ky += 20;
    // Rows are 20 high when there is room and shrink to share what remains above the bottom
    // margin; with 150 left, ten languages would get 15 each.
    const float row_h = std::min(20.0f, (page.max.y - 8 - ky) / static_cast<float>(ecomp::kLanguageCount));
    for (std::uint8_t l = 0; l < ecomp::kLanguageCount; ++l) {
        const auto language = static_cast<ecomp::Language>(l);
        const std::string code(ecomp::i18n::language_code(language).value_or("?"));
        const Rect row{{kx - 4, ky}, {page.max.x - 10, ky + row_h}};
        if (language == active) p.rect_filled(row, gui_core::CornerRadius::same(4), t.accent_surface);
        text_at(p, {kx, ky + 2}, code, FontId{11.0f, FontFamily::monospace()},
                language == active ? t.accent_strong : t.muted);
        // Built for the row's language and not taken from the context, so each row is looked up in
        // its own language while the active one stays as it was.
        const ecomp::Translator tr = ecomp::Translator::for_language(language);
        for (int k = 0; k < 3; ++k) {
            auto shown = paint::fit_text(p, tr.text(kKeys[k]), body, text_w - 8);
            paint::draw_text_layout(p, {kx + code_w + k * text_w, ky + 1}, shown, t.text);
            // Code and key together make the id unique. The last argument gives inactive rows an
            // explicit false, so a dump shows which language is active.
            describe(root.ctx(), gui_core::Id::make("kit-text").with(code).with(kKeys[k]), gui_core::AccessRole::Label,
                     code + " " + kKeys[k], shown->text(),
                     {{kx + code_w + k * text_w, ky}, {kx + code_w + (k + 1) * text_w, ky + row_h}},
                     language == active);
        }
        ky += row_h;
    }
}

}  // namespace

void show_page(gui_core::Ui& root, Page page, ThemeChoice choice) {
    // Has to come before the dispatch: the pages ask for the current theme and would otherwise
    // draw with whatever was installed earlier.
    ecomp::theme::apply_choice(choice, root);
    switch (page) {
        case Page::Theme: theme_page(root, choice); break;
        case Page::Text: text_page(root); break;
        case Page::Chrome: chrome_page(root); break;
        case Page::Rows: rows_page(root); break;
        case Page::Macro: macro_page(root); break;
        case Page::Status: status_page(root); break;
        case Page::Icons: icons_page(root, choice); break;
        case Page::Menus: menus_page(root); break;
        case Page::Shell: show_shell_still(root, choice); break;
        case Page::Oled:
        case Page::Stomp:
        case Page::Screens: show_screen_page(root, page); break;
        case Page::Fields:
        case Page::Selects:
        case Page::Dialogs:
        case Page::Alerts:
        case Page::Chain: show_form_page(root, page); break;
        // Takes the six pages from buttons to tooltips. A new Page without a case also ends up
        // here, and the default keeps the compiler from pointing that out.
        default: show_control_page(root, page); break;
    }
}

}  // namespace kestova::gallery
