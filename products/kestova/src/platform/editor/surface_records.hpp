#pragma once
// The frame-surface protocol: the host's 48-byte descriptor (a context and four callbacks) and its
// 24-byte input records. The host owns the on-screen surface; the editor thread hands it RGBA
// frames, reads its input and asks it when to run next.
//
// The host's callbacks run on the editor thread and must not wait for the host's UI thread: that
// thread may itself be waiting for the editor thread (a full message channel, or removal, which
// joins the thread), so such a wait never ends. The context and the callbacks must stay valid
// until the view is removed.

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace kestova::platform::editor {

extern "C" {
using SurfacePresentFn = void (*)(void* context, const std::uint32_t* pixels, std::uint32_t width,
                                  std::uint32_t height);
using SurfaceReadEventsFn = std::uint32_t (*)(void* context, void* records, std::uint32_t capacity);
using SurfaceScheduleFrameFn = std::uint8_t (*)(void* context, std::uint32_t delay_ms, std::uint32_t max_ms);
using SurfaceSetCursorFn = void (*)(void* context, std::uint32_t code);
}

struct FrameSurfaceDescriptor {
    std::uint32_t version = 1;
    std::uint32_t size = 48;
    void* context = nullptr;
    SurfacePresentFn present = nullptr;
    SurfaceReadEventsFn read_events = nullptr;
    SurfaceScheduleFrameFn schedule_frame = nullptr;
    SurfaceSetCursorFn set_cursor = nullptr;

    // A descriptor the view accepts: version 1 and at least 48 bytes.
    bool valid_header() const { return version == 1 && size >= 48; }
    bool has_callbacks() const {
        return present != nullptr && read_events != nullptr && schedule_frame != nullptr && set_cursor != nullptr;
    }
    // Only a frame with at least one pixel and no more than `length` pixels goes to the host.
    void present_frame(const std::uint32_t* pixels, std::size_t length, std::uint32_t width,
                       std::uint32_t height) const {
        const std::uint64_t area = std::uint64_t{width} * height;
        if (area >= 1 && area <= length) present(context, pixels, width, height);
    }
    // The host's count, never above the capacity; no call for a capacity of 0.
    std::uint32_t read(void* records, std::uint32_t capacity) const {
        if (capacity == 0) return 0;
        return std::min(read_events(context, records, capacity), capacity);
    }
    void schedule(std::uint32_t delay_ms, std::uint32_t max_ms) const {
        (void)schedule_frame(context, delay_ms, max_ms);
    }
    void cursor(std::uint32_t code) const { set_cursor(context, code); }
};
static_assert(sizeof(FrameSurfaceDescriptor) == 48);
static_assert(offsetof(FrameSurfaceDescriptor, context) == 8);
static_assert(offsetof(FrameSurfaceDescriptor, set_cursor) == 40);

enum class SurfaceEventKind : std::uint32_t {
    Move = 1,
    ButtonDown = 2,
    ButtonUp = 3,
    Leave = 4,
    Wheel = 5,
    KeyDown = 6,
    KeyUp = 7,
    Text = 8,
    HostDark = 10,
    HostLanguage = 12,
};

struct SurfaceInputEvent {
    std::uint32_t kind = 0;
    std::int32_t argument = 0;
    std::uint8_t modifiers = 0;  // bit 0 shift, 1 ctrl, 2 alt, 3 command
    std::uint8_t padding[3] = {0, 0, 0};
    std::uint32_t code = 0;
    float x = 0.0f;  // logical units
    float y = 0.0f;
};
static_assert(sizeof(SurfaceInputEvent) == 24);
static_assert(offsetof(SurfaceInputEvent, code) == 12);
static_assert(offsetof(SurfaceInputEvent, x) == 16);

// Pointer shapes the host is asked for.
enum class SurfaceCursor : std::uint32_t {
    Arrow = 0,
    PointingHand = 1,
    Text = 2,
    ResizeVertical = 3,
    ResizeHorizontal = 4,
    Grab = 5,
    Grabbing = 6,
};

// Sides at most 8192 and the area at most 16777216 pixels, the height giving way first, as for
// the child window: a host's huge size would otherwise allocate without bound.
inline constexpr std::uint32_t kMaxFrameSide = 8192;
inline constexpr std::uint64_t kMaxFrameArea = 16777216;
struct FrameSize {
    std::uint32_t width;
    std::uint32_t height;
    friend bool operator==(const FrameSize&, const FrameSize&) = default;
};
constexpr FrameSize limit_frame_size(std::uint32_t width, std::uint32_t height) {
    const std::uint32_t w = std::clamp<std::uint32_t>(width, 1, kMaxFrameSide);
    std::uint32_t h = std::clamp<std::uint32_t>(height, 1, kMaxFrameSide);
    if (std::uint64_t{w} * h > kMaxFrameArea) h = static_cast<std::uint32_t>(kMaxFrameArea / w);
    return {w, h};
}

}  // namespace kestova::platform::editor
