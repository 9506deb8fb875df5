// tests/account_commands_test.cpp - overview, verification status and resend against the fake cloud.
#include <gtest/gtest.h>

#include "account/commands/overview_commands.hpp"
#include "account/commands/verification_commands.hpp"
#include "qv/json/writer.hpp"
#include "tests/fixture.hpp"

namespace qv::app::account {
namespace account_commands_test {
namespace {

using auth::testing::error_body;
using auth::testing::SessionBody;
using problems::ProblemKind;

// Runs the account commands to completion against a fake cloud whose answers are scripted per
// method and path. The tests look at four things: the reply, the problem state that an unverified
// address raises, the log entries, and how many requests went out. SetUp installs a session, so
// each test starts logged in, and the logged-out test has to clear it first. Scripting a route
// again changes its answer for later calls, which lets one test walk through several states in
// order.
class AccountCommandsTest : public auth::testing::AuthFixture {
 protected:
  void SetUp() override { install(); }

  std::expected<AccountOverview, platform::CommandError> overview() { return run(account_overview(service())); }
};

TEST_F(AccountCommandsTest, OverviewJoinsUserAndFlags) {
  // The first answers leave out email_verified, roles and observer_mode; the expected JSON shows
  // them as false, an empty list and false. The rules_editor flag is set but does not appear in
  // the overview.
  cloud.on("GET", "/v1/auth/me").reply(200, R"({"user_id":"u-1","email":"ana@example.com"})");
  cloud.on("GET", "/v1/flags/me").reply(200, R"({"flags":{"rules_editor":true}})");
  auto reply = overview();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(json::to_text(json::write(*reply)),
            R"({"user_id":"u-1","email":"ana@example.com","email_verified":false,"roles":[],"observer_mode":false})");

  cloud.on("GET", "/v1/auth/me")
      .reply(200, R"({"user_id":"u-1","email":"ana@example.com","email_verified":true,"roles":["streamer"]})");
  cloud.on("GET", "/v1/flags/me").reply(200, R"({"flags":{"observer_mode":true}})");
  auto observed = overview();
  ASSERT_TRUE(observed.has_value());
  // The values are positional: id, address, email_verified, roles, observer_mode. The last one
  // comes from the flags answer, the others from the user answer.
  EXPECT_EQ(*observed, (AccountOverview{"u-1", "ana@example.com", true, {"streamer"}, true}));
  for (const auto& request : cloud.requests()) EXPECT_TRUE(request.header("Authorization").has_value());
}

TEST_F(AccountCommandsTest, UnverifiedRefusalRaisesTheProblemAndSuccessClearsIt) {
  // The flags call succeeds here, so the refusal and the raised problem can only come from the
  // user call.
  cloud.on("GET", "/v1/auth/me").reply(403, error_body("AUTH_EMAIL_NOT_VERIFIED"));
  cloud.on("GET", "/v1/flags/me").reply(200, R"({"flags":{}})");
  auto refused = overview();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "AUTH_EMAIL_NOT_VERIFIED");
  EXPECT_TRUE(problem_active(ProblemKind::EmailNotVerified));

  // Any other failure leaves it as it is.
  cloud.on("GET", "/v1/auth/me").reply(200, R"({"user_id":"u-1","email":"ana@example.com"})");
  // The user answer is good, yet the 503 for the flags fails the whole overview. This differs from
  // read_links, where a failed flags fetch counts as no flags.
  cloud.on("GET", "/v1/flags/me").reply(503, error_body("COMMON_UPSTREAM_UNAVAILABLE"));
  auto flags_failed = overview();
  ASSERT_FALSE(flags_failed.has_value());
  EXPECT_EQ(flags_failed.error().code, "COMMON_UPSTREAM_UNAVAILABLE");
  EXPECT_TRUE(problem_active(ProblemKind::EmailNotVerified));

