/*
 * Runs one plug-in editor view as a loop over snapshots of the plug-in. A pass brings language,
 * theme and any finished background work up to date, draws the shell over a fresh snapshot, and on
 * the frame's last pass applies the collected actions. Those actions edit the rig session, which
 * hands its changes back through this object to the bridge as host gestures or a new rack. Views
 * of the same instance share the rig through the keeper: a view takes up a newer rig before it
 * edits and hands its own in afterwards, with the keeper's number telling whose is newer.
 */
#include "app/editor/editor_app.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>

#include "app/core/app_state.hpp"
#include "app/core/frame_view.hpp"
#include "app/core/layout_pass.hpp"
#include "domain/catalogue.hpp"
#include "domain/factory_rigs.hpp"
#include "domain/parameter/address.hpp"
#include "ecomp/fonts.hpp"
#include "ecomp/i18n.hpp"
#include "ecomp/style.hpp"
#include "ecomp/theme.hpp"
#include "platform/desktop/dialogs.hpp"
#include "platform/desktop/file_dialog.hpp"
#include "platform/desktop/folder_opener.hpp"
#include "storage/custom_ir.hpp"
#include "storage/preset_bank.hpp"
#include "storage/settings_store.hpp"
#include "ui/shell/shell.hpp"
#include "ui/theme/product.hpp"

namespace kestova::app::editor {

using core::appearance_names_from_choice;
using core::FrameView;
using core::kEditorRigPolicy;
using core::ModuleKind;
using core::RackState;
using core::RigBank;
using core::RigSessionParts;
using core::RigSource;
namespace preset_bank = storage::preset_bank;
using core::system_clock_source;
namespace {

using domain::ModuleKind;
using domain::ParameterAddress;
using domain::RackState;
using domain::RigBank;
namespace parameter = domain::parameter;
namespace preset_bank = storage::preset_bank;

// Unreadable settings give the fallback bits. A missing appearance or accent goes on as nullopt,
// which leaves the default for it to the palette code. The string views point into `loaded`, which
// lives until the return.
ThemeChoice compute_initial_theme() {
    auto loaded = storage::settings_store::load();
    if (!loaded.ok()) return ThemeChoice::from_bits(kFallbackThemeBits);
    const auto& stored = loaded.value().appearance;
    return ui::theme::palette::app_choice(ui::theme::palette::theme_choice_from_stored(
        stored.appearance ? std::optional<std::string_view>(*stored.appearance) : std::nullopt,
        stored.accent ? std::optional<std::string_view>(*stored.accent) : std::nullopt));
}

// The flag and the value it guards stay together: the value may be read only after call_once on
// the flag has returned.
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
    // The settings are read again just before the save and only their appearance part is changed,
    // so what the standalone program wrote there in the meantime is carried along.
    auto loaded = storage::settings_store::load();
    storage::StoredSettings settings = loaded.ok() ? loaded.value() : storage::StoredSettings::make_default();
    appearance_names_from_choice(settings.appearance, choice);
    (void)storage::settings_store::save(settings);
}

}  // namespace

ThemeChoice initial_theme_choice() {
    InitialThemeCell& cell = initial_theme_cell();
    // Editors opening at the same time on several threads wait here for one computation. A theme
    // stored later in the process does not change this value, because the flag is already set.
    std::call_once(cell.once, [&] { cell.value = compute_initial_theme(); });
    return cell.value;
}

void remember_initial_theme_choice() { (void)initial_theme_choice(); }

static core::RigDialogs desktop_dialogs() {
    core::RigDialogs d;
    d.pick_ir_file = [] { return platform::desktop::pick_ir_file(); };
    d.import_dialog = [] { return platform::desktop::import_dialog(); };
    d.export_dialog = [](std::string_view name) { return platform::desktop::export_dialog(name); };
    d.open_folder = [] { return platform::desktop::open_folder(); };
    d.dialogs_available = [] { return platform::desktop::FileDialog::program_found(); };
    return d;
}

