#pragma once
// The editor on a host's frame surface: a thread of its own ("kestova-editor-N", N the view's
// attach count) that reads the host's input records, runs the editor application in a GUI
// context, renders RGBA frames and hands them to the host, paced by the host's schedule_frame.
// The view reaches it only through a channel of at most 8 messages.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "platform/editor/editor_application.hpp"
#include "platform/editor/surface_records.hpp"
#include "platform/editor/view_message.hpp"
#include "sync_core/channel.hpp"

namespace kestova::platform::editor {

inline constexpr std::size_t kMessageCapacity = 8;
inline constexpr std::chrono::milliseconds kFrameTime{16};
inline constexpr std::chrono::milliseconds kIdleWait{25};
inline constexpr std::uint32_t kScheduleMaxMs = 100;

// The wait before the next turn: after a drawing turn the rest of a 16 ms frame (or the time until
// the repaint deadline, when later), without one the time until the deadline or 25 ms; never
// above 25 ms.
std::chrono::nanoseconds turn_wait(bool drew, std::chrono::nanoseconds since_turn_start,
                                   std::optional<std::chrono::nanoseconds> until_deadline);
// What schedule_frame is given for a wait: none for zero (the next turn starts at once), else
// whole milliseconds in 1..100.
std::optional<std::uint32_t> schedule_ms(std::chrono::nanoseconds wait);

class SurfaceEditor {
public:
    SurfaceEditor(SurfaceEditor&&) noexcept = default;
    SurfaceEditor& operator=(SurfaceEditor&&) noexcept = default;
    ~SurfaceEditor();

    // Starts the editor thread with the app; none when the thread cannot be started (the app, the
    // recorder and the channel are released then). The descriptor must carry all four callbacks.
    static std::optional<SurfaceEditor> spawn(std::unique_ptr<EditorApplication> app,
                                              const FrameSurfaceDescriptor& descriptor, std::uint32_t width,
                                              std::uint32_t height, float scale, std::uint64_t attach_number,
                                              std::unique_ptr<AccessibilityRecorder> recorder = nullptr);

    // Waits while 8 messages are pending.
    void send(const EditorViewMessage& message);
    // Sends close and waits for the thread to end: no host callback follows.
    void close_and_join();

private:
    SurfaceEditor() = default;
    sync_core::Sender<EditorViewMessage> sender_;
    std::thread thread_;
};

}  // namespace kestova::platform::editor