  // Success clears it even for an address that is still not verified.
  cloud.on("GET", "/v1/flags/me").reply(200, R"({"flags":{}})");
  ASSERT_TRUE(overview().has_value());
  EXPECT_FALSE(problem_active(ProblemKind::EmailNotVerified));
}

TEST_F(AccountCommandsTest, OverviewTakesTheUserFailureFirstAndReportsEmptyAnswers) {
  // Both calls fail, and the empty user answer wins. That is why the code is COMMON_INTERNAL and
  // the problem stays inactive, although the flags answer carries AUTH_EMAIL_NOT_VERIFIED.
  cloud.on("GET", "/v1/auth/me").reply(204);
  cloud.on("GET", "/v1/flags/me").reply(403, error_body("AUTH_EMAIL_NOT_VERIFIED"));
  auto reply = overview();
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error().code, "COMMON_INTERNAL");
  EXPECT_FALSE(problem_active(ProblemKind::EmailNotVerified));
  // The reply has only the general code; the path that came back without a body is found in the
  // log entry.
  EXPECT_EQ(capture.sink().events_with_key("auth.local_error").at(0).text("error"), "/v1/auth/me sin cuerpo");
}

TEST_F(AccountCommandsTest, VerificationStatusReadsTheSessionAndTheFlag) {
  // No user route is scripted in this test, because the address and its verified state are taken
  // from the installed session. Only required depends on the flags, and it is false when the flag
  // is absent.
  cloud.on("GET", "/v1/flags/me").reply(200, R"({"flags":{}})");
  auto relaxed = run(account_verification_status(service()));
  ASSERT_TRUE(relaxed.has_value());
  EXPECT_EQ(json::to_text(json::write(*relaxed)), R"({"email":"ana@example.com","email_verified":true,"required":false})");

  cloud.on("GET", "/v1/flags/me").reply(200, R"({"flags":{"email_verification_required":true}})");
  auto strict = run(account_verification_status(service()));
  ASSERT_TRUE(strict.has_value());
  EXPECT_TRUE(strict->required);
  // Confirms the source: two status reads have been made so far without a single request for the
  // user.
  EXPECT_EQ(requests_to("/v1/auth/me"), 0u);

  // An empty flags answer is an error; it does not pass for verification not being required.
  cloud.on("GET", "/v1/flags/me").reply(204);
  auto empty = run(account_verification_status(service()));
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().code, "COMMON_INTERNAL");
}

TEST_F(AccountCommandsTest, VerificationStatusWhileLoggedOutSendsNothing) {
  run(tokens->clear(std::nullopt));
  // Counted after the logout, so a request made while clearing the session could not distort the
  // comparison below.
  const std::size_t sent = cloud.requests().size();
  auto reply = run(account_verification_status(service()));
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error().code, "AUTH_TOKEN_INVALID");
  EXPECT_EQ(cloud.requests().size(), sent);
}

TEST_F(AccountCommandsTest, ResendRenewsTheSessionOnlyWhenNothingWasSent) {
  cloud.on("POST", "/v1/auth/email/verification/resend")
      .reply(200, R"({"sent":true,"email":"ana@example.com","expires_in":3600})");
  auto sent = run(account_resend_verification(service()));
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(json::to_text(json::write(*sent)), R"({"sent":true,"email":"ana@example.com","expires_in":3600})");
  // The resend posts an empty JSON object, not an empty body.
  EXPECT_EQ(cloud.requests().back().body, "{}");
  EXPECT_EQ(requests_to("/v1/auth/refresh"), 0u);

  // Despite the variable's name this session has email_verified false. The installed one has it
  // true, so the check on the last published session proves that the renewed values were taken
  // over.
  SessionBody verified;
  verified.email_verified = false;
  cloud.on("POST", "/v1/auth/refresh").reply(200, verified.json());
  cloud.on("POST", "/v1/auth/email/verification/resend")
      .reply(200, R"({"sent":false,"email":"ana@example.com","expires_in":0})");
  auto not_sent = run(account_resend_verification(service()));
  ASSERT_TRUE(not_sent.has_value());
  EXPECT_FALSE(not_sent->sent);
  EXPECT_EQ(requests_to("/v1/auth/refresh"), 1u);
  EXPECT_EQ(sink->sessions().back()["email_verified"], false);

  // The resend route still answers with sent false, so the command renews again. The failed
  // renewal then decides the result, even though the resend itself was answered with 200.
  cloud.on("POST", "/v1/auth/refresh").reply(401, error_body("AUTH_REFRESH_REUSED"));
  auto ended = run(account_resend_verification(service()));
  ASSERT_FALSE(ended.has_value());
  EXPECT_EQ(ended.error().code, "AUTH_REFRESH_REUSED");
}

TEST_F(AccountCommandsTest, ResendFailuresReachTheUi) {
  cloud.on("POST", "/v1/auth/email/verification/resend").reply(503, error_body("MAIL_PROVIDER_NOT_CONFIGURED"));
  auto refused = run(account_resend_verification(service()));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "MAIL_PROVIDER_NOT_CONFIGURED");
  // A 204 is no success here, because the command needs the body to report whether a mail was
  // sent.
  cloud.on("POST", "/v1/auth/email/verification/resend").reply(204);
  auto empty = run(account_resend_verification(service()));
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().code, "COMMON_INTERNAL");
  // back() picks the newest entry. The text names the action, not the path as in the overview
  // test.
  EXPECT_EQ(capture.sink().events_with_key("auth.local_error").back().text("error"), "reenvío sin cuerpo");
}

}  // namespace
}  // namespace account_commands_test
}  // namespace qv::app::account
