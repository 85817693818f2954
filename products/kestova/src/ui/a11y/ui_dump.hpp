// KESTOVA_UI_DUMP: the accessibility records of the last settled frame, kept in
// <folder>/accessibility.json (the plug-in editor's in editor-accessibility.json) for tools that drive the window from
// outside. Rewritten atomically, and only when the records changed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui_core/context.hpp"
#include "result_core/result.hpp"

namespace kestova::ui::a11y {

// The records as a JSON array of {id, role, name, value, toggled, disabled, bounds}.
std::string accessibility_json(const std::vector<gui_core::AccessNode>& nodes);

class UiDump {
public:
    explicit UiDump(std::filesystem::path folder, std::string_view file_name = "accessibility.json")
        : file_(std::move(folder) / file_name) {}
    // Writes the records when they differ from the last ones written; the error text otherwise.
    result_core::Result<void, std::string> update(const std::vector<gui_core::AccessNode>& nodes);
    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    std::optional<std::string> last_;
};

}  // namespace kestova::ui::a11y
