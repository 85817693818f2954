/*
 * Checks how a host's input records turn into gui_core input, and the rules around them for
 * presenting frames, limiting their size, cursor codes and wait times. The record tests build
 * records with rec(), put them in a BatchHost and call pump(), which points the host's descriptor
 * at the batch and runs embedded::pump_host_events once. Events and modifiers are then read from
 * the returned input, and the dark and language hints from the SurfaceHost, which also carries
 * state from one pump to the next. The other tests call their functions directly with fixed
 * values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <variant>
#include <vector>

#include "platform/editor/embedded.hpp"
#include "platform/editor/surface_editor.hpp"

namespace kestova::platform::editor {
namespace {

using namespace std::chrono_literals;

// A host whose read_events hands out one prepared batch.
struct BatchHost {
    std::vector<SurfaceInputEvent> batch;
    std::uint32_t answer_extra = 0;  // a host that claims more records than it may
    std::uint32_t capacity_seen = 0;
    // Copies no more than capacity records but adds answer_extra to the count it returns, so the
    // answer can exceed what was written. The batch is not consumed: a second pump reads the same
    // records unless the test clears them.
    static std::uint32_t read(void* c, void* out, std::uint32_t capacity) {
        auto& h = *static_cast<BatchHost*>(c);
        h.capacity_seen = capacity;
        const auto n = std::min<std::size_t>(capacity, h.batch.size());
        std::memcpy(out, h.batch.data(), n * sizeof(SurfaceInputEvent));
        return static_cast<std::uint32_t>(n) + h.answer_extra;
    }
};

// Arguments left out are zero, so a call spells out only the fields its case depends on.
SurfaceInputEvent rec(std::uint32_t kind, std::int32_t argument = 0, std::uint8_t modifiers = 0, std::uint32_t code = 0,
                      float x = 0, float y = 0) {
    SurfaceInputEvent r;
    r.kind = kind;
    r.argument = argument;
    r.modifiers = modifiers;
    r.code = code;
    r.x = x;
    r.y = y;
    return r;
}

// The descriptor keeps a plain pointer to batch, so batch must outlive each read through host. The
// input is new on each call, so its events are those of this pump alone.
gui_core::RawInput pump(BatchHost& batch, SurfaceHost& host) {
    host.descriptor.context = &batch;
    host.descriptor.read_events = &BatchHost::read;
    gui_core::RawInput input;
    embedded::pump_host_events(input, host);
    return input;
}

TEST(SurfaceRecords, SkippedRecordsStillSetTheModifiersAndTheLastRecordWins) {
    // Only the first record gives an event. The modifiers run 0, 0x02, 0x05, 0x01 through the four
    // records, so shift alone remains at the end even though the last three are skipped.
    BatchHost batch{{rec(1, 0, 0, 0, 10, 20), rec(6, 0, 0x02, 36), rec(2, 3, 0x01 | 0x04), rec(99, 0, 0x01)}};
    SurfaceHost host;
    const gui_core::RawInput input = pump(batch, host);
    EXPECT_EQ(batch.capacity_seen, 64u);
    ASSERT_EQ(input.events.size(), 1u);
    const auto* moved = std::get_if<gui_core::event::PointerMoved>(&input.events[0]);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->pos.x, 10.0f);
    EXPECT_EQ(moved->pos.y, 20.0f);
    gui_core::Modifiers shift;
    shift.shift = true;
    EXPECT_EQ(input.modifiers, shift);
    // The state carries over into the next frame.
    batch.batch.clear();
    EXPECT_EQ(pump(batch, host).modifiers, shift);
}

TEST(SurfaceRecords, KindsBecomeTheirEventsAndHints) {
    struct Case {
        const char* name;
        SurfaceInputEvent record;
        std::size_t events;
        // An empty optional here and in language means that the record must leave that hint unset.
        std::optional<bool> dark;
        std::optional<std::uint32_t> language;
    };
    // The two kinds of bad value differ: language 10 still sets the hint, to 0, while a bad scalar
    // leaves no trace. 0xD800 is the first surrogate and 0x110000 is one past the last Unicode
    // scalar, 0x10FFFF.
    const std::vector<Case> cases = {
        {"dark from the argument", rec(10, 1), 0, true, std::nullopt},
        {"dark from x above one half", rec(10, 0, 0, 0, 0.75f), 0, true, std::nullopt},
        {"x of exactly one half is light", rec(10, 0, 0, 0, 0.5f), 0, false, std::nullopt},
        {"a language in range", rec(12, 5), 0, std::nullopt, 5u},
        {"a language out of range is English", rec(12, 10), 0, std::nullopt, 0u},
        {"a surrogate scalar is skipped", rec(8, 0, 0, 0xD800), 0, std::nullopt, std::nullopt},
        {"a scalar above the range is skipped", rec(8, 0, 0, 0x110000), 0, std::nullopt, std::nullopt},
        {"a control character is passed on", rec(8, 0, 0, 0x09), 1, std::nullopt, std::nullopt},
        {"key code 35 is Z", rec(6, 0, 0, 35), 1, std::nullopt, std::nullopt},
        {"key code 0 is skipped", rec(7, 0, 0, 0), 0, std::nullopt, std::nullopt},
        {"the middle button", rec(3, 2), 1, std::nullopt, std::nullopt},
        {"wheel and leave", rec(5, 0, 0, 0, 1, -2), 1, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // A new batch and host for each case keep a hint set by one from showing up in the next.
        BatchHost batch{{c.record}};
        SurfaceHost host;
        const auto input = pump(batch, host);
        EXPECT_EQ(input.events.size(), c.events) << c.name;
        EXPECT_EQ(host.pending_dark, c.dark) << c.name;
        EXPECT_EQ(host.pending_language, c.language) << c.name;
    }
    BatchHost text{{rec(8, 0, 0, 0x20AC)}};
    SurfaceHost host;
    const auto input = pump(text, host);
    ASSERT_EQ(input.events.size(), 1u);
    // U+20AC takes three bytes in UTF-8. std::get throws if the event is of another type, which
    // fails the test.
    EXPECT_EQ(std::get<gui_core::event::Text>(input.events[0]).text, "\xE2\x82\xAC");
}

TEST(SurfaceRecords, AnAnswerAboveTheCapacityCountsAsTheCapacity) {
    BatchHost batch;
    // The host writes 64 records and claims 1064. Each kind 4 record gives one event, so 64 events
    // show that nothing past the written records was read.
    batch.batch.assign(64, rec(4));
    batch.answer_extra = 1000;
    SurfaceHost host;
    EXPECT_EQ(pump(batch, host).events.size(), 64u);
}

TEST(SurfaceRecords, DescriptorPresentsOnlyFramesThatFitTheBuffer) {
    struct Seen {
        int frames = 0;
    } seen;
    FrameSurfaceDescriptor d;
    d.context = &seen;
    // A lambda without captures converts to the plain function pointer, so the counter has to come
    // in through the context.
    d.present = [](void* c, const std::uint32_t*, std::uint32_t, std::uint32_t) { ++static_cast<Seen*>(c)->frames; };
    // Twelve pixels hold exactly the 4 by 3 frame. The 4 by 4 one would need 16, and the one of
    // zero width is empty, so present runs once.
    std::vector<std::uint32_t> pixels(12);
    d.present_frame(pixels.data(), pixels.size(), 4, 3);
    d.present_frame(pixels.data(), pixels.size(), 4, 4);
    d.present_frame(pixels.data(), pixels.size(), 0, 3);
    EXPECT_EQ(seen.frames, 1);
    EXPECT_EQ(d.read(nullptr, 0), 0u);  // no host call: read_events is null here
}

TEST(SurfaceRecords, FrameSizeIsLimitedWithTheHeightGivingWayFirst) {
    // The expected sizes fit a limit of 16,777,216 pixels: 4096 by 4096 reaches it and passes
    // unchanged. A width cut to 8192 leaves room for 2048 rows. A zero width is raised to 1.
    EXPECT_EQ(limit_frame_size(100000, 100000), (FrameSize{8192, 2048}));
    EXPECT_EQ(limit_frame_size(0, 600), (FrameSize{1, 600}));
    EXPECT_EQ(limit_frame_size(4096, 4096), (FrameSize{4096, 4096}));
    EXPECT_EQ(limit_frame_size(8192, 8192), (FrameSize{8192, 2048}));
}

TEST(SurfaceRecords, CursorShapesMapToTheHostCodes) {
    using C = gui_core::CursorIcon;
    // Crosshair and the diagonal resize share code 0 with the default cursor.
    const std::vector<std::pair<C, std::uint32_t>> table = {
        {C::Default, 0},     {C::Crosshair, 0},   {C::PointingHand, 1},     {C::Text, 2},       {C::ResizeVertical, 3},
        {C::ResizeNorth, 3}, {C::ResizeSouth, 3}, {C::ResizeHorizontal, 4}, {C::ResizeEast, 4}, {C::ResizeWest, 4},
        {C::Grab, 5},        {C::Grabbing, 6},    {C::ResizeNorthEast, 0},
    };
    // The icon's number is printed on failure to tell which row was wrong.
    for (const auto& [icon, code] : table) EXPECT_EQ(embedded::cursor_code(icon), code) << static_cast<int>(icon);
}

TEST(SurfacePacing, WaitsFollowTheFrameTimeTheDeadlineAndTheIdleCap) {
    struct Case {
        const char* name;
        bool drew;
        std::chrono::nanoseconds elapsed;
        std::optional<std::chrono::nanoseconds> deadline;
        // Empty means that the next turn runs at once, without a timer.
        std::optional<std::uint32_t> ms;
    };
    // A 4 ms drawing turn leaves 12 ms of a frame of about 16, and a 20 ms one leaves nothing.
    // With a deadline 20 ms away the wait is 20 instead of 12. The 300 us deadline becomes 1 ms,
    // so a short wait is not mistaken for one that is already due.
    const std::vector<Case> cases = {
        {"idle without a deadline", false, 1ms, std::nullopt, 25u},
        {"a 4 ms drawing turn", true, 4ms, std::nullopt, 12u},
        {"a drawing turn longer than a frame runs again at once", true, 20ms, std::nullopt, std::nullopt},
        {"a later deadline after drawing", true, 4ms, 20ms, 20u},
        {"a far deadline is capped at 25", true, 1ms, 500ms, 25u},
        {"idle with a deadline due now", false, 0ms, 0ms, std::nullopt},
        {"idle with a deadline under a millisecond", false, 0ms, 300us, 1u},
    };
    for (const Case& c : cases) EXPECT_EQ(schedule_ms(turn_wait(c.drew, c.elapsed, c.deadline)), c.ms) << c.name;
}

}  // namespace
}  // namespace kestova::platform::editor
