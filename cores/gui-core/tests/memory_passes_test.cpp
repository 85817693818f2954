// Typed memory, frames and passes, repaint requests.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "test_support.hpp"

using namespace gui_core;

namespace {

// Checks what widgets rely on underneath: stable ids, the store that keeps values by id and type,
// the passes within a frame, and the delay after which a frame wants to be drawn again. The store
// is tested alone, by saving one map and loading the bytes into another. The pass and repaint
// tests run small closures through a headless context and read the frame's output. Marker is a
// type of the tests' own, used only for temporary values.
struct Marker {
    int v = 0;
};

TEST(Ids, SaltsAndSourcesGiveDistinctStableIds) {
    const Id a = Id::make("menu");
    EXPECT_EQ(a, Id::make(std::string("menu")));
    // A pair and a bare string give different ids even at index 0, so a numbered row cannot
    // collide with a plain child of the same name.
    EXPECT_NE(a.with("row"), a.with(std::pair<std::string_view, int>("row", 0)));
    EXPECT_NE(a.with(std::pair<std::string_view, int>("row", 0)), a.with(std::pair<std::string_view, int>("row", 1)));
    // The type of the salt counts too: the number 1 and the text "1" differ. In the next line it
    // is the order of the steps.
    EXPECT_NE(a.with(1), a.with("1"));
    EXPECT_NE(Id::make("a").with("b"), Id::make("b").with("a"));
    EXPECT_EQ(a.with("x").with("y"), Id::make("menu").with("x").with("y"));
    EXPECT_FALSE(a.is_null());
}

TEST(Memory, AnotherTypeUnderTheSameIdReadsAsAbsent) {
    IdTypeMap m;
    const Id id = Id::make("w");
    m.insert_temp<float>(id, 2.5f);
    EXPECT_EQ(m.get_temp<float>(id), 2.5f);
    EXPECT_FALSE(m.get_temp<double>(id).has_value());
    EXPECT_FALSE(m.get_temp<Marker>(id).has_value());
    m.insert_temp<Marker>(id, Marker{7});
    EXPECT_EQ(m.get_temp<Marker>(id)->v, 7);
    EXPECT_EQ(m.get_temp<float>(id), 2.5f);  // both types live side by side
    // Removing takes out one type and leaves the other under the same id; the result tells whether
    // there was anything to remove.
    EXPECT_TRUE(m.remove<float>(id));
    EXPECT_FALSE(m.get_temp<float>(id).has_value());
    EXPECT_EQ(m.get_temp<Marker>(id)->v, 7);
    EXPECT_FALSE(m.remove<float>(id));
}

TEST(Memory, PersistedValuesSurviveSaveAndLoadTemporaryOnesDoNot) {
    IdTypeMap m;
    m.insert_persisted<std::string>(Id::make("ecomp.language.selection"), "zh-CN");
    m.insert_persisted<float>(Id::make("split"), 236.0f);
    m.insert_temp<bool>(Id::make("temp"), true);
    m.insert_temp<Marker>(Id::make("marker"), Marker{3});
    const std::string bytes = m.save();

    IdTypeMap back;
    ASSERT_TRUE(back.load(bytes));
    // Still in stored form: a temporary read does not decode it.
    EXPECT_FALSE(back.get_temp<std::string>(Id::make("ecomp.language.selection")).has_value());
    // The persisted read decodes the stored form, which the temporary read above left alone.
    EXPECT_EQ(back.get_persisted<std::string>(Id::make("ecomp.language.selection")), "zh-CN");
    EXPECT_EQ(back.get_persisted<float>(Id::make("split")), 236.0f);
    EXPECT_FALSE(back.get_persisted<bool>(Id::make("temp")).has_value());
    EXPECT_FALSE(back.get_temp<Marker>(Id::make("marker")).has_value());
    // Read with the wrong type: absent, and the stored value is kept for the right one.
    EXPECT_FALSE(back.get_persisted<double>(Id::make("split")).has_value());
    // Saving again keeps entries that were never decoded.
    IdTypeMap again;
    ASSERT_TRUE(again.load(back.save()));
    EXPECT_EQ(again.get_persisted<std::string>(Id::make("ecomp.language.selection")), "zh-CN");
}

TEST(Memory, MalformedSavedMemoryIsRejectedWithoutChanges) {
    IdTypeMap m;
    // An entry from before the loads. It must be the only one after each failure: a rejected load
    // neither clears the map nor adds the part it could read.
    m.insert_temp<int>(Id::make("keep"), 1);
    for (std::string bad :
         {std::string("nonsense"), std::string("gui-memory 1\n0000000000000001 0000000000000002 99\nab\n"),
          std::string("gui-memory 1\nzz\n")}) {
        EXPECT_FALSE(m.load(bad)) << bad;
        EXPECT_EQ(m.len(), 1u);
    }
}

TEST(Passes, ActionInADiscardedPassIsAppliedOnce) {
    HeadlessContext h;
    int applied = 0;
    std::vector<int> passes_seen;
    auto ui = [&](Ui& ui) {
        passes_seen.push_back(ui.ctx().current_pass_index());
        auto r = ui.allocate_rect({{10, 10}, {60, 40}}, Sense::click_sense());
        // The click is only noted here. Both passes of the release frame see it, so acting on it
        // at once would apply it twice.
        int queued = r.clicked() ? 1 : 0;
        // Asked for in the first pass only; without this condition the frame would repeat up to
        // the cap.
        if (ui.ctx().current_pass_index() == 0) ui.ctx().request_discard("measure");
        EXPECT_EQ(ui.ctx().will_discard(), ui.ctx().current_pass_index() == 0);
        if (!ui.ctx().will_discard()) applied += queued;
    };
    h.move_pointer({20, 20});
    h.run(ui);
    h.press();
    h.run(ui);
    h.release();
    // Forgets the passes of the two earlier frames, which ran twice as well.
    passes_seen.clear();
    const auto f = h.run(ui);
    EXPECT_EQ(f.output.passes, 2);
    EXPECT_EQ(passes_seen, (std::vector<int>{0, 1}));
    EXPECT_EQ(applied, 1);
    ASSERT_EQ(f.output.discard_reasons.size(), 1u);  // only the first pass asked
    EXPECT_EQ(f.output.discard_reasons[0], "measure");
}

TEST(Passes, CapStopsAnEndlessDiscardRequest) {
    HeadlessContext h;
    // The closure asks for a discard each time, so the cap alone ends the frame, after three
    // passes.
    h.ctx().options().max_passes = 3;
    int passes = 0;
    const auto f = h.run_ctx([&](Context& c) {
        ++passes;
        c.request_discard("always");
    });
    const auto frame_before = h.ctx().frame_nr();
    EXPECT_EQ(passes, 3);
    EXPECT_EQ(f.output.passes, 3);
    EXPECT_EQ(f.output.repaint_delay, 0.0);  // draw again, since the last pass was still wrong
    // The next frame starts again at pass 0, and the three passes before it counted as one frame.
    const auto f2 = h.run_ctx([&](Context& c) { EXPECT_EQ(c.current_pass_index(), 0); });
    EXPECT_EQ(f2.output.passes, 1);
    EXPECT_EQ(h.ctx().frame_nr(), frame_before + 1);
}

TEST(Passes, FrameNumberIsSharedByPassesAndPassNumberCountsEach) {
    HeadlessContext h;
    h.simulate_discards(1);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
    h.run_ctx([&](Context& c) { seen.push_back({c.frame_nr(), c.cumulative_pass_nr()}); });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, seen[1].first);
    EXPECT_EQ(seen[1].second, seen[0].second + 1);
}

