// tests/replies_test.cpp - reading the events endpoint's error envelopes and mailbox reports.
#include "qv/roblox_uplink/replies.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::roblox_uplink {
namespace replies_test {
namespace {

// Feeds literal response bodies to the two readers and compares the whole result, so a change in a
// single field shows. The readers differ on bad input: the envelope reader falls back to an empty
// reply, while the mailbox reader gives no value at all.
TEST(Replies, ErrorEnvelopes) {
  struct Case {
    std::string body;
    ErrorReply read;
  };
  // Absent fields keep their defaults, and unknown ones are ignored. A field of the wrong kind
  // voids the whole reply: with a delay of -5 or 1.5 even the valid code "A" is lost. The largest
  // unsigned 64-bit delay must come through exactly, without rounding.
  const std::vector<Case> cases{
      {R"({"error":{"code":"RATE_LIMITED","retry_after_ms":1500}})", {"RATE_LIMITED", 1500}},
      {R"({"error":{"code":"GAME_NOT_VISIBLE","extra":[1]},"more":{}})", {"GAME_NOT_VISIBLE", std::nullopt}},
      {R"({"error":{"retry_after_ms":18446744073709551615}})", {"", 18446744073709551615ULL}},
      {R"({"error":null})", {}},
      {R"({"mailbox":{}})", {}},
      {"not json", {}},
      {"", {}},
      {R"({"error":{"code":"A"},"error":{"code":"B"}})", {}},  // a repeated key: unreadable
      {R"({"error":{"code":"A","retry_after_ms":-5}})", {}},
      {R"({"error":{"code":"A","retry_after_ms":1.5}})", {}},
      {R"({"error":"RATE_LIMITED"})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(read_error_envelope(c.body), c.read);
  }
}

TEST(Replies, MailboxReports) {
  struct Case {
    std::string body;
    std::optional<Mailbox> read;
  };
  // The three fields are required together, in any key order. An empty ack is a valid report, but
  // a missing or numeric one is not, and counts must be whole and not negative.
  const std::vector<Case> cases{
      {R"({"mailbox":{"pending_events":12,"pending_bytes":3400,"ack":"1767225600000-3"},"ok":true})",
       Mailbox{12, 3400, "1767225600000-3"}},
      {R"({"mailbox":{"ack":"","pending_bytes":0,"pending_events":0,"types":["gift"]}})", Mailbox{0, 0, ""}},
      {R"({"mailbox":{"pending_events":-1,"pending_bytes":0,"ack":""}})", std::nullopt},
      {R"({"mailbox":{"pending_events":1.5,"pending_bytes":0,"ack":""}})", std::nullopt},
      {R"({"mailbox":{"pending_events":1,"pending_bytes":0}})", std::nullopt},
      {R"({"mailbox":{"pending_events":1,"pending_bytes":0,"ack":7}})", std::nullopt},
      {R"({"mailbox":null})", std::nullopt},
      {R"({"accepted":3})", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(read_mailbox_report(c.body), c.read);
  }
}

}  // namespace
}  // namespace replies_test
}  // namespace qv::roblox_uplink
