#pragma once
// The host's side of the plug-in's own edits: what the editor's bridge tells the host when the
// user moves a control (an edit and its gesture) or changes what no parameter carries. The plug-in
// format implements it over the host's handler; once the plug-in object is gone it reaches no
// host. Any thread may call it; it never waits for the engine lock.

#include <cstdint>

namespace kestova::plugin::core {

class HostHandler {
public:
    virtual ~HostHandler() = default;

    virtual void begin_edit(std::uint16_t id) = 0;
    virtual void perform_edit(std::uint16_t id, float normalized) = 0;
    virtual void end_edit(std::uint16_t id) = 0;
    // The project changed in a way no parameter carries, so that the host asks before closing.
    virtual void mark_dirty() = 0;
};

}  // namespace kestova::plugin::core