// The session keeps a pointer to this object and to flags_, and its report writes status_. Both
// members are declared before session_, so they exist when it is built, and the deleted copy
// operations keep the addresses valid. No listing is made here: relist_ starts true, so the first
// pass starts one on a worker.
EditorApp::EditorApp(std::shared_ptr<plugin::core::HostBridge> bridge, std::shared_ptr<core::RigKeeper> keeper,
                     BankLister list_bank, storage::BankWatch::WallClock wall)
    : bridge_(std::move(bridge)),
      keeper_(keeper ? std::move(keeper) : std::make_shared<core::RigKeeper>()),
      list_bank_(std::move(list_bank)),
      bank_watch_(storage::preset_bank::presets_folder(), std::move(wall)),
      // The factory rigs show at once; the user's follow when the first listing answers.
      session_(RigSessionParts{.policy = kEditorRigPolicy,
                               .engine = this,
                               .ui = &flags_,
                               .report = [this](std::uint8_t, std::string_view text) { status_ = std::string(text); },
                               .dialogs = desktop_dialogs(),
                               .clock = system_clock_source(),
                               .list_now = false}) {}

// Called from every place that may come first, and does its work once. A kept rig still has to
// follow the plug-in's rack, as the host may have moved values while no view was open. Without a
// kept rig the rack is adopted as unsaved and handed in, so that the next view finds it.
void EditorApp::start(const RackState& rack) {
    if (started_) return;
    started_ = true;
    if (take_up_kept()) {
        session_.follow(rack);
        return;
    }
    session_.adopt(rack, {}, RigSource::Unsaved);
    hand_in_kept();
}

// Equal numbers mean this view already has the newest rig. If it holds 4 and the keeper says 5,
// the rig is taken together with its number, and the next call returns false. When the keeper has
// nothing to give, kept_number_ stays as it is and a later call asks again.
bool EditorApp::take_up_kept() {
    if (keeper_->number() == kept_number_) return false;
    auto kept = keeper_->take();
    if (!kept) return false;
    session_.take_up(std::move(kept->first));
    kept_number_ = kept->second;
    return true;
}

// Storing the returned number keeps this view from taking its own rig for another view's change.
// Call it after any change to the session that other views should see.
void EditorApp::hand_in_kept() { kept_number_ = keeper_->hand_in(session_); }

// ---------------------------------------------------------------------------------------------
// Host hints.

void EditorApp::apply_host_hints(gui_core::Context& ctx) {
    // Language comes first because install_theme records the language it ran under. The other way
    // round, a new language would make refresh_theme install the theme a second time.
    apply_host_language(ctx);
    apply_host_theme(ctx);
}

void EditorApp::apply_host_language(gui_core::Context& ctx) {
    // Done once and before the hint is read, so that a valid hint from the host has the last word.
    if (!language_resolved_) {
        ecomp::i18n::resolve_language(ctx);
        language_resolved_ = true;
    }
    const auto hint = ctx.data(
        [](const gui_core::IdTypeMap& d) { return d.get_temp<std::uint32_t>(gui_core::Id::make(kHostLanguageKey)); });
    // The range is checked on the full 32-bit value, before the cast: 256 would otherwise narrow
    // to 0 and pass as the first language. The comparison is with the last hint, so an unchanged
    // one does nothing on later passes.
    if (!hint || *hint >= ecomp::kLanguageCount || *hint == last_host_language_) return;
    last_host_language_ = static_cast<std::uint8_t>(*hint);
    ecomp::i18n::set_language(ctx, static_cast<ecomp::Language>(*hint));
    ctx.data_mut([](gui_core::IdTypeMap& d) { d.insert_temp<bool>(gui_core::Id::make(kHostLanguageLockedKey), true); });
    // Only the stock text is translated; a message the session has reported stays until another
    // replaces it.
    if (status_ == kHostedStatus || status_ == kHostedStatusZh)
        status_ = std::string(ecomp::i18n::chinese_active(ctx) ? kHostedStatusZh : kHostedStatus);
}

