// Installation of the theme's style, the theme in effect, and scoped themes.
#include "ecomp/style.hpp"

#include <any>
#include <deque>

namespace ecomp::theme {

// Keeps the theme in effect in the context's temporary data, as a pair of theme and the exact
// style built from it. Installing writes that pair, and lookups compare the style now in use with
// the stored one, so later edits to the style show up in the theme returned. A scoped theme works
// the same way but is found through a tag on the area and takes precedence over the installed one.
// Scope records live in a per-thread stack that is reused from frame to frame.
gui_core::Id installed_key() { return gui_core::Id::make("ecomp-theme"); }

std::optional<StoredTheme> load_installed(const gui_core::Context& ctx) {
    return ctx.data([](const gui_core::IdTypeMap& d) { return d.get_temp<StoredTheme>(installed_key()); });
}

void store_installed(gui_core::Context& ctx, StoredTheme installed) {
    ctx.data_mut([&](gui_core::IdTypeMap& d) { d.insert_temp<StoredTheme>(installed_key(), std::move(installed)); });
}

// Carries the text rendering into both the dark and the light style, so it survives a later switch
// between them.
void apply_preference(gui_core::Context& ctx, bool dark, const gui_core::TextRendering& text_rendering) {
    ctx.set_theme_preference(dark ? gui_core::ThemePreference::Dark : gui_core::ThemePreference::Light);
    for (gui_core::Theme t : {gui_core::Theme::Dark, gui_core::Theme::Light}) {
        std::shared_ptr<const gui_core::Style> s = ctx.style_of(t);
        // Skipping an equal style avoids a copy and keeps its pointer, which install compares.
        if (!s || s->visuals.text_rendering == text_rendering) continue;
        gui_core::Style copy = *s;
        copy.visuals.text_rendering = text_rendering;
        ctx.set_style_of(t, std::move(copy));
    }
}

void install(const Theme& theme, gui_core::Context& ctx) {
    const std::shared_ptr<const gui_core::Style> current = ctx.style();
    const std::optional<StoredTheme> stored = load_installed(ctx);
    const bool effective_dark = ctx.theme() == gui_core::Theme::Dark;
    // Cheap enough to call every frame: nothing is rebuilt while mode, theme and style pointer all
    // match. The pointer test means that a style replaced by someone else, even with equal
    // contents, leads to a new installation.
    if (effective_dark == theme.dark && stored && stored->theme == theme && stored->style == current) return;

    // Starts from the style in use so that fields build_style does not touch are kept. It is taken
    // before the preference changes which style is current.
    auto built = std::make_shared<gui_core::Style>(*current);
    theme.build_style(*built);
    apply_preference(ctx, theme.dark, current->visuals.text_rendering);
    std::shared_ptr<const gui_core::Style> installed = std::move(built);
    ctx.set_style_of(theme.dark ? gui_core::Theme::Dark : gui_core::Theme::Light, installed);
    // The record shares the style object given to the context, which the pointer test above
    // depends on.
    store_installed(ctx, StoredTheme{std::move(installed), theme});
}

Theme apply_choice(ThemeChoice choice, gui_core::Ui& area) {
    const Theme theme = Theme::from_choice(choice, area.ctx());
    install(theme, area.ctx());
    // The area was created with the earlier style, so it is handed the new one for the widgets
    // that follow.
    area.set_style(area.ctx().style());
    return theme;
}

namespace {
Theme against_installed(const gui_core::Context& ctx, const gui_core::Style& style) {
    const std::optional<StoredTheme> stored = load_installed(ctx);
    // With no kit theme installed, the theme is derived from the style alone.
    if (!stored || !stored->style) return Theme::from_style(style);
    return Theme::reconcile(stored->theme, *stored->style, style);
}
}  // namespace

Theme current(const gui_core::Ui& area) {
    if (const std::any* tag = area.find_tag(kScopedThemeTag)) {
        // The cast matches only the exact type const ScopedThemeTag*, which is why ScopedTag casts
        // before storing. A tag that fails any test falls through to the installed theme.
        if (const auto* scoped = std::any_cast<const ScopedThemeTag*>(tag); scoped && *scoped && (*scoped)->style)
            return Theme::reconcile((*scoped)->theme, *(*scoped)->style, *area.style());
    }
    return against_installed(area.ctx(), *area.style());
}

Theme context_theme(const gui_core::Context& ctx) { return against_installed(ctx, *ctx.style()); }

namespace detail {
namespace {
// The tags of the scopes open on this thread, innermost last; a deque keeps each in place.
struct OpenScopes {
    std::deque<ScopedThemeTag> tags;
    // Counts the open scopes; tags can be longer, and the entries past depth wait for reuse.
    std::size_t depth = 0;
};
OpenScopes& open_scopes() {
    thread_local OpenScopes open;
    return open;
}
}  // namespace

// Without build_style the area's style stays as it is and only the theme changes. That style is
// recorded as the baseline, so later edits inside the scope are still recognised.
ScopedTag::ScopedTag(const gui_core::Ui& area, const Theme& theme, bool build_style) {
    std::shared_ptr<const gui_core::Style> style = area.style();
    if (build_style) {
        auto copy = area.ctx().style_copy(*style);
        theme.build_style(*copy);
        style = std::move(copy);
    }
    OpenScopes& open = open_scopes();
    if (open.depth == open.tags.size()) open.tags.emplace_back();
    ScopedThemeTag& tag = open.tags[open.depth++];
    tag.theme = theme;
    tag.style = style;
    builder_.with_style(std::move(style));
    builder_.with_tag(kScopedThemeTag, static_cast<const ScopedThemeTag*>(&tag));
}

// Pops the top entry without checking whose it is, so scopes must close in reverse order and on
// the thread that opened them. The tag's address must not be used afterwards.
ScopedTag::~ScopedTag() {
    OpenScopes& open = open_scopes();
    // The style goes back to the context, free for the next copy.
    open.tags[--open.depth].style.reset();
}
}  // namespace detail

}  // namespace ecomp::theme
