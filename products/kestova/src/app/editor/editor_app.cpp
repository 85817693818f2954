#include "app/editor/editor_app.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <thread>

#include "app/core/app_state.hpp"
#include "app/core/frame_view.hpp"
#include "app/core/layout_pass.hpp"
#include "app/core/rig_actions.hpp"
#include "domain/catalogue.hpp"
#include "domain/factory_rigs.hpp"
#include "domain/parameter/address.hpp"
#include "ecomp/fonts.hpp"
#include "ecomp/i18n.hpp"
#include "ecomp/style.hpp"
#include "ecomp/theme.hpp"
#include "platform/desktop/dialogs.hpp"
#include "platform/desktop/folder_opener.hpp"
#include "storage/custom_ir.hpp"
#include "storage/preset_bank.hpp"
#include "storage/settings_store.hpp"
#include "ui/shell/shell.hpp"
#include "ui/theme/product.hpp"

namespace kestova::app::editor {
namespace {

using domain::ModuleKind;
using domain::ParameterAddress;
using domain::RackState;
using domain::RigBank;
namespace parameter = domain::parameter;
namespace preset_bank = storage::preset_bank;

ThemeChoice compute_initial_theme() {
    auto loaded = storage::settings_store::load();
    if (!loaded.ok()) return ThemeChoice::from_bits(kFallbackThemeBits);
    const auto& stored = loaded.value().appearance;
    return ui::theme::palette::theme_choice_from_stored(
        stored.appearance ? std::optional<std::string_view>(*stored.appearance) : std::nullopt,
        stored.accent ? std::optional<std::string_view>(*stored.accent) : std::nullopt);
}

struct InitialThemeCell {
    std::once_flag once;
    ThemeChoice value;
};
InitialThemeCell& initial_theme_cell() {
    static InitialThemeCell cell;
    return cell;
}

// The settings file keeps the theme for the standalone program too; a failure is not shown.
void store_appearance(ThemeChoice choice) {
    auto loaded = storage::settings_store::load();
    storage::StoredSettings settings = loaded.ok() ? loaded.value() : storage::StoredSettings::make_default();
    appearance_names_from_choice(settings.appearance, choice);
    (void)storage::settings_store::save(settings);
}

const char* slot_letter(std::uint8_t slot) { return slot == 0 ? "A" : "B"; }

}  // namespace

ThemeChoice initial_theme_choice() {
    InitialThemeCell& cell = initial_theme_cell();
    std::call_once(cell.once, [&] { cell.value = compute_initial_theme(); });
    return cell.value;
}

void remember_initial_theme_choice() { (void)initial_theme_choice(); }

EditorApp::EditorApp(std::shared_ptr<plugin::core::HostBridge> bridge, BankLister list_bank)
    : bridge_(std::move(bridge)), list_bank_(std::move(list_bank)), presets_folder_(preset_bank::folder_display()) {
    // The factory rigs show at once; the user's follow when the first listing answers.
    for (std::string_view name : domain::FACTORY_RIG_NAMES) rig_list_.push_back({std::string(name), RigBank::Factory});
}

// ---------------------------------------------------------------------------------------------
// Host hints.

void EditorApp::apply_host_hints(gui_core::Context& ctx) {
    apply_host_language(ctx);
    apply_host_theme(ctx);
}

void EditorApp::apply_host_language(gui_core::Context& ctx) {
    if (!language_resolved_) {
        ecomp::i18n::resolve_language(ctx);
        language_resolved_ = true;
    }
    const auto hint = ctx.data(
        [](const gui_core::IdTypeMap& d) { return d.get_temp<std::uint32_t>(gui_core::Id::make(kHostLanguageKey)); });
    if (!hint || *hint >= ecomp::kLanguageCount || *hint == last_host_language_) return;
    last_host_language_ = static_cast<std::uint8_t>(*hint);
    ecomp::i18n::set_language(ctx, static_cast<ecomp::Language>(*hint));
    ctx.data_mut([](gui_core::IdTypeMap& d) { d.insert_temp<bool>(gui_core::Id::make(kHostLanguageLockedKey), true); });
    if (status_ == kHostedStatus || status_ == kHostedStatusZh)
        status_ = std::string(ecomp::i18n::chinese_active(ctx) ? kHostedStatusZh : kHostedStatus);
}

void EditorApp::apply_host_theme(gui_core::Context& ctx) {
    const auto hint =
        ctx.data([](const gui_core::IdTypeMap& d) { return d.get_temp<bool>(gui_core::Id::make(kHostDarkKey)); });
    if (!theme_) {
        ThemeChoice choice = initial_theme_choice();
        if (hint) {
            choice.appearance = *hint ? 2 : 1;
            last_host_dark_ = hint;
        }
        install_theme(ctx, choice);
        theme_ = choice;
        return;
    }
    if (!hint || hint == last_host_dark_) return;
    last_host_dark_ = hint;
    ThemeChoice choice = *theme_;
    choice.appearance = *hint ? 2 : 1;
    install_theme(ctx, choice);
    theme_ = choice;
}

void EditorApp::install_theme(gui_core::Context& ctx, ThemeChoice choice) {
    // Fonts go in once per context: installing them again reopens every face and resets the glyph
    // atlas, which makes every cached layer stale.
    const gui_core::Id fonts_key = gui_core::Id::make(kFontsInstalledKey);
    if (!ctx.data([&](const gui_core::IdTypeMap& d) { return d.get_temp<bool>(fonts_key).value_or(false); })) {
        ecomp::fonts::install(ctx);
        ctx.data_mut([&](gui_core::IdTypeMap& d) { d.insert_temp<bool>(fonts_key, true); });
    }
    ecomp::theme::install(ui::theme::palette::with_product_palette(ecomp::Theme::from_choice(choice, ctx), choice),
                          ctx);
    installed_ =
        InstalledTheme{choice.bits(), static_cast<int>(ecomp::i18n::ui_language(ctx)), ctx.system_theme(), ctx.style()};
}

void EditorApp::refresh_theme(gui_core::Context& ctx) {
    const ThemeChoice choice = theme_.value_or(ThemeChoice::from_bits(kFallbackThemeBits));
    const InstalledTheme now{choice.bits(), static_cast<int>(ecomp::i18n::ui_language(ctx)), ctx.system_theme(),
                             ctx.style()};
    if (installed_ != now) install_theme(ctx, choice);
}

// ---------------------------------------------------------------------------------------------
// The pass.

void EditorApp::ui(gui_core::Ui& root) {
    gui_core::Context& ctx = root.ctx();
    apply_host_language(ctx);
    apply_host_theme(ctx);
    // The product's palette is what is drawn: it goes in again when the choice, the language or
    // the system's theme changes, or when something else replaced the style.
    refresh_theme(ctx);
    root.set_style(ctx.style());

    // Passes that will be discarded draw and collect, the last one commits: every action of a
    // frame is applied once.
    if (ctx.current_pass_index() == 0) {
        collect_worker_result(ctx);
        keep_listing(ctx);
    }
    plugin::core::PluginSnapshot snapshot = bridge_->snapshot();
    if (!other_slot_) other_slot_ = snapshot.rack;
    const core::ShowPass show = [&](UiFlags& flags) { return run_shell(root, snapshot, flags); };
    std::optional<std::vector<Action>> actions = core::run_layout_pass(
        work_, flags_, static_cast<int>(ctx.current_pass_index()), show, [&] { return ctx.will_discard(); });
    last_ = std::move(snapshot);
    if (actions) apply_actions(ctx, *actions);
}

std::vector<Action> EditorApp::run_shell(gui_core::Ui& root, const plugin::core::PluginSnapshot& snapshot,
                                         UiFlags& flags) {
    const bool zh = ecomp::i18n::chinese_active(root.ctx());
    audio_label_ = std::to_string(snapshot.sample_rate) + " Hz · VST3";
    std::string_view label = rig_name_ ? std::string_view(*rig_name_) : (zh ? "宿主工程" : "Host project");
    std::string_view status = status_;
    if (zh && status == kHostedStatus) status = kHostedStatusZh;
    FrameView view{.rack = snapshot.rack,
                   .rig_name = label,
                   .rig_list = rig_list_,
                   .requested_audio = audio_,
                   .devices = devices_,
                   .status_line = status,
                   .audio_status = audio_label_,
                   .presets_folder = presets_folder_};
    if (ir_name_) view.custom_ir = std::string_view(*ir_name_);
    view.theme_choice = theme_.value_or(ThemeChoice::from_bits(kFallbackThemeBits));
    view.meters = snapshot.meters;
    view.bypass = snapshot.rack.bypass;
    view.compare_slot = compare_slot_;
    view.unsaved = moved_from_rig(snapshot.rack);
    view.hosted = true;
    view.engine_running = true;
    view.demo_riff = 2;
    view.rig_source = !rig_bank_                       ? RigSource::Unsaved
                      : *rig_bank_ == RigBank::Factory ? RigSource::Factory
                                                       : RigSource::User;
    std::vector<Action> actions = ui::shell::show(root, view, flags);
    std::erase_if(actions,
                  [](const Action& a) { return a.is<Action::SendLooperCommand>() || a.is<Action::ToggleRecording>(); });
    flags.tuner_open = false;
    return actions;
}

void EditorApp::apply_actions(gui_core::Context& ctx, const std::vector<Action>& actions) {
    // A drag that moves parameters without bracketing them (a macro dial) is one gesture per
    // parameter for the host, not one per frame: its changes are held open until it ends.
    pending_.holding = ctx.dragging_something();
    ctx_ = &ctx;
    for (const Action& action : actions) {
        dispatch_edits(actions_to_host_edits(pending_, action));
        working_ = bridge_->snapshot().rack;
        if (core::dispatch(*this, std::span(&action, 1)).restructured) replace_structure(working_);
    }
    ctx_ = nullptr;
    // The hosted view has no tuner.
    flags_.tuner_open = false;
    if (!actions.empty()) ctx.request_repaint();
    keep_listing(ctx);
    if (!pending_.holding) dispatch_edits(release_held(pending_));
    // Edits outside the frame's actions (a file worker's rig, the flush) are never held.
    pending_.holding = false;
}

// ---------------------------------------------------------------------------------------------
// Keeping in step.

void EditorApp::flush_pending_edit() {
    dispatch_edits(release_held(pending_));
    if (!pending_.open) return;
    const std::uint16_t id = *pending_.open;
    pending_.open.reset();
    bridge_->end_edit(id);
}

bool EditorApp::sync_from_plugin() {
    const plugin::core::PluginSnapshot now = bridge_->snapshot();
    if (!last_) return true;
    const bool differs =
        now.sample_rate != last_->sample_rate || !(now.rack == last_->rack) || !(now.meters == last_->meters);
    return differs || worker_pending();
}

void EditorApp::dispatch_edits(const std::vector<HostEdit>& edits) {
    for (const HostEdit& e : edits) {
        switch (e.kind) {
            case HostEdit::Kind::Begin: bridge_->begin_edit(e.id); break;
            case HostEdit::Kind::Perform: bridge_->set_parameter(e.id, e.value); break;
            case HostEdit::Kind::End: bridge_->end_edit(e.id); break;
        }
    }
}

void EditorApp::announce_rack(const RackState& rack) {
    for (std::uint32_t id : parameter::all_ids()) {
        if (parameter::is_bypass(id)) continue;
        const auto address = ParameterAddress::from_id(id);
        if (!address) continue;
        dispatch_edits(edits_for_value(pending_, *address, parameter::normalized_value(id, rack)));
    }
}

void EditorApp::play_whole_rig(const RackState& rack) {
    replace_structure(rack);
    announce_rack(rack);
}

void EditorApp::replace_structure(const RackState& rack) {
    bridge_->replace_rack(rack);
    bridge_->mark_project_changed();
}

void EditorApp::take_baseline() { baseline_ = bridge_->snapshot().rack; }

bool EditorApp::moved_from_rig(const RackState& rack) const { return rig_name_ && baseline_ && !(rack == *baseline_); }

bool EditorApp::unsaved() const { return last_ && moved_from_rig(last_->rack); }

// ---------------------------------------------------------------------------------------------
// File workers.

namespace {

// Runs body on a thread of its own that sends its result back once and asks for a pass; none
// when no thread can be had (the request then simply does nothing).
template <class Result, class Body>
std::optional<sync_core::Receiver<Result>> spawn_worker(gui_core::Context ctx, Body body) {
    auto [sender, receiver] = sync_core::make_channel<Result>(1);
    try {
        std::thread([sender = std::move(sender), body = std::move(body), ctx]() mutable {
            // A closed channel (the editor went away) discards the result.
            (void)sender.send(body());
            ctx.request_repaint();
        }).detach();
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    return std::move(receiver);
}

}  // namespace

template <class Body>
void EditorApp::start_worker(Body body) {
    if (worker_ || !ctx_) return;
    worker_ = spawn_worker<WorkerResult>(*ctx_, std::move(body));
}

void EditorApp::keep_listing(gui_core::Context& ctx) {
    if (listing_) {
        auto entries = listing_->try_recv();
        if (!entries) return;
        listing_.reset();
        rig_list_.clear();
        for (std::string_view name : domain::FACTORY_RIG_NAMES)
            rig_list_.push_back({std::string(name), RigBank::Factory});
        for (const auto& entry : *entries) rig_list_.push_back({entry.name, RigBank::User});
        ctx.request_repaint();
    }
    if (!relist_) return;
    relist_ = false;
    listing_ = spawn_worker<std::vector<preset_bank::UserRigEntry>>(ctx, list_bank_);
}

void EditorApp::collect_worker_result(gui_core::Context& ctx) {
    if (!worker_) return;
    auto result = worker_->try_recv();
    if (!result) return;
    worker_.reset();
    if (std::holds_alternative<worker::Cancelled>(*result)) return;
    handle_worker_result(ctx, std::move(*result));
    ctx.request_repaint();
}

void EditorApp::handle_worker_result(gui_core::Context&, WorkerResult result) {
    if (auto* r = std::get_if<worker::ImportPicked>(&result)) {
        auto imported = preset_bank::import_file(r->path);
        if (!imported.ok()) {
            status_ = "Import failed: " + imported.error().user_message();
            return;
        }
        auto [name, rack] = std::move(imported).value();
        play_whole_rig(rack);
        take_baseline();
        rig_name_ = name;
        rig_bank_ = RigBank::User;
        other_slot_ = rack;
        compare_slot_ = 0;
        refresh_rig_list();
        status_ = "Imported " + name;
    } else if (auto* r = std::get_if<worker::ExportPicked>(&result)) {
        auto written = preset_bank::write_document(
            domain::PresetDocument::from_rack_state(core::rig_actions::document_name(r->name), r->rack), r->path);
        status_ = written.ok() ? "Exported " + r->name : "Export failed: " + written.error().user_message();
    } else if (auto* r = std::get_if<worker::IrPicked>(&result)) {
        const std::uint32_t rate = bridge_->snapshot().sample_rate;
        auto loaded = storage::custom_ir::load_wav(r->path, rate);
        if (!loaded.ok()) {
            status_ = "IR load failed: " + loaded.error();
            return;
        }
        bridge_->set_custom_ir(loaded.value().ir, loaded.value().source);
        RackState rack = bridge_->snapshot().rack;
        rack.set_control(ModuleKind::Cab, "model", 7.0f);
        play_whole_rig(rack);
        ir_name_ = loaded.value().name;
        status_ = "Loaded Cabinet IR: " + loaded.value().name + ".wav";
    }
}

// ---------------------------------------------------------------------------------------------
// The dispatcher's target.

void EditorApp::reset_module(ModuleKind kind) {
    const auto& descriptor = domain::descriptor(kind);
    const domain::ModuleSettings defaults = parameter::default_block(descriptor);
    for (std::size_t i = 0; i < descriptor.controls.size(); ++i) {
        const ParameterAddress address{domain::ParameterKind::ModuleControl, static_cast<std::uint8_t>(kind),
                                       static_cast<std::uint8_t>(i)};
        dispatch_edits(edits_for_value(pending_, address, descriptor.controls[i].to_normalized(defaults.values[i])));
    }
}

void EditorApp::reset_chain() {
    const RackState rack = RackState::make_default();
    play_whole_rig(rack);
    rig_name_.reset();
    rig_bank_.reset();
    other_slot_ = rack;
    compare_slot_ = 0;
}

void EditorApp::toggle_compare() {
    const RackState now = bridge_->snapshot().rack;
    const RackState play = other_slot_.value_or(now);
    other_slot_ = now;
    compare_slot_ = compare_slot_ == 0 ? 1 : 0;
    play_whole_rig(play);
    status_ = std::string("Comparing Slot ") + slot_letter(compare_slot_);
}

void EditorApp::copy_to_other_slot() {
    other_slot_ = bridge_->snapshot().rack;
    status_ =
        std::string("Copied Slot ") + slot_letter(compare_slot_) + " → Slot " + slot_letter(compare_slot_ == 0 ? 1 : 0);
}

void EditorApp::save_current_rig() {
    if (rig_bank_ == RigBank::User && rig_name_) save_rig(*rig_name_);
}

void EditorApp::import_rig() {
    start_worker([]() -> WorkerResult {
        if (auto path = platform::desktop::import_dialog()) return worker::ImportPicked{*path};
        return worker::Cancelled{};
    });
}

void EditorApp::export_rig() {
    if (worker_) return;
    std::string name = rig_name_.value_or("Custom Rig");
    RackState rack = bridge_->snapshot().rack;
    start_worker([name, rack]() -> WorkerResult {
        if (auto path = platform::desktop::export_dialog(name)) return worker::ExportPicked{*path, name, rack};
        return worker::Cancelled{};
    });
}

void EditorApp::pick_cabinet_ir() {
    start_worker([]() -> WorkerResult {
        if (auto path = platform::desktop::pick_ir_file()) return worker::IrPicked{*path};
        return worker::Cancelled{};
    });
}

void EditorApp::open_presets_folder() {
    if (auto error = platform::desktop::open_folder()) status_ = error->user_message();
}

void EditorApp::accept_pending_dialog() {
    const PendingDialog taken = flags_.pending_dialog.take();
    if (const auto* r = taken.get_if<pending::ConfirmReplace>()) save_rig(r->name);
    else if (const auto* d = taken.get_if<pending::ConfirmDelete>()) delete_rig(d->name);
    else if (const auto* l = taken.get_if<pending::DiscardAndLoad>()) load_rig(l->name, l->bank);
}

void EditorApp::toggle_bypass() {
    const bool bypassed = last_ ? last_->rack.bypass : bridge_->snapshot().rack.bypass;
    dispatch_edits(edits_for_value(pending_, {domain::ParameterKind::Bypass, 0, 0}, bypassed ? 0.0f : 1.0f));
}

void EditorApp::set_theme_choice(ThemeChoice choice) {
    theme_ = choice;
    if (ctx_) install_theme(*ctx_, choice);
    store_appearance(choice);
}

void EditorApp::load_rig(const std::string& name, RigBank bank) {
    if (bank == RigBank::Factory) {
        auto rack = domain::builder::factory_rig(name);
        if (!rack) return;
        play_whole_rig(*rack);
        take_baseline();
        rig_name_ = name;
        rig_bank_ = RigBank::Factory;
        other_slot_ = *rack;
        compare_slot_ = 0;
        status_ = "Loaded " + name;
        return;
    }
    const auto entries = preset_bank::list();
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == name; });
    if (it == entries.end()) {
        refresh_rig_list();
        status_ = name + " was not found in the preset folder";
    } else if (auto document = preset_bank::read_document(it->path); !document.ok()) {
        status_ = "Could not load " + name + ": " + document.error().user_message();
    } else if (auto rack = document.value().to_rack_state(); !rack.ok()) {
        status_ = "Could not load " + name + ": " + rack.error().user_message();
    } else {
        play_whole_rig(rack.value());
        take_baseline();
        rig_name_ = name;
        rig_bank_ = RigBank::User;
        other_slot_ = rack.value();
        compare_slot_ = 0;
        status_ = "Loaded " + name;
    }
}

