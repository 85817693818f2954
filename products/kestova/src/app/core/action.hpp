// Action: every change a control of the window asks for, as one small value. Controls push them
// onto the frame's ActionQueue; the application applies the whole queue after the frame, in push
// order. The plug-in's editor draws the same rack interface and receives the same values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "app/core/theme_choice.hpp"
#include "backend/render/riff.hpp"
#include "domain/catalogue.hpp"
#include "domain/rack_state.hpp"
#include "shared/looper_state.hpp"

namespace kestova::app::core {

using backend::riff::DemoRiff;
using domain::ModuleKind;
using domain::RigBank;

// An owned UTF-8 text kept behind one pointer, so that text-carrying actions stay small. Copies
// are deep; comparison is byte for byte.
class ActionText {
public:
    ActionText() = default;
    ActionText(std::string_view text);  // NOLINT: implicit, texts are passed as plain strings
    ActionText(const char* text) : ActionText(std::string_view(text)) {}
    ActionText(std::string text);
    ActionText(const ActionText& other);
    ActionText(ActionText&&) noexcept = default;
    ActionText& operator=(const ActionText& other);
    ActionText& operator=(ActionText&&) noexcept = default;
    ~ActionText() = default;

    std::string_view view() const;
    std::string str() const { return std::string(view()); }

    friend bool operator==(const ActionText& a, const ActionText& b) { return a.view() == b.view(); }

private:
    std::unique_ptr<std::string> text_;  // null means empty
};

// What a parameter gesture refers to. The tag numbering is the plug-in's host parameter
// addressing; fields a tag does not use carry no meaning and are not compared.
struct ParamTarget {
    enum Tag : std::uint8_t {
        ModuleSwitch = 0,   // uses kind
        ModuleControl = 1,  // uses kind and control_index
        MasterLevel = 2,
        MasterLimiter = 3,
        Tempo = 4,
        Bypass = 5,
    };

    std::uint8_t tag = MasterLevel;
    ModuleKind kind = ModuleKind::Gate;
    std::uint64_t control_index = 0;

    static constexpr ParamTarget module_switch(ModuleKind k) { return {ModuleSwitch, k, 0}; }
    static constexpr ParamTarget module_control(ModuleKind k, std::uint64_t index) { return {ModuleControl, k, index}; }
    static constexpr ParamTarget master_level() { return {MasterLevel, ModuleKind::Gate, 0}; }
    static constexpr ParamTarget master_limiter() { return {MasterLimiter, ModuleKind::Gate, 0}; }
    static constexpr ParamTarget tempo() { return {Tempo, ModuleKind::Gate, 0}; }
    static constexpr ParamTarget bypass() { return {Bypass, ModuleKind::Gate, 0}; }

