/*
 * Turns the accessibility nodes of a frame into JSON text and keeps a file in step with it.
 * UiDump::update builds the whole text first, compares it with the text it last wrote, and touches
 * the disk just when they differ. The remembered text is therefore the state that decides whether
 * a call writes.
 */
#include "ui/a11y/ui_dump.hpp"

#include <cmath>
#include <cstdio>
#include <system_error>

#include "json_core/writer.hpp"
#include "storage/settings_store.hpp"

namespace kestova::ui::a11y {
namespace {

const char* role_text(gui_core::AccessRole role) {
    using R = gui_core::AccessRole;
    switch (role) {
        case R::Unknown: return "unknown";
        case R::Label: return "label";
        case R::TextInput: return "text_input";
        case R::Button: return "button";
        case R::CheckBox: return "check_box";
        case R::RadioButton: return "radio_button";
        case R::ComboBox: return "combo_box";
        case R::Slider: return "slider";
        case R::ProgressIndicator: return "progress_indicator";
        case R::Window: return "window";
        case R::Group: return "group";
    }
    return "unknown";
}

void optional_text(json_core::Writer& w, std::string_view key, const std::optional<std::string>& text) {
    w.key(key);
    if (text) w.string(*text);
    else w.null();
}

}  // namespace

std::string accessibility_json(const std::vector<gui_core::AccessNode>& nodes) {
    json_core::Writer w;
    w.begin_array();
    for (const gui_core::AccessNode& n : nodes) {
        w.begin_object();
        // Sixteen hex digits and the terminator need 17 bytes. The id is written as text, 255
        // becoming "00000000000000ff", because many JSON readers hold numbers as doubles and lose
        // precision above 2^53.
        char id[24];
        std::snprintf(id, sizeof id, "%016llx", static_cast<unsigned long long>(n.id.value()));
        w.key("id").string(id);
        w.key("role").string(role_text(n.role));
        optional_text(w, "name", n.name);
        w.key("value");
        // Text takes precedence: a node with both a text and a numeric value shows the text.
        if (n.value) w.string(*n.value);
        else if (n.numeric_value) w.number_f64(*n.numeric_value);
        else w.null();
        w.key("toggled");
        if (!n.toggled) w.null();
        else if (*n.toggled == gui_core::Toggled::Mixed) w.string("mixed");
        else w.boolean(*n.toggled == gui_core::Toggled::True);
        w.key("disabled").boolean(n.disabled);
        w.key("bounds").begin_array();
        // The order is min x, min y, max x, max y. JSON has no NaN or infinity, so such a
        // coordinate is written as 0.
        for (const float v : {n.bounds.min.x, n.bounds.min.y, n.bounds.max.x, n.bounds.max.y})
            w.number_f64(std::isfinite(v) ? v : 0.0);
        w.end_array();
        w.end_object();
    }
    w.end_array();
    auto text = w.finish();
    // A name that is not valid UTF-8 cannot be written; the dump is then an empty list.
    if (!text.ok()) return "[]";
    return std::move(text).value() + "\n";
}

result_core::Result<void, std::string> UiDump::update(const std::vector<gui_core::AccessNode>& nodes) {
    std::string text = accessibility_json(nodes);
    if (last_ && *last_ == text) return {};
    std::error_code ec;
    // The error_code overload reports filesystem errors without throwing; the result returned
    // comes from the write alone.
    std::filesystem::create_directories(file_.parent_path(), ec);
    if (auto written = storage::settings_store::atomic_write(file_, text); !written) return written.error().fmt();
    // Stored after a successful write, so a failed one is tried again on the next call even if the
    // records stay the same.
    last_ = std::move(text);
    return {};
}

}  // namespace kestova::ui::a11y
