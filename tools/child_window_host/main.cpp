// kestova-x11-host: embeds the plug-in's editor in a top-level X11 window of its own, as a Linux
// VST3 host does, and serves the editor's timer and fd on a poll run loop on the main thread.
// What it takes and does is its usage text (kUsage, printed by --help).
#include <dlfcn.h>
#include <travesty/base.h>
#include <travesty/component.h>
#include <travesty/edit_controller.h>
#include <travesty/factory.h>
#include <travesty/view.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "plugin/vst3/tests/host_run_loop.hpp"
#include "host_kit/loaded_editor.hpp"
#include "host_kit/recording_handler.hpp"
// Xlib's macros (None, True, False...) after every header whose names they would replace.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

namespace fs = std::filesystem;
namespace host_kit = kestova::host_kit;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using kestova::plugin::vst3::test::HostRunLoop;

// The same string is used for the support question and for attached(), so the kind of handle that
// was asked about is the kind that is given.
constexpr const char* kPlatformType = "X11EmbedWindowID";

// Set at the start of main, before the editor is loaded, so that thread_name() has the right id to
// compare with by the time a callback can come.
std::thread::id g_loop_thread;

using host_kit::log_line;
// Looks at the calling thread, so it has to be called inside the callback being logged and not
// ahead of it.
std::string thread_name() { return std::this_thread::get_id() == g_loop_thread ? "run-loop" : "other"; }

// ---- The frame: resizes our window and hands out the run loop.

struct Host {
    Display* display = nullptr;
    Window window = 0;
    HostRunLoop loop;
    v3_plugin_view** view = nullptr;
};
// The frame's functions receive only a pointer to a static object without host data, so they reach
// the display, window and run loop through this. It points at a local of main and is set before
// the frame is handed out.
Host* g_host = nullptr;

// Laid out as the plug-in reads an interface: the three entries of the base interface first, the
// frame's own entry right after them. Changing the order would make the plug-in call the wrong
// function.
struct FrameTable {
    v3_funknown unknown;
    v3_plugin_frame frame;
};
// Serves as both ref and unref. The frame is a static object, so no count is kept and a release
// destroys nothing.
uint32_t V3_API frame_ref(void*) { return 1; }
// Answers for the frame itself under two ids and for the run loop under a third; an unknown id
// clears the output and is refused.
v3_result V3_API frame_query(void* self, const v3_tuid iid, void** out) {
    if (std::memcmp(iid, v3_funknown_iid, 16) == 0 || std::memcmp(iid, v3_plugin_frame_iid, 16) == 0) {
        *out = self;
        return V3_OK;
    }
    if (std::memcmp(iid, v3_run_loop_iid, 16) == 0) {
        v3_run_loop** loop = g_host->loop.interface();
        // The caller receives a reference of its own to the run loop and releases it later, so one
        // is added here. The frame above needs none, as its count is constant.
        v3_cpp_obj_ref(loop);
        *out = loop;
        return V3_OK;
    }
    *out = nullptr;
    return V3_NO_INTERFACE;
}
// The plug-in calls this to change its own size. The X window is resized first, then the view is
// told through on_size, which re-enters the plug-in before this call returns.
v3_result V3_API frame_resize_view(void*, v3_plugin_view** view, v3_view_rect* r) {
    if (!r || !view) return V3_INVALID_ARG;
    // Only the extent of the rectangle counts: 10,20 to 110,70 gives 100x50. An empty or inverted
    // one becomes 1, since X refuses a window with a zero side.
    const int w = std::max(1, r->right - r->left), h = std::max(1, r->bottom - r->top);
    log_line("resizeView " + std::to_string(w) + "x" + std::to_string(h) + " on " + thread_name());
    XResizeWindow(g_host->display, g_host->window, static_cast<unsigned>(w), static_cast<unsigned>(h));
    // Waits until the server has handled the resize, so the view is not told of a size its parent
    // does not have yet.
    XSync(g_host->display, False);
    v3_view_rect now{0, 0, w, h};
    v3_cpp_obj(view)->on_size(view, &now);
    return V3_OK;
}
// Entries in order: query, ref, unref, then resize. The const table is shared by the first view
// and the ones a reopen makes.
const FrameTable kFrameTable{{&frame_query, &frame_ref, &frame_ref}, {&frame_resize_view}};
// An interface object here is a pointer to a function table, so the address of this variable is
// what the view gets as its frame. It must therefore outlive the view, which a global does.
const FrameTable* g_frame_object = &kFrameTable;

