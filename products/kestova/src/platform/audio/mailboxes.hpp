// The two mailboxes from the UI thread to the renderer: rack snapshots and custom impulse
// responses. Both come back on their return rings and are freed on the UI thread only.
#pragma once

#include <memory>

#include "backend/cabinet/custom.hpp"
#include "domain/rack_state.hpp"
#include "sync_core/mailbox.hpp"

namespace kestova::platform::audio {

// A custom impulse response with its convolver, prepared on the UI thread. After the renderer
// has swapped it into the chain, the box carries back whatever the chain gave up (the replaced
// response, or this one when the chain kept none), so that nothing is built or freed on the
// audio thread.
struct IrBox {
    std::shared_ptr<backend::CustomCabinet> cabinet;
};

inline constexpr std::size_t kRackReturnSlots = 8;
inline constexpr std::size_t kIrReturnSlots = 4;

using RackMailbox = sync_core::Mailbox<domain::RackState>;
using RackMailboxSender = sync_core::MailboxSender<domain::RackState>;
using RackMailboxReceiver = sync_core::MailboxReceiver<domain::RackState>;
using IrMailbox = sync_core::Mailbox<IrBox>;
using IrMailboxSender = sync_core::MailboxSender<IrBox>;
using IrMailboxReceiver = sync_core::MailboxReceiver<IrBox>;

inline sync_core::MailboxEnds<domain::RackState> make_rack_mailbox() { return RackMailbox::create(kRackReturnSlots); }
inline sync_core::MailboxEnds<IrBox> make_ir_mailbox() { return IrMailbox::create(kIrReturnSlots); }

// UI side: boxes a copy of the whole rack and publishes it (latest wins).
inline void publish_rack(RackMailboxSender& sender, const domain::RackState& rack) {
    sender.publish(std::make_unique<domain::RackState>(rack));
}

// UI side: builds the response's convolver for this engine and publishes it.
inline void publish_ir(IrMailboxSender& sender, std::shared_ptr<const backend::CabinetIr> ir) {
    sender.publish(std::make_unique<IrBox>(IrBox{backend::prepare_custom_cabinet(std::move(ir))}));
}

}  // namespace kestova::platform::audio
