// A vertical overview of a processing chain: a source pill, one node per stage with its enable
// pip, a sink pill, and connectors along which dots travel while signal flows. A click selects
// a node, its pip (or a double click) toggles it, and, when allowed, a node can be dragged to a
// new position. The strip reports what happened and leaves acting on it to the caller; the only
// thing it remembers between frames is the key of the node being dragged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ecomp/theme.hpp"
#include "gui_core/ui.hpp"

namespace ecomp {

struct SignalChainNode {
    std::string_view title;   // drawn in capitals
    std::string_view detail;  // tooltip and caption text
    std::uint64_t key = 0;    // the caller's identity of the node
    gui_core::Color32 color;
    bool enabled = true;  // false: bypassed
    bool selected = false;
};

struct SignalChainMove {
    std::uint64_t key = 0;
    std::size_t target = 0;  // positions count from 0 at the top
    friend bool operator==(const SignalChainMove&, const SignalChainMove&) = default;
};

// At most one of clicked and toggled per frame; moved only in the frame a drag is dropped.
struct SignalChainResponse {
    std::optional<std::uint64_t> clicked;
    std::optional<std::uint64_t> toggled;
    std::optional<SignalChainMove> moved;
};

class SignalChain {
public:
    // Combined with the enclosing region's id to give the strip's base id.
    explicit SignalChain(gui_core::Id id) : id_(id) {}
    // Connectors, source pill and insertion line; absent: the theme's accent.
    SignalChain& flow_color(gui_core::Color32 c) {
        flow_color_ = c;
        return *this;
    }
    SignalChain& sink_color(gui_core::Color32 c) {
        sink_color_ = c;
        return *this;
    }
    SignalChain& source_label(std::string_view s) {
        source_label_ = s;
        return *this;
    }
    SignalChain& sink_label(std::string_view s) {
        sink_label_ = s;
        return *this;
    }
    SignalChain& empty_text(std::string_view s) {
        empty_text_ = s;
        return *this;
    }
    SignalChain& pulse_period(float seconds) {
        pulse_period_ = seconds;
        return *this;
    }
    SignalChain& node_height(float h) {
        node_height_ = h;
        return *this;
    }
    SignalChain& bypassed_node_height(float h) {
        bypassed_node_height_ = h;
        return *this;
    }
    // Dots travel; the caller sets it while audio runs.
    SignalChain& live(bool on) {
        live_ = on;
        return *this;
    }
    SignalChain& reorder(bool on) {
        reorder_ = on;
        return *this;
    }
    SignalChain& twin_dots(bool on) {
        twin_dots_ = on;
        return *this;
    }
    // The caption block naming the selected node under the chain.
    SignalChain& details(bool on) {
        details_ = on;
        return *this;
    }

    SignalChainResponse show(gui_core::Ui& ui, std::span<const SignalChainNode> nodes) const;

private:
    struct Placed {
        gui_core::Rect rect;
        std::uint64_t key = 0;
    };
    void node(gui_core::Ui& ui, const Theme& theme, gui_core::Id base, const SignalChainNode& n,
              std::optional<std::uint64_t> dragged, SignalChainResponse& out, std::vector<Placed>& placed) const;
    void drop(gui_core::Ui& ui, gui_core::Id base, std::span<const SignalChainNode> nodes,
              std::span<const Placed> placed, std::uint64_t dragged, gui_core::Color32 flow,
              SignalChainResponse& out) const;

    gui_core::Id id_;
    std::optional<gui_core::Color32> flow_color_, sink_color_;
    std::string_view source_label_ = "IN";
    std::string_view sink_label_ = "OUT";
    std::string_view empty_text_;
    float pulse_period_ = 0.85f;
    float node_height_ = 22.0f;
    float bypassed_node_height_ = 18.0f;
    bool live_ = false;
    bool reorder_ = true;
    bool twin_dots_ = true;
    bool details_ = true;
};

namespace signal_chain {
// The node's widget id under the strip's base id; its pip is this id + "pip".
gui_core::Id node_id(gui_core::Id base, std::uint64_t key);
// Width of a source or sink pill for its text.
float terminal_width(std::string_view label);
// The dots' offsets down a connector (0..1 of its height) at a phase.
std::vector<float> dot_offsets(float phase, bool twin);
// The node's hover text: its detail and what the gestures do.
std::string tooltip_text(const SignalChainNode& node, bool reorder);
}  // namespace signal_chain

}  // namespace ecomp
