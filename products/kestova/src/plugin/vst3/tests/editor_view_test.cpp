// The editor view on a frame surface of the test's own, over a real plug-in object: size
// negotiation, attach rules, the editor thread's frames, gestures and removal.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "domain/catalogue.hpp"
#include "domain/parameter/address.hpp"
#include "platform/editor/surface_records.hpp"
#include "plugin/vst3/component.hpp"
#include "plugin/vst3/view.hpp"
#include "storage/custom_ir.hpp"
#include "sync_core/named_thread.hpp"
#include "testkit/wait.hpp"
#include "host.hpp"

namespace kestova::plugin::vst3::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::editor::FrameSurfaceDescriptor;
using platform::editor::SurfaceInputEvent;

// Table layout of the view: the three base entries come first and the view's own calls follow, so
// one table pointer serves both. The fixture's v() reads view_ through this.
struct ViewTable {
    v3_funknown u;
    v3_plugin_view v;
};
// The same layout for the content-scale interface. It is reached by query_interface, so its
// pointer is used with this table and not with the view's.
struct ScaleTable {
    v3_funknown u;
    v3_plugin_view_content_scale s;
};

// What the host sees: frames, cursors, turns and the component handler's calls, all in one log.
struct Surface {
    // Guards the queue, the logs, the last frame and the two counters. The atomics below stay
    // outside it because callbacks and polling loops read them without the lock.
    std::mutex m;
    std::condition_variable changed;
    // Input still to be delivered; one read call takes one inner vector from the front.
    std::deque<std::vector<SurfaceInputEvent>> batches;
    std::vector<std::string> edits;  // "begin 3", "perform 3 1", "end 3"
    std::vector<std::uint32_t> cursors;
    std::vector<std::string> thread_names;
    std::vector<std::uint32_t> frame;
    std::uint32_t width = 0, height = 0;
    int frames = 0;
    int turns = 0;
    // While true, the schedule callback does not return, which keeps the editor thread inside the
    // host. in_schedule tells a test that the thread has got there.
    std::atomic<bool> hold_schedule{false};
    std::atomic<bool> in_schedule{false};
    std::atomic<bool> finished{false};  // set once the view's removal or release returned
    std::atomic<int> late_calls{0};
    std::atomic<pid_t> editor_thread{0};  // the thread that presented the last frame

    // Runs first in each surface callback and in Handler::log, before any lock is taken, so a call
    // that arrives after the view is gone counts even if it then has to wait.
    void note_call() {
        if (finished.load()) ++late_calls;
    }
    static Surface& of(void* c) { return *static_cast<Surface*>(c); }
    // Copies the pixels, so a test can look at them after the callback has returned. The width is
    // widened before the multiplication to keep the product out of 32-bit arithmetic.
    static void present(void* c, const std::uint32_t* px, std::uint32_t w, std::uint32_t h) {
        auto& s = of(c);
        s.note_call();
        // Stored before the frame counter rises: a test that has seen frames >= 1 can rely on a
        // valid thread id.
        s.editor_thread = ::gettid();
        std::lock_guard<std::mutex> g(s.m);
        s.frame.assign(px, px + std::size_t{w} * h);
        s.width = w;
        s.height = h;
        ++s.frames;
        const std::string& name = sync_core::current_thread_name();
        // Compares with the last name only, so a thread that draws hundreds of frames adds one
        // entry and a second attach with a new thread name adds the next.
        if (s.thread_names.empty() || s.thread_names.back() != name) s.thread_names.push_back(name);
        s.changed.notify_all();
    }
    // Capacity and result count records, not bytes. An empty queue gives 0; otherwise one whole
    // batch is taken, and no more than capacity records of it are copied.
    static std::uint32_t read(void* c, void* out, std::uint32_t capacity) {
        auto& s = of(c);
        s.note_call();
        std::lock_guard<std::mutex> g(s.m);
        if (s.batches.empty()) return 0;
        // Moved out before pop_front, which destroys the queue's element.
        const auto batch = std::move(s.batches.front());
        s.batches.pop_front();
        const auto n = std::min<std::size_t>(capacity, batch.size());
        std::memcpy(out, batch.data(), n * sizeof(SurfaceInputEvent));
        return static_cast<std::uint32_t>(n);
    }
    // Stands in for the host's wait for its next frame. The pause of a millisecond keeps the
    // editor's loop from spinning, and a turn is counted only when the wait is over.
    static std::uint8_t schedule(void* c, std::uint32_t, std::uint32_t) {
        auto& s = of(c);
        s.note_call();
        s.in_schedule = true;
        while (s.hold_schedule.load()) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(1ms);
        s.in_schedule = false;
        // Locked only after the waiting, so that a test can use the surface while the editor
        // thread is held here.
        std::lock_guard<std::mutex> g(s.m);
        ++s.turns;
        s.changed.notify_all();
        return 1;
    }
    static void cursor(void* c, std::uint32_t code) {
        auto& s = of(c);
        s.note_call();
        std::lock_guard<std::mutex> g(s.m);
        s.cursors.push_back(code);
        s.changed.notify_all();
    }
    // Sets the context and the four callbacks and leaves version and size at their defaults; tests
    // that need other values change a copy. The context is this object, so it must outlive the
    // attachment.
    FrameSurfaceDescriptor descriptor() {
        FrameSurfaceDescriptor d;
        d.context = this;
        d.present = &present;
        d.read_events = &read;
        d.schedule_frame = &schedule;
        d.set_cursor = &cursor;
        return d;
    }
    // The predicate runs with m held, so it must read the fields directly: calling edit_log() or
    // locking m inside it would deadlock. Gives false if the limit passes first.
    template <class Pred>
    bool wait(Pred pred, std::chrono::milliseconds limit = 120s) {
        std::unique_lock<std::mutex> g(m);
        return changed.wait_for(g, limit, [&] { return pred(*this); });
    }
    // Each batch is read on a turn of its own; returns once all were read and one more turn ran.
    void play(std::vector<std::vector<SurfaceInputEvent>> turns_of_records) {
        int target = 0;
        {
            std::lock_guard<std::mutex> g(m);
            for (auto& b : turns_of_records) batches.push_back(std::move(b));
            // Counts the whole queue plus two turns: at turn 10 with three batches the target is
            // 15. The spare turns leave room for a schedule call already under way when the
            // batches were queued and for one after the last read.
            target = turns + static_cast<int>(batches.size()) + 2;
        }
        // The turn count alone would not prove that the input was read, so the queue must be empty
        // too. A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(wait([&](Surface& s) { return s.batches.empty() && s.turns >= target; }));
    }
    // Returns a copy, because the editor thread may append to the log while the test goes through
    // it.
    std::vector<std::string> edit_log() {
        std::lock_guard<std::mutex> g(m);
        return edits;
    }
};