// ---- Steps.

struct Step {
    // The kind decides which of the fields below mean something; the others keep their zero
    // defaults.
    enum class Kind { Click, Drag, Key, Resize, Reopen } kind;
    // The widget's label for Click and Drag, the KeySym name for Key, the WxH text as typed for
    // Resize, and empty for Reopen.
    std::string text;
    // The drag's distance in window pixels, not in the scaled units of the dump.
    int dx = 0, dy = 0;
    unsigned w = 0, h = 0;
};

struct Options {
    fs::path bundle;
    unsigned width = 0, height = 0;
    // Zero means that no scale was given; pointer positions are then computed with 1.
    float scale = 0.0f;
    std::vector<Step> steps;
    std::optional<fs::path> shot;
    double hold = 0.0;
    bool unload = false;
};

// A file that cannot be opened gives an empty string, so a dump that is not there yet compares as
// empty text and its first writing counts as a change.
std::string read_text(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The editor's window: our window's only child.
Window child_of(Display* d, Window w) {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    Window out = 0;
    // Zero children or a failed query leaves the result 0, which write_shot turns into a failure.
    if (XQueryTree(d, w, &root, &parent, &kids, &n) && n > 0) out = kids[0];
    // Xlib allocates the child list, and it must be freed even though only its first entry is
    // used.
    if (kids) XFree(kids);
    return out;
}

// Fetches the window's pixels from the server, repacks them as RGBA and writes the PNG. It returns
// false when the window, the image or the file cannot be had.
bool write_shot(Display* d, Window w, const fs::path& file) {
    XWindowAttributes a{};
    if (!w || !XGetWindowAttributes(d, w, &a)) return false;
    XImage* img =
        XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!img) return false;
    // The cast comes first so that the whole product is computed as size_t rather than int.
    std::vector<unsigned char> rgba(static_cast<std::size_t>(a.width) * a.height * 4);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            // Red is taken from bits 16 to 23, green from 8 to 15 and blue from 0 to 7: 0x336699
            // gives 0x33, 0x66, 0x99. This relies on a visual with that channel order.
            const unsigned long p = XGetPixel(img, x, y);
            unsigned char* o = &rgba[(static_cast<std::size_t>(y) * a.width + x) * 4];
            o[0] = static_cast<unsigned char>(p >> 16);
            o[1] = static_cast<unsigned char>(p >> 8);
            o[2] = static_cast<unsigned char>(p);
            // The top byte of an X pixel is not dependable as opacity, so the picture is made
            // opaque.
            o[3] = 255;
        }
    // Frees the pixel data together with the image, so it must come after the last XGetPixel.
    XDestroyImage(img);
    return stbi_write_png(file.c_str(), a.width, a.height, 4, rgba.data(), a.width * 4) != 0;
}

// Returns the exit code, so it serves both as "return fail(...)" during set-up and as "status =
// fail(...)" inside the steps.
int fail(const std::string& message) {
    std::cerr << "kestova-x11-host: " << message << "\n";
    return 1;
}

}  // namespace

