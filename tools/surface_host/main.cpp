// kestova-surface-host: opens the plug-in's editor on a frame surface of its own. What it takes
// and does is its usage text (kUsage, printed by --help).
#include <dlfcn.h>
#include <travesty/base.h>
#include <travesty/component.h>
#include <travesty/edit_controller.h>
#include <travesty/factory.h>
#include <travesty/view.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host_kit/loaded_editor.hpp"
#include "host_kit/recording_handler.hpp"
#include "platform/editor/surface_records.hpp"

namespace {

namespace fs = std::filesystem;
namespace host_kit = kestova::host_kit;
using kestova::platform::editor::FrameSurfaceDescriptor;
using kestova::platform::editor::SurfaceInputEvent;

using host_kit::log_line;

// ---- The surface.

struct Options {
    fs::path bundle;
    std::optional<fs::path> frames;
    std::optional<fs::path> script;
    std::uint32_t width = 0, height = 0;
    float scale = 0.0f;
    std::vector<std::string> clicks;
    int turns = 0;  // 0: until the script and the clicks are done, then a few more
};

// The state behind the descriptor's context pointer, shared by main and the callbacks. Options,
// dump_folder and the script's batches are filled in before attached hands the pointer over; from
// then on lock guards what changes. It has to outlive the view's removed call.
struct Surface {
    Options options;
    fs::path dump_folder;
    std::mutex lock;
    std::condition_variable done_changed;
    bool done = false;
    // Each read_events call takes the front batch; an empty batch is a turn without input.
    std::deque<std::vector<SurfaceInputEvent>> batches;  // one per turn
    // Index of the first label not yet clicked; it equals clicks.size() once each has been found.
    std::size_t next_click = 0;
    // Goes up with each present call, even without a frames folder, and numbers the PNG files from
    // 1.
    int frames_written = 0;
    int turns = 0;
    int turns_after_work = 0;
    // Starts true so that the first click needs no earlier frame.
    bool frame_since_click = true;
};

SurfaceInputEvent record(std::uint32_t kind, std::int32_t argument, float x, float y) {
    SurfaceInputEvent r;
    r.kind = kind;
    r.argument = argument;
    r.x = x;
    r.y = y;
    return r;
}

void present(void* context, const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height) {
    auto& s = *static_cast<Surface*>(context);
    std::lock_guard<std::mutex> guard(s.lock);
    ++s.frames_written;
    s.frame_since_click = true;
    if (!s.options.frames) return;
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.png", s.frames_written);
    const fs::path file = *s.options.frames / name;
    // Rows are packed without padding at 4 bytes a pixel, so a width of 800 gives a stride of
    // 3200. A failed write is logged and the run goes on.
    if (!stbi_write_png(file.c_str(), static_cast<int>(width), static_cast<int>(height), 4, pixels,
                        static_cast<int>(width * 4)))
        log_line("error: could not write " + file.string());
}

// Queued batches go first, so a script plays out before the first label is looked up, and a
// click's own follow-up records finish before the next click starts.
std::uint32_t read_events(void* context, void* records, std::uint32_t capacity) {
    auto& s = *static_cast<Surface*>(context);
    std::lock_guard<std::mutex> guard(s.lock);
    std::vector<SurfaceInputEvent> batch;
    if (!s.batches.empty()) {
        batch = std::move(s.batches.front());
        s.batches.pop_front();
    } else if (s.next_click < s.options.clicks.size() && s.frame_since_click) {
        const std::string& label = s.options.clicks[s.next_click];
        // A label that is not in the dump yet changes nothing here: next_click stays put and the
        // lookup is repeated on a later call.
        if (auto centre = host_kit::find_label(s.dump_folder / "editor-accessibility.json", label)) {
            log_line("click " + label);
            batch.push_back(record(1, 0, centre->first, centre->second));
            // Kinds 2 and 3 are queued as batches of their own, so one click spreads over three
            // calls: kind 1 now, the others on the next two.
            s.batches.push_back({record(2, 0, centre->first, centre->second)});
            s.batches.push_back({record(3, 0, centre->first, centre->second)});
            ++s.next_click;
            // Holds back the next lookup until another frame has been presented, because this
            // click may change what the editor shows.
            s.frame_since_click = false;
        }
    }
    const std::uint32_t n = std::min<std::uint32_t>(capacity, static_cast<std::uint32_t>(batch.size()));
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (n > 0) std::memcpy(records, batch.data(), n * sizeof(SurfaceInputEvent));
    return n;
}

// Counts turns and decides when the run is over. The sleep comes before the lock is taken, so the
// other callbacks are not held up during the delay.
std::uint8_t schedule_frame(void* context, std::uint32_t delay_ms, std::uint32_t) {
    auto& s = *static_cast<Surface*>(context);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    std::lock_guard<std::mutex> guard(s.lock);
    ++s.turns;
    const bool work_left = !s.batches.empty() || s.next_click < s.options.clicks.size();
    // Needs no reset: once the queue is empty and the last label clicked, nothing adds work again,
    // so these turns follow one another.
    if (!work_left) ++s.turns_after_work;
    // A positive --turns replaces the default rule and ends the run even with work left. Otherwise
    // the run lasts for eight turns with nothing to do.
    const bool finished = s.options.turns > 0 ? s.turns >= s.options.turns : s.turns_after_work >= 8;
    // Clicks whose label never appears end the run after ten seconds' worth of turns.
    if (finished || s.turns > 2000) {
        // Set under the lock that main's wait uses, so the wake-up cannot slip in between its
        // check and its sleep.
        s.done = true;
        s.done_changed.notify_all();
    }
    return 1;
}

void set_cursor(void*, std::uint32_t code) { log_line("cursor " + std::to_string(code)); }

// Starts with one open batch, and each "turn" line opens another: two records, "turn", one record
// gives batches of 2 and 1. A "turn" on the first line leaves an empty batch, which delays the
// input by a turn.
std::deque<std::vector<SurfaceInputEvent>> read_script(const fs::path& file) {
    std::deque<std::vector<SurfaceInputEvent>> batches(1);
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line == "turn") {
            batches.emplace_back();
            continue;
        }
        std::istringstream fields(line);
        SurfaceInputEvent r;
        // Read as an unsigned number first, because extracting into an 8-bit integer would take
        // one character: "1" would become 49.
        unsigned modifiers = 0;
        fields >> r.kind >> r.argument >> modifiers >> r.code >> r.x >> r.y;
        r.modifiers = static_cast<std::uint8_t>(modifiers);
        batches.back().push_back(r);
    }
    return batches;
}

