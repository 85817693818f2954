// Theme installation into the GUI context, the theme in effect, and scoped themes.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "ecomp/theme.hpp"
#include "gui_core/ui.hpp"

namespace ecomp::theme {

// What the kit installed: the style object it built and the theme it was built from. One per
// context, in its temporary memory; every installation that builds replaces it.
struct StoredTheme {
    std::shared_ptr<const gui_core::Style> style;
    Theme theme;
};

// The tag a scoped area carries: its theme and the style built for it (for a plain theme tag,
// the parent's style). The tag's value is a pointer to it (`const ScopedThemeTag*`), valid while
// the area's contents are built.
inline constexpr const char* kScopedThemeTag = "ecomp-scoped-theme";
struct ScopedThemeTag {
    Theme theme;
    std::shared_ptr<const gui_core::Style> style;
};

gui_core::Id installed_key();
std::optional<StoredTheme> load_installed(const gui_core::Context& ctx);
void store_installed(gui_core::Context& ctx, StoredTheme installed);
// The context follows the theme's darkness (never the system's), and its stored dark and light
// styles take over the given text-rendering block where theirs differs.
void apply_preference(gui_core::Context& ctx, bool dark, const gui_core::TextRendering& text_rendering);

// Builds and installs the theme's style, unless the same theme is installed already on the very
// style object the context holds (identity, not equal contents) with matching darkness.
void install(const Theme& theme, gui_core::Context& ctx);
// The frame root's entry: derive, install, and paint the rest of the area with the new style.
Theme apply_choice(ThemeChoice choice, gui_core::Ui& area);
// The theme in effect for the area: its nearest scoped tag, else the installed theme, each
// reconciled with the area's style; a style the kit never installed is read back directly.
Theme current(const gui_core::Ui& area);
// The installed theme against the context's style, where no area is at hand.
Theme context_theme(const gui_core::Context& ctx);

namespace detail {
// The builder of a scoped area and its tag. The tags of the scopes open on a thread are kept
// one per nesting level and reused, so that opening a scope allocates nothing; a tag lives
// until its scope's contents are done.
class ScopedTag {
public:
    ScopedTag(const gui_core::Ui& area, const Theme& theme, bool build_style);
    ~ScopedTag();
    ScopedTag(const ScopedTag&) = delete;
    ScopedTag& operator=(const ScopedTag&) = delete;
    const gui_core::UiBuilder& builder() const { return builder_; }

private:
    gui_core::UiBuilder builder_;
};
}  // namespace detail

// Runs the contents in a child area painted with a style built for the theme.
template <class F>
auto with_scoped_theme(gui_core::Ui& area, const Theme& theme, F&& contents) {
    const detail::ScopedTag tag(area, theme, true);
    return area.scope_builder(tag.builder(), std::forward<F>(contents));
}
// Runs the contents in a child area whose current() is the theme; the library keeps painting
// with the parent's style.
template <class F>
auto with_theme_tag(gui_core::Ui& area, const Theme& theme, F&& contents) {
    const detail::ScopedTag tag(area, theme, false);
    return area.scope_builder(tag.builder(), std::forward<F>(contents));
}

}  // namespace ecomp::theme