// The recording IComponentHandler, with IComponentHandler2's setDirty; its calls go into the
// surface's log ("dirty 1").
struct Handler {
    struct Table {
        v3_funknown u;
        v3_component_handler h;
    };
    struct Table2 {
        v3_funknown u;
        v3_component_handler2 h;
    };
    // A second interface needs an address of its own that starts with its own table pointer. owner
    // leads from there back to the handler.
    struct Second {
        const Table2* vtbl;
        Handler* owner;
    };
    // Must stay the first member: the fixture casts a Handler pointer to an interface pointer, and
    // callers read the table from its first word.
    const Table* vtbl;
    Surface* surface;
    // With a null table here, qi answers that the second interface is not available.
    Second second{nullptr, nullptr};
    static Handler& of(void* p) { return *static_cast<Handler*>(p); }
    // Hands out pointers without counting references, which fits ref() below: the fixture owns the
    // handler, and no release destroys it.
    static v3_result V3_API qi(void* self, const v3_tuid iid, void** out) {
        if (std::memcmp(iid, v3_funknown_iid, 16) == 0 || std::memcmp(iid, v3_component_handler_iid, 16) == 0) {
            *out = self;
            return V3_OK;
        }
        if (std::memcmp(iid, v3_component_handler2_iid, 16) == 0 && of(self).second.vtbl != nullptr) {
            // Set at the time of the query because SetUp assigns the handler by value; an owner
            // stored before that copy would point to the temporary.
            of(self).second.owner = &of(self);
            *out = &of(self).second;
            return V3_OK;
        }
        *out = nullptr;
        return V3_NO_INTERFACE;
    }
    // Forwards to the owner, so both interfaces answer alike: asking either one for the base
    // interface gives the same address.
    static v3_result V3_API qi2(void* self, const v3_tuid iid, void** out) {
        return qi(static_cast<Second*>(self)->owner, iid, out);
    }
    // self is the Second object here, while log expects a Handler, hence the step through owner.
    static v3_result V3_API set_dirty(void* self, v3_bool state) {
        log(static_cast<Second*>(self)->owner, "dirty " + std::to_string(state));
        return V3_OK;
    }
    static v3_result V3_API not_offered(void*) { return V3_NOT_IMPLEMENTED; }
    static v3_result V3_API no_editor(void*, const char*) { return V3_NOT_IMPLEMENTED; }
    static uint32_t V3_API ref(void*) { return 1; }
    // p must point to the Handler itself. Each recorded call passes through here, so late handler
    // calls are counted together with late surface calls.
    static void log(void* p, std::string line) {
        auto& s = *of(p).surface;
        s.note_call();
        std::lock_guard<std::mutex> g(s.m);
        s.edits.push_back(std::move(line));
        s.changed.notify_all();
    }
    static v3_result V3_API begin(void* p, v3_param_id id) {
        log(p, "begin " + std::to_string(id));
        return V3_OK;
    }
    static v3_result V3_API perform(void* p, v3_param_id id, double v) {
        char value[32];
        // %g drops trailing zeros, which the expected lines rely on: 1.0 is logged as "1" and 0.0
        // as "0", where std::to_string would give "1.000000".
        std::snprintf(value, sizeof value, "%g", v);
        log(p, "perform " + std::to_string(id) + " " + value);
        return V3_OK;
    }
    static v3_result V3_API end(void* p, v3_param_id id) {
        log(p, "end " + std::to_string(id));
        return V3_OK;
    }
    static v3_result V3_API restart(void*, int32_t) { return V3_OK; }
};
// The entries are matched by position, so their order must follow the interface structs. One ref
// function fills both reference-counting slots.
const Handler::Table kHandlerTable{{&Handler::qi, &Handler::ref, &Handler::ref},
                                   {&Handler::begin, &Handler::perform, &Handler::end, &Handler::restart}};