    friend constexpr bool operator==(const ParamTarget& a, const ParamTarget& b) {
        if (a.tag != b.tag) return false;
        if (a.tag == ModuleSwitch) return a.kind == b.kind;
        if (a.tag == ModuleControl) return a.kind == b.kind && a.control_index == b.control_index;
        return true;
    }
};

// One request of the user interface. The alternatives are declared in the order of Kind; their
// payload equality is the one ActionQueue::push uses (floats numerically, so NaN never equals
// anything and 0 equals -0; texts byte for byte).
struct Action {
    struct SelectModule {
        ModuleKind kind;
        bool operator==(const SelectModule&) const = default;
    };
    struct SetModuleEnabled {
        bool enabled;
        ModuleKind kind;
        bool operator==(const SetModuleEnabled&) const = default;
    };
    struct ResetModule {
        ModuleKind kind;
        bool operator==(const ResetModule&) const = default;
    };
    struct ResetChain {
        bool operator==(const ResetChain&) const = default;
    };
    struct AddModule {
        ModuleKind kind;
        bool operator==(const AddModule&) const = default;
    };
    struct RemoveModule {
        ModuleKind kind;
        bool operator==(const RemoveModule&) const = default;
    };
    struct MoveModule {
        std::uint64_t position;
        ModuleKind kind;
        bool operator==(const MoveModule&) const = default;
    };
    struct SwapModules {
        ModuleKind first;
        ModuleKind second;
        bool operator==(const SwapModules&) const = default;
    };
    struct SetParameter {
        ModuleKind kind;
        std::uint64_t control_index;
        float value;  // in the control's own unit
        bool operator==(const SetParameter&) const = default;
    };
    struct BeginParameterGesture {
        ParamTarget target;
        bool operator==(const BeginParameterGesture&) const = default;
    };
    struct EndParameterGesture {
        ParamTarget target;
        bool operator==(const EndParameterGesture&) const = default;
    };
    struct SetMasterLevel {
        float level_db;
        bool operator==(const SetMasterLevel&) const = default;
    };
    struct SetPeakGuard {
        bool on;
        bool operator==(const SetPeakGuard&) const = default;
    };
    struct SetTempo {
        float tempo_bpm;
        bool operator==(const SetTempo&) const = default;
    };
    struct TapTempo {
        bool operator==(const TapTempo&) const = default;
    };
    struct ToggleBypass {
        bool operator==(const ToggleBypass&) const = default;
    };
    struct ToggleCompareAB {
        bool operator==(const ToggleCompareAB&) const = default;
    };
    struct CopyToOtherSlot {
        bool operator==(const CopyToOtherSlot&) const = default;
    };
    struct ToggleDemoRiff {
        bool operator==(const ToggleDemoRiff&) const = default;
    };
    struct SelectDemoRiff {
        std::uint8_t index;
        bool operator==(const SelectDemoRiff&) const = default;
    };
    struct SendLooperCommand {
        shared::LooperCommand command;
        bool operator==(const SendLooperCommand&) const = default;
    };
    struct SetLooperLevel {
        float level;
        bool operator==(const SetLooperLevel&) const = default;
    };
    struct ToggleRecording {
        bool operator==(const ToggleRecording&) const = default;
    };
    struct LoadCabinetIr {
        bool operator==(const LoadCabinetIr&) const = default;
    };
    struct SetTunerOpen {
        bool open;
        bool operator==(const SetTunerOpen&) const = default;
    };
    struct SetAudioSettingsOpen {
        bool open;
        bool operator==(const SetAudioSettingsOpen&) const = default;
    };
    struct SetSaveRigDialogOpen {
        bool open;
        bool operator==(const SetSaveRigDialogOpen&) const = default;
    };
    struct OpenSaveRigDialog {
        bool operator==(const OpenSaveRigDialog&) const = default;
    };
    struct SaveCurrentRig {
        bool operator==(const SaveCurrentRig&) const = default;
    };
    struct SetRigNameDraft {
        ActionText text;
        bool operator==(const SetRigNameDraft&) const = default;
    };
    struct LoadRig {
        ActionText name;
        RigBank bank;
        bool operator==(const LoadRig&) const = default;
    };
    struct SaveRigAs {
        ActionText name;
        bool operator==(const SaveRigAs&) const = default;
    };
    struct RequestDeleteRig {
        ActionText name;
        bool operator==(const RequestDeleteRig&) const = default;
    };
    struct ImportRig {
        bool operator==(const ImportRig&) const = default;
    };
    struct ExportRig {
        bool operator==(const ExportRig&) const = default;
    };
    struct AcceptPendingDialog {
        bool operator==(const AcceptPendingDialog&) const = default;
    };
    struct CancelPendingDialog {
        bool operator==(const CancelPendingDialog&) const = default;
    };
    struct QuitWithoutSaving {
        bool operator==(const QuitWithoutSaving&) const = default;
    };
    struct RequestQuit {
        bool operator==(const RequestQuit&) const = default;
    };
    // The second answer of an import over a rig of the same name: store beside it.
    struct KeepBothPendingDialog {
        bool operator==(const KeepBothPendingDialog&) const = default;
    };
    struct SetAboutOpen {
        bool open;
        bool operator==(const SetAboutOpen&) const = default;
    };
    struct OpenPresetsFolder {
        bool operator==(const OpenPresetsFolder&) const = default;
    };
    // None selects the system default device.
    struct SetInputDevice {
        std::optional<ActionText> name;
        bool operator==(const SetInputDevice&) const = default;
    };
    struct SetOutputDevice {
        std::optional<ActionText> name;
        bool operator==(const SetOutputDevice&) const = default;
    };
    struct SetSampleRate {
        std::uint32_t rate;
        bool operator==(const SetSampleRate&) const = default;
    };
    struct SetBufferFrames {
        std::uint32_t frames;
        bool operator==(const SetBufferFrames&) const = default;
    };
    struct RestartAudio {
        bool operator==(const RestartAudio&) const = default;
    };
    struct Undo {
        bool operator==(const Undo&) const = default;
    };
    struct Redo {
        bool operator==(const Redo&) const = default;
    };
    struct SetThemeChoice {
        ThemeChoice choice;
        bool operator==(const SetThemeChoice&) const = default;
    };

