// control_channel/src/outbox.cpp - the client slot and the non-blocking send.
#include "qv/control_channel/outbox.hpp"

#include <utility>

#include "client_core.hpp"

namespace qv::control_channel {

void Outbox::set_client(std::optional<ClientHandle> client) {
  std::lock_guard lock(mutex_);
  client_ = std::move(client);
}

void Outbox::send(OutboundMessage message) {
  std::optional<ClientHandle> client;
  {
    std::lock_guard lock(mutex_);
    client = client_;
  }
  if (!client) {
    kControlLog.debug("control.send.dropped", {{"kind", kind(message)}});
    return;
  }
  static_cast<void>(client->send(std::move(message)));  // a closed queue drops it, as a stopped client would
}

}  // namespace qv::control_channel
