// tests/session_state_test.cpp - the state's JSON form, the sid claim and the session row.
#include <gtest/gtest.h>

#include "auth/session_claims.hpp"
#include "fixture.hpp"
#include "qv/json/strict_reader.hpp"
#include "qv/json/writer.hpp"

namespace qv::app::auth::testing {
namespace session_state_test {
namespace {

// The base value for the tests below. With must_change set, the same summary leads to the state
// "password_change_required" instead of "authenticated".
SessionSummary summary(bool must_change = false) {
  return SessionSummary{"u-1", "ana@example.com", {"streamer", "admin"}, must_change, 1'700'000'000'000, false};
}

TEST(SessionStateJson, EachVariantInItsExactForm) {
  struct Case {
    SessionState state;
    std::string text;
  };
  const std::vector<Case> cases = {
      {SessionState::logged_out(), R"({"state":"logged_out","reason":null})"},
      {SessionState::logged_out("session:revoked"), R"({"state":"logged_out","reason":"session:revoked"})"},
      {SessionState::logged_in(summary()),
       R"({"state":"authenticated","user_id":"u-1","email":"ana@example.com","roles":["streamer","admin"],)"
       R"("must_change_password":false,"logged_in_at_ms":1700000000000,"email_verified":false})"},
      {SessionState::logged_in(summary(true)),
       R"({"state":"password_change_required","user_id":"u-1","email":"ana@example.com",)"
       R"("roles":["streamer","admin"],"must_change_password":true,"logged_in_at_ms":1700000000000,)"
       R"("email_verified":false})"},
  };
  for (const Case& c : cases) {
    // The text is compared, not the parsed value, so the order of the keys and the explicit null
    // reason are part of the check.
    EXPECT_EQ(json::to_text(json::write(c.state)), c.text);
    // The same text is read back, so writer and reader must agree on each variant.
    auto back = json::read_text<SessionState>(c.text);
    ASSERT_TRUE(back.has_value()) << back.error().message;
    EXPECT_EQ(*back, c.state);
  }
}

TEST(SessionStateJson, EqualityLooksAtEveryField) {
  EXPECT_EQ(SessionState::logged_out(), SessionState::logged_out());
  EXPECT_NE(SessionState::logged_out(), SessionState::logged_out("x"));
  SessionSummary other_roles = summary();
  // The same two roles in another order make a different state: roles compare as a list, not as a
  // set.
  other_roles.roles = {"admin", "streamer"};
  EXPECT_NE(SessionState::logged_in(summary()), SessionState::logged_in(other_roles));
  SessionSummary verified = summary();
  verified.email_verified = true;
  EXPECT_NE(SessionState::logged_in(summary()), SessionState::logged_in(verified));
}

TEST(SessionClaims, SidOnlyFromAStringClaim) {
  struct Case {
    std::string token;
    std::string sid;
  };
  // A token without a readable text sid gives an empty string and no error, whether the segment is
  // missing, badly encoded, not JSON, not an object, or holds a number. In the last case "head" as
  // first segment does not stop the sid from being read.
  const std::vector<Case> cases = {
      {jwt_with_payload(R"({"sid":"s-9","sub":"u"})"), "s-9"},
      {"only-one-segment", ""},
      {"head." + std::string("not base64!") + ".sig", ""},
      {"head.eyJzaWQiOiJzIn0=.sig", ""},  // padded
      {jwt_with_payload("not json"), ""},
      {jwt_with_payload(R"({"sid":12})"), ""},
      {jwt_with_payload(R"(["sid"])"), ""},
      {"head." + jwt_with_payload(R"({"sid":"s"})").substr(20), "s"},
  };
  for (const Case& c : cases) EXPECT_EQ(session_id_of(c.token), c.sid) << c.token;
}

// Uses the fixture for its database and works on the repository directly, so no session is
// installed and no request is scripted.
class SessionRepositoryTest : public AuthFixture {};

TEST_F(SessionRepositoryTest, SavesLoadsReplacesAndClears) {
  EXPECT_FALSE(stored_row().has_value());
  SessionRecord row{.user_id = "u-1",
                    .email = "ana@example.com",
                    .sid = "s-1",
                    .roles = {"streamer"},
                    .must_change_password = true,
                    .logged_in_at_ms = 1,
                    .refresh_expires_at_ms = 2,
                    .email_verified = false};
  ASSERT_TRUE(run(tokens->repository().save(row)).has_value());
  EXPECT_EQ(stored_row(), row);
  // Another user's row must take the place of the first and not stand beside it: the repository
  // holds one session. The empty role list checks that "no roles" survives the round trip.
  row.user_id = "u-2";
  row.roles = {};
  ASSERT_TRUE(run(tokens->repository().save(row)).has_value());
  EXPECT_EQ(stored_row(), row);
  ASSERT_TRUE(run(tokens->repository().clear()).has_value());
  EXPECT_FALSE(stored_row().has_value());
}

TEST_F(SessionRepositoryTest, UnreadableRolesReadAsNone) {
  // Text that is not JSON, JSON that is not an array, and an array with one entry that is not
  // text. The last loses its valid "ok" as well: the list is taken whole or not at all.
  for (const std::string roles : {"not json", R"({"a":1})", R"(["ok", 3])"}) {
    // Written with plain SQL because a SessionRecord holds its roles as a list and could not carry
    // such text. The fixed id 1 with OR REPLACE lets each pass overwrite the row before it, and
    // email_verified is left out on purpose for the check below.
    auto written = run(database->write([roles](db::Connection& c) -> std::expected<void, db::Error> {
      auto done = c.execute(
          "INSERT OR REPLACE INTO session (id, user_id, email, sid, roles, must_change_password, logged_in_at_ms, "
          "refresh_expires_at_ms) VALUES (1, 'u', 'e', '', ?1, 0, 1, 2)",
          roles);
      // A failed statement is handed on as the result of the write, so the assertion after it sees
      // the failure.
      if (!done) return std::unexpected(done.error());
      return {};
    }));
    ASSERT_TRUE(written.has_value());
    const auto row = stored_row();
    ASSERT_TRUE(row.has_value());
    EXPECT_TRUE(row->roles.empty()) << roles;
    EXPECT_TRUE(row->email_verified);  // rows from before the column read as verified
  }
}

}  // namespace
}  // namespace session_state_test
}  // namespace qv::app::auth::testing