void EditorApp::apply_host_theme(gui_core::Context& ctx) {
    const auto hint =
        ctx.data([](const gui_core::IdTypeMap& d) { return d.get_temp<bool>(gui_core::Id::make(kHostDarkKey)); });
    // In the first pass the stored choice supplies accent, density and motion, and a host hint
    // overrides the appearance alone: 0x01020001 with a light hint becomes 0x01010001. Without a
    // hint last_host_dark_ stays empty, so one that arrives later counts as a change.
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
    // Compared with the previous hint and not with the current theme, so a light theme the user
    // picks under a dark host stays until the host's hint itself changes.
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
    ui::theme::palette::install_product_theme(ctx, choice);
    // Recorded after the install, because the style kept here must be the one the install left in
    // the context.
    installed_ =
        InstalledTheme{choice.bits(), static_cast<int>(ecomp::i18n::ui_language(ctx)), ctx.system_theme(), ctx.style()};
}

void EditorApp::refresh_theme(gui_core::Context& ctx) {
    const ThemeChoice choice = theme_.value_or(ThemeChoice::from_bits(kFallbackThemeBits));
    const InstalledTheme now{choice.bits(), static_cast<int>(ecomp::i18n::ui_language(ctx)), ctx.system_theme(),
                             ctx.style()};
    // An empty installed_ differs from any value, so the first call installs. Styles compare by
    // pointer: one put in by other code triggers an install even when its contents are equal.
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
    // The root was created before this pass could install a theme, so it is given the current
    // style here.
    root.set_style(ctx.style());

    // Another view of the plug-in may have changed its rig since this one's last pass.
    if (ctx.current_pass_index() == 0 && started_ && take_up_kept()) ctx.request_repaint();
    // Passes that will be discarded draw and collect, the last one commits: every action of a
    // frame is applied once.
    if (ctx.current_pass_index() == 0 && session_.file_dialog_open()) {
        // The plug-in's rack may have moved while the dialog was open. The session follows it
        // first, so that the dialog's answer is applied to the rack as it is now.
        start(bridge_->snapshot().rack);
        session_.follow(bridge_->snapshot().rack);
        session_.collect_file_dialog();
        if (!session_.file_dialog_open()) ctx.request_repaint();
        hand_in_kept();
    }
    if (ctx.current_pass_index() == 0) keep_listing(ctx);
    // Taken after the dialog's answer has been collected, so that a rig it brought in is already
    // in what this pass draws.
    plugin::core::PluginSnapshot snapshot = bridge_->snapshot();
    start(snapshot.rack);
    const auto pass = [&](UiFlags& flags) { return run_shell(root, snapshot, flags); };
    // By reference: a steady frame puts nothing on the heap, and this closure is too big to be
    // held inside the function object.
    const core::ShowPass show = std::ref(pass);
    // Actions come back only from the pass that commits; the other passes return nothing. The
    // discard question is passed as a function so that it can be asked once the pass has drawn.
    std::optional<std::vector<Action>> actions = core::run_layout_pass(
        work_, flags_, static_cast<int>(ctx.current_pass_index()), show, [&] { return ctx.will_discard(); });
    // Set before the actions are applied: toggle_bypass needs the rack the user saw, and
    // sync_from_plugin then notices what the actions changed.
    last_ = std::move(snapshot);
    if (actions) apply_actions(ctx, *actions);
}

std::vector<Action> EditorApp::run_shell(gui_core::Ui& root, const plugin::core::PluginSnapshot& snapshot,
                                         UiFlags& flags) {
    const bool zh = ecomp::i18n::chinese_active(root.ctx());
    if (audio_label_rate_ != snapshot.sample_rate) {
        audio_label_ = std::to_string(snapshot.sample_rate) + " Hz · VST3";
        audio_label_rate_ = snapshot.sample_rate;
    }
    // The view holds string views into this local and into members, so they must stay unchanged
    // until show returns.
    const std::optional<std::string> rig_name = current_rig_name();
    std::string_view label = rig_name ? std::string_view(*rig_name) : (zh ? "宿主工程" : "Host project");
    std::string_view status = status_;
    if (zh && status == kHostedStatus) status = kHostedStatusZh;
    FrameView view{.rack = snapshot.rack,
                   .rig_name = label,
                   .rig_list = session_.rig_list(),
                   .requested_audio = audio_,
                   .devices = devices_,
                   .status_line = status,
                   .audio_status = audio_label_,
                   .presets_folder = session_.folder_text()};
    if (const auto& ir = session_.custom_ir_name()) view.custom_ir = std::string_view(*ir);
    view.theme_choice = theme_.value_or(ThemeChoice::from_bits(kFallbackThemeBits));
    view.meters = snapshot.meters;
    view.bypass = snapshot.rack.bypass;
    view.compare_slot = compare_slot();
    view.unsaved = session_.dirty_for(snapshot.rack);
    view.host = core::kEditorUiPolicy;
    view.engine_running = true;
    view.quiet = core::meters_at_rest(snapshot.meters);
    view.demo_riff = 2;
    view.rig_source = session_.source();
    std::vector<Action> actions = ui::shell::show(root, view, flags);
    // The hosted view has no looper and no recorder, so their commands are dropped before the
    // dispatcher sees them.
    std::erase_if(actions,
                  [](const Action& a) { return a.is<Action::SendLooperCommand>() || a.is<Action::ToggleRecording>(); });
    flags.tuner_open = false;
    return actions;
}

