// qv/control_channel/outbox.hpp - how the rest of the agent hands a message to the running client.
//
// The control service puts the running client's handle into the outbox while the channel runs and
// takes it out when it stops. `send` queues on the client and never waits; with no client running
// the message is dropped and logged "control.send.dropped" (DEBUG, `kind`).
//
// Lives on: any thread; the lock guards only the copy of the handle.
#pragma once

#include <mutex>
#include <optional>

#include "qv/control_channel/client.hpp"
#include "qv/control_channel/messages.hpp"

namespace qv::control_channel {

class Outbox {
 public:
  void set_client(std::optional<ClientHandle> client);
  void send(OutboundMessage message);

 private:
  std::mutex mutex_;  // guards the slot while a caller copies the handle out
  std::optional<ClientHandle> client_;
};

}  // namespace qv::control_channel
