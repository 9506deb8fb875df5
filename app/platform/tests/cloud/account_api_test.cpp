// Tests of the account and session bindings: the request each sends (method, path, exact body)
// and how each reads its answers.
#include "platform/cloud/account_api.hpp"

#include <gtest/gtest.h>

#include "binding_table.hpp"

namespace qv::app::platform::cloud::testing {
namespace account_api_test {
namespace {

// JSON twin of the record that tiktok_link() builds; Links and LinksView splice this text into
// larger answers and compare the result with that record, so a change to one needs the same change
// in the other. The null tiktok_user_id here pairs with std::nullopt there.
const char* const kTikTokJson =
    R"({"tiktok_user_id":null,"unique_id":"streamer","nickname":"Str","verified_by":"manual",)"
    R"("linked_at":"2024-05-01T10:00:00Z","updated_at":"2024-05-02T10:00:00Z"})";

// The members are filled by position and five of them are plain text, so two swapped values would
// still compile and only show up as a failed comparison against kTikTokJson.
TikTokLinkDto tiktok_link() {
  return {std::nullopt, "streamer", "Str", "manual", "2024-05-01T10:00:00Z", "2024-05-02T10:00:00Z"};
}

TEST_F(BindingTest, Logout) {
  // check() queues these two answers and then the nine of common_answers() on one route, so logout
  // runs eleven times and each request must carry this exact body. The scope is written by logout
  // itself, since the lambda passes only the client and the token. With json::Value as the record,
  // a bare string is as good an answer as an object.
  check(Binding<json::Value>{"POST",
                             "/v1/auth/logout",
                             R"({"scope":"session"})",
                             [](http::ApiClient c, std::string t) { return logout(c, t); },
                             {
                                 {"object", 200, R"({"ok":true})", ok(parse(R"({"ok":true})"))},
                                 {"bare string", 200, R"("bye")", ok(json::Value("bye"))},
                             }});
}

TEST_F(BindingTest, ChangePassword) {
  const std::string full_user = R"({"user_id":"u1","email":"a@b.c","email_verified":true,"roles":["admin"]})";
  // The user argument is pasted in as raw JSON, so it can be an object or the word null; the
  // closing brace added after it ends the outer object.
  const auto session = [](std::string user) {
    return R"({"access_token":"at","refresh_token":"rt","expires_in":900,"refresh_expires_in":2592000,)"
           R"("must_change_password":false,"user":)" +
           user + "}";
  };
  // Base record for the readable cases: the two others are copies that differ only in the user, so
  // a mismatch there points at how the user was read.
  SessionResponse expected{"at", "rt", 900, 2592000, false, SessionUser{"u1", "a@b.c", true, {"admin"}}};
  SessionResponse unverified = expected;
  unverified.user = SessionUser{"u1", "a@b.c", false, {}};
  SessionResponse without_user = expected;
  // A JSON null for user reads as an absent user, not as a user with empty fields.
  without_user.user.reset();

  check(Binding<SessionResponse>{
      "POST",
      "/v1/auth/password/change",
      R"({"current_password":"old \"pw\"","new_password":"nuevä"})",
      [](http::ApiClient c, std::string t) {
        // Current password first, new one second. The two values differ, so passing them on in the
        // wrong order would change the body and fail the check.
        return change_password(c, t, {"old \"pw\"", "nuevä"});
      },
      {
          {"session", 200, session(full_user), ok(expected)},
          {"user without email_verified and roles is not verified", 200,
           session(R"({"user_id":"u1","email":"a@b.c","plan":"pro"})"), ok(unverified)},
          {"null user", 200, session("null"), ok(without_user)},
          unreadable<SessionResponse>("user with null roles",
                                      session(R"({"user_id":"u1","email":"a@b.c","roles":null})")),
          unreadable<SessionResponse>("user without email", session(R"({"user_id":"u1"})")),
          unreadable<SessionResponse>("missing refresh_token",
                                      R"({"access_token":"at","expires_in":1,"refresh_expires_in":1,)"
                                      R"("must_change_password":false,"user":null})"),
          unreadable<SessionResponse>("negative expires_in",
                                      R"({"access_token":"at","refresh_token":"rt","expires_in":-1,)"
                                      R"("refresh_expires_in":1,"must_change_password":false,"user":null})"),
      }});
}

TEST_F(BindingTest, Me) {
  check(Binding<MeResponse>{
      "GET",
      "/v1/auth/me",
      std::nullopt,
      [](http::ApiClient c, std::string t) { return fetch_me(c, t); },
      {
          {"full", 200, R"({"user_id":"u1","email":"a@b.c","email_verified":true,"roles":["streamer","beta"]})",
           ok(MeResponse{"u1", "a@b.c", true, {"streamer", "beta"}})},
          {"defaults: not verified, no roles; unknown keys skipped", 200,
           R"({"email":"a@b.c","mfa":{"on":true},"user_id":"u1"})", ok(MeResponse{"u1", "a@b.c", false, {}})},
          {"array form with the defaulted fields left off", 200, R"(["u1","a@b.c"])",
           ok(MeResponse{"u1", "a@b.c", false, {}})},
          unreadable<MeResponse>("roles null", R"({"user_id":"u1","email":"a@b.c","roles":null})"),
          unreadable<MeResponse>("email_verified null", R"({"user_id":"u1","email":"a@b.c","email_verified":null})"),
          unreadable<MeResponse>("repeated key", R"({"user_id":"u1","email":"a@b.c","user_id":"u2"})"),
          unreadable<MeResponse>("missing email", R"({"user_id":"u1"})"),
          unreadable<MeResponse>("keys match case", R"({"User_id":"u1","email":"a@b.c"})"),
          unreadable<MeResponse>("an array of objects", R"([{"user_id":"u1","email":"a@b.c"}])"),
      }});
}

TEST_F(BindingTest, ResendVerification) {
  // The call takes no arguments of its own yet still sends an empty object, so check() also
  // demands the JSON content type. A 201 is read just like a 200. expires_in must be written as a
  // plain non-negative integer: 0 passes, while 1e3 is refused even though it equals 1000.
  check(Binding<ResendResult>{
      "POST",
      "/v1/auth/email/verification/resend",
      "{}",
      [](http::ApiClient c, std::string t) { return resend_verification(c, t); },
      {
          {"sent", 200, R"({"sent":true,"email":"a@b.c","expires_in":3600})", ok(ResendResult{true, "a@b.c", 3600})},
          {"not sent", 201, R"({"sent":false,"email":"a@b.c","expires_in":0})", ok(ResendResult{false, "a@b.c", 0})},
          unreadable<ResendResult>("negative expires_in", R"({"sent":true,"email":"a@b.c","expires_in":-5})"),
          unreadable<ResendResult>("fractional expires_in", R"({"sent":true,"email":"a@b.c","expires_in":1.5})"),
          unreadable<ResendResult>("exponent expires_in", R"({"sent":true,"email":"a@b.c","expires_in":1e3})"),
          unreadable<ResendResult>("sent as text", R"({"sent":"true","email":"a@b.c","expires_in":1})"),
      }});
}

TEST_F(BindingTest, ChangeEmail) {
  // Both flags of the answer are required: leaving off verification_sent makes the answer
  // unreadable instead of reading as false, unlike email_verified in the Me answers.
  check(Binding<ChangeEmailResult>{
      "PUT",
      "/v1/account/email",
      R"({"new_email":"new@b.c","current_password":"pw"})",
      [](http::ApiClient c, std::string t) {
        // The new address comes first and the password second, the same order as the keys in the
        // expected body.
        return change_email(c, t, {"new@b.c", "pw"});
      },
      {
          {"changed", 200, R"({"changed":true,"email":"new@b.c","email_verified":false,"verification_sent":true})",
           ok(ChangeEmailResult{true, "new@b.c", false, true})},
          unreadable<ChangeEmailResult>("missing verification_sent",
                                        R"({"changed":true,"email":"new@b.c","email_verified":false})"),
      }});
}

TEST_F(BindingTest, DeleteAccount) {
  // This DELETE carries a body, so the password has to arrive as JSON with its content type. The
  // answer null gives a present value that holds JSON null, which is not the same outcome as the
  // empty result expected for a 204 or an empty 200.
  check(Binding<json::Value>{"DELETE",
                             "/v1/account",
                             R"({"current_password":"pw"})",
                             [](http::ApiClient c, std::string t) { return delete_account(c, t, {"pw"}); },
                             {
                                 {"object", 200, R"({"deleted":true})", ok(parse(R"({"deleted":true})"))},
                                 {"null", 200, "null", ok(json::Value(nullptr))},
                             }});
}

TEST_F(BindingTest, Links) {
  // Expected record when both links are present; LinksDto{} in the next case is its opposite, with
  // neither link set.
  LinksDto both{tiktok_link(), RobloxLinkDto{"123", "2024-06-01T00:00:00Z"}};
  // A link may be null or its key missing, and both read as no link. Once a link object is there
  // it must be complete: one without linked_at fails the whole answer rather than counting as
  // absent.
  check(Binding<LinksDto>{
      "GET",
      "/v1/account/links",
      std::nullopt,
      [](http::ApiClient c, std::string t) { return fetch_links(c, t); },
      {
          {"both links", 200,
           std::string(R"({"tiktok":)") + kTikTokJson +
               R"(,"roblox":{"roblox_user_id":"123","linked_at":"2024-06-01T00:00:00Z"}})",
           ok(both)},
          {"tiktok null and no roblox key: neither link", 200, R"({"tiktok":null})", ok(LinksDto{})},
          unreadable<LinksDto>("roblox without linked_at", R"({"roblox":{"roblox_user_id":"123"}})"),
          unreadable<LinksDto>("tiktok without verified_by",
                               R"({"tiktok":{"unique_id":"s","nickname":"n","linked_at":"a","updated_at":"b"}})"),
      }});
}

TEST_F(BindingTest, LinksView) {
  // Same path as fetch_links, but this record keeps only the tiktok link: roblox is passed over
  // even when it holds an array, and a valid roblox link alone still gives an empty view. A
  // repeated tiktok key is refused although the first one is null, so the rule looks at the key
  // and not at whether a value was already stored.
  check(Binding<LinksView>{
      "GET",
      "/v1/account/links",
      std::nullopt,
      [](http::ApiClient c, std::string t) { return fetch_links_view(c, t); },
      {
          {"roblox skipped whatever it holds", 200,
           std::string(R"({"roblox":[1,{"x":null}],"tiktok":)") + kTikTokJson + "}", ok(LinksView{tiktok_link()})},
          {"no link", 200, R"({"roblox":{"roblox_user_id":"1","linked_at":"t"}})", ok(LinksView{})},
          unreadable<LinksView>("tiktok repeated", std::string(R"({"tiktok":null,"tiktok":)") + kTikTokJson + "}"),
      }});
}

TEST_F(BindingTest, SetRobloxLink) {
  // The roblox link is required in this answer, so null is refused here, whereas in the links
  // answer a missing roblox simply means no link.
  check(Binding<SetRobloxDto>{
      "PUT",
      "/v1/account/links/roblox",
      R"({"roblox_user_id":"123"})",
      [](http::ApiClient c, std::string t) { return set_roblox_link(c, t, {"123"}); },
      {
          {"linked", 200, R"({"result":"linked","roblox":{"roblox_user_id":"123","linked_at":"t1"}})",
           ok(SetRobloxDto{"linked", {"123", "t1"}})},
          unreadable<SetRobloxDto>("roblox null", R"({"result":"linked","roblox":null})"),
          unreadable<SetRobloxDto>("no result", R"({"roblox":{"roblox_user_id":"123","linked_at":"t1"}})"),
      }});
}

TEST_F(BindingTest, RobloxLookup) {
  // check() registers the route under the path before the "?" and then compares the full target,
  // so a wrong or missing query is still caught. The id must be text in the answer: 123 without
  // quotes is not converted.
  check(Binding<RobloxLookupDto>{
      "GET",
      "/v1/account/links/roblox/lookup?roblox_user_id=123",
      std::nullopt,
      [](http::ApiClient c, std::string t) { return lookup_roblox_user(c, t, "123"); },
      {
          {"also_place missing reads false", 200, R"({"roblox_user_id":"123","name":"n","display_name":"N"})",
           ok(RobloxLookupDto{"123", "n", "N", false})},
          {"also_place", 200, R"({"roblox_user_id":"123","name":"n","display_name":"N","also_place":true})",
           ok(RobloxLookupDto{"123", "n", "N", true})},
          unreadable<RobloxLookupDto>("numeric id", R"({"roblox_user_id":123,"name":"n","display_name":"N"})"),
      }});
}

TEST(RobloxLookupPath, TheIdStaysInsideItsQueryValue) {
  EXPECT_EQ(roblox_lookup_path("123"), "/v1/account/links/roblox/lookup?roblox_user_id=123");
  // The id is form encoded: & becomes %26, = becomes %3D, the space becomes + and # becomes %23.
  // Left raw, "&admin=1" would be a second parameter and everything from the # on would be a
  // fragment, which is not sent to the server.
  EXPECT_EQ(roblox_lookup_path("1&admin=1 #"), "/v1/account/links/roblox/lookup?roblox_user_id=1%26admin%3D1+%23");
}

}  // namespace
}  // namespace account_api_test
}  // namespace qv::app::platform::cloud::testing
