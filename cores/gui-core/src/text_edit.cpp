// Single-line text edit: cursor, selection, clipboard events and input-method composition.
#include "gui_core/containers.hpp"

namespace gui_core {

// Returns an empty optional when nothing is stored for this id; show then starts from a default
// state. The state lives in the context under the id, so cursor, scroll, undo steps and
// composition carry over between frames as long as the id stays the same.
std::optional<TextEditState> TextEditState::load(const Context& ctx, Id id) {
    return ctx.data([&](IdTypeMap& d) { return d.get_temp<TextEditState>(id); });
}
void TextEditState::store(Context& ctx, Id id) const {
    ctx.data_mut([&](IdTypeMap& d) { d.insert_temp<TextEditState>(id, *this); });
}

// Records the text as it was before an edit, together with the cursor to restore with it. A text
// equal to the newest point is skipped, so undo has no steps that change nothing.
void TextEditState::add_undo_point(std::string text, CCursorRange at) {
    if (!undo.empty() && undo.back().text == text) return;
    undo.push_back({std::move(text), at});
    // The oldest point goes first, which keeps the history at kMaxUndo entries.
    if (undo.size() > kMaxUndo) undo.erase(undo.begin());
    // Redo steps belong to the text that existed before this new edit, so they are dropped once it
    // is recorded.
    redo.clear();
}

namespace {
// Blanks are the sole separators: punctuation counts as part of a word, so "a.b" is one word.
bool is_word(char32_t c) { return c != ' ' && c != '\t' && c != '\n'; }
// Skips blanks first and then the word before them, so it lands on the start of a word. In "one
// two" followed by two blanks, index 9 gives 4. Index 0 stays 0.
std::size_t word_left(const std::u32string& s, std::size_t i) {
    while (i > 0 && !is_word(s[i - 1])) --i;
    while (i > 0 && is_word(s[i - 1])) --i;
    return i;
}
// Mirror of word_left: skips blanks, then the word, and stops just after its end. In "one two",
// index 3 gives 7. At the end of the text it returns i unchanged.
std::size_t word_right(const std::u32string& s, std::size_t i) {
    while (i < s.size() && !is_word(s[i])) ++i;
    while (i < s.size() && is_word(s[i])) ++i;
    return i;
}
// Line breaks are removed, not turned into blanks, so pasting two lines "a" and "b" yields "ab".
std::u32string single_line(std::u32string t) {
    std::erase_if(t, [](char32_t c) { return c == '\n' || c == '\r'; });
    return t;
}
}  // namespace

TextEditOutput TextEdit::show(Ui& ui) {
    Context ctx = ui.ctx();
    const Style& style = *ui.style();
    // An explicit id wins over a salt, and a salt over the automatic id. This is settled before
    // the space is allocated, because allocate_exact_size takes an automatic id of its own and
    // moves the sequence on.
    const Id id = id_ ? *id_ : id_salt_ ? ui.make_persistent_id(*id_salt_) : ui.next_auto_id();
    const FontId font = font_.value_or(style.font_of(style.override_text_style.value_or(TextStyle::body())));
    const Color32 text_color = text_color_.value_or(style.visuals.text_color());
    Fonts& fonts = ctx.fonts();
    const float row_h = fonts.row_height(font);
    float w = desired_width_.value_or(style.spacing.text_edit_width);
    // The wanted width shrinks to what the area has left, and never goes below zero.
    w = std::min(w, std::max(0.0f, ui.available_width()));
    const float h = std::max(row_h + margin_.top + margin_.bottom, min_height_);
    // This call just reserves the place. The response that counts comes from the interact call
    // below, which uses the id that also keys the stored state and the focus.
    auto [rect, unused] = ui.allocate_exact_size({w, h}, Sense::hover());
    (void)unused;
    const bool enabled = ui.is_enabled() && interactive_;
    Response resp = ui.interact(rect, id, interactive_ ? Sense::click_and_drag() : Sense::hover());
    TextEditState st = TextEditState::load(ctx, id).value_or(TextEditState{});
    // Editing works on code points, so each cursor index is a position in chars and not a byte
    // offset. text_ itself stays untouched until the edits are written back after the event loop.
    std::u32string chars = utf8_to_u32(text_);
    const std::string prev_text = text_;
    // The text may have changed since the state was stored, so both ends are cut to its length. A
    // first use puts the cursor at the end. After this call st.cursor has a value, which the code
    // below relies on when it dereferences it.
    auto clamp_cursor = [&] {
        if (!st.cursor) st.cursor = CCursorRange{chars.size(), chars.size()};
        st.cursor->primary = std::min(st.cursor->primary, chars.size());
        st.cursor->secondary = std::min(st.cursor->secondary, chars.size());
    };
    clamp_cursor();
    const Rect text_rect = shrink_margin(rect, margin_);
    auto make_galley = [&] {
        // One bullet per code point keeps galley indices equal to indices in chars, so clicks and
        // cursor positions work the same for passwords.
        std::u32string shown = password_ ? std::u32string(chars.size(), U'•') : chars;
        return fonts.layout_no_wrap(u32_to_utf8(shown), font, text_color);
    };
    auto galley = make_galley();
    // Computed anew at each call, because both the scroll offset and the galley can change during
    // the frame. A galley 14 high centered in a rect 20 high starts 3 below its top.
    auto galley_origin = [&] {
        float y = text_rect.min.y;
        if (valign_ == Align::Center) y = text_rect.min.y + (height(text_rect) - galley->size().y) * 0.5f;
        if (valign_ == Align::Max) y = text_rect.max.y - galley->size().y;
        return Pos2{text_rect.min.x - st.scroll_x, y};
    };

    bool changed = false;
    const auto& ptr = ctx.input().pointer;
    if (enabled) {
        if (resp.hovered()) ctx.set_cursor_icon(CursorIcon::Text);
        if (auto p = ptr.interact_pos(); p && resp.is_pointer_button_down_on()) {
            // The hit test uses the scroll offset and galley that the last frame left, which is
            // what the user saw when clicking.
            const std::size_t ci = galley->cursor_from_pos(*p - galley_origin());
            if (ptr.primary_pressed()) {
                // With shift the secondary end stays as the anchor and the selection extends to
                // the click; otherwise both ends meet at ci.
                st.cursor = CCursorRange{ci, ctx.input().modifiers.shift ? st.cursor->secondary : ci};
            } else if (ptr.is_moving()) {
                // Dragging moves the primary end alone, so the press position remains the anchor
                // of the selection.
                st.cursor->primary = ci;
            }
        }
        if (resp.double_clicked()) {
            const std::size_t ci = st.cursor->primary;
            // Searching left from ci + 1 makes a click at the start of a word find that word. In
            // "one two" with ci 4, word_left(5) gives 4 and word_right(4) gives 7, selecting
            // "two"; word_left(4) would have run back to 0.
            st.cursor = CCursorRange{word_right(chars, ci), word_left(chars, std::min(ci + 1, chars.size()))};
        }
    }
    const bool focused = enabled && ctx.has_focus(id);
    if (focused) {
        // The single path for inserting and deleting text: it swaps the range a to b for the new
        // text, puts the cursor behind it and returns how many code points went in. That count can
        // be lower than what was passed, after line breaks are removed and the limit is applied.
        // Callers pass a no greater than b.
        auto replace = [&](std::size_t a, std::size_t b, const std::u32string& with) {
            // One undo point per frame's edits: the text as the frame found it.
            if (!changed) st.add_undo_point(prev_text, *st.cursor);
            std::u32string ins = single_line(with);
            // Room is the limit minus what remains once the range is gone. With a limit of 10, 8
            // characters and 3 of them selected, 5 remain and 5 may go in. Comparing before
            // subtracting keeps the unsigned difference from wrapping when the text already
            // exceeds the limit.
            const std::size_t room = char_limit_ > chars.size() - (b - a) ? char_limit_ - (chars.size() - (b - a)) : 0;
            if (ins.size() > room) ins.resize(room);
            chars.replace(a, b - a, ins);
            st.cursor = CCursorRange{a + ins.size(), a + ins.size()};
            changed = true;
            return ins.size();
        };
        // Tells the caller whether there was a selection, so Backspace and Delete remove a single
        // character or word just when there was none.
        auto delete_selection = [&]() -> bool {
            if (st.cursor->is_empty()) return false;
            replace(st.cursor->min(), st.cursor->max(), U"");
            return true;
        };
        const std::vector<Event>& events = ctx.input().events;
        // Keys are collected here and consumed after the loop, so the input is not modified while
        // its event list is being walked.
        std::vector<Key> handled;
        for (const Event& e : events) {
            if (auto* t = std::get_if<event::Text>(&e)) {
                if (st.ime_range) continue;  // composition text arrives through the input-method events
                replace(st.cursor->min(), st.cursor->max(), utf8_to_u32(t->text));
            } else if (std::holds_alternative<event::Copy>(e) || std::holds_alternative<event::Cut>(e)) {
                // A password is never put on the clipboard, and Cut then leaves the text alone as
                // well.
                if (!st.cursor->is_empty() && !password_) {
                    ctx.copy_text(u32_to_utf8(chars.substr(st.cursor->min(), st.cursor->max() - st.cursor->min())));
                    if (std::holds_alternative<event::Cut>(e)) delete_selection();
                }
            } else if (auto* pa = std::get_if<event::Paste>(&e)) {
                replace(st.cursor->min(), st.cursor->max(), utf8_to_u32(pa->text));
            } else if (auto* im = std::get_if<event::Ime>(&e)) {
                switch (im->kind) {
                    case ImeEventKind::Enabled:
                        st.ime_enabled = true;
                        st.ime_range.reset();
                        break;
                    // Each preedit replaces the previous one in place. With the cursor at 3, "ka"
                    // fills 3 to 5; a following one-character preedit replaces that range and
                    // leaves 3 to 4. The first preedit replaces the selection instead.
                    case ImeEventKind::Preedit: {
                        const std::size_t a = st.ime_range ? st.ime_range->min() : st.cursor->min();
                        const std::size_t b = st.ime_range ? st.ime_range->max() : st.cursor->max();
                        const std::size_t n = replace(a, b, utf8_to_u32(im->text));
                        // An empty preedit, or one with no room left, ends the composition range,
                        // so later Text events are accepted again.
                        if (n > 0) st.ime_range = CCursorRange{a + n, a};
                        else st.ime_range.reset();
                        break;
                    }
                    // The final text takes the place of the composed text, or of the selection if
                    // no composition was under way. Resetting the range turns it into ordinary
                    // text.
                    case ImeEventKind::Commit: {
                        const std::size_t a = st.ime_range ? st.ime_range->min() : st.cursor->min();
                        const std::size_t b = st.ime_range ? st.ime_range->max() : st.cursor->max();
                        replace(a, b, utf8_to_u32(im->text));
                        st.ime_range.reset();
                        break;
                    }
                    case ImeEventKind::Disabled:
                        // Text still being composed was never committed, so it is taken out again.
                        if (st.ime_range) replace(st.ime_range->min(), st.ime_range->max(), U"");
                        st.ime_range.reset();
                        st.ime_enabled = false;
                        break;
                }
            } else if (auto* k = std::get_if<event::KeyEvent>(&e); k && k->pressed) {
                const Modifiers m = k->modifiers;
                const bool word = m.ctrl || m.command;
                // Moves the primary end; without shift the secondary follows, which clears the
                // selection.
                auto move = [&](std::size_t to) {
                    st.cursor->primary = to;
                    if (!m.shift) st.cursor->secondary = to;
                };
                switch (k->key) {
                    case Key::Backspace:
                        // The selection goes first. Without one, a word step in "one two" from 7
                        // removes 4 to 7; the check for 0 keeps c - 1 from wrapping.
                        if (!delete_selection() && st.cursor->primary > 0) {
                            const std::size_t c = st.cursor->primary;
                            replace(word ? word_left(chars, c) : c - 1, c, U"");
                        }
                        handled.push_back(k->key);
                        break;
                    case Key::Delete:
                        if (!delete_selection() && st.cursor->primary < chars.size()) {
                            const std::size_t c = st.cursor->primary;
                            replace(c, word ? word_right(chars, c) : c + 1, U"");
                        }
                        handled.push_back(k->key);
                        break;
                    case Key::ArrowLeft:
                        // Without shift, an arrow collapses a selection to its edge instead of
                        // stepping from the cursor: for 2 to 5, left gives 2 and right gives 5.
                        if (!m.shift && !st.cursor->is_empty()) move(st.cursor->min());
                        else
                            move(word ? word_left(chars, st.cursor->primary)
                                      : (st.cursor->primary > 0 ? st.cursor->primary - 1 : 0));
                        handled.push_back(k->key);
                        break;
                    case Key::ArrowRight:
                        if (!m.shift && !st.cursor->is_empty()) move(st.cursor->max());
                        else
                            move(word ? word_right(chars, st.cursor->primary)
                                      : std::min(chars.size(), st.cursor->primary + 1));
                        handled.push_back(k->key);
                        break;
                    case Key::Home:
                        move(0);
                        handled.push_back(k->key);
                        break;
                    case Key::End:
                        move(chars.size());
                        handled.push_back(k->key);
                        break;
                    case Key::Z:
                        if (word) {
                            // Undo and redo are the same move with the stacks swapped: the current
                            // text goes onto one and the newest point of the other becomes the
                            // text. It bypasses replace, which would record a further undo point
                            // and clear redo.
                            std::vector<UndoPoint>& from = m.shift ? st.redo : st.undo;
                            std::vector<UndoPoint>& to = m.shift ? st.undo : st.redo;
                            if (!from.empty()) {
                                to.push_back({u32_to_utf8(chars), *st.cursor});
                                chars = utf8_to_u32(from.back().text);
                                st.cursor = from.back().cursor;
                                from.pop_back();
                                changed = true;
                            }
                            handled.push_back(k->key);
                        }
                        break;
                    case Key::A:
                        // Without ctrl or command the key is not marked as handled, as it is then
                        // plain typing that arrives as a Text event.
                        if (word) {
                            st.cursor = CCursorRange{chars.size(), 0};
                            handled.push_back(k->key);
                        }
                        break;
                    case Key::Enter:
                    // Neither key is added to handled, so this widget does not consume it. The
                    // remaining events of the frame are still processed, because focused was read
                    // before the loop.
                    case Key::Escape: ctx.surrender_focus(id); break;
                    default: break;
                }
            }
        }
        if (!handled.empty())
            ctx.input_mut([&](InputState& in) {
                for (Key k : handled) {
                    in.count_and_consume_key(Modifiers::none(), k);
                    in.count_and_consume_key(Modifiers::ctrl_mod(), k);
                    in.count_and_consume_key(Modifiers::ctrl_mod().plus(Modifiers::shift_mod()), k);
                }
            });
    }
    if (changed) {
        text_ = u32_to_utf8(chars);
        resp.mark_changed();
        // The cursor now indexes the edited text, so the galley has to be rebuilt before positions
        // are read from it for scrolling and painting.
        galley = make_galley();
    }
    clamp_cursor();

    // Keep the cursor inside the visible part.
    {
        const float cx = galley->pos_from_cursor(st.cursor->primary).min.x;
        const float vw = std::max(1.0f, width(text_rect));
        // Scrolls just far enough to show the cursor. In a view 100 wide, a cursor at 130 with no
        // scroll gives 30; moving it back to 10 then gives 10.
        if (cx - st.scroll_x > vw) st.scroll_x = cx - vw;
        if (cx - st.scroll_x < 0) st.scroll_x = cx;
        // Pulls the text back when it got shorter, and to 0 when it fits. The extra unit leaves
        // room for the cursor behind the last character.
        st.scroll_x = std::clamp(st.scroll_x, 0.0f, std::max(0.0f, galley->width() + 1.0f - vw));
    }
    const Pos2 gpos = galley_origin();

    // Paint.
    Painter p = ui.painter();
    if (ui.is_rect_visible(rect)) {
        // Asked again instead of using focused, since Enter or Escape may have given up the focus
        // during the loop.
        const bool has_focus = ctx.has_focus(id);
        if (frame_) {
            const WidgetVisuals& v = has_focus        ? style.visuals.widgets.active
                                     : resp.hovered() ? style.visuals.widgets.hovered
                                                      : style.visuals.widgets.inactive;
            const Stroke s = has_focus ? style.visuals.selection.stroke : v.bg_stroke;
            p.rect(rect, v.corner_radius, style.visuals.text_edit_bg_color_or_default(), s, StrokeKind::Inside);
        }
        // One unit of slack keeps a cursor line at the edge of the text from being clipped.
        Painter tp = p.with_clip_rect(expand(text_rect, 1.0f));
        if (has_focus && !st.cursor->is_empty()) {
            const float x0 = galley->pos_from_cursor(st.cursor->min()).min.x,
                        x1 = galley->pos_from_cursor(st.cursor->max()).min.x;
            tp.rect_filled({{gpos.x + x0, gpos.y}, {gpos.x + x1, gpos.y + std::max(row_h, galley->size().y)}}, {},
                           style.visuals.selection.bg_fill);
        }
        if (chars.empty() && !hint_.empty()) {
            const Color32 hc = hint_color_.value_or(style.visuals.weak_text_color_or_default());
            tp.galley(gpos, fonts.layout_no_wrap(hint_, font, hc), hc);
        } else {
            tp.galley(gpos, galley, text_color);
        }
        // Underlines the text still being composed.
        if (st.ime_range) {
            const float x0 = galley->pos_from_cursor(st.ime_range->min()).min.x,
                        x1 = galley->pos_from_cursor(st.ime_range->max()).min.x;
            const float y = gpos.y + std::max(row_h, galley->size().y) - 1.0f;
            tp.hline(gpos.x + x0, gpos.x + x1, y, {1.0f, text_color});
        }
        if (has_focus) {
            const float x = gpos.x + galley->pos_from_cursor(st.cursor->primary).min.x;
            const float gh = std::max(row_h, galley->size().y);
            tp.vline(x, gpos.y, gpos.y + gh, style.visuals.text_cursor.stroke);
            // Reports where the cursor stands, so the input method can place its window beside it.
            ctx.set_ime_output({rect, {{x, gpos.y}, {x + 1.0f, gpos.y + gh}}});
        }
    }
    const bool en = ui.is_enabled();
    // The record is made during the call: the texts are borrowed, not copied each frame.
    const std::string no_text;
    // For a password both references lead to no_text, so the typed text does not enter the widget
    // record.
    const std::string& cur = password_ ? no_text : text_;
    const std::string& prev = password_ ? no_text : prev_text;
    resp.widget_info([&] {
        WidgetInfo wi;
        wi.typ = WidgetType::TextEdit;
        wi.enabled = en;
        wi.current_text_value = cur;
        if (prev != cur) wi.prev_text_value = prev;
        if (!hint_.empty()) wi.hint_text = std::string(hint_);
        return wi;
    });
    // Stored after all changes to cursor, scroll and history; anything changed in st later would
    // be lost for the next frame.
    st.store(ctx, id);
    TextEditOutput out;
    out.response = resp;
    out.galley = galley;
    out.galley_pos = gpos;
    out.text_clip_rect = text_rect;
    out.state = st;
    out.cursor_range = st.cursor;
    return out;
}

}  // namespace gui_core
