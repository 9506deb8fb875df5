// tests/email_delete_test.cpp - the e-mail change and the account deletion against the fake cloud.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "account/commands/delete_commands.hpp"
#include "account/commands/email_commands.hpp"
#include "qv/json/writer.hpp"
#include "tests/fixture.hpp"

namespace qv::app::account {
namespace email_delete_test {
namespace {

using auth::testing::error_body;
using auth::testing::SessionBody;

constexpr std::string_view kChanged =
    R"({"changed":true,"email":"ana.new@example.com","email_verified":false,"verification_sent":true})";

class EmailDeleteTest : public auth::testing::AuthFixture {
 protected:
  void SetUp() override { install(); }

  std::expected<platform::cloud::ChangeEmailResult, platform::CommandError> change(std::string email,
                                                                                    std::string password) {
    return run(account_change_email(ChangeEmailArgs{std::move(email), std::move(password)}, service()));
  }
};

TEST_F(EmailDeleteTest, ChangeSendsTheNormalisedAddressAndRenewsTheSession) {
  SessionBody renewed;
  renewed.email = "ana.new@example.com";
  renewed.email_verified = false;
  cloud.on("POST", "/v1/auth/refresh").reply(200, renewed.json());
  cloud.on("PUT", "/v1/account/email").reply(200, std::string(kChanged));

  auto reply = change("  Ana.NEW@Example.COM \t", " secret ");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(json::to_text(json::write(*reply)), kChanged);
  EXPECT_EQ(cloud.requests().front().body, R"({"new_email":"ana.new@example.com","current_password":" secret "})");
  EXPECT_EQ(requests_to("/v1/auth/refresh"), 1u);
  EXPECT_EQ(sink->sessions().back()["email"], "ana.new@example.com");
}

TEST_F(EmailDeleteTest, ChangeChecksTheAddressFirstAndSendsNothingOnAFailure) {
  struct Case {
    std::string email;
    std::string password;
    std::string field;
    std::string rule;
    std::string param;
  };
  const std::string long_local(251, 'a');
  const std::vector<Case> cases = {
      {"   ", "pw", "email", "required", ""},
      {long_local + "@b.co", "pw", "email", "max", "254"},
      {"ana.b@example", "pw", "email", "email", ""},
      {"@example.com", "pw", "email", "email", ""},
      {"ana@example.com", "", "current_password", "required", ""},
      {"ana@example.com", std::string(129, 'p'), "current_password", "max", "128"},
      {"@example.com", "", "email", "email", ""},
  };
  for (const Case& c : cases) {
    auto reply = change(c.email, c.password);
    ASSERT_FALSE(reply.has_value()) << c.email;
    EXPECT_EQ(reply.error().code, "COMMON_VALIDATION_FAILED");
    EXPECT_EQ(reply.error().fields, (std::vector<platform::FieldError>{{c.field, c.rule, c.param}})) << c.email;
  }
  EXPECT_TRUE(cloud.requests().empty());
}

TEST_F(EmailDeleteTest, ChangeEdgesOfTheLocalRuleReachTheCloud) {
  cloud.on("PUT", "/v1/account/email")
      .reply(200, R"({"changed":false,"email":"a@b.","email_verified":true,"verification_sent":false})");
  auto unchanged = change("a@b.", "   ");
  ASSERT_TRUE(unchanged.has_value());
  EXPECT_FALSE(unchanged->changed);
  EXPECT_EQ(requests_to("/v1/auth/refresh"), 0u);
  EXPECT_EQ(cloud.requests().back().body, R"({"new_email":"a@b.","current_password":"   "})");
}

TEST_F(EmailDeleteTest, ChangeStandsWhenTheRenewalFails) {
  cloud.on("POST", "/v1/auth/refresh").reply(503, error_body("COMMON_UPSTREAM_UNAVAILABLE"));
  cloud.on("PUT", "/v1/account/email").reply(200, std::string(kChanged));
  auto reply = change("ana.new@example.com", "secret");
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->changed);
  ASSERT_EQ(capture.sink().events_with_key("account.email.post_refresh_failed").size(), 1u);
}

TEST_F(EmailDeleteTest, ChangeFailuresReachTheUi) {
  cloud.on("PUT", "/v1/account/email").reply(409, error_body("ACCOUNT_EMAIL_TAKEN", {{"reason", "taken"}}));
  auto taken = change("ana.new@example.com", "secret");
  ASSERT_FALSE(taken.has_value());
  EXPECT_EQ(taken.error().code, "ACCOUNT_EMAIL_TAKEN");
  EXPECT_EQ(taken.error().reason, "taken");

  cloud.on("PUT", "/v1/account/email").reply(204);
  auto empty = change("ana.new@example.com", "secret");
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().code, "COMMON_INTERNAL");
  EXPECT_EQ(capture.sink().events_with_key("auth.local_error").back().text("error"), "cambio de email sin cuerpo");