TEST(Repaint, RequestsFromOtherThreadsAndDelays) {
    HeadlessContext h;
    auto f = h.run_ctx([](Context&) {});
    EXPECT_EQ(f.output.repaint_delay, kInfinity);
    f = h.run_ctx([](Context& c) { c.request_repaint_after(0.25); });
    EXPECT_DOUBLE_EQ(f.output.repaint_delay, 0.25);

    // Atomic because the callback runs on the threads that make the requests.
    std::atomic<int> woken{0};
    h.ctx().set_request_repaint_callback([&](double) { woken.fetch_add(1); });
    // A copied Context shares the state of the original, so requests made through the threads'
    // copies reach the next frame of h.
    Context shared = h.ctx();
    std::vector<std::thread> ts;
    for (int i = 0; i < 4; ++i)
        ts.emplace_back([shared]() mutable {
            for (int k = 0; k < 100; ++k) shared.request_repaint_after(1.0);
            shared.request_repaint();
        });
    for (auto& t : ts) t.join();
    // Each request wakes once and none are merged: 4 * (100 + 1) = 404.
    EXPECT_EQ(woken.load(), 404);
    f = h.run_ctx([](Context&) {});
    // The shortest delay wins: the immediate requests beat those of 1 second.
    EXPECT_EQ(f.output.repaint_delay, 0.0);
}

}  // namespace
