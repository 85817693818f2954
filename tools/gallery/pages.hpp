// The gallery's pages: each draws one part of the kit over the whole area it is given.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ecomp/theme.hpp"
#include "gui_core/ui.hpp"

namespace kestova::gallery {

enum class Page {
    Theme,
    Text,
    Icons,
    Chrome,
    Rows,
    Macro,
    Status,
    Buttons,
    Chips,
    Meters,
    Dials,
    Segmented,
    Tooltips,
    Oled,
    Stomp,
    Screens,
    Fields,
    Selects,
    Dialogs,
    Alerts,
    Chain,
    Menus,
    Shell
};

std::optional<Page> page_from_name(std::string_view name);
std::string_view page_name(Page page);

// The eight palettes a choice's density and motion can give: light then dark, each accent.
ecomp::ThemeChoice palette_choice(ecomp::ThemeChoice base, bool dark, ecomp::Accent accent);
std::string_view accent_name(ecomp::Accent accent);
// "#RRGGBB" of an opaque colour ("#RRGGBBAA" otherwise).
std::string hex_text(gui_core::Color32 c);

// The size a page is drawn at when none is asked for: the icons page is as tall as its sheet.
gui_core::Vec2 default_page_size(Page page);
// Frames a session runs before its first output: dialogs fade in and settle their footers.
int settle_frames(Page page);

// Installs the choice's theme on the root area and draws the page (the shell page as a still,
// without the state its options and a session give it).
void show_page(gui_core::Ui& root, Page page, ecomp::ThemeChoice choice);

// The icons page (icons_page.cpp): every icon with its id at five sizes, light, dark and translucent.
gui_core::Vec2 icons_page_size();
void icons_page(gui_core::Ui& root, ecomp::ThemeChoice choice);

// The menus page (menus_page.cpp): a menu bar, its menus and the menu row's kinds.
void menus_page(gui_core::Ui& root);

// The screen pages (screen_pages.cpp): the OLED panel's painters, the stomp switch, and the
// sixteen module screens as a sheet, lit (running at the frame's clock), dark (frozen) or as the
// module list's thumbnails.
enum class ScreenVariant { Lit, Dark, Preview };
std::optional<ScreenVariant> screen_variant_from_name(std::string_view name);
void set_screen_variant(ScreenVariant variant);
void show_screen_page(gui_core::Ui& root, Page page);

// The form and dialog pages (form_pages.cpp, dialogs_page.cpp): text and search fields,
// selects with the audition bar, dialogs, alerts with empty states and badges, and the
// signal-chain strip over the default rig.
void show_form_page(gui_core::Ui& root, Page page);

}  // namespace kestova::gallery