void EditorApp::save_rig(const std::string& name) {
    const RackState rack = bridge_->snapshot().rack;
    auto saved = preset_bank::save_user_rig(name, rack);
    if (saved.ok()) {
        baseline_ = rack;
        rig_name_ = saved.value();
        rig_bank_ = RigBank::User;
        refresh_rig_list();
        flags_.save_dialog_open = false;
        flags_.rig_name_draft.clear();
        flags_.rig_search.clear();
        status_ = "Saved " + saved.value();
    } else {
        status_ = "Could not save " + name + ": " + saved.error().user_message();
    }
}

void EditorApp::save_rig_as(std::string_view name) {
    const core::rig_actions::SaveAsPlan plan = core::rig_actions::plan_save_as(name);
    switch (plan.kind) {
        case core::rig_actions::SaveAsPlan::Kind::NeedsName: status_ = "Give this rig a name before saving"; break;
        case core::rig_actions::SaveAsPlan::Kind::ConfirmReplace:
            flags_.pending_dialog.set(pending::ConfirmReplace{plan.name});
            break;
        case core::rig_actions::SaveAsPlan::Kind::Save: save_rig(plan.name); break;
    }
}

void EditorApp::delete_rig(const std::string& name) {
    const auto entries = preset_bank::list();
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == name; });
    if (it != entries.end()) {
        std::error_code error;
        if (!std::filesystem::remove(it->path, error) || error) {
            if (!error) error = std::make_error_code(std::errc::no_such_file_or_directory);
            status_ = "Could not delete " + name + ": " +
                      domain::RackError::io(domain::IoOperation::Delete, it->path, error).user_message();
        } else {
            refresh_rig_list();
            if (rig_bank_ == RigBank::User && rig_name_ == name) {
                rig_name_.reset();
                rig_bank_.reset();
            }
            status_ = "Deleted " + name;
        }
    }
}

void EditorApp::refresh_rig_list() { relist_ = true; }

}  // namespace kestova::app::editor