constexpr const char* kUsage =
    "usage: kestova-x11-host [--bundle PATH] [--size WxH] [--scale S] [--resize WxH]\n"
    "                        [--click-label TEXT]... [--drag-label TEXT [DX,]DY]... [--key KEYSYM]...\n"
    "                        [--reopen]... [--shot PNG] [--hold SECONDS] [--unload]\n"
    "\n"
    "Embeds the Kestova editor in a window of its own, as a Linux VST3 host does.\n"
    "  --bundle PATH   the bundle folder (Kestova.vst3) or the module inside it; by default the\n"
    "                  bundle beside this program\n"
    "  --size WxH      the editor's size before it is shown; --scale S its content scale\n"
    "Steps, run in the order given:\n"
    "  --click-label TEXT         a click at the centre of the widget of that name in the editor's\n"
    "                             accessibility dump\n"
    "  --drag-label TEXT [DX,]DY  a drag from there by DX (0 when left out) and DY pixels\n"
    "  --key KEYSYM               a key pressed and released (an X KeySym name: a, Return, BackSpace)\n"
    "  --resize WxH               a resize the plug-in is asked for through the view\n"
    "  --reopen                   the editor closed and opened again as most hosts do it: the view\n"
    "                             removed and released, and a new one made, attached and shown\n"
    "Input goes through XTest, so it reaches the editor as a user's would.\n"
    "  --shot PNG       writes the editor's window as a PNG once the steps are done\n"
    "  --hold SECONDS   keeps everything open that long after\n"
    "  --unload         unloads the bundle at the end\n"
    "Every component-handler call and frame resize is logged on standard output, one a line, with\n"
    "the thread it came on (\"run-loop\" is the thread serving the loop).\n";