const Handler::Table2 kHandler2Table{
    {&Handler::qi2, &Handler::ref, &Handler::ref},
    {&Handler::set_dirty, &Handler::no_editor, &Handler::not_offered, &Handler::not_offered}};

// The ids of the process's threads.
std::vector<pid_t> thread_ids() {
    std::vector<pid_t> ids;
    std::error_code ec;
    // Each entry's name is a thread id in decimal. If the folder can't be opened, the error code
    // takes the failure and the list stays empty.
    for (const auto& task : fs::directory_iterator("/proc/self/task", ec))
        ids.push_back(static_cast<pid_t>(std::stol(task.path().filename().string())));
    // Sorted, so that two lists can be compared with == whatever order the folder gave.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The entry can outlive a join by a moment, until the kernel has removed the thread, so tests poll
// this until it turns false.
bool thread_exists(pid_t tid) { return fs::exists("/proc/self/task/" + std::to_string(tid)); }

// Whether the thread waits (sleeps) rather than runs, by its state in /proc.
bool thread_waits(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // The name stands in parentheses and may hold spaces or a ')' itself, so the search starts
    // from the end. In "4711 (my app) S 1" the state letter is two places after the last ')'.
    const auto after_name = line.rfind(')');
    return after_name != std::string::npos && after_name + 2 < line.size() &&
           (line[after_name + 2] == 'S' || line[after_name + 2] == 'D');
}

// In the drags below, kind 1 carries each new position, 2 starts the drag and 3 lets go. Fields
// not set here keep the record's defaults; a key's code is set by the caller.
SurfaceInputEvent rec(std::uint32_t kind, float x, float y, std::int32_t argument = 0) {
    SurfaceInputEvent r;
    r.kind = kind;
    r.argument = argument;
    r.x = x;
    r.y = y;
    return r;
}

// A plug-in object, its handler and one view; a data folder and a dump folder of the test's own.
class EditorViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep test processes that run side by side out of each
        // other's folders.
        home_ = fs::temp_directory_path() / ("kestova-editor-view-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier process with the same id may have left, so that find() can't read
        // an old dump.
        fs::remove_all(home_);
        fs::create_directories(home_ / "dump");
        ::setenv("KESTOVA_DATA_HOME", home_.c_str(), 1);
        ::setenv("KESTOVA_UI_DUMP", (home_ / "dump").c_str(), 1);
        register_editor();
        void* made = nullptr;
        ASSERT_EQ(create_component(v3_component_iid, &made), V3_OK);
        plug_ = std::make_unique<Instance>(made);
        handler_ = Handler{&kHandlerTable, &surface_};
        // Needed before the controller gets the handler: qi offers the second interface only while
        // this table is set.
        handler_.second.vtbl = &kHandler2Table;
        plug_->ctrl().set_component_handler(plug_->controller, reinterpret_cast<v3_component_handler**>(&handler_));
        view_ = plug_->ctrl().create_view(plug_->controller, "editor");
        ASSERT_NE(view_, nullptr);
    }
    // The view goes before the plug-in that made it. view_ is null when SetUp failed early or a
    // test has released the view itself.
    void TearDown() override {
        if (view_ != nullptr) release(view_);
        plug_.reset();
        ::unsetenv("KESTOVA_UI_DUMP");
        fs::remove_all(home_);
    }
    v3_plugin_view& v() { return table<ViewTable>(view_)->v; }
    // The view gets the address of a local copy that is gone once this returns, so changing a
    // descriptor after the attach has no effect.
    v3_result attach(FrameSurfaceDescriptor d) { return v().attached(view_, &d, "VorlekFrameSurface"); }
    // Waits on the total number of frames, which a second attach in the same test does not reset.
    void attach_and_wait() {
        ASSERT_EQ(attach(surface_.descriptor()), V3_OK);
        ASSERT_TRUE(surface_.wait([](Surface& s) { return s.frames >= 1; }));
    }
    // The centre of the first enabled widget of this name in the editor's dump.
    // Waits for it: the dump follows the editor's frames, which a busy machine draws late.
    std::optional<std::pair<float, float>> find(const std::string& name) {
        std::optional<std::pair<float, float>> at;
        testkit::wait_until([&] {
            std::ifstream in(home_ / "dump" / "editor-accessibility.json");
            if (!in) return false;
            // The file may be read while the editor is still writing it. A parse error then counts
            // as not there yet, and the next poll tries again.
            try {
                for (const auto& n : nlohmann::json::parse(in)) {
                    if (!n["name"].is_string() || n["name"] != name || n["disabled"] == true) continue;
                    // Two opposite corners, x before y: bounds of 100, 40, 140, 60 give the centre
                    // (120, 50), which goes to the surface as a pointer position unchanged.
                    const auto& b = n["bounds"];
                    at = std::make_pair((b[0].get<float>() + b[2].get<float>()) / 2,
                                        (b[1].get<float>() + b[3].get<float>()) / 2);
                    return true;
                }
            } catch (const std::exception&) {
            }
            return false;
        });
        return at;
    }
    // Reads the dump once, without waiting. Call find() first for a name that belongs to the
    // wanted state, as the menu checks do.
    std::vector<std::string> dump_names() {
        std::ifstream in(home_ / "dump" / "editor-accessibility.json");
        std::vector<std::string> names;
        for (const auto& n : nlohmann::json::parse(in))
            if (n["name"].is_string()) names.push_back(n["name"]);
        return names;
    }
    // Three batches give the arrival, the press and the release a turn each. When it returns, a
    // further turn has run, so the handler calls can be checked.
    void click(const std::string& name) {
        const auto at = find(name);
        ASSERT_TRUE(at) << name;
        surface_.play(
            {{rec(1, at->first, at->second)}, {rec(2, at->first, at->second)}, {rec(3, at->first, at->second)}});
    }

    fs::path home_;
    // Declared before plug_, like the handler, so both are destroyed after the plug-in that calls
    // them.
    Surface surface_;
    Handler handler_{};
    std::unique_ptr<Instance> plug_;
    // The fixture's own reference, released in TearDown. A test that releases it earlier must set
    // it to null.
    v3_plugin_view** view_ = nullptr;
};

