// The form pages: text and search fields, selects with the audition bar, alerts with empty
// states and badges, and the signal-chain strip over the default rig. Each page keeps the
// values its controls edit in the context's memory and reports what they did.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "domain/catalogue.hpp"
#include "domain/factory_rigs.hpp"
#include "domain/rack_state.hpp"
#include "ecomp/alert.hpp"
#include "ecomp/audition_bar.hpp"
#include "ecomp/icon_ids.hpp"
#include "ecomp/search_field.hpp"
#include "ecomp/select.hpp"
#include "ecomp/signal_chain.hpp"
#include "ecomp/style.hpp"
#include "ecomp/text_field.hpp"
#include "gallery/controls.hpp"
#include "gallery/dialogs_page.hpp"
#include "gallery/pages.hpp"
#include "ui/theme/palette.hpp"

namespace kestova::gallery {

namespace {

using ecomp::FieldStatus;
using ecomp::SizeClass;
using ecomp::Tone;
using gui_core::Id;
using gui_core::Ui;

namespace icons = ecomp::icons;
namespace domain = kestova::domain;

// Draws the gallery's form pages, with show_form_page painting the background and handing an inset
// area to the page asked for. The fields, selects and chain pages share one FormState in the
// context's memory, so edits survive a change of page; the alerts page keeps no values, and the
// dialogs page has its own state. Text controls and selects edit that state in place, while the
// audition bar and the signal chain return what the user did and the page applies it. Responses
// are then turned into lines for add_report. Rows and columns come from spaced_row and column.
constexpr std::size_t kRigOptions = 30;

// Positions in the fields array tie each starting text to its control: 0 to 3 are the status
// fields, 4 the hint, 5 the secret, 6 the folder, 7 the delay time, 8 to 10 the sizes and 11 the
// disabled field. Inserting a text in the middle shifts all the later ones.
struct FormState {
    // Fields page.
    std::array<std::string, 12> fields{
        "Crunch Lead", "Warm Jazz", "Clean Arp 2", "Zaravad Uvivoz Avedo", "", "s3cr3t-key", "presets/kestova", "250",
        "Compact",     "Regular",   "Large",       "Disabled field"};
    // In the order of the search fields on the page, so the third, 100 points wide, starts with
    // "drive".
    std::array<std::string, 5> searches{"", "", "drive", "Edge", ""};
    // Selects page.
    std::size_t rig = 3, rate = 1, riff = 0;
    // Empty until a device is chosen, which lets the select show its placeholder. The other
    // selects start with a valid index.
    std::optional<std::size_t> device;
    std::string rig_query, device_query;
    // Whether the popup was open at the last drawing, kept so that only a change is reported.
    bool rig_popup_open = false;
    bool demo_playing = false;
    // Chain page.
    domain::RackState rack = domain::RackState::make_default();
    // Compared with a module's index when the chain is drawn, and set from the key of a clicked
    // node.
    std::uint8_t selected = 5;
};

// Creates the entry with the starting values on the first call and returns the same one
// afterwards, whichever page asks.
FormState& form_state(gui_core::Context& ctx) {
    // The entry lives as long as the context; the UI thread is its only user.
    return *ctx.data_mut([](gui_core::IdTypeMap& m) {
        return &m.get_temp_mut_or_default<FormState>(Id::make("kestova-gallery-form-state"));
    });
}

template <class F>
void spaced_row(Ui& ui, F&& f, float spacing = 12.0f) {
    // The row takes the full width that is left. Its height of 1 is only a starting size, as the
    // contents are much taller.
    ui.allocate_ui_with_layout({ui.available_width(), 1.0f}, gui_core::Layout::left_to_right(gui_core::Align::Min),
                               [&](Ui& r) {
                                   // Set on the row's own Ui before f runs, so it governs the gaps
                                   // between the columns and leaves the spacing of the page around
                                   // it alone.
                                   r.spacing_mut().item_spacing.x = spacing;
                                   f(r);
                               });
    ui.add_space(6);
}

// A fixed-width column in a row.
template <class F>
void column(Ui& ui, float width, F&& f) {
    ui.allocate_ui_with_layout({width, 1.0f}, gui_core::Layout::top_down(gui_core::Align::Min), [&](Ui& c) {
        // Fixed before f adds anything, so the contents are laid out to this width.
        c.set_width(width);
        f(c);
    });
}

// --- Fields ---------------------------------------------------------------------------------

void field(Ui& ui, std::string& text, std::string_view label, const ecomp::TextField& f) {
    // The field must have been built over the same string that is passed as text. show() edits
    // that string, so the report, made afterwards, carries the new value.
    if (f.show(ui).changed()) add_report(ui.ctx(), "field " + quoted(label) + " " + quoted(text));
}

void fields_page(Ui& ui) {
    FormState& s = form_state(ui.ctx());
    auto& t = s.fields;
    heading(ui, "text fields: status none, valid, warning, error; secret; prefix, suffix, icon, monospace");
    spaced_row(ui, [&](Ui& r) {
        const struct {
            FieldStatus status;
            const char* label;
            const char* message;
        } kStatuses[4] = {{FieldStatus::None, "Status none", ""},
                          {FieldStatus::Valid, "Status valid", "Name is free"},
                          {FieldStatus::Warning, "Status warning", "A rig with this name will be replaced"},
                          {FieldStatus::Error, "Status error", "Factory rigs are read-only"}};
        // The index picks both the status and its text. The label also makes the field's id, so
        // two fields with one label would share an id.
        for (std::size_t i = 0; i < 4; ++i) {
            column(r, 260, [&](Ui& c) {
                field(c, t[i], kStatuses[i].label,
                      ecomp::TextField(Id::make(kStatuses[i].label), t[i])
                          .label(kStatuses[i].label)
                          .hint("Rig name")
                          .status(kStatuses[i].status, kStatuses[i].message));
            });
        }
    });
    spaced_row(ui, [&](Ui& r) {
        column(r, 260, [&](Ui& c) {
            // This text starts empty, as the hint is what the field is there to show.
            field(c, t[4], "Empty with hint",
                  ecomp::TextField(Id::make("hint"), t[4]).label("Empty with hint").hint("Name this rig"));
        });
        column(r, 260, [&](Ui& c) {
            field(c, t[5], "Secret",
                  ecomp::TextField(Id::make("secret"), t[5])
                      .label("Secret")
                      .secret(true)
                      .reveal_labels("Show key", "Hide key"));
        });
        column(r, 260, [&](Ui& c) {
            field(c, t[6], "Folder",
                  ecomp::TextField(Id::make("folder"), t[6]).label("Folder").icon(icons::folder).monospace(true));
        });
        column(r, 260, [&](Ui& c) {
            field(c, t[7], "Delay time",
                  ecomp::TextField(Id::make("delay"), t[7]).label("Delay time").prefix("Time").suffix("ms"));
        });
    });
    heading(ui, "size classes: compact, regular, large; disabled");
    spaced_row(ui, [&](Ui& r) {
        const std::pair<SizeClass, const char*> kSizes[3] = {{SizeClass::Compact, "Size compact"},
                                                             {SizeClass::Regular, "Size regular"},
                                                             {SizeClass::Large, "Size large"}};
        // The size fields start at position 8: i = 0 edits "Compact", i = 1 "Regular" and i = 2
        // "Large", at position 10.
        for (std::size_t i = 0; i < 3; ++i)
            column(r, 260, [&](Ui& c) {
                field(c, t[8 + i], kSizes[i].second,
                      ecomp::TextField(Id::make(kSizes[i].second), t[8 + i])
                          .label(kSizes[i].second)
                          .size(kSizes[i].first));
            });
        // Shown directly instead of through field(), because a disabled field has no edit to
        // report.
        column(r, 260, [&](Ui& c) {
            c.add_enabled_ui(false,
                             [&](Ui& d) { ecomp::TextField(Id::make("disabled"), t[11]).label("Disabled").show(d); });
        });
    });
    heading(ui, "search fields: 48, 60, 100 and 280 points wide; with a shortcut hint");
    spaced_row(ui, [&](Ui& r) {
        const struct {
            float width;
            const char* label;
        } kSearches[5] = {{48, "Search 48"},
                          {60, "Search 60"},
                          {100, "Search 100"},
                          {280, "Search 280"},
                          {280, "Search 280 with a shortcut"}};
        // The index ties each width and label to its own string in searches, so the fields can be
        // edited independently.
        for (std::size_t i = 0; i < 5; ++i) {
            ecomp::SearchField f(Id::make(kSearches[i].label), s.searches[i]);
            f.width(kSearches[i].width).hint("Search rigs").label(kSearches[i].label);
            // Only the last field gets the shortcut. The one before it has the same width of 280,
            // so the pair shows what the hint takes up.
            if (i == 4) f.shortcut_hint("Ctrl+F");
            const ecomp::SearchFieldResponse sr = f.show(r);
            // Clearing is tested first, so a clear that also counts as a change gives one line,
            // "cleared", and not a second one with empty text.
            if (sr.cleared) add_report(r.ctx(), "search " + quoted(kSearches[i].label) + " cleared");
            else if (sr.response.changed())
                add_report(r.ctx(), "search " + quoted(kSearches[i].label) + " " + quoted(s.searches[i]));
        }
    });
}

// --- Selects --------------------------------------------------------------------------------

constexpr std::array<ecomp::AuditionChoice, 4> kRiffs{{
    {"Clean Arp", "Warm Em9 clean arpeggio"},
    {"Rock Riff", "Classic rock power chords"},
    {"Metal Chug", "Tight Drop-C palm-mute chugs"},
    {"Lead Solo", "Expressive D-minor lead solo"},
}};

// Varies the options by index so that one list covers many looks. Rig 0 has a category and an
// icon, rig 1 has neither, and rig 4 is disabled.
std::vector<ecomp::SelectOption> rig_options() {
    static constexpr std::array<std::string_view, 6> kCategories{"Clean", "Rock", "Metal", "Ambient", "Blues", "Funk"};
    std::vector<ecomp::SelectOption> out;
    // The names are read by index, so the factory list must hold at least kRigOptions of them.
    for (std::size_t i = 0; i < kRigOptions; ++i) {
        ecomp::SelectOption o;
        o.label = domain::FACTORY_RIG_NAMES[i];
        // Every third rig gets a category and the six repeat: i = 15 gives 5, "Funk", and i = 18
        // gives 6 % 6 = 0, "Clean" again.
        if (i % 3 == 0) o.secondary = kCategories[(i / 3) % kCategories.size()];
        // Disables indices 4, 11, 18 and 25, which are the fifth, twelfth, nineteenth and
        // twenty-sixth rigs.
        o.enabled = i % 7 != 4;
        if (i % 5 == 0) o.icon = icons::layers;
        out.push_back(o);
    }
    return out;
}

void selects_page(Ui& ui) {
    FormState& s = form_state(ui.ctx());
    gui_core::Context& ctx = ui.ctx();
    heading(ui,
            "selects: 30 rigs with search (every seventh from the fifth disabled); sample rate; placeholder; "
            "disabled");
    spaced_row(ui, [&](Ui& r) {
        const std::vector<ecomp::SelectOption> rigs = rig_options();
        // A copy, not a reference: the select edits rig_query in place, and the old text is needed
        // afterwards to see that it was emptied.
        const std::string before = s.rig_query;
        const Id rig_id = Id::make("ks-rig-select");
        // Rebuilds the id of the select's popup from the Ui it is shown in and its own id. It must
        // follow the same steps as the select, and r must be the Ui given to show(), or the
        // question below would be about some other popup.
        const Id popup = r.id().with(rig_id).with("popup");
        if (ecomp::Select(rig_id)
                .width(240)
                .popup_width(300)
                .search(s.rig_query, "Search rigs")
                .show(r, s.rig, rigs)
                .changed())
            add_report(ctx, "select \"Rig\" index " + std::to_string(s.rig));
        // Reports only the step from some text to none: "dr" to "" counts, "dr" to "d" does not.
        // It makes no difference whether the user or the select emptied it.
        if (!before.empty() && s.rig_query.empty()) add_report(ctx, "select \"Rig\" query cleared");
        const bool open = ctx.is_popup_open(popup);
        // Compares with the previous drawing, so an open popup gives one line and not one per
        // frame. The stored flag starts as false, so a popup that is closed at first reports
        // nothing.
        if (open != s.rig_popup_open)
            add_report(ctx, std::string("select \"Rig\" popup ") + (open ? "open" : "closed"));
        s.rig_popup_open = open;

        // Shared with the disabled select at the end of the row, which shows the first of these
        // rates.
        static constexpr std::array<ecomp::SelectOption, 4> kRates{
            {{{}, "44.1 kHz"}, {{}, "48 kHz"}, {{}, "88.2 kHz"}, {{}, "96 kHz", icons::kNoIcon, false}}};
        if (ecomp::Select(Id::make("ks-rate-select"))
                .width(140)
                .size(SizeClass::Compact)
                .show(r, s.rate, kRates)
                .changed())
            add_report(ctx, "select \"Sample rate\" index " + std::to_string(s.rate));

        static constexpr std::array<ecomp::SelectOption, 3> kDevices{
            {{"2 in, 2 out", "USB Audio Interface", icons::plug},
             {"Built-in", "System default", icons::headphones},
             {"Dummy driver", "No sound", icons::kNoIcon}}};
        // Works on an optional index, unlike the selects before it. The report reads it with
        // value_or(0), so an empty choice would be written as index 0.
        if (ecomp::Select(Id::make("ks-device-select"))
                .width(200)
                .placeholder("Choose a device")
                .search(s.device_query, "Search devices")
                .ui(r, s.device, kDevices)
                .changed())
            add_report(ctx, "select \"Device\" index " + std::to_string(s.device.value_or(0)));

        r.add_enabled_ui(false, [&](Ui& d) {
            // A local is enough, as a disabled select has no choice to keep; it starts at 0 again
            // in each pass.
            std::size_t fixed = 0;
            ecomp::Select(Id::make("ks-disabled-select")).width(160).show(d, fixed, kRates);
        });
    });
    heading(ui, "audition bar: the deck's demo riffs (Demo / Stop)");
    spaced_row(ui, [&](Ui& r) {
        const ecomp::AuditionBarResponse a =
            ecomp::AuditionBar("ks-demo-riff")
                .choices(kRiffs)
                .labels("Demo", "Stop")
                .tooltip("Audition a built-in electric guitar DI riff through the live rig")
                .selected(s.riff)
                .width(108)
                .popup_width(196)
                .size(SizeClass::Compact)
                .active(s.demo_playing)
                .inline_layout(true)
                .show(r);
        // The bar only says which riff was picked. The page has to store it, so that selected()
        // passes the new one at the next drawing.
        if (a.chosen) {
            s.riff = *a.chosen;
            add_report(ctx, "audition \"ks-demo-riff\" chosen " + std::to_string(*a.chosen));
        }
        // The flag is flipped before the report, which therefore names the new state: from false
        // the first click gives "started", the next "stopped". Nothing is played here; the flag
        // only drives the bar's look through active().
        if (a.action_clicked) {
            s.demo_playing = !s.demo_playing;
            add_report(ctx, std::string("audition \"ks-demo-riff\" ") + (s.demo_playing ? "started" : "stopped"));
        }
        // Index 99 lies outside the four riffs, so this bar shows how an unmatched selection
        // looks, together with a disabled action. Its response is not used.
        ecomp::AuditionBar("ks-demo-riff-off")
            .choices(kRiffs)
            .labels("Demo", "Stop")
            .selected(99)
            .action_enabled(false)
            .show(r);
    });
}

// --- Alerts ---------------------------------------------------------------------------------

void alert_report(Ui& ui, const ecomp::AlertOutcome& o, std::string_view title) {
    // The two tests are independent, so a dismissal and an action in one pass would give two
    // lines. The page itself keeps no record of a dismissal.
    if (o.dismissed) add_report(ui.ctx(), "alert " + quoted(title) + " dismissed");
    if (o.action_clicked) add_report(ui.ctx(), "alert " + quoted(title) + " action clicked");
}

void alerts_page(Ui& ui) {
    heading(ui,
            "alerts with 400, 300 and 110 points of room: dismissible with an action, one row, action below, "
            "stacked");
    spaced_row(ui, [&](Ui& r) {
        // Lives outside the column callback so that it goes on counting: the three alerts get 1, 2
        // and 3. The later alerts start at 10 and at 20, which keeps every salt on the page
        // different.
        std::uint64_t salt = 1;
        // The columns are 426, 326 and 136 points wide, which leaves 400, 300 and 110 inside the
        // frame.
        for (const float w : {400.0f, 300.0f, 110.0f}) {
            // The frame's margins and stroke take 26 points.
            column(r, w + 26.0f, [&](Ui& c) {
                // The width in the title, as in "Input clipping 300", lets a report tell the three
                // alerts apart.
                const std::string title = "Input clipping " + std::to_string(static_cast<int>(w));
                alert_report(c,
                             ecomp::Alert(salt++, title)
                                 .message("The guitar input peaks above 0 dBFS; lower the interface gain.")
                                 .action("Open settings")
                                 .dismissible("Dismiss")
                                 .tone(Tone::Warning)
                                 .show(c),
                             title);
            });
        }
    });
    heading(ui, "tones 0 to 4 at 400 points; the window's audio alert");
    spaced_row(ui, [&](Ui& r) {
        column(r, 400, [&](Ui& c) {
            // Danger is left out here because the next column shows it with an action, a dismiss
            // button and a hover text.
            static constexpr std::pair<Tone, const char*> kTones[4] = {{Tone::Neutral, "Tone 0 neutral"},
                                                                       {Tone::Accent, "Tone 1 accent"},
                                                                       {Tone::Success, "Tone 2 success"},
                                                                       {Tone::Warning, "Tone 3 warning"}};
            // Counts from 10 to 13, clear of the alerts above and of 20 and 21 in the next column.
            std::uint64_t salt = 10;
            for (const auto& [tone, title] : kTones) {
                alert_report(c, ecomp::Alert(salt++, title).message("A second line of text.").tone(tone).show(c),
                             title);
                c.add_space(6);
            }
        });
        column(r, 400, [&](Ui& c) {
            alert_report(c,
                         ecomp::Alert(20, "Tone 4 danger")
                             .message("Removing a module cannot be undone.")
                             .action("Remove")
                             .dismissible("Dismiss")
                             .tone(Tone::Danger)
                             .hover_text("The danger tone uses a danger-subtle action")
                             .show(c),
                         "Tone 4 danger");
            c.add_space(6);
            alert_report(
                c, ecomp::Alert(21, "Audio is not available").tone(Tone::Danger).icon(ecomp::icons::warning).show(c),
                "Audio is not available");
        });
    });
    heading(ui, "empty states, large and small (the second in a row); badges in every tone, and an empty one");
    spaced_row(ui, [&](Ui& r) {
        column(r, 400, [&](Ui& c) {
            ecomp::EmptyState(icons::layers, "Your chain is empty")
                .body("Add modules from the list on the left, or load a rig to start playing.")
                .show(c);
        });
        column(r, 400, [&](Ui& c) {
            // Puts the small state inside a horizontal layout, so it is also tried where widgets
            // are placed side by side.
            c.horizontal([&](Ui& h) {
                ecomp::EmptyState(icons::search, "No matching rigs").body("Try another word.").small(true).show(h);
            });
        });
        column(r, 240, [&](Ui& c) {
            c.horizontal([&](Ui& h) {
                h.spacing_mut().item_spacing.x = 6;
                ecomp::Badge("Neutral", Tone::Neutral).show(h);
                ecomp::Badge("Accent", Tone::Accent).show(h);
                ecomp::Badge("Live", Tone::Success).show(h);
            });
            c.add_space(6);
            c.horizontal([&](Ui& h) {
                h.spacing_mut().item_spacing.x = 6;
                ecomp::Badge("Clipping", Tone::Warning).show(h);
                ecomp::Badge("Error", Tone::Danger).show(h);
                // An empty text is the edge case here; it comes last, so whatever room it takes
                // does not move the other badges.
                ecomp::Badge("", Tone::Danger).show(h);
            });
        });
    });
}

// --- Chain ----------------------------------------------------------------------------------

void chain_page(Ui& ui) {
    FormState& s = form_state(ui.ctx());
    heading(ui, "signal chain: the default rig's sixteen modules (live, reorder, details); an empty chain");
    spaced_row(
        ui,
        [&](Ui& r) {
            // Built anew from the rack in each pass, in chain order, so a toggle or a move made
            // below shows up at the next drawing.
            std::vector<ecomp::SignalChainNode> nodes;
            for (const domain::ModuleKind kind : s.rack.chain.as_slice()) {
                const domain::ModuleDescriptor& d = domain::descriptor(kind);
                // The module's kind, as a number, is the node's key. The chain hands this key back
                // in its response, and the code below casts it to a ModuleKind again.
                nodes.push_back({d.display_name, d.description, static_cast<std::uint64_t>(kind),
                                 kestova::ui::theme::palette::parse_hex(d.colour), s.rack.module(kind).enabled,
                                 domain::to_index(kind) == s.selected});
            }
            column(r, 230, [&](Ui& c) {
                // show() only reads the nodes and returns what the user did. The selection, the
                // switches and the order change in the branches that follow.
                const ecomp::SignalChainResponse out =
                    ecomp::SignalChain(Id::make("ecomp-signal-chain").with("ks-flow"))
                        .flow_color({0x6a, 0xd4, 0x76, 0xff})
                        .sink_color({0xf5, 0x9e, 0x0b, 0xff})
                        .source_label("GUITAR IN")
                        .sink_label("STEREO OUT")
                        .empty_text("Empty chain")
                        .live(true)
                        .show(c, nodes);
                // Expects a key taken from the nodes above, since it is cast straight back to a
                // ModuleKind without a check.
                auto name = [](std::uint64_t key) {
                    return quoted(domain::descriptor(static_cast<domain::ModuleKind>(key)).display_name);
                };
                if (out.clicked) {
                    // The key is narrowed to the small type of selected and later compared with
                    // to_index(kind), so a kind's number and its index have to agree.
                    s.selected = static_cast<std::uint8_t>(*out.clicked);
                    add_report(c.ctx(), "chain clicked " + name(*out.clicked));
                }
                if (out.toggled) {
                    // The reference is essential: a copy would be flipped and reported while the
                    // rack stayed as it was.
                    auto& m = s.rack.module(static_cast<domain::ModuleKind>(*out.toggled));
                    m.enabled = !m.enabled;
                    add_report(c.ctx(), "chain toggled " + name(*out.toggled) + (m.enabled ? " on" : " off"));
                }
                if (out.moved) {
                    // The key says which module to move and target where. The report repeats the
                    // target that was asked for; it is not read back from the rack.
                    s.rack.move_module(static_cast<domain::ModuleKind>(out.moved->key), out.moved->target);
                    add_report(c.ctx(),
                               "chain moved " + name(out.moved->key) + " to " + std::to_string(out.moved->target));
                }
            });
            // Gets an empty list and an id of its own, so the empty text can be seen beside the
            // full chain without sharing its state.
            column(r, 230, [&](Ui& c) {
                ecomp::SignalChain(Id::make("ks-flow-empty"))
                    .source_label("GUITAR IN")
                    .sink_label("STEREO OUT")
                    .empty_text("Empty chain")
                    .live(true)
                    .show(c, {});
            });
        },
        24.0f);
}

}  // namespace

// The page argument only picks the contents; the background is painted for every value.
void show_form_page(Ui& root, Page page) {
    ecomp::theme::with_scoped_theme(root, ecomp::theme::current(root), [&](Ui& ui) {
        const ecomp::Theme t = ecomp::theme::current(ui);
        // Painted before the contents, as later shapes are drawn on top, and over the whole area,
        // including the margin set aside below.
        ui.painter().rect_filled(ui.max_rect(), {}, t.background);
        gui_core::UiBuilder b;
        // Insets only the left and top edges: an area from 0, 0 to 800, 600 leaves the page 12, 10
        // to 800, 600.
        b.max_rect = gui_core::Rect{{ui.max_rect().min.x + 12, ui.max_rect().min.y + 10}, ui.max_rect().max};
        ui.allocate_new_ui(b, [&](Ui& page_ui) {
            switch (page) {
                case Page::Fields: fields_page(page_ui); break;
                case Page::Selects: selects_page(page_ui); break;
                case Page::Dialogs: dialogs_page(page_ui); break;
                case Page::Alerts: alerts_page(page_ui); break;
                case Page::Chain: chain_page(page_ui); break;
                // Pages drawn elsewhere end up here and get the bare background.
                default: break;
            }
        });
    });
}

}  // namespace kestova::gallery