// Everything here runs on one thread. Until the steps begin an error returns at once; from then on
// it sets the status and leaves the step loop, so that the closing sequence at the end still runs.
int main(int argc, char** argv) {
    Options o;
    o.bundle = fs::path(argv[0]).parent_path() / "Kestova.vst3";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves the loop's own index on, so a value is not read again as an option. A missing
        // value throws, and the catch below turns that into a message and exit code 1.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
            return argv[++i];
        };
        try {
            if (a == "--help" || a == "-h") {
                std::cout << kUsage;
                return 0;
            }
            if (a == "--bundle") {
                o.bundle = next();
            } else if (a == "--click-label") {
                o.steps.push_back({Step::Kind::Click, next()});
            } else if (a == "--drag-label") {
                Step s{Step::Kind::Drag, next()};
                const std::string by = next();
                // The %n conversion stores how many characters were read and is not counted in the
                // return value. Comparing it with the length refuses trailing text: "40" reads 2
                // of 2 and passes, "40px" reads 2 of 4 and fails. "5,40" gives dx 5 and dy 40.
                int used = 0;
                const bool ok = (by.find(',') == std::string::npos
                                     ? std::sscanf(by.c_str(), "%d%n", &s.dy, &used) == 1
                                     : std::sscanf(by.c_str(), "%d,%d%n", &s.dx, &s.dy, &used) == 2) &&
                                static_cast<std::size_t>(used) == by.size();
                if (!ok) return fail("--drag-label wants DY or DX,DY after the label");
                o.steps.push_back(s);
            } else if (a == "--key") {
                o.steps.push_back({Step::Kind::Key, next()});
            } else if (a == "--reopen") {
                o.steps.push_back({Step::Kind::Reopen, {}});
            } else if (a == "--resize") {
                Step s{Step::Kind::Resize, next()};
                if (std::sscanf(s.text.c_str(), "%ux%u", &s.w, &s.h) != 2) return fail("--resize wants WxH");
                o.steps.push_back(s);
            } else if (a == "--shot") {
                o.shot = fs::path(next());
            } else if (a == "--unload") {
                o.unload = true;
            } else if (a == "--hold") {
                // std::stod throws on text that is not a number, which ends in the same catch as a
                // missing value; --scale works likewise.
                o.hold = std::stod(next());
            } else if (a == "--scale") {
                o.scale = std::stof(next());
            } else if (a == "--size") {
                const std::string v = next();
                if (std::sscanf(v.c_str(), "%ux%u", &o.width, &o.height) != 2) return fail("--size wants WxH");
            } else {
                return fail("unknown argument " + a);
            }
        } catch (const std::exception& e) {
            return fail(e.what());
        }
    }
    g_loop_thread = std::this_thread::get_id();
    Host host;
    g_host = &host;
    host.display = XOpenDisplay(nullptr);
    if (!host.display) return fail("cannot open the X display");
    Display* d = host.display;
    // A key is held while the loop serves the editor, which on a loaded machine can outlast the
    // server's repeat delay: without repeat a press types its letter once, however long it is held.
    XAutoRepeatOff(d);
    XSync(d, False);

    // Writing the accessibility dump costs the editor a good part of each frame, so it is written
    // only when asked for: by KESTOVA_UI_DUMP, or by steps that look labels up in it, which get a
    // folder of their own that goes again when the host ends.
    fs::path dump_folder;
    // Cleans up on any return from main, early ones included. The path stays empty when the folder
    // came from the environment, so a folder the user named is not deleted. The error_code
    // overload keeps a failed removal from throwing in the destructor.
    struct OwnFolder {
        fs::path path;
        ~OwnFolder() {
            std::error_code ec;
            if (!path.empty()) fs::remove_all(path, ec);
        }
    } own_folder;
    const bool looks_up_labels = std::any_of(o.steps.begin(), o.steps.end(), [](const Step& s) {
        return s.kind == Step::Kind::Click || s.kind == Step::Kind::Drag;
    });
    // A variable that is set but empty counts as not set.
    if (const char* env = std::getenv("KESTOVA_UI_DUMP"); env && *env) {
        dump_folder = env;
    } else if (looks_up_labels) {
        // The process id keeps hosts that run at the same time out of each other's dumps.
        dump_folder = fs::temp_directory_path() / ("kestova-x11-host-" + std::to_string(getpid()));
        own_folder.path = dump_folder;
        // Has to happen before the bundle is loaded, so that the plug-in, which lives in this
        // process, finds the variable from its first look.
        setenv("KESTOVA_UI_DUMP", dump_folder.c_str(), 1);
    }
    // An empty path stands for "no dump" from here on; a reopen tests for it before it removes or
    // waits for the file.
    const fs::path dump = dump_folder.empty() ? fs::path() : dump_folder / "editor-accessibility.json";

    host_kit::LoadedEditor loaded;
    // A function rather than fixed text, because the thread differs from call to call and must be
    // read when the call comes.
    host_kit::recording::call_note = [] { return " on " + thread_name(); };
    if (const std::string why = host_kit::load_editor(o.bundle.string(), host_kit::recording_handler(), loaded);
        !why.empty())
        return fail(why);
    // Copied out because the unload at the end comes after release_editor has taken the structure.
    void* const module = loaded.module;
    // The view is now held in three places: here, in loaded and in host. A reopen has to change
    // them together.
    v3_plugin_view** view = loaded.view;
    host.view = view;
    if (v3_cpp_obj(view)->is_platform_type_supported(view, kPlatformType) != V3_TRUE)
        return fail("the view does not embed in X11 windows");
    // The size a new view asks for once it has the options' scale and size.
    const auto view_size = [&o](v3_plugin_view** v, unsigned& width, unsigned& height) -> std::string {
        if (std::string why = host_kit::scale_and_size(v, o.scale, o.width, o.height); !why.empty()) return why;
        v3_view_rect size{};
        v3_cpp_obj(v)->get_size(v, &size);
        width = static_cast<unsigned>(std::max(1, size.right - size.left));
        height = static_cast<unsigned>(std::max(1, size.bottom - size.top));
        return {};
    };
    unsigned w = 0, h = 0;
    if (const std::string why = view_size(view, w, h); !why.empty()) return fail(why);

    host.window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, w, h, 0, 0, 0x202020);
    XStoreName(d, host.window, "kestova-x11-host");
    // Must come before the mapping: MapNotify is only sent to a client that has selected structure
    // events, and the loop below waits for it.
    XSelectInput(d, host.window, StructureNotifyMask);
    XMapWindow(d, host.window);
    // Blocks until the window is mapped, so the editor is attached to a window that exists on
    // screen. Other events that arrive first are dropped.
    for (XEvent e;;) {
        XNextEvent(d, &e);
        if (e.type == MapNotify) break;
    }
    // The host needs none of its events but must read them, or the connection would stay readable
    // and keep waking the poll. The loop empties Xlib's queue, because one read can bring in
    // several events that the descriptor no longer signals.
    host.loop.watch(ConnectionNumber(d), [d] {
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
        }
    });

    // Gives the view our frame and attaches it to our window; empty when it took them.
    const auto attach = [&](v3_plugin_view** v) -> std::string {
        if (v3_cpp_obj(v)->set_frame(
                v, reinterpret_cast<v3_plugin_frame**>(const_cast<FrameTable**>(&g_frame_object))) != V3_OK)
            return "setFrame was refused";
        // The X window id itself travels in the pointer argument; it is not an address to be read.
        const v3_result attached = v3_cpp_obj(v)->attached(
            v, reinterpret_cast<void*>(static_cast<std::uintptr_t>(host.window)), kPlatformType);
        if (attached != V3_OK) return "attached answered " + std::to_string(attached);
        log_line("attached " + std::to_string(w) + "x" + std::to_string(h));
        return {};
    };
    if (const std::string why = attach(view); !why.empty()) return fail(why);

    // Converts the dump's positions to pixels: at scale 1.5 a widget at 100,40 is clicked at
    // 150,60.
    const float scale = o.scale > 0 ? o.scale : 1.0f;
    // Used in place of sleeping. The editor's timers and descriptors are served by this thread
    // alone, so a plain sleep would freeze the editor while the host waits for it.
    auto serve = [&](std::chrono::milliseconds t) { host.loop.run_until(Clock::now() + t); };
    // XTest takes positions on the screen, not in a window, so this relies on our window lying at
    // the screen's origin, where it was created.
    auto pointer_to = [&](float x, float y) {
        XTestFakeMotionEvent(d, DefaultScreen(d), static_cast<int>(x * scale), static_cast<int>(y * scale),
                             CurrentTime);
        XSync(d, False);
    };
    auto button = [&](bool down) {
        XTestFakeButtonEvent(d, 1, down ? True : False, CurrentTime);
        XSync(d, False);
    };
    // Waits until the editor has caught up with what was sent: the dump has stayed the same over
    // several turns of the run loop (which runs the editor's ticks) and a while. A frame that opens
    // a dialog moves its widgets for some frames, slowly on a loaded machine.
    auto settle = [&] {
        std::string last = read_text(dump);
        auto still_since = Clock::now();
        int still_turns = 0;
        // Both conditions must hold: 300 ms without a change and at least four turns, which
        // matters when a turn runs long. A change restarts both. After 60 seconds the wait ends
        // without an error and the steps go on.
        for (const auto end = Clock::now() + 60s;
             Clock::now() < end && (still_turns < 4 || Clock::now() - still_since < 300ms);) {
            serve(50ms);
            ++still_turns;
            if (std::string now = read_text(dump); now != last) {
                last = std::move(now);
                still_since = Clock::now();
                still_turns = 0;
            }
        }
    };
    serve(200ms);
    int status = 0;
    for (const Step& s : o.steps) {
        if (s.kind == Step::Kind::Key) {
            // An unknown name and a symbol without a key on this keyboard both end as code 0. The
            // symbol picks a key only; no modifier is pressed with it.
            const KeySym ks = XStringToKeysym(s.text.c_str());
            const KeyCode code = ks == NoSymbol ? 0 : XKeysymToKeycode(d, ks);
            if (!code) {
                status = fail("no key " + s.text);
                break;
            }
            log_line("key " + s.text);
            XTestFakeKeyEvent(d, code, True, CurrentTime);
            XSync(d, False);
            // The loop runs between press and release, so the editor can handle the press while
            // the key is still down.
            serve(40ms);
            XTestFakeKeyEvent(d, code, False, CurrentTime);
            XSync(d, False);
            serve(60ms);
            continue;
        }
        if (s.kind == Step::Kind::Reopen) {
            log_line("reopen");
            // The order matters: the view leaves the window, lets go of the frame, and only then
            // gives up its last use here.
            v3_cpp_obj(view)->removed(view);
            v3_cpp_obj(view)->set_frame(view, nullptr);
            v3_cpp_obj_unref(view);
            // The closed editor's records go with it, so that the steps after look up the new one's.
            std::error_code gone;
            if (!dump.empty()) fs::remove(dump, gone);
            // The controller is kept and only the view is new, so the reopened editor works on the
            // same plug-in instance.
            view = v3_cpp_obj(loaded.controller)->create_view(loaded.controller, "editor");
            // Without this, release_editor would later release the view that was already given up
            // above. A null result is stored too, and the closing code checks for it.
            loaded.view = view;
            host.view = view;
            if (view == nullptr) {
                status = fail("createView gave no view to reopen");
                break;
            }
            // The new view starts from the command line's size and scale, not from what an earlier
            // --resize step set.
            if (const std::string why = view_size(view, w, h); !why.empty()) {
                status = fail(why);
                break;
            }
            XResizeWindow(d, host.window, w, h);
            XSync(d, False);
            if (const std::string why = attach(view); !why.empty()) {
                status = fail(why);
                break;
            }
            if (!dump.empty()) {
                // The old dump was removed, so the file's existence means that the new editor has
                // written one. After 60 seconds the wait is given up.
                for (const auto end = Clock::now() + 60s; !fs::exists(dump) && Clock::now() < end;) serve(30ms);
                settle();
            }
            continue;
        }
        if (s.kind == Step::Kind::Resize) {
            log_line("resize " + s.text);
            // Window first, view second, the same order as when the plug-in asks for the size
            // itself.
            XResizeWindow(d, host.window, s.w, s.h);
            XSync(d, False);
            v3_view_rect r{0, 0, static_cast<int32_t>(s.w), static_cast<int32_t>(s.h)};
            v3_cpp_obj(view)->on_size(view, &r);
            serve(100ms);
            continue;
        }
        std::optional<std::pair<float, float>> at;
        // The label may only appear as a result of the step before, so the lookup is repeated
        // while the editor is served, for up to 60 seconds.
        for (const auto end = Clock::now() + 60s; !at && Clock::now() < end;) {
            at = host_kit::find_label(dump, s.text);
            if (!at) serve(30ms);
        }
        if (!at) {
            status = fail("no widget named \"" + s.text + "\" appeared");
            break;
        }
        log_line((s.kind == Step::Kind::Click ? "click " : "drag ") + s.text);
        // The pointer arrives and rests before the press, which gives the editor time to notice
        // what lies under it.
        pointer_to(at->first, at->second);
        serve(50ms);
        button(true);
        serve(50ms);
        if (s.kind == Step::Kind::Drag) {
            // Five moves instead of one jump, so the editor sees a movement: DY -50 goes to -10,
            // -20, -30, -40, -50. The distance is divided by the scale because pointer_to
            // multiplies by it, which keeps DX and DY in pixels.
            for (int k = 1; k <= 5; ++k) {
                pointer_to(at->first + static_cast<float>(s.dx) * k / 5.0f / scale,
                           at->second + static_cast<float>(s.dy) * k / 5.0f / scale);
                serve(40ms);
            }
        }
        button(false);
        // The click's frame rewrites the dump before the next label is looked up.
        serve(250ms);
        settle();
    }
    // What the last keys typed shows in the dump before the editor closes.
    if (status == 0) settle();
    serve(150ms);
    // Left out after a failed step, as the picture would not show the state the steps were to
    // reach.
    if (status == 0 && o.shot) {
        const Window child = child_of(d, host.window);
        if (!write_shot(d, child, *o.shot)) status = fail("could not write " + o.shot->string());
    }
    // Runs after a failed step as well, and keeps serving the editor, so it can be used meanwhile.
    // 1.5 becomes 1500 ms.
    if (o.hold > 0) serve(std::chrono::milliseconds(static_cast<long>(o.hold * 1000)));

    // Null only when a reopen got no view. The window and the display are still open here, as the
    // view needs them to leave.
    if (view != nullptr) {
        v3_cpp_obj(view)->removed(view);
        v3_cpp_obj(view)->set_frame(view, nullptr);
    }
    host_kit::release_editor(loaded);
    // Counted after the release, so timers that the editor left registered show up in the line.
    log_line("timers " + std::to_string(host.loop.timer_count()) + " handlers " +
             std::to_string(host.loop.handler_count()));
    // Unloading after an editor ran ends the process with a fault that is not the window's (the
    // frame-surface host shows it too); like a host that keeps its modules for the session, the
    // bundle stays loaded unless --unload asks otherwise.
    if (o.unload) dlclose(module);
    // The display goes last: the window belongs to it, and the plug-in was released before either.
    XDestroyWindow(d, host.window);
    XCloseDisplay(d);
    return status;
}