// Returns the exit status, so that main can report and leave in one statement.
int fail(const std::string& message) {
    std::cerr << "kestova-surface-host: " << message << "\n";
    return 1;
}

}  // namespace

constexpr const char* kUsage =
    "usage: kestova-surface-host [--bundle PATH] [--frames DIR] [--script FILE] [--size WxH] [--scale S]\n"
    "                            [--click-label TEXT]... [--turns N]\n"
    "\n"
    "Opens the Kestova editor on a frame surface of its own.\n"
    "  --bundle PATH       the bundle folder (Kestova.vst3) or the module inside it; by default the\n"
    "                      bundle beside this program\n"
    "  --frames DIR        every presented frame is written as DIR/frame-NNNN.png (RGBA)\n"
    "  --script FILE       input records played first, one a line: kind argument modifiers code x y;\n"
    "                      a line \"turn\" ends a turn's batch\n"
    "  --click-label TEXT  then a click, in order, at the centre of the widget of that name in the\n"
    "                      editor's accessibility dump\n"
    "  --size WxH          the editor's size; --scale S its content scale\n"
    "  --turns N           ends after N turns (by default a few turns after the script and clicks)\n"
    "Every call of set_cursor and of the component handler is logged on standard output, one a line.\n";

int main(int argc, char** argv) {
    Options o;
    // Taken from the path the program was started by: build/kestova-surface-host gives
    // build/Kestova.vst3, and a bare name gives Kestova.vst3 in the current folder.
    o.bundle = fs::path(argv[0]).parent_path() / "Kestova.vst3";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i onto the value, so the loop's own step then passes over it.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
            return argv[++i];
        };
        // Catches the missing value thrown by next() as well as what stoi and stof throw for text
        // that is not a number, and turns each into a message and exit status 1.
        try {
            if (a == "--help" || a == "-h") {
                std::cout << kUsage;
                return 0;
            }
            if (a == "--bundle") o.bundle = next();
            else if (a == "--frames") o.frames = fs::path(next());
            else if (a == "--script") o.script = fs::path(next());
            else if (a == "--click-label") o.clicks.push_back(next());
            else if (a == "--turns") o.turns = std::stoi(next());
            else if (a == "--scale") o.scale = std::stof(next());
            else if (a == "--size") {
                const std::string v = next();
                // Both numbers must be read: "1180x760" gives 2, while "1180" gives 1 and is
                // refused.
                if (std::sscanf(v.c_str(), "%ux%u", &o.width, &o.height) != 2) return fail("--size wants WxH");
            } else return fail("unknown argument " + a);
        } catch (const std::exception& e) {
            return fail(e.what());
        }
    }
    Surface surface;
    surface.options = o;
    if (o.frames) fs::create_directories(*o.frames);
    if (o.script) surface.batches = read_script(*o.script);
    // The editor writes its accessibility dump where the clicks are looked up.
    const char* dump_env = std::getenv("KESTOVA_UI_DUMP");
    // A variable that is set but empty counts as unset.
    if (dump_env && *dump_env) {
        surface.dump_folder = dump_env;
    } else {
        surface.dump_folder = fs::temp_directory_path() / ("kestova-surface-host-" + std::to_string(getpid()));
        // Has to come before load_editor, so that the module finds the variable in the environment
        // once it is loaded. The final 1 also replaces an empty value.
        setenv("KESTOVA_UI_DUMP", surface.dump_folder.c_str(), 1);
    }

    host_kit::LoadedEditor loaded;
    if (const std::string why = host_kit::load_editor(o.bundle.string(), host_kit::recording_handler(), loaded);
        !why.empty())
        return fail(why);
    auto* const view = loaded.view;
    if (const std::string why = host_kit::scale_and_size(view, o.scale, o.width, o.height); !why.empty())
        return fail(why);
    FrameSurfaceDescriptor descriptor;
    descriptor.context = &surface;
    descriptor.present = &present;
    descriptor.read_events = &read_events;
    descriptor.schedule_frame = &schedule_frame;
    descriptor.set_cursor = &set_cursor;
    // V3_TRUE is zero in this interface, so a plain truth test would read the answer the wrong way
    // round.
    if (v3_cpp_obj(view)->is_platform_type_supported(view, "VorlekFrameSurface") != V3_TRUE)
        return fail("the view does not support the frame surface");
    // The callbacks may run from here on, so the surface and the descriptor must be complete by
    // now.
    const v3_result attached = v3_cpp_obj(view)->attached(view, &descriptor, "VorlekFrameSurface");
    if (attached != V3_OK) return fail("attached answered " + std::to_string(attached));
    {
        std::unique_lock<std::mutex> lock(surface.lock);
        // Gives up the lock while waiting, which lets the callbacks take it, and checks done first
        // in case it is already set.
        surface.done_changed.wait(lock, [&] { return surface.done; });
    }
    // The lock was released at the end of the block above, so a callback still in progress can
    // finish while the view detaches.
    v3_cpp_obj(view)->removed(view);
    host_kit::release_editor(loaded);
    // The module stays mapped: its renderer's thread pool keeps worker threads that outlive the
    // last object, and unmapping their code under them would crash the process at exit.
    const bool clicks_done = surface.next_click == o.clicks.size();
    log_line("frames " + std::to_string(surface.frames_written));
    // Clicks go in order, so next_click is the first label that was never found when the run
    // ended.
    if (!clicks_done) return fail("no widget named \"" + o.clicks[surface.next_click] + "\" appeared");
    return 0;
}