  cloud.on("PUT", "/v1/account/email").reply(200, R"({"changed":true,"email":"a@b.co","email_verified":false})");
  auto partial = change("ana.new@example.com", "secret");
  ASSERT_FALSE(partial.has_value());
  EXPECT_EQ(partial.error().code, "COMMON_INTERNAL");
  EXPECT_EQ(requests_to("/v1/auth/refresh"), 0u);
}

TEST_F(EmailDeleteTest, DeletionEndsTheSessionAndEverythingRunForIt) {
  cloud.on("DELETE", "/v1/account").reply(204);
  auto reply = run(account_delete(DeleteAccountArgs{"secret"}, service()));
  ASSERT_TRUE(reply.has_value());
  const std::string expected = R"({"state":"logged_out","reason":"account_deleted"})";
  EXPECT_EQ(json::to_text(json::write(*reply)), expected);
  EXPECT_EQ(sink->sessions().back(), json::Value::parse(expected));

  EXPECT_EQ(cloud.requests().back().body, R"({"current_password":"secret"})");
  EXPECT_TRUE(cloud.requests().back().header("Authorization").has_value());
  EXPECT_FALSE(store->item().has_value());
  EXPECT_FALSE(stored_row().has_value());
  EXPECT_EQ(hooks->calls(), (std::vector<std::string>{"stop_capture", "on_logout"}));
  EXPECT_EQ(capture.sink().events_with_key("account.deleted").size(), 1u);

  // Nothing is left to send the next request with.
  auto again = run(account_delete(DeleteAccountArgs{"secret"}, service()));
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().code, "AUTH_TOKEN_INVALID");
}

// A capture that runs until it is stopped, and what the UI was last told about the session when
// it stopped.
class RunningCapture final : public auth::SessionHooks {
 public:
  explicit RunningCapture(std::shared_ptr<auth::testing::RecordingSink> sink) : sink_(std::move(sink)) {}

  boost::asio::awaitable<void> on_login() override { co_return; }
  boost::asio::awaitable<void> on_logout() override {
    logged_out_while_running = running;
    co_return;
  }
  boost::asio::awaitable<void> stop_capture() override {
    running = false;
    session_when_stopped = sink_->sessions().back()["state"].get<std::string>();
    co_return;
  }
  void restart_control() override {}

  bool running = true;
  bool logged_out_while_running = false;
  std::string session_when_stopped;

 private:
  std::shared_ptr<auth::testing::RecordingSink> sink_;
};

TEST_F(EmailDeleteTest, DeletionStopsTheCaptureBeforeTheSessionEnds) {
  cloud.on("DELETE", "/v1/account").reply(204);
  auto capture_hooks = std::make_shared<RunningCapture>(sink);
  auth::AuthService deleting = service();
  deleting.hooks = capture_hooks;

  auto reply = run(account_delete(DeleteAccountArgs{"secret"}, deleting));
  ASSERT_TRUE(reply.has_value());
  EXPECT_FALSE(capture_hooks->running);
  EXPECT_EQ(capture_hooks->session_when_stopped, "authenticated") << "the UI heard of the logout before the stop";
  EXPECT_FALSE(capture_hooks->logged_out_while_running);
  EXPECT_EQ(sink->sessions().back()["state"], "logged_out");
}

TEST_F(EmailDeleteTest, RefusedOrInvalidDeletionChangesNothing) {
  const std::size_t emitted = sink->sessions().size();
  auto invalid = run(account_delete(DeleteAccountArgs{std::string(129, 'p')}, service()));
  ASSERT_FALSE(invalid.has_value());
  EXPECT_EQ(invalid.error().fields, (std::vector<platform::FieldError>{{"current_password", "max", "128"}}));
  EXPECT_TRUE(cloud.requests().empty());

  cloud.on("DELETE", "/v1/account").reply(401, error_body("AUTH_INVALID_CREDENTIALS"));
  auto refused = run(account_delete(DeleteAccountArgs{"wrong"}, service()));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "AUTH_INVALID_CREDENTIALS");

  EXPECT_EQ(tokens->session_state().state_name(), "authenticated");
  EXPECT_EQ(store->item(), "refresh-1");
  EXPECT_TRUE(stored_row().has_value());
  EXPECT_TRUE(hooks->calls().empty());
  EXPECT_EQ(sink->sessions().size(), emitted);
}

}  // namespace
}  // namespace email_delete_test
}  // namespace qv::app::account