// A plug-in frame that answers each interface query with itself and keeps the rectangles it is
// asked for.
struct Frame {
    struct Table {
        v3_funknown u;
        v3_plugin_frame f;
    };
    const Table* vtbl;
    std::vector<v3_view_rect> resizes;
    static v3_result V3_API qi(void* self, const v3_tuid, void** out) {
        *out = self;
        return V3_OK;
    }
    static uint32_t V3_API ref(void*) { return 1; }
    // Only records the request and does not answer with on_size, so the sizes the test reads
    // afterwards come from the scale call alone.
    static v3_result V3_API resize(void* self, v3_plugin_view**, v3_view_rect* r) {
        static_cast<Frame*>(self)->resizes.push_back(*r);
        return V3_OK;
    }
};
const Frame::Table kFrameTable{{&Frame::qi, &Frame::ref, &Frame::ref}, {&Frame::resize}};

TEST_F(EditorViewTest, SizeNegotiationFollowsTheScale) {
    v3_view_rect r{};
    ASSERT_EQ(v().get_size(view_, &r), V3_OK);
    // The size at scale 1, from which the later numbers follow: 1180 x 760 times 1.5 is 1770 x
    // 1140, and times 2 it is 2360 x 1520.
    EXPECT_EQ(r.right, 1180);
    EXPECT_EQ(r.bottom, 760);
    EXPECT_EQ(v().get_size(view_, nullptr), V3_INVALID_ARG);
    EXPECT_EQ(v().can_resize(view_), V3_TRUE);
    EXPECT_EQ(v().on_wheel(view_, 1.0f), V3_FALSE);

    void* scale_iface = nullptr;
    ASSERT_EQ(unknown(view_)->query_interface(view_, v3_plugin_view_content_scale_iid, &scale_iface), V3_OK);
    auto& scale = table<ScaleTable>(scale_iface)->s;
    Frame frame{&kFrameTable, {}};
    ASSERT_EQ(v().set_frame(view_, reinterpret_cast<v3_plugin_frame**>(&frame)), V3_OK);
    // The scale it already has: no resizeView.
    EXPECT_EQ(scale.set_content_scale_factor(scale_iface, 1.0f), V3_OK);
    EXPECT_TRUE(frame.resizes.empty());
    EXPECT_EQ(scale.set_content_scale_factor(scale_iface, 1.5f), V3_OK);
    // Exactly one request: the call with the unchanged scale added none.
    ASSERT_EQ(frame.resizes.size(), 1u);
    EXPECT_EQ(frame.resizes[0].right, 1770);
    EXPECT_EQ(frame.resizes[0].bottom, 1140);
    // One value below the accepted range, one above it, and NaN, which would slip through a check
    // made only of "less than" and "greater than" since both are false for it.
    for (float bad : {0.25f, 4.5f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(scale.set_content_scale_factor(scale_iface, bad), V3_INVALID_ARG) << bad;

    ASSERT_EQ(scale.set_content_scale_factor(scale_iface, 2.0f), V3_OK);
    ASSERT_EQ(v().get_size(view_, &r), V3_OK);
    EXPECT_EQ(r.right, 2360);
    EXPECT_EQ(r.bottom, 1520);
    // The rectangle is corrected in place and the call still succeeds. At scale 2 both sides are
    // too small and are raised to 1880 x 1240, which is 940 x 620 at scale 1.
    v3_view_rect small{0, 0, 1000, 1000};
    ASSERT_EQ(v().check_size_constraint(view_, &small), V3_OK);
    EXPECT_EQ(small.right, 1880);
    EXPECT_EQ(small.bottom, 1240);

    ASSERT_EQ(scale.set_content_scale_factor(scale_iface, 1.0f), V3_OK);
    // on_size takes the host's size without the minimum of the constraint check, but keeps each
    // side at one pixel or more.
    v3_view_rect empty{0, 0, 0, 0};
    ASSERT_EQ(v().on_size(view_, &empty), V3_OK);
    ASSERT_EQ(v().get_size(view_, &r), V3_OK);
    EXPECT_EQ(r.right, 1);
    EXPECT_EQ(r.bottom, 1);
    // The query above gave a reference of its own, which has to be returned separately from view_.
    release(scale_iface);
}

TEST_F(EditorViewTest, PlatformTypesAndDescriptorsAreChecked) {
    EXPECT_EQ(v().is_platform_type_supported(view_, "VorlekFrameSurface"), V3_TRUE);
    EXPECT_EQ(v().is_platform_type_supported(view_, "X11EmbedWindowID"), V3_TRUE);
    // The match is exact: another case, a longer name with the right beginning and another
    // platform's type are all refused.
    for (const char* type : {"vorlekframesurface", "VorlekFrameSurfaceX", "HWND"})
        EXPECT_EQ(v().is_platform_type_supported(view_, type), V3_FALSE) << type;
    EXPECT_EQ(v().is_platform_type_supported(view_, nullptr), V3_INVALID_ARG);

    FrameSurfaceDescriptor d = surface_.descriptor();
    // Taken before the first refused attach, to be compared with the list after the last one.
    const std::vector<pid_t> threads_before = thread_ids();
    // A type the view doesn't support gives V3_FALSE; a missing or malformed descriptor gives
    // V3_INVALID_ARG.
    EXPECT_EQ(v().attached(view_, &d, "HWND"), V3_FALSE);
    EXPECT_EQ(v().attached(view_, nullptr, "VorlekFrameSurface"), V3_INVALID_ARG);
    FrameSurfaceDescriptor version2 = d;
    version2.version = 2;
    EXPECT_EQ(attach(version2), V3_INVALID_ARG);
    FrameSurfaceDescriptor short_record = d;
    // With 8-byte pointers the context and the four callbacks alone fill 40 bytes, which leaves no
    // room for version and size.
    short_record.size = 40;
    EXPECT_EQ(attach(short_record), V3_INVALID_ARG);
    // A null callback would end the host once called: refused before any thread starts.
    FrameSurfaceDescriptor no_cursor = d;
    no_cursor.set_cursor = nullptr;
    EXPECT_EQ(attach(no_cursor), V3_INVALID_ARG);
    // An editor thread runs until its view is removed: one that a refused attach started would
    // be among the process's threads now.
    EXPECT_EQ(thread_ids(), threads_before);
    EXPECT_EQ(surface_.frames, 0);
    EXPECT_EQ(surface_.turns, 0);

    FrameSurfaceDescriptor longer = d;
    // A record that says it is longer is accepted, unlike a short one. The object passed is still
    // the ordinary struct, so the view may rely only on the fields it knows.
    longer.size = 64;
    ASSERT_EQ(attach(longer), V3_OK);
    ASSERT_TRUE(surface_.wait([](Surface& s) { return s.frames >= 1; }));
    // A view holds one attachment at a time. The refused second attach leaves the first in place,
    // as the successful removal shows.
    EXPECT_EQ(attach(d), V3_FALSE);
    EXPECT_EQ(v().removed(view_), V3_OK);
}

TEST_F(EditorViewTest, FirstFrameIsTheOpaqueHostedShellAndEachAttachHasItsThread) {
    attach_and_wait();
    // The editor sends the cursor just after the frame it was found in.
    ASSERT_TRUE(surface_.wait([](Surface& s) { return !s.cursors.empty(); }));
    {
        // The editor thread is still running and may present another frame, so the size, pixels
        // and cursors are read under one lock.
        std::lock_guard<std::mutex> g(surface_.m);
        EXPECT_EQ(surface_.width, 1180u);
        EXPECT_EQ(surface_.height, 760u);
        std::size_t translucent = 0;
        // The top byte is the alpha: 0xFF202020 adds 0 and 0x80202020 adds 1. Counting first gives
        // one failure message instead of one for each of 896800 pixels.
        for (std::uint32_t px : surface_.frame) translucent += (px >> 24) != 0xFF;
        EXPECT_EQ(translucent, 0u);
        // The cursor code is sent once, when it is first known.
        EXPECT_EQ(surface_.cursors, std::vector<std::uint32_t>{0});
    }
    ASSERT_TRUE(find("Help"));
    const auto names = dump_names();
    for (const char* menu : {"Rig", "Edit", "View", "Help"})
        EXPECT_NE(std::find(names.begin(), names.end(), menu), names.end()) << menu;
    // The hosted Rig menu has no Quit; the short Edit menu no Undo or Redo.
    click("Rig");
    ASSERT_TRUE(find("Open preset folder"));
    const auto rig_menu = dump_names();
    EXPECT_EQ(std::find(rig_menu.begin(), rig_menu.end(), "Quit"), rig_menu.end());
    SurfaceInputEvent escape = rec(6, 0, 0);
    // rec() has no parameter for the key code, so it is set by hand. The press and the release
    // share a batch and so arrive in one turn, before the Edit menu is clicked.
    escape.code = 5;
    SurfaceInputEvent escape_up = escape;
    escape_up.kind = 7;
    surface_.play({{escape, escape_up}});
    click("Edit");
    ASSERT_TRUE(find("Reset Guitar Rig"));
    const auto edit_menu = dump_names();
    for (const char* row : {"Undo", "Redo"})
        EXPECT_EQ(std::find(edit_menu.begin(), edit_menu.end(), row), edit_menu.end()) << row;

    ASSERT_EQ(v().removed(view_), V3_OK);
    attach_and_wait();
    // The frame count from the first attachment already satisfies attach_and_wait(), so only the
    // second thread name proves that the new thread has drawn.
    ASSERT_TRUE(surface_.wait([](Surface& s) { return s.thread_names.size() >= 2; }));
    EXPECT_EQ(surface_.thread_names, (std::vector<std::string>{"kestova-editor-1", "kestova-editor-2"}));
    ASSERT_EQ(v().removed(view_), V3_OK);
}

TEST_F(EditorViewTest, ClickOnAModuleSwitchIsOneGestureOfItsParameter) {
    attach_and_wait();
    click("Noise Gate power");
    const auto id = *domain::ParameterAddress::to_id({domain::ParameterKind::ModuleEnabled, 0, 0});
    const std::string n = std::to_string(id);
    // The whole log is compared, so an extra call would fail the test as well. The gate starts
    // switched on, which is why the click performs 0.
    EXPECT_EQ(surface_.edit_log(), (std::vector<std::string>{"begin " + n, "perform " + n + " 0", "end " + n}));
    ASSERT_EQ(v().removed(view_), V3_OK);
}

// The Tone Sculptor's Mid Bite dial moves the amp's mid and presence together: a drag of it is
// one gesture of each for the host (one undo step in a DAW), not one per frame it moved in. A drag
// the view's removal cuts short ends both.
TEST_F(EditorViewTest, DraggingAMacroDialIsOneGesturePerParameterItMoves) {
    attach_and_wait();
    const auto at = find("Mid Bite");
    ASSERT_TRUE(at);
    const auto drag = [&](bool let_go) {
        std::vector<std::vector<SurfaceInputEvent>> turns{{rec(1, at->first, at->second)},
                                                          {rec(2, at->first, at->second)}};
        // Ten moves of 5 upwards, each in its own turn: from y = 300 they go to 295, 290 and so on
        // to 250. A gesture opened per frame would show up as several begins.
        for (int step = 1; step <= 10; ++step) turns.push_back({rec(1, at->first, at->second - 5.0f * step)});
        // Lets go at the last position, so the release adds no movement. Without it the drag stays
        // open for the removal to end.
        if (let_go) turns.push_back({rec(3, at->first, at->second - 50.0f)});
        surface_.play(turns);
    };
    const auto& amp = domain::descriptor(domain::ModuleKind::Amp);
    // Each parameter's calls in the log from line `from` on: one begin first, one end last.
    const auto expect_one_gesture_each = [&](std::size_t from) {
        const auto log = surface_.edit_log();
        for (const char* control : {"mid", "presence"}) {
            // The control's index is looked up by name in the amp's descriptor, so the test
            // doesn't depend on the order of the controls.
            const auto id = *domain::ParameterAddress::to_id({domain::ParameterKind::ModuleControl,
                                                              static_cast<std::uint8_t>(domain::ModuleKind::Amp),
                                                              static_cast<std::uint8_t>(*amp.control_index(control))});
            std::vector<std::string> calls;
            for (std::size_t i = from; i < log.size(); ++i) {
                // Reads the id as a number instead of searching the text, so id 3 doesn't match a
                // line for id 31. The value of a perform line is left unread.
                std::istringstream words(log[i]);
                std::string call;
                std::uint32_t of = 0;
                if (words >> call >> of && of == id) calls.push_back(call);
            }
            // A begin, at least two performs and an end: fewer would mean that the dial didn't
            // move through several values.
            ASSERT_GE(calls.size(), 4u) << control;
            EXPECT_EQ(calls.front(), "begin") << control;
            EXPECT_EQ(calls.back(), "end") << control;
            EXPECT_EQ(std::count(calls.begin(), calls.end(), "begin"), 1) << control;
            EXPECT_EQ(std::count(calls.begin(), calls.end(), "end"), 1) << control;
        }
    };
    drag(true);
    expect_one_gesture_each(0);
    // Marks where the second drag's calls start, so that the finished gestures of the first aren't
    // counted again.
    const std::size_t before = surface_.edit_log().size();
    drag(false);
    // Comes before the check because the removal is what ends the open gestures; their end lines
    // must be in the log once it returns.
    ASSERT_EQ(v().removed(view_), V3_OK);
    expect_one_gesture_each(before);
}

TEST_F(EditorViewTest, RemovalWhileTheHostWaitsInScheduleFrameEndsTheThreadFirst) {
    attach_and_wait();
    // Copied now, to be looked up after the view's thread has ended.
    const pid_t editor = surface_.editor_thread;
    surface_.hold_schedule = true;
    ASSERT_TRUE(testkit::wait_until([&] { return surface_.in_schedule.load(); }));
    std::atomic<bool> removed{false};
    std::atomic<pid_t> host_ui_id{0};
    std::thread host_ui([&] {
        // Published before the removal starts, so the test's thread can look up this thread's
        // state while it is blocked.
        host_ui_id = ::gettid();
        EXPECT_EQ(v().removed(view_), V3_OK);
        // Set straight after the removal returns; callbacks from then on count as late.
        surface_.finished = true;
        removed = true;
    });
    // The host's thread is in the removal, waiting (or, wrongly, already through it).
    ASSERT_TRUE(testkit::wait_until(
        [&] { return removed.load() || (host_ui_id.load() != 0 && thread_waits(host_ui_id.load())); }));
    EXPECT_FALSE(removed.load());  // the view waits for the thread, which waits for the host
    // Must come before the join: the removal waits for the editor thread, which can't leave the
    // schedule callback until this is false.
    surface_.hold_schedule = false;
    host_ui.join();
    // A thread the removal left running would call the host once more before it ends.
    ASSERT_TRUE(testkit::wait_until([&] { return !thread_exists(editor); }));
    // Checked only once the thread is gone, when no further call from it can arrive.
    EXPECT_EQ(surface_.late_calls.load(), 0);
}

TEST_F(EditorViewTest, ReleasingTheViewMidDragEndsTheGestureAndCallsNothingAfter) {
    attach_and_wait();
    const pid_t editor = surface_.editor_thread;
    const auto at = find("Threshold");
    ASSERT_TRUE(at);
    // Presses and moves twice but doesn't let go, so the gesture is still open when the view is
    // released.
    surface_.play({{rec(1, at->first, at->second)},
                   {rec(2, at->first, at->second)},
                   {rec(1, at->first, at->second - 20)},
                   {rec(1, at->first, at->second - 40)}});
    const auto id = std::to_string(*domain::ParameterAddress::to_id({domain::ParameterKind::ModuleControl, 0, 0}));
    auto log = surface_.edit_log();
    // Stops here on an empty log, for which front() below would be undefined.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "begin " + id);
    EXPECT_EQ(std::count(log.begin(), log.end(), "end " + id), 0);
    // The host lets the view go without removing it first.
    release(view_);
    // Keeps TearDown from releasing the same reference a second time.
    view_ = nullptr;
    surface_.finished = true;
    log = surface_.edit_log();
    EXPECT_EQ(log.back(), "end " + id);
    ASSERT_TRUE(testkit::wait_until([&] { return !thread_exists(editor); }));
    EXPECT_EQ(surface_.late_calls.load(), 0);
}

TEST_F(EditorViewTest, AHugeSizeIsLimitedBeforeAnythingIsAllocated) {
    // At four bytes a pixel this would need 40 GB. It is set before the attach, so the very first
    // frame already has to come out limited.
    v3_view_rect huge{0, 0, 100000, 100000};
    ASSERT_EQ(v().on_size(view_, &huge), V3_OK);
    attach_and_wait();
    {
        std::lock_guard<std::mutex> g(surface_.m);
        // 8192 x 2048 is 16777216 pixels, or 64 MiB at four bytes each. The square that was asked
        // for isn't kept square.
        EXPECT_EQ(surface_.width, 8192u);
        EXPECT_EQ(surface_.height, 2048u);
    }
    ASSERT_EQ(v().removed(view_), V3_OK);
}

// The surface host loads the bundle as a host does; opening Edit and clicking Bypass is one
// gesture of the bypass parameter.
TEST(SurfaceHost, ClickingEditThenBypassIsOneBypassGesture) {
    const fs::path out = fs::temp_directory_path() / ("kestova-surface-host-test-" + std::to_string(::getpid()));
    fs::remove_all(out);
    // The variables stand in front of the command, so they apply to the child process alone. The
    // quotes keep paths with spaces in one piece.
    const std::string command = "KESTOVA_DATA_HOME='" + (out / "data").string() + "' KESTOVA_UI_DUMP='" +
                                (out / "dump").string() + "' '" + KESTOVA_BUILD_DIR +
                                "/kestova-surface-host' --frames '" + (out / "frames").string() +
                                "' --click-label Edit --click-label Bypass";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string log;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) log += buffer;
    // The output is read to its end first, so the child can't block on a full pipe while pclose
    // waits for it to exit.
    EXPECT_EQ(::pclose(pipe), 0) << log;
    const std::string bypass = std::to_string(domain::parameter::kBypassId);
    // Searched as one block, so the three calls must follow each other with nothing in between.
    EXPECT_NE(log.find("begin " + bypass + "\nperform " + bypass + " 1\nend " + bypass + "\n"), std::string::npos)
        << log;
    EXPECT_TRUE(fs::exists(out / "frames" / "frame-0001.png"));
    fs::remove_all(out);
}

// Runs the surface host with these arguments; its exit status and standard output.
std::pair<int, std::string> run_surface_host(const fs::path& out, const std::string& args) {
    // args goes to the shell as it is, so callers must quote labels and paths that contain spaces.
    const std::string command = "KESTOVA_DATA_HOME='" + (out / "data").string() + "' KESTOVA_UI_DUMP='" +
                                (out / "dump").string() + "' '" + KESTOVA_BUILD_DIR + "/kestova-surface-host' " + args;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, ""};
    std::string log;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) log += buffer;
    const int status = ::pclose(pipe);
    // The exit code means something only after a normal exit; any other end gives -1, the same as
    // a pipe that couldn't be opened.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, log};
}

