// The one message of the status line: a text, a kind and when it was set.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestova::shared {

// The text as the status line may show it: control characters (C0, DEL, C1, so NUL too),
// bidirectional marks, embeddings, overrides and isolates, and bytes that are not UTF-8 each
// become U+FFFD. Texts reach the status line from file names, device names and the system's
// error texts; a raw control draws as a box and a bidirectional control reorders what follows.
std::string printable_status_text(std::string_view text);
// The same into `out`, in its storage.
void printable_status_text_into(std::string_view text, std::string& out);

class StatusNotice {
public:
    using Clock = std::chrono::steady_clock;

    enum Kind : std::uint8_t { Info = 0, Error = 1, AudioError = 2 };

    // Information notices are dropped once more than this has passed since they were set.
    static constexpr std::chrono::seconds kInfoLifetime{6};

    // The text is kept as printable_status_text gives it.
    void set(std::uint8_t kind, std::string_view text, Clock::time_point now = Clock::now());
    void set_error(std::string_view text, Clock::time_point now = Clock::now()) { set(Error, text, now); }
    void set_info(std::string_view text, Clock::time_point now = Clock::now()) { set(Info, text, now); }
    void clear() { text_.reset(); }

    // Drops an information notice older than its lifetime (exactly 6 s still shows).
    void expire(Clock::time_point now = Clock::now());

    bool present() const { return text_.has_value(); }
    const std::optional<std::string>& text() const { return text_; }
    std::uint8_t kind() const { return kind_; }
    bool is_error() const { return present() && kind_ != Info; }

private:
    std::optional<std::string> text_;
    std::uint8_t kind_ = Info;
    Clock::time_point set_at_{};
};

}  // namespace kestova::shared