// The order matters. `holding` is set before the dispatch because the session's changes become
// host edits through pending_. Another view's rig is taken up before the edits, so that they land
// on top of it, and the result is handed in after end_edits.
void EditorApp::apply_actions(gui_core::Context& ctx, const std::vector<Action>& actions) {
    // A drag that moves parameters without bracketing them (a macro dial) is one gesture per
    // parameter for the host, not one per frame: its changes are held open until it ends.
    pending_.holding = ctx.dragging_something();
    // Lets waker and set_theme_choice reach the context during the dispatch. It is cleared
    // afterwards, as the reference is good for this call only.
    ctx_ = &ctx;
    start(bridge_->snapshot().rack);
    take_up_kept();
    // The frame's edits start from the rack the plug-in holds (its host may have moved it).
    session_.follow(bridge_->snapshot().rack);
    session_.begin_edits();
    const core::DispatchOutcome done = core::dispatch(*this, actions);
    session_.end_edits(done.edited, core::edit_key_of(actions));
    ctx_ = nullptr;
    hand_in_kept();
    // The hosted view has no tuner.
    flags_.tuner_open = false;
    if (!actions.empty()) ctx.request_repaint();
    keep_listing(ctx);
    // With no drag going on, the gestures held over earlier frames end here. A dial dragged for 30
    // frames thus gives the host one gesture per parameter instead of 30.
    if (!pending_.holding) dispatch_edits(release_held(pending_));
    // Edits outside the frame's actions (a file worker's rig, the flush) are never held.
    pending_.holding = false;
}

// ---------------------------------------------------------------------------------------------
// Keeping in step.

void EditorApp::flush_pending_edit() {
    // Held changes go out first, then the gesture still open is ended. Its id is copied and the
    // field cleared before the bridge is called, so a call that comes back here cannot end it
    // twice.
    dispatch_edits(release_held(pending_));
    if (!pending_.open) return;
    const std::uint16_t id = *pending_.open;
    pending_.open.reset();
    bridge_->end_edit(id);
}