// Removing a module changes no parameter: the host hears of it through setDirty alone.
TEST(SurfaceHost, RemovingAModuleMarksTheProjectDirty) {
    const fs::path out = fs::temp_directory_path() / ("kestova-surface-host-dirty-" + std::to_string(::getpid()));
    fs::remove_all(out);
    const auto [status, log] = run_surface_host(out, "--click-label 'Remove Noise Gate'");
    EXPECT_EQ(status, 0) << log;
    // Shows that the click took place; without it, the missing "begin " below would prove little.
    EXPECT_NE(log.find("click Remove Noise Gate\n"), std::string::npos) << log;
    EXPECT_NE(log.find("dirty 1\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("begin "), std::string::npos) << log;
    fs::remove_all(out);
}

// --help prints the usage and loads nothing; --bundle takes the bundle folder as a host names it.
TEST(SurfaceHost, HelpPrintsTheUsageAndTheBundleMayBeItsFolder) {
    const fs::path out = fs::temp_directory_path() / ("kestova-surface-host-args-" + std::to_string(::getpid()));
    fs::remove_all(out);
    for (const char* help : {"--help", "-h"}) {
        const auto [status, log] = run_surface_host(out, help);
        EXPECT_EQ(status, 0) << help;
        // rfind with position 0 can match only at the very start, so the usage must be the first
        // thing printed.
        EXPECT_EQ(log.rfind("usage: kestova-surface-host [--bundle PATH]", 0), 0u) << log;
        EXPECT_NE(log.find("--click-label TEXT"), std::string::npos) << log;
        // The line that a real run prints, as the loop below expects it; its absence shows that
        // --help ran no turns.
        EXPECT_EQ(log.find("\nframes "), std::string::npos) << log;
    }
    const std::string bundle = std::string(KESTOVA_BUILD_DIR) + "/Kestova.vst3";
    // The folder, the folder with a trailing slash and the path from module_path() must all load.
    for (const std::string& path : {bundle, bundle + "/", module_path()}) {
        const auto [status, log] = run_surface_host(out, "--turns 3 --bundle '" + path + "'");
        EXPECT_EQ(status, 0) << path << "\n" << log;
        EXPECT_NE(log.find("\nframes "), std::string::npos) << path << "\n" << log;
    }
    const auto [status, log] = run_surface_host(out, "--turns 3 --bundle '" + (out / "Missing.vst3").string() + "'");
    // Exactly 1, so a crash, which would not give that code, can't pass for a reported error.
    EXPECT_EQ(status, 1) << log;
    fs::remove_all(out);
}

TEST(HostBridge, CustomResponseIsPreparedAgainForANewRate) {
    void* made = nullptr;
    ASSERT_EQ(create_component(v3_component_iid, &made), V3_OK);
    Instance plug(made);
    ASSERT_EQ(plug.setup(48000), V3_OK);
    auto source = std::make_shared<storage::custom_ir::DecodedIr>();
    source->name = "room";
    // Neither 48000 nor 96000, so the response has to be converted for both rates.
    source->sample_rate = 44100;
    source->mono.assign(2000, 0.0f);
    // A repeating ramp from -3 to 3 under a decay: sample 0 is -3 and sample 6 about 2.91. The
    // 3.0f makes the subtraction a float one, so a remainder of 0 doesn't wrap around.
    for (std::size_t i = 0; i < source->mono.size(); ++i) source->mono[i] = std::exp(-0.005f * i) * ((i % 7) - 3.0f);
    auto bridge = testing::host_bridge(plug.component);
    // The bridge gets the decoded source along with the prepared response; preparing for another
    // rate starts from the source.
    bridge->set_custom_ir(storage::custom_ir::prepare(*source, 48000), source);
    EXPECT_EQ(custom_ir(plug.component)->samples, storage::custom_ir::prepare(*source, 48000)->samples);
    // Only the rate changes here. set_custom_ir isn't called again, so the new response has to
    // come from setup itself.
    ASSERT_EQ(plug.setup(96000), V3_OK);
    const auto at_96k = storage::custom_ir::prepare(*source, 96000);
    EXPECT_EQ(custom_ir(plug.component)->samples, at_96k->samples);
    // The two rates give different lengths, so the comparison above can't have passed with the old
    // response still in place.
    EXPECT_NE(at_96k->samples.size(), storage::custom_ir::prepare(*source, 48000)->samples.size());
}

}  // namespace
}  // namespace kestova::plugin::vst3::test
