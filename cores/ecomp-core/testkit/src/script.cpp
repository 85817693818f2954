// The harness's line script.
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "ecomp_testkit/harness.hpp"

namespace ecomp::testkit {

namespace {

// Words split on spaces; a double-quoted word may hold spaces.
std::optional<std::vector<std::string>> split_words(std::string_view line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        // A '#' opens a comment only where a word would start. The unquoted loop below doesn't
        // look for it, so `a#b` stays one word.
        if (line[i] == '#') break;
        std::string word;
        // Quotes count only at the start of a word, and there is no escape for a quote inside one.
        // `text ""` yields an empty second word, while `ab"c d"` splits into `ab"c` and `d"`.
        if (line[i] == '"') {
            const auto end = line.find('"', i + 1);
            // Nothing returned means a broken line; a blank or comment line returns an empty list
            // instead, which run_script skips.
            if (end == std::string_view::npos) return std::nullopt;
            word = std::string(line.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
        }
        out.push_back(std::move(word));
    }
    return out;
}

std::optional<double> number(const std::string& s) {
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole word must be used up, so `1.5s` is refused rather than read as 1.5. from_chars
    // also accepts `inf` and `nan`, hence the finite test.
    if (r.ec != std::errc{} || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<int> count(const std::string& s) {
    int v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // Accepts 0 to 100000. A number too large for int is reported through ec, and `-1` parses but
    // fails the range test.
    if (r.ec != std::errc{} || r.ptr != s.data() + s.size() || v < 0 || v > 100000) return std::nullopt;
    return v;
}

}  // namespace

// Runs the lines in order and stops at the first that fails; the effects of the lines before it
// stay in the harness. An empty result means that every line ran.
std::optional<ScriptError> run_script(Harness& h, std::string_view script) {
    int line_no = 0;
    while (!script.empty()) {
        // Counted before blank and comment lines are skipped, so the reported number is the line's
        // place in the script, starting at 1.
        ++line_no;
        const auto nl = script.find('\n');
        std::string_view line = script.substr(0, nl);
        // The last line leaves an empty view, which ends the loop; a trailing newline therefore
        // adds no extra line.
        script = nl == std::string_view::npos ? std::string_view{} : script.substr(nl + 1);
        // split_words treats only spaces and tabs as separators, so a CR left here would become
        // part of the last word.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto words = split_words(line);
        auto fail = [&](std::string msg) { return ScriptError{line_no, std::move(msg)}; };
        if (!words) return fail("unclosed quote");
        if (words->empty()) continue;
        const std::string& cmd = (*words)[0];
        const std::size_t n = words->size();
        auto arg = [&](std::size_t i) -> const std::string& { return (*words)[i]; };
        // Looked up when the line runs, so a label has to be known to the harness by then, for
        // example after a `frames` line.
        auto record = [&](const std::string& label) { return h.find(label); };

        // Each branch tests the word count as well as the name, so a known command with too many
        // or too few words ends in "bad line".
        if (cmd == "frames" && n == 2) {
            const auto c = count(arg(1));
            if (!c) return fail("frames needs a count");
            h.frames(*c);
        } else if (cmd == "time" && n == 2) {
            const auto t = number(arg(1));
            if (!t || *t < 0) return fail("time needs seconds");
            h.set_time(*t);
        } else if (cmd == "move" && n == 3) {
            // Three words mean coordinates and two mean a label. A label with a space needs
            // quotes: `move Save as` lands here and fails as bad numbers.
            const auto x = number(arg(1)), y = number(arg(2));
            if (!x || !y) return fail("move needs a label or X Y");
            h.move_to({static_cast<float>(*x), static_cast<float>(*y)});
        } else if ((cmd == "move" || cmd == "click" || cmd == "tap" || cmd == "dclick" || cmd == "focus") && n == 2) {
            const auto r = record(arg(1));
            if (!r) return fail("unknown label \"" + arg(1) + "\"");
            const gui_core::Pos2 c = gui_core::center(r->bounds);
            if (cmd == "move") h.move_to(c);
            else if (cmd == "click") h.click_at(c);
            else if (cmd == "tap") h.tap_at(c);
            else if (cmd == "dclick") h.double_click_at(c);
            else h.focus_id(r->id);
        } else if (cmd == "drag" && (n == 4 || n == 5)) {
            const auto r = record(arg(1));
            if (!r) return fail("unknown label \"" + arg(1) + "\"");
            const auto dx = number(arg(2)), dy = number(arg(3));
            if (!dx || !dy) return fail("drag needs DX DY");
            gui_core::Modifiers held;
            if (n == 5) {
                if (arg(4) != "shift") return fail("drag takes only shift");
                held.shift = true;
            }
            h.drag_from(gui_core::center(r->bounds), {static_cast<float>(*dx), static_cast<float>(*dy)}, held);
        } else if (cmd == "key" && (n == 2 || n == 3)) {
            const auto k = key_from_name(arg(1));
            if (!k) return fail("unknown key \"" + arg(1) + "\"");
            gui_core::Modifiers m;
            if (n == 3) {
                const auto mm = modifiers_from_text(arg(2));
                if (!mm) return fail("unknown modifiers \"" + arg(2) + "\"");
                m = *mm;
            }
            h.key(*k, m);
        } else if (cmd == "text" && n == 2) {
            h.text(arg(1));
        } else if (cmd == "ime" && (n == 2 || n == 3)) {
            const std::string& kind = arg(1);
            gui_core::ImeEventKind k;
            if (kind == "enable") k = gui_core::ImeEventKind::Enabled;
            else if (kind == "preedit") k = gui_core::ImeEventKind::Preedit;
            else if (kind == "commit") k = gui_core::ImeEventKind::Commit;
            else if (kind == "disable") k = gui_core::ImeEventKind::Disabled;
            else return fail("unknown ime event \"" + kind + "\"");
            // The text is optional for each of the four kinds; when it is left out, an empty
            // string is passed.
            h.ime(k, n == 3 ? arg(2) : std::string{});
        } else if (cmd == "release-gone" && n == 1) {
            h.release_pointer_gone();
        } else if (cmd == "discard" && n == 2) {
            const auto c = count(arg(1));
            if (!c) return fail("discard needs a count");
            h.discard(*c);
        } else {
            return fail("bad line: " + std::string(line));
        }
    }
    return std::nullopt;
}

}  // namespace ecomp::testkit
