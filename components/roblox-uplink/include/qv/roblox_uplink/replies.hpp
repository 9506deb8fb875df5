// qv/roblox_uplink/replies.hpp - what the events endpoint answers: an error envelope or a mailbox.
//
//   {"error": {"code": "RATE_LIMITED", "retry_after_ms": 1500}}
//   {"mailbox": {"pending_events": 12, "pending_bytes": 3400, "ack": "1767225600000-3"}}
//
// Unknown keys are ignored and a key given twice makes a body unreadable. An unreadable envelope,
// or one without `error`, reads as an empty code and no delay; a body that is not exactly a
// mailbox report (a float, a negative count, a missing key) reads as no report.
//
// Lives on: any thread (pure functions).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::roblox_uplink {

// A game's mailbox on the cloud, as last reported.
struct Mailbox {
  std::uint64_t pending_events = 0;
  std::uint64_t pending_bytes = 0;
  std::string ack;

  friend bool operator==(const Mailbox&, const Mailbox&) = default;
};

struct ErrorReply {
  std::string code;  // empty when absent
  std::optional<std::uint64_t> retry_after_ms;

  friend bool operator==(const ErrorReply&, const ErrorReply&) = default;
};

[[nodiscard]] ErrorReply read_error_envelope(std::string_view body);
[[nodiscard]] std::optional<Mailbox> read_mailbox_report(std::string_view body);

}  // namespace qv::roblox_uplink
