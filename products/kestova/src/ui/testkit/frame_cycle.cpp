// The frame cycle and the action texts.
#include "ui/testkit/frame_cycle.hpp"

#include <array>
#include <cstdio>

#include "app/core/layout_pass.hpp"
#include "domain/catalogue.hpp"

namespace kestova::ui::testkit {

// The harness keeps a callback that holds this, so the FrameCycle must not be moved and has to
// live as long as the harness runs frames.
FrameCycle::FrameCycle(ecomp::testkit::Harness& harness) : harness_(harness) {
    harness_.set_ui([this](gui_core::Ui& root) { pass(root); });
}

// Runs one layout pass, of which a frame may need several. The flags are handed over as a working
// and a committed set, and applied_ and history_ change only when a finished result comes back, so
// passes_ can be higher than the number of entries in history_.
void FrameCycle::pass(gui_core::Ui& root) {
    gui_core::Context& ctx = root.ctx();
    // The application's own pass logic, so the harness cannot drift from the window.
    auto finished = app::core::run_layout_pass(
        work_, committed_, ctx.current_pass_index(),
        [&](app::core::UiFlags& flags) {
            ++passes_;
            std::vector<app::core::Action> out;
            // Without a show callback the pass still runs and simply yields no actions of its own.
            if (show_) out = show_(root, flags);
            if (shortcuts_) {
                // Evaluated after the view has been shown, so a dialog opened or a text field
                // focused in this very pass already blocks the shortcut. The test on blocked comes
                // first in the condition below, so a blocked Space is not consumed and remains for
                // whoever has the focus. When it is accepted, ToggleBypass follows the view's own
                // actions.
                const bool blocked = flags.audio_settings_open || flags.about_open || flags.save_dialog_open ||
                                     !flags.pending_dialog.is_none() || ctx.any_popup_open() ||
                                     flags.text_field_focused;
                if (!blocked && root.input_mut([](gui_core::InputState& in) {
                        return in.consume_key(gui_core::Modifiers::none(), gui_core::Key::Space);
                    }))
                    out.push_back(app::core::Action::ToggleBypass{});
            }
            return out;
        },
        [&] { return ctx.will_discard(); });
    if (finished) {
        // The last frame's actions are replaced even by an empty list, so applied() tells what the
        // latest finished frame did, while history_ keeps one entry for each finished frame, empty
        // ones included.
        applied_ = std::move(*finished);
        history_.push_back(applied_);
    }
}

namespace {

// action_text looks names up by the variant's index, so they must stand in the same order as the
// alternatives of Action::Variant. A new action's name belongs at the same position as its type,
// not merely somewhere in the list.
constexpr std::array<const char*, 50> kNames{"SelectModule",
                                             "SetModuleEnabled",
                                             "ResetModule",
                                             "ResetChain",
                                             "AddModule",
                                             "RemoveModule",
                                             "MoveModule",
                                             "SwapModules",
                                             "SetParameter",
                                             "BeginParameterGesture",
                                             "EndParameterGesture",
                                             "SetMasterLevel",
                                             "SetPeakGuard",
                                             "SetTempo",
                                             "TapTempo",
                                             "ToggleBypass",
                                             "ToggleCompareAB",
                                             "CopyToOtherSlot",
                                             "ToggleDemoRiff",
                                             "SelectDemoRiff",
                                             "SendLooperCommand",
                                             "SetLooperLevel",
                                             "ToggleRecording",
                                             "LoadCabinetIr",
                                             "SetTunerOpen",
                                             "SetAudioSettingsOpen",
                                             "SetSaveRigDialogOpen",
                                             "OpenSaveRigDialog",
                                             "SaveCurrentRig",
                                             "SetRigNameDraft",
                                             "LoadRig",
                                             "SaveRigAs",
                                             "RequestDeleteRig",
                                             "ImportRig",
                                             "ExportRig",
                                             "AcceptPendingDialog",
                                             "CancelPendingDialog",
                                             "QuitWithoutSaving",
                                             "RequestQuit",
                                             "SetAboutOpen",
                                             "OpenPresetsFolder",
                                             "SetInputDevice",
                                             "SetOutputDevice",
                                             "SetSampleRate",
                                             "SetBufferFrames",
                                             "RestartAudio",
                                             "Undo",
                                             "Redo",
                                             "SetThemeChoice",
                                             "KeepBothPendingDialog"};
// This compares the counts only: a missing name stops the build, two swapped names do not.
static_assert(kNames.size() == std::variant_size_v<app::core::Action::Variant>);

// Builds one text by appending each field after a space, with the field's type choosing its form.
// Starting from "MoveModule", a kind and a position give "MoveModule pitch 9".
struct Line {
    std::string text;
    Line& operator<<(domain::ModuleKind k) { return word(domain::module_kind_id(k)); }
    Line& operator<<(bool b) { return word(b ? "true" : "false"); }
    // %g gives up to six significant digits and drops trailing zeros, so 120.0f reads "120" and
    // 0.1f reads "0.1". Values that differ only beyond the sixth digit look the same in the text.
    Line& operator<<(float v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
        return word(buf);
    }
    Line& operator<<(std::uint64_t v) { return word(std::to_string(v)); }
    Line& operator<<(std::uint32_t v) { return word(std::to_string(v)); }
    // An 8-bit value goes through to_string as a number; appended directly it would become a
    // character.
    Line& operator<<(std::uint8_t v) { return word(std::to_string(v)); }
    // Quotes mark where a text begins and ends, so names with spaces stay readable and an empty
    // one shows as \"\". A quote inside the text is not escaped.
    Line& operator<<(const app::core::ActionText& t) {
        text.push_back(' ');
        text.push_back('"');
        text.append(t.view());
        text.push_back('"');
        return *this;
    }
    // An absent name is written without quotes, which keeps it apart from a device that is really
    // called "default".
    Line& operator<<(const std::optional<app::core::ActionText>& t) { return t ? *this << *t : word("default"); }
    Line& operator<<(domain::RigBank b) { return word(b == domain::RigBank::User ? "user" : "factory"); }
    // The cast picks the 8-bit overload, so a looper command appears as its number and expected
    // texts depend on the order of the enum.
    Line& operator<<(shared::LooperCommand c) { return *this << static_cast<std::uint8_t>(c); }
    // The tag is an index into kTags, so the table has to follow the tag values. Only the two
    // module targets add fields: a control reads like "module-control eq 2", while "tempo" stands
    // alone.
    Line& operator<<(const app::core::ParamTarget& t) {
        static constexpr const char* kTags[] = {"module-switch",  "module-control", "master-level",
                                                "master-limiter", "tempo",          "bypass"};
        // A tag of 6 or more is written as "unknown" instead of reading past the end of the table.
        word(t.tag < 6 ? kTags[t.tag] : "unknown");
        if (t.tag == app::core::ParamTarget::ModuleSwitch) *this << t.kind;
        if (t.tag == app::core::ParamTarget::ModuleControl) *this << t.kind << t.control_index;
        return *this;
    }
    Line& operator<<(const app::core::ThemeChoice& c) {
        char buf[16];
        // The bits are padded to eight hex digits, so 0xFF becomes 0x000000FF. That is ten
        // characters and the closing zero, which fit the 16 bytes.
        std::snprintf(buf, sizeof buf, "0x%08X", c.bits());
        return word(buf);
    }
    Line& word(std::string_view w) {
        text.push_back(' ');
        text.append(w);
        return *this;
    }
};

}  // namespace

std::string action_text(const app::core::Action& action) {
    // The name comes first and without a space in front; the spaces are added by the fields.
    Line line{kNames[action.index()]};
    // The branch is chosen at compile time for each alternative, so a branch may use fields that
    // other actions lack. An action without fields passes through to the last branch, which adds
    // nothing, and "Undo" is its whole text. One that has fields but no branch fails to build
    // there, so a new field cannot go missing from the texts unnoticed.
    std::visit(
        [&](const auto& a) {
            using T = std::decay_t<decltype(a)>;
            using A = app::core::Action;
            if constexpr (std::is_same_v<T, A::SelectModule> || std::is_same_v<T, A::ResetModule> ||
                          std::is_same_v<T, A::AddModule> || std::is_same_v<T, A::RemoveModule>)
                line << a.kind;
            else if constexpr (std::is_same_v<T, A::SetModuleEnabled>) line << a.kind << a.enabled;
            else if constexpr (std::is_same_v<T, A::MoveModule>) line << a.kind << a.position;
            else if constexpr (std::is_same_v<T, A::SwapModules>) line << a.first << a.second;
            else if constexpr (std::is_same_v<T, A::SetParameter>) line << a.kind << a.control_index << a.value;
            else if constexpr (std::is_same_v<T, A::BeginParameterGesture> || std::is_same_v<T, A::EndParameterGesture>)
                line << a.target;
            else if constexpr (std::is_same_v<T, A::SetMasterLevel>) line << a.level_db;
            else if constexpr (std::is_same_v<T, A::SetPeakGuard>) line << a.on;
            else if constexpr (std::is_same_v<T, A::SetTempo>) line << a.tempo_bpm;
            else if constexpr (std::is_same_v<T, A::SelectDemoRiff>) line << a.index;
            else if constexpr (std::is_same_v<T, A::SendLooperCommand>) line << a.command;
            else if constexpr (std::is_same_v<T, A::SetLooperLevel>) line << a.level;
            else if constexpr (std::is_same_v<T, A::SetTunerOpen> || std::is_same_v<T, A::SetAudioSettingsOpen> ||
                               std::is_same_v<T, A::SetSaveRigDialogOpen> || std::is_same_v<T, A::SetAboutOpen>)
                line << a.open;
            else if constexpr (std::is_same_v<T, A::SetRigNameDraft>) line << a.text;
            else if constexpr (std::is_same_v<T, A::LoadRig>) line << a.name << a.bank;
            else if constexpr (std::is_same_v<T, A::SaveRigAs> || std::is_same_v<T, A::RequestDeleteRig> ||
                               std::is_same_v<T, A::SetInputDevice> || std::is_same_v<T, A::SetOutputDevice>)
                line << a.name;
            else if constexpr (std::is_same_v<T, A::SetSampleRate>) line << a.rate;
            else if constexpr (std::is_same_v<T, A::SetBufferFrames>) line << a.frames;
            else if constexpr (std::is_same_v<T, A::SetThemeChoice>) line << a.choice;
            else static_assert(std::is_empty_v<T>, "an action with fields needs its text here");
        },
        action.value);
    return line.text;
}

// Each action ends with a line break, the last one too, so a search for "MoveModule comp 4\n"
// cannot match a move to position 40. No actions give an empty string.
std::string actions_text(const std::vector<app::core::Action>& actions) {
    std::string out;
    for (const auto& a : actions) {
        out.append(action_text(a));
        out.push_back('\n');
    }
    return out;
}

}  // namespace kestova::ui::testkit
