// The built program's window as a hand meets it, on an X server of the test's own (Xvfb) with a
// window manager (openbox) where moves and resizes need one: no audio device, a temporary HOME
// and data folder, input through XTest in small steps, and what the window shows read from its
// accessibility dump. Every wait is on the event, with a generous limit for a loaded machine
// running the program under a sanitizer.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "program_under_test.hpp"
#include "testkit/required.hpp"
#include "testkit/spawn.hpp"
#include "testkit/wait.hpp"
#include "testkit/x_input.hpp"
#include "testkit/xvfb.hpp"

namespace kestova::app::standalone {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using program_under_test::read_dump;
using program_under_test::Record;
using testkit::slurp;

constexpr auto kStartLimit = 90s;
constexpr auto kActionLimit = 20s;
const std::string kClass = "kestova";

// The dump is a file the program rewrites: it is read again at a hand's pace, not as fast as
// the loop could.
bool wait_for(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
    return testkit::wait_until(cond, limit, 50ms);
}

std::optional<Record> find(const std::vector<Record>& records, const std::function<bool(const Record&)>& pred) {
    for (const Record& r : records)
        if (pred(r)) return r;
    return std::nullopt;
}

std::optional<Record> label(const std::vector<Record>& records, std::string_view text) {
    return find(records, [&](const Record& r) { return r.role == "label" && r.value == text; });
}

// Whether an area that starts just above `first` (a scrolled list's viewport, not the rail
// around it) holds both `first` and `later` wholly: the later row is shown, not clipped away.
bool shown_together(const std::vector<Record>& records, const Record& first, const Record& later) {
    return find(records,
                [&](const Record& r) {
                    return r.role == "unknown" && r.y0 <= first.y0 && r.y0 >= first.y0 - 8 && r.contains(first) &&
                           r.contains(later);
                })
        .has_value();
}

// The split dividers between the rails and the rack, left to right: narrow full-height strips.
std::vector<Record> dividers(const std::vector<Record>& records) {
    std::vector<Record> out;
    for (const Record& r : records)
        if (r.role == "unknown" && r.x1 - r.x0 <= 9 && r.x1 - r.x0 >= 6 && r.y1 - r.y0 > 400 && r.y0 > 40)
            out.push_back(r);
    std::sort(out.begin(), out.end(), [](const Record& a, const Record& b) { return a.x0 < b.x0; });
    return out;
}

class WindowInput : public ::testing::Test {
protected:
    void TearDown() override {
        for (pid_t* p : {&app_, &wm_}) {
            if (*p <= 0) continue;
            ::kill(*p, SIGKILL);
            ::waitpid(*p, nullptr, 0);
            *p = -1;
        }
        if (HasFailure()) std::cerr << "--- the program's and openbox's output:\n" << slurp(dir_ / "log") << "\n---\n";
        x_input_.close();
        x_.stop();
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // The program on a fresh X server, with openbox managing it when asked; returns once the
    // window is shown and its dump written.
    void start(bool window_manager) {
        dir_ = fs::temp_directory_path() / ("kestova-window-input-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "home");
        if (const std::string why = x_.start(); !why.empty()) KESTOVA_COMPONENT_MISSING("x11", why);
        ASSERT_TRUE(x_input_.open(x_.display())) << "no XTest on " << x_.display();
        // No audio device: no JACK server by this name, none started.
        const auto env = program_under_test::process_environment(
            program_under_test::environment(dir_, x_.display(), "kestova-none-" + std::to_string(::getpid())));
        const testkit::SpawnOutput log{.out = dir_ / "log", .err = dir_ / "log", .append = true};
        if (window_manager) {
            wm_ = testkit::spawn({"openbox", "--sm-disable"}, env, log);
            if (wm_ <= 0) KESTOVA_COMPONENT_MISSING("openbox", "openbox (package openbox) could not be started");
            // As on a desktop, the manager has the screen before the program maps its window.
            ASSERT_TRUE(wait_for([&] { return x_input_.window_manager_running(); }, kStartLimit))
                << "openbox did not come up; it " << testkit::child_state(wm_);
        }
        app_ = testkit::spawn({std::string(KESTOVA_BUILD_DIR) + "/kestova"}, env, log);
        ASSERT_GT(app_, 0);
        ASSERT_TRUE(wait_for([&] { return x_input_.window_origin(kClass).has_value(); }, kStartLimit))
            << "the program's window did not appear; the program " << testkit::child_state(app_)
            << (window_manager ? ", openbox " + testkit::child_state(wm_) : "");
        ASSERT_TRUE(wait_for([&] { return !dump().empty(); }, kStartLimit)) << "no dump";
    }

    std::vector<Record> dump() const { return read_dump(program_under_test::dump_file(dir_)); }

    // The rig list and the master strip are shown at their measured sizes.
    bool layout_settled() const {
        const auto records = dump();
        const auto yours = label(records, "YOURS");
        const auto first_rig = find(records, [](const Record& r) {
            return r.role == "button" && r.name == "Zaravad Uvivoz Avedo" && r.x0 < 100;
        });
        const auto output = label(records, "Output");
        const auto peak = label(records, "Peak");
        return yours && first_rig && output && peak && shown_together(records, *yours, *first_rig) &&
               shown_together(records, *output, *peak);
    }

    // Before a hand acts: the layout has settled and the window manager has placed the window, so
    // the points read from the dump and the window's origin are where the pointer will land.
    void wait_until_placed() {
        ASSERT_TRUE(wait_for([&] { return layout_settled(); }, kStartLimit)) << "the layout did not settle";
        std::pair<int, int> last_origin{-2, -2}, last_size{-2, -2};
        ASSERT_TRUE(wait_for(
            [&] {
                const auto o = origin(), z = size();
                const bool same = o == last_origin && z == last_size;
                last_origin = o;
                last_size = z;
                return same;
            },
            kStartLimit))
            << "the window did not come to rest";
    }
    std::pair<int, int> origin() const { return x_input_.window_origin(kClass).value_or(std::pair{-1, -1}); }
    std::pair<int, int> size() const { return x_input_.window_size(kClass).value_or(std::pair{-1, -1}); }

    // Presses at a point of the window, moves by (dx, dy) in steps of at most `step` points,
    // each step seen by the window before the next, then lets go. With `step_followed`, each
    // step waits until that holds for the way gone so far, as a hand that pauses to look.
    void drag(float x, float y, int dx, int dy, int step, const std::function<bool()>& followed,
              const std::function<bool(int, int)>& step_followed = {}) {
        const auto [ox, oy] = origin();
        int px = ox + static_cast<int>(x), py = oy + static_cast<int>(y);
        x_input_.move_pointer(px, py);
        std::this_thread::sleep_for(150ms);
        x_input_.primary_button(true);
        std::this_thread::sleep_for(100ms);
        const int steps = std::max(1, (std::max(std::abs(dx), std::abs(dy)) + step - 1) / step);
        for (int i = 1; i <= steps; ++i) {
            x_input_.move_pointer(px + dx * i / steps, py + dy * i / steps);
            std::this_thread::sleep_for(30ms);
            if (step_followed) {
                EXPECT_TRUE(wait_for([&] { return step_followed(dx * i / steps, dy * i / steps); }, kActionLimit))
                    << "step " << i << " of " << steps << " was not followed";
            }
        }
        // Held until the window has followed, so a slow frame cannot turn the drag into a click.
        EXPECT_TRUE(wait_for(followed, kActionLimit));
        x_input_.primary_button(false);
        std::this_thread::sleep_for(200ms);
    }

    fs::path dir_;
    testkit::Xvfb x_;
    testkit::XInput x_input_;
    pid_t app_ = -1, wm_ = -1;
};

TEST_F(WindowInput, UntouchedWithoutAudioItShowsTheFactoryRigsAndTheMasterStripOnceItsLayoutSettles) {
    start(false);
    if (HasFatalFailure()) return;
    // Nothing touches the window: the frames it draws on its own must settle its layout. The
    // limit only stands for a slow machine; a settled window needs two or three frames.
    EXPECT_TRUE(wait_for([&] { return layout_settled(); }, 10s))
        << "the rig list or the master strip is still clipped to its first size";
}

TEST_F(WindowInput, DraggingEitherDividerResizesItsColumnsAndNotTheWindow) {
    start(true);
    if (HasFatalFailure()) return;
    wait_until_placed();
    if (HasFatalFailure()) return;
    const std::pair<int, int> window = size();
    ASSERT_GT(window.first, 0);
    struct Case {
        std::size_t divider;
        int dx;
    };
    for (const Case c : {Case{1, -60}, Case{0, 40}}) {
        SCOPED_TRACE(testing::Message() << "divider " << c.divider);
        const auto before = dividers(dump());
        ASSERT_EQ(before.size(), 2u);
        const Record d = before[c.divider];
        // The divider follows once the pointer has gone past the click distance (6 points).
        const auto followed = [&] {
            const auto now = dividers(dump());
            return now.size() == 2 && std::abs(now[c.divider].x0 - (d.x0 + static_cast<float>(c.dx))) <= 8.0f;
        };
        drag(d.cx(), d.cy(), c.dx, 0, 4, followed);
        EXPECT_EQ(size(), window) << "the divider resized the window";
        const auto after = dividers(dump());
        EXPECT_TRUE(followed()) << "the column did not follow the divider: it was at " << d.x0 << ", wanted at "
                                << d.x0 + static_cast<float>(c.dx) << ", now at "
                                << (after.size() == 2 ? after[c.divider].x0 : -1.0f);
    }
}

TEST_F(WindowInput, DraggingTheTitleBarMovesTheWindowByTheDrag) {
    start(true);
    if (HasFatalFailure()) return;
    wait_until_placed();
    if (HasFatalFailure()) return;
    const auto brand = find(dump(), [](const Record& r) { return r.role == "unknown" && r.y0 < 20 && r.x0 > 40; });
    ASSERT_TRUE(brand);
    struct Case {
        const char* where;
        float x, y;
        int dx, dy, step;
        bool pauses = false;  // after each step, until the window has followed it
    };
    // A window that has caught up with one step sees the pointer where it saw it before, so the
    // next step of the same size brings no motion into the window: the move must not wait for one.
    const Case cases[] = {
        {"the empty bar, slowly", 700, 22, 40, 30, 1},
        {"the empty bar, fast", 700, 22, -80, 40, 20},
        {"the empty bar, a pause after each step", 700, 22, 60, -45, 15, true},
        {"the brand text", brand->cx(), brand->cy(), 50, 20, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const auto [x0, y0] = origin();
        const auto moved_by = [&, x0 = x0, y0 = y0](int dx, int dy) { return origin() == std::pair{x0 + dx, y0 + dy}; };
        drag(
            c.x, c.y, c.dx, c.dy, c.step, [&] { return moved_by(c.dx, c.dy); },
            c.pauses ? std::function<bool(int, int)>(moved_by) : nullptr);
        EXPECT_EQ(origin(), (std::pair{x0 + c.dx, y0 + c.dy}));
        EXPECT_EQ(size().first, 1180) << "the drag resized the window";
    }
}

TEST_F(WindowInput, AQuickClickOnTheRigSearchTakesTheLettersTypedNext) {
    start(false);
    if (HasFatalFailure()) return;
    wait_until_placed();
    if (HasFatalFailure()) return;
    const auto field = find(dump(), [](const Record& r) { return r.role == "text_input"; });
    ASSERT_TRUE(field);
    const auto [ox, oy] = origin();
    ASSERT_TRUE(x_input_.focus_window(kClass));
    // Press and release together, as a touchpad tap or a tool's click sends them.
    x_input_.tap(ox + static_cast<int>(field->cx()), oy + static_cast<int>(field->cy()));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(x_input_.type("metal"));
    EXPECT_TRUE(wait_for(
        [&] {
            const auto f = find(dump(), [](const Record& r) { return r.role == "text_input"; });
            return f && f->value == "metal";
        },
        kActionLimit))
        << "the letters did not reach the search field";
}

}  // namespace
}  // namespace kestova::app::standalone
