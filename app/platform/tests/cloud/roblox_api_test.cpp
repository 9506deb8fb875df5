// Tests of the Roblox mailboxes binding.
#include "platform/cloud/roblox_api.hpp"

#include <gtest/gtest.h>

#include "binding_table.hpp"

namespace qv::app::platform::cloud::testing {
namespace roblox_api_test {
namespace {

TEST_F(BindingTest, RobloxMailboxes) {
  const std::string session =
      R"({"session_id":"x1","roblox_user_id":"123","job_id":"j1","place_id":"p1","selected_by":"player",)"
      R"("created_at":"t0","last_poll_at":"t1"})";
  ServerMailbox active;
  active.game_id = "g1";
  active.game_name = "Obby";
  active.active = true;
  active.live_id = "l1";
  active.session = ServerSession{"x1", "123", "j1", "p1", "player", "t0", "t1"};
  active.types = {"gift", "like"};
  active.pending_events = 3;
  active.pending_bytes = 512;
  active.ack = "a7";
  ServerMailbox idle{"g2", "Tycoon", false, std::nullopt, std::nullopt, {}, 0, 0, "", "t9"};
  check(Binding<MailboxesResponse>{
      "GET",
      "/v1/agent/roblox/mailboxes",
      std::nullopt,
      [](http::ApiClient c, std::string t) { return fetch_roblox_mailboxes(c, t); },
      {
          {"no key: no mailboxes", 200, "{}", ok(MailboxesResponse{})},
          {"an active and an ended mailbox", 200,
           R"({"mailboxes":[{"game_id":"g1","game_name":"Obby","active":true,"live_id":"l1","session":)" + session +
               R"(,"types":["gift","like"],"pending_events":3,"pending_bytes":512,"ack":"a7"},)"
               R"({"game_id":"g2","game_name":"Tycoon","active":false,"live_id":null,"session":null,)"
               R"("pending_events":0,"pending_bytes":0,"ack":"","ended_at":"t9"}]})",
           ok(MailboxesResponse{{active, idle}})},
          unreadable<MailboxesResponse>("mailboxes null", R"({"mailboxes":null})"),
          unreadable<MailboxesResponse>(
              "no ack", R"({"mailboxes":[{"game_id":"g","game_name":"n","active":true,"pending_events":0,)"
                        R"("pending_bytes":0}]})"),
          unreadable<MailboxesResponse>("negative pending_events",
                                        R"({"mailboxes":[{"game_id":"g","game_name":"n","active":true,)"
                                        R"("pending_events":-1,"pending_bytes":0,"ack":""}]})"),
          unreadable<MailboxesResponse>(
              "session without job_id",
              R"({"mailboxes":[{"game_id":"g","game_name":"n","active":true,"pending_events":0,"pending_bytes":0,)"
              R"("ack":"","session":{"session_id":"x","roblox_user_id":"1","place_id":"p","selected_by":"s",)"
              R"("created_at":"t","last_poll_at":"t"}}]})"),
      }});
}

}  // namespace
}  // namespace roblox_api_test
}  // namespace qv::app::platform::cloud::testing
