#pragma once
// What the editor hosting runs, declared here so that the hosting knows no application and no
// plug-in format: the editor application's entry points, the keys under which the hosting leaves
// the host's hints in the context's temporary memory, and where the accessibility records of each
// drawn frame go. The editor application implements the first; whoever starts an editor may give
// a recorder.
//
// Threads: every call comes from the one thread the editor runs on (the surface editor's own
// thread, or the host's run loop for the window editor).

#include <string_view>
#include <vector>

#include "gui_core/context.hpp"
#include "gui_core/ui.hpp"

namespace kestova::platform::editor {

inline constexpr std::string_view kHostDarkKey = "vorlek-host-dark";
inline constexpr std::string_view kHostLanguageKey = "vorlek-host-language";

class EditorApplication {
public:
    virtual ~EditorApplication() = default;
    // Takes the host's hints from the context before a frame.
    virtual void apply_host_hints(gui_core::Context& ctx) = 0;
    // One frame of the editor, in the hosting's panel.
    virtual void ui(gui_core::Ui& root) = 0;
    // Ends a gesture still open; the last call before the editor goes.
    virtual void flush_pending_edit() = 0;
    // True when the plug-in changed since the last frame, so that a frame is due.
    virtual bool sync_from_plugin() = 0;
};

// Where the records go, for tools that drive the editor from outside. The hosting turns the
// context's accessibility output on while it has one.
class AccessibilityRecorder {
public:
    virtual ~AccessibilityRecorder() = default;
    // The records of a drawn frame; false when recording cannot go on (a folder that cannot be
    // written), which ends it.
    virtual bool record(const std::vector<gui_core::AccessNode>& nodes) = 0;
};

}  // namespace kestova::platform::editor
