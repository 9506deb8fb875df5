// roblox_uplink/src/replies.cpp - reading the events endpoint's answers with the strict reader.
#include "qv/roblox_uplink/replies.hpp"

#include <type_traits>

#include "qv/json/shape.hpp"
#include "qv/json/strict_reader.hpp"

namespace qv::roblox_uplink {

constexpr auto json_shape(std::type_identity<ErrorReply>) {
  return json::record<ErrorReply>("ErrorBody", json::field("code", &ErrorReply::code, json::kDefaultIfNull),
                                  json::field("retry_after_ms", &ErrorReply::retry_after_ms));
}

constexpr auto json_shape(std::type_identity<Mailbox>) {
  return json::record<Mailbox>("Mailbox", json::field("pending_events", &Mailbox::pending_events),
                               json::field("pending_bytes", &Mailbox::pending_bytes), json::field("ack", &Mailbox::ack));
}

namespace {

struct Envelope {
  std::optional<ErrorReply> error;
};

struct MailboxReport {
  Mailbox mailbox;
};

constexpr auto json_shape(std::type_identity<Envelope>) {
  return json::record<Envelope>("Envelope", json::field("error", &Envelope::error));
}

constexpr auto json_shape(std::type_identity<MailboxReport>) {
  return json::record<MailboxReport>("MailboxReport", json::field("mailbox", &MailboxReport::mailbox));
}

}  // namespace

ErrorReply read_error_envelope(std::string_view body) {
  auto envelope = json::read_text<Envelope>(body);
  if (!envelope || !envelope->error) return {};
  return std::move(*envelope->error);
}

std::optional<Mailbox> read_mailbox_report(std::string_view body) {
  auto report = json::read_text<MailboxReport>(body);
  if (!report) return std::nullopt;
  return std::move(report->mailbox);
}

}  // namespace qv::roblox_uplink