// Before the first pass there is nothing to compare with, so the answer is true. last_ is not
// updated here: a difference is reported until a pass has drawn it. Meters count too, which keeps
// them moving while the rack stands still.
bool EditorApp::sync_from_plugin() {
    const plugin::core::PluginSnapshot now = bridge_->snapshot();
    if (!last_) return true;
    const bool differs =
        now.sample_rate != last_->sample_rate || !(now.rack == last_->rack) || !(now.meters == last_->meters);
    // A change another view made to the instance's rig shows here too.
    return differs || worker_pending() || (started_ && keeper_->number() != kept_number_);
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

// Values are read from the rack passed in, in normalized form, and an id that has no address is
// passed over.
void EditorApp::announce_rack(const RackState& rack) {
    for (std::uint32_t id : parameter::all_ids()) {
        if (parameter::is_bypass(id)) continue;
        const auto address = ParameterAddress::from_id(id);
        if (!address) continue;
        dispatch_edits(edits_for_value(pending_, *address, parameter::normalized_value(id, rack)));
    }
}

// The new rack goes in first, so its modules are in place when the parameter values are announced.
void EditorApp::play_whole_rig(const RackState& rack) {
    replace_structure(rack);
    announce_rack(rack);
}

void EditorApp::replace_structure(const RackState& rack) {
    bridge_->replace_rack(rack);
    bridge_->mark_project_changed();
}

std::optional<std::string> EditorApp::current_rig_name() const {
    if (session_.source() == RigSource::Unsaved) return std::nullopt;
    return session_.name();
}

std::optional<RigBank> EditorApp::rig_bank() const {
    switch (session_.source()) {
        case RigSource::Factory: return RigBank::Factory;
        case RigSource::User: return RigBank::User;
        case RigSource::Unsaved: break;
    }
    return std::nullopt;
}

// Before start the session has no rack from the plug-in, so there is no other slot to offer.
std::optional<RackState> EditorApp::other_slot() const {
    if (!started_) return std::nullopt;
    return session_.other_slot();
}

// Judged by the rack last drawn, not the live one, and false until a pass has drawn.
bool EditorApp::unsaved() const { return last_ && session_.dirty_for(last_->rack); }

// ---------------------------------------------------------------------------------------------
// The bank listing and the rig session's engine port.

void EditorApp::keep_listing(gui_core::Context& ctx) {
    // At most one listing runs at a time. The zero wait only polls, so the UI thread never blocks
    // on a slow folder. A request made during a run stays in relist_, and the next listing starts
    // in the same call that takes the answer.
    if (listing_) {
        if (listing_->wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        auto entries = listing_->get();
        listing_.reset();
        session_.set_user_rigs(std::move(entries));
        ctx.request_repaint();
    }
    if (bank_watch_.changed()) relist_ = true;
    if (!relist_) return;
    relist_ = false;
    // The wake-up holds its own copy of the context and not this editor; the repaint it asks for
    // brings the pass that takes the answer.
    listing_ = core::run_in_background<std::vector<preset_bank::UserRigEntry>>(
        list_bank_, [ctx]() mutable { ctx.request_repaint(); });
}

// Returns what the plug-in holds afterwards, which need not equal the rack it was given.
RackState EditorApp::play(const RackState& rack) {
    play_whole_rig(rack);
    return bridge_->snapshot().rack;
}

// Changes go out in their order. A structure change sends edits.rack, the one rack of the whole
// batch, so for value, structure, value the middle step already carries both values.
void EditorApp::hand_over(const core::RigEdits& edits) {
    for (const core::RigChange& change : edits.changes) {
        if (change.kind == core::RigChange::Kind::Structure) replace_structure(edits.rack);
        else dispatch_edits(host_edits_for(pending_, change));
    }
}

// The rate is not passed on; the bridge gets the impulse response together with its source.
void EditorApp::set_custom_ir(const storage::custom_ir::LoadedIr& loaded, std::uint32_t) {
    bridge_->set_custom_ir(loaded.ir, loaded.source);
}

// Empty outside apply_actions, so a caller must test it before calling. The returned function
// copies the context and stays usable after ctx_ is cleared.
std::function<void()> EditorApp::waker() {
    if (!ctx_) return {};
    return [ctx = *ctx_]() mutable { ctx.request_repaint(); };
}

// Only notes the request; keep_listing starts the work at the end of apply_actions or in the next
// frame.
bool EditorApp::relist() {
    relist_ = true;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The dispatcher's target.

// The bypass is a parameter of the plug-in: a value change like any other.
void EditorApp::toggle_bypass() {
    // Toggles what the user saw: if the drawn rack was bypassed, 0.0 is noted, even when the host
    // has changed it since. The change reaches the bridge with the frame's others in end_edits.
    const bool bypassed = last_ ? last_->rack.bypass : bridge_->snapshot().rack.bypass;
    session_.note(core::RigChange::value_of(static_cast<std::uint16_t>(parameter::kBypassId), bypassed ? 0.0f : 1.0f));
}

// Without a context only theme_ changes, and refresh_theme installs it in the next pass because
// the bits differ.
void EditorApp::set_theme_choice(ThemeChoice choice) {
    theme_ = choice;
    if (ctx_) install_theme(*ctx_, choice);
    store_appearance(choice);
}

}  // namespace kestova::app::editor
