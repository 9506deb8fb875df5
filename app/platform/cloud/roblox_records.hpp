// platform/cloud/roblox_records.hpp - the Roblox mailbox view as the cloud reports it.
//
// One mailbox per game that relays live events to Roblox: whether it is active, the live and the
// Roblox server session it serves, the event types it takes and what is still pending. A missing
// "mailboxes" or "types" gives an empty list.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "qv/json/shape.hpp"

namespace qv::app::platform::cloud {

struct ServerSession {
  std::string session_id;
  std::string roblox_user_id;
  std::string job_id;
  std::string place_id;
  std::string selected_by;
  std::string created_at;
  std::string last_poll_at;

  friend bool operator==(const ServerSession&, const ServerSession&) = default;
};

constexpr auto json_shape(std::type_identity<ServerSession>) {
  return json::record<ServerSession>(
      "ServerSession", json::field("session_id", &ServerSession::session_id),
      json::field("roblox_user_id", &ServerSession::roblox_user_id), json::field("job_id", &ServerSession::job_id),
      json::field("place_id", &ServerSession::place_id), json::field("selected_by", &ServerSession::selected_by),
      json::field("created_at", &ServerSession::created_at), json::field("last_poll_at", &ServerSession::last_poll_at));
}

struct ServerMailbox {
  std::string game_id;
  std::string game_name;
  bool active = false;
  std::optional<std::string> live_id;
  std::optional<ServerSession> session;
  std::vector<std::string> types;
  std::uint64_t pending_events = 0;
  std::uint64_t pending_bytes = 0;
  std::string ack;
  std::optional<std::string> ended_at;

  friend bool operator==(const ServerMailbox&, const ServerMailbox&) = default;
};

constexpr auto json_shape(std::type_identity<ServerMailbox>) {
  return json::record<ServerMailbox>(
      "ServerMailbox", json::field("game_id", &ServerMailbox::game_id),
      json::field("game_name", &ServerMailbox::game_name), json::field("active", &ServerMailbox::active),
      json::field("live_id", &ServerMailbox::live_id), json::field("session", &ServerMailbox::session),
      json::field("types", &ServerMailbox::types, json::kDefault),
      json::field("pending_events", &ServerMailbox::pending_events),
      json::field("pending_bytes", &ServerMailbox::pending_bytes), json::field("ack", &ServerMailbox::ack),
      json::field("ended_at", &ServerMailbox::ended_at));
}

struct MailboxesResponse {
  std::vector<ServerMailbox> mailboxes;

  friend bool operator==(const MailboxesResponse&, const MailboxesResponse&) = default;
};

constexpr auto json_shape(std::type_identity<MailboxesResponse>) {
  return json::record<MailboxesResponse>("MailboxesResponse",
                                         json::field("mailboxes", &MailboxesResponse::mailboxes, json::kDefault));
}

}  // namespace qv::app::platform::cloud