    using Variant =
        std::variant<SelectModule, SetModuleEnabled, ResetModule, ResetChain, AddModule, RemoveModule, MoveModule,
                     SwapModules, SetParameter, BeginParameterGesture, EndParameterGesture, SetMasterLevel,
                     SetPeakGuard, SetTempo, TapTempo, ToggleBypass, ToggleCompareAB, CopyToOtherSlot, ToggleDemoRiff,
                     SelectDemoRiff, SendLooperCommand, SetLooperLevel, ToggleRecording, LoadCabinetIr, SetTunerOpen,
                     SetAudioSettingsOpen, SetSaveRigDialogOpen, OpenSaveRigDialog, SaveCurrentRig, SetRigNameDraft,
                     LoadRig, SaveRigAs, RequestDeleteRig, ImportRig, ExportRig, AcceptPendingDialog,
                     CancelPendingDialog, QuitWithoutSaving, RequestQuit, SetAboutOpen, OpenPresetsFolder,
                     SetInputDevice, SetOutputDevice, SetSampleRate, SetBufferFrames, RestartAudio, Undo, Redo,
                     SetThemeChoice, KeepBothPendingDialog>;

    Variant value;

    template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, Action> && std::is_constructible_v<Variant, T&&>)
        Action(T&& alternative)
        : value(std::forward<T>(alternative)) {}  // NOLINT: implicit by design

    // Position of the alternative in declaration order.
    std::size_t index() const { return value.index(); }
    template <class T>
    bool is() const {
        return std::holds_alternative<T>(value);
    }
    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&value);
    }

    // Same alternative and equal payloads.
    friend bool operator==(const Action& a, const Action& b) { return a.value == b.value; }
};

namespace detail {
template <class V>
struct AllSmall;
template <class... T>
struct AllSmall<std::variant<T...>> {
    static constexpr bool value = ((sizeof(T) <= 32) && ...);
};
}  // namespace detail

// Every action is a small self-contained record.
static_assert(detail::AllSmall<Action::Variant>::value, "every Action alternative fits in 32 bytes");
static_assert(std::variant_size_v<Action::Variant> == 50);

// The actions of one frame in push order. An action equal to one already queued is dropped, so
// a control drawn in several layout passes of the same frame acts once.
class ActionQueue {
public:
    void push(Action action);

    const std::vector<Action>& actions() const { return actions_; }
    std::size_t size() const { return actions_.size(); }
    bool empty() const { return actions_.empty(); }
    // Moves the whole list out, leaving the queue empty.
    std::vector<Action> take();

private:
    std::vector<Action> actions_;
};

}  // namespace kestova::app::core
