// tests/commands_test.cpp - login, logout, registration and password commands end to end.
#include <gtest/gtest.h>

#include "auth/commands/password_commands.hpp"
#include "auth/commands/session_commands.hpp"
#include "fixture.hpp"
#include "platform/ui_language.hpp"
#include "qv/json/writer.hpp"

namespace qv::app::auth::testing {
namespace commands_test {
namespace {

using platform::CommandError;
using problems::ProblemKind;

constexpr std::string_view kLogin = "/v1/auth/login";

class CommandsTest : public AuthFixture {
 protected:
  std::expected<SessionState, CommandError> login(std::string email, std::string password) {
    return run(auth_login(LoginArgs{std::move(email), std::move(password)}, service()));
  }
  std::expected<SessionState, CommandError> register_account(std::string email, std::string password,
                                                            bool accept = true) {
    return run(auth_register(RegisterArgs{std::move(email), std::move(password), accept}, service()));
  }
  std::expected<SessionState, CommandError> change_password(std::string current, std::string next) {
    return run(auth_change_password(ChangePasswordArgs{std::move(current), std::move(next)}, service()));
  }
};

CommandError key_error(std::string key) { return CommandError::with_key("COMMON_VALIDATION_FAILED", std::move(key)); }

CommandError field_error(std::string field, std::string rule, std::string param = {}) {
  return CommandError::with_fields(CommandError::from_code("COMMON_VALIDATION_FAILED"),
                                   {platform::FieldError{std::move(field), std::move(rule), std::move(param)}});
}

TEST_F(CommandsTest, LoginChecksComeFirstAndSendNothing) {
  const std::string at_254 = std::string(254 - 12, 'a') + "@example.com";
  struct Case {
    std::string email;
    std::string password;
    std::string key;
  };
  const std::vector<Case> cases = {
      {"", "", "common:validation.required"},
      {"   ", "secret", "common:validation.required"},
      {"a" + at_254, "secret", "common:validation.max"},
      {"@example.com", "secret", "common:validation.email"},
      {"ana@examplecom", "secret", "common:validation.email"},
      {"ana.b@examplecom", "secret", "common:validation.email"},
      {"ana@example.com", "", "common:validation.required"},
      {"ana@example.com", std::string(129, 'p'), "common:validation.max"},
      {"ana@example.com", std::string(128, 'p') + "\xC3\xB1", "common:validation.max"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.email + " / " + std::to_string(c.password.size()));
    auto reply = login(c.email, c.password);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), key_error(c.key));
  }
  EXPECT_TRUE(cloud.requests().empty());
}

TEST_F(CommandsTest, LoginEdgeValuesPassTheChecks) {
  cloud.on("POST", std::string(kLogin)).reply(401, error_body("AUTH_INVALID_CREDENTIALS"));
  const std::string at_254 = std::string(254 - 12, 'a') + "@example.com";
  for (const auto& [email, password] : std::vector<std::pair<std::string, std::string>>{
           {at_254, "secret"}, {"a@b@c.d", "secret"}, {"ana@example.com", " "},
           {"ana@example.com", std::string(127, 'p') + "\xC3\xB1"}}) {
    auto reply = login(email, password);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().code, "AUTH_INVALID_CREDENTIALS");
  }
  EXPECT_EQ(requests_to(kLogin), 4u);
  EXPECT_TRUE(tokens->session_state() == SessionState::logged_out());
}

TEST_F(CommandsTest, LoginSendsNormalisedEmailAndEstablishes) {
  cloud.on("POST", std::string(kLogin)).reply(200, SessionBody{}.json());
  auto reply = login("  Ana@Example.COM ", "Secret 1");
  ASSERT_TRUE(reply.has_value());
  const auto sent = cloud.requests().at(0);
  EXPECT_EQ(sent.body, R"({"email":"ana@example.com","password":"Secret 1","client":"agent"})");
  EXPECT_FALSE(sent.header("Authorization").has_value());
  EXPECT_EQ(json::to_text(json::write(*reply)),
            R"({"state":"authenticated","user_id":"u-1","email":"ana@example.com","roles":["streamer"],)"
            R"("must_change_password":false,"logged_in_at_ms":1700000000000,"email_verified":true})");
  EXPECT_EQ(sink->sessions().size(), 1u);
  EXPECT_EQ(store->item(), "refresh-1");
  EXPECT_EQ(hooks->calls(), std::vector<std::string>{"on_login"});
  EXPECT_EQ(capture.count("auth.login.succeeded"), 1u);
  for (const auto& event : capture.events()) {
    for (const auto& field : event.fields) {
      if (const auto* text = std::get_if<std::string>(&field.value)) {
        EXPECT_EQ(text->find("Secret 1"), std::string::npos) << event.key;
        EXPECT_EQ(text->find("refresh-1"), std::string::npos) << event.key;
      }
    }
  }
}

TEST_F(CommandsTest, LoginFailuresChangeNothing) {
  install();
  const SessionState before = tokens->session_state();
  struct Case {
    unsigned status;
    std::string body;
    std::string code;
  };
  for (const Case& c : {Case{401, error_body("AUTH_INVALID_CREDENTIALS"), "AUTH_INVALID_CREDENTIALS"},
                        Case{204, "", "COMMON_INTERNAL"}}) {
    cloud.on("POST", std::string(kLogin)).reply(c.status, c.body);
    auto reply = login("other@example.com", "secret");
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().code, c.code);
    EXPECT_EQ(tokens->session_state(), before);
    EXPECT_EQ(store->item(), "refresh-1");
  }
  EXPECT_EQ(requests_to("/v1/auth/refresh"), 0u);
  EXPECT_TRUE(hooks->calls().empty());
}

TEST_F(CommandsTest, LoginWhoseRowCannotBeWrittenIsRolledBack) {
  SessionBody body;
  body.access_token = "login-access";
  body.refresh_token = "login-refresh";
  cloud.on("POST", std::string(kLogin)).reply(200, body.json());
  store->put("earlier-refresh");
  database->close();
  auto reply = login("ana@example.com", "secret");
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error().code, "COMMON_INTERNAL");
  EXPECT_EQ(tokens->session_state(), SessionState::logged_out());
  EXPECT_TRUE(sink->sessions().empty());
  EXPECT_EQ(store->item(), "earlier-refresh");
  EXPECT_TRUE(hooks->calls().empty());
  // The login's tokens are not in force: a renewal still uses the earlier refresh token.
  cloud.on("POST", "/v1/auth/refresh").reply(503);
  auto token = run(tokens->access_token());
  EXPECT_FALSE(token.has_value());
  EXPECT_EQ(cloud.requests().back().body, R"({"refresh_token":"earlier-refresh"})");
}

TEST_F(CommandsTest, LoginWithRefusedStoreStillSucceeds) {
  cloud.on("POST", std::string(kLogin)).reply(200, SessionBody{}.json());
  store->fail_stores(true);
  auto reply = login("ana@example.com", "secret");
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(problem_active(ProblemKind::KeyringUnavailable));
  EXPECT_TRUE(run(tokens->access_token()).has_value());
}

TEST_F(CommandsTest, LogoutStopsCaptureTellsTheCloudAndClears) {
  install();
  cloud.on("POST", "/v1/auth/logout").reply(200, "{}");
  auto reply = run(auth_logout(service()));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(json::to_text(json::write(*reply)), R"({"state":"logged_out","reason":null})");
  EXPECT_EQ(hooks->calls(), (std::vector<std::string>{"stop_capture", "on_logout"}));
  const auto sent = cloud.requests().at(0);
  EXPECT_EQ(sent.body, R"({"scope":"session"})");
  EXPECT_TRUE(sent.header("Authorization").has_value());
  EXPECT_FALSE(store->item().has_value());
  EXPECT_FALSE(stored_row().has_value());
  EXPECT_EQ(capture.sink().events_with_key("auth.logout.succeeded").at(0).text("user_id"), "u-1");
}

TEST_F(CommandsTest, LogoutCompletesWhenTheCloudFails) {
  install();
  cloud.on("POST", "/v1/auth/logout").reply(500, error_body("COMMON_INTERNAL"));
  auto reply = run(auth_logout(service()));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(*reply, SessionState::logged_out());
  EXPECT_EQ(capture.count("auth.logout.remote_failed"), 1u);
}

TEST_F(CommandsTest, LogoutWithNobodyLoggedInSendsNothing) {
  auto reply = run(auth_logout(service()));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(*reply, SessionState::logged_out());
  EXPECT_TRUE(cloud.requests().empty());
  EXPECT_TRUE(sink->sessions().empty());
  const auto logged = capture.sink().events_with_key("auth.logout.succeeded");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_FALSE(logged[0].field("user_id").has_value());
  EXPECT_EQ(hooks->calls(), (std::vector<std::string>{"stop_capture", "on_logout"}));
}

TEST_F(CommandsTest, RefreshSessionCommand) {
  auto nobody = run(auth_refresh_session(service()));
  ASSERT_FALSE(nobody.has_value());
  EXPECT_EQ(nobody.error().code, "AUTH_TOKEN_INVALID");
  EXPECT_TRUE(cloud.requests().empty());

  install();
  cloud.on("POST", "/v1/auth/refresh").reply(401, error_body("AUTH_REFRESH_REUSED"));
  auto ended = run(auth_refresh_session(service()));
  ASSERT_FALSE(ended.has_value());
  EXPECT_EQ(ended.error().code, "AUTH_REFRESH_REUSED");
  EXPECT_EQ(auth_session(service()).value(), SessionState::logged_out("AUTH_REFRESH_REUSED"));
}

TEST_F(CommandsTest, RegistrationChecksPerField) {
  struct Case {
    std::string email;
    std::string password;
    bool accept;
    CommandError error;
  };
  const std::vector<Case> cases = {
      {"   ", "long enough 1", true, field_error("email", "required")},
      {std::string(243, 'a') + "@example.com", "long enough 1", true, field_error("email", "max", "254")},
      {"ana@example", "long enough 1", true, field_error("email", "email")},
      {"ana@example", "", true, field_error("email", "email")},
      {"ana@example.com", "", true, field_error("password", "required")},
      {"ana@example.com", "123456789", true, field_error("password", "min", "10")},
      {"ana@example.com", std::string(129, 'p'), true, field_error("password", "max", "128")},
      {"ana@example.com", "long enough 1", false, field_error("accept_terms", "required")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.email + " / " + c.password);
    auto reply = register_account(c.email, c.password, c.accept);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), c.error);
  }
  EXPECT_TRUE(cloud.requests().empty());
}

TEST_F(CommandsTest, RegistrationSendsLanguageAndLogsIn) {
  cloud.on("POST", "/v1/auth/register").reply(200, SessionBody{}.json());
  for (const std::size_t length : {std::size_t{10}, std::size_t{128}}) {
    auto reply = register_account(" New@Example.com", std::string(length, 'p'));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->state_name(), "authenticated");
  }
  const auto sent = cloud.requests().at(0);
  EXPECT_EQ(sent.body, R"({"email":"new@example.com","password":"pppppppppp","language":")" +
                           platform::current_ui_language() + R"(","accept_terms":true,"client":"agent"})");
  EXPECT_EQ(hooks->calls(), (std::vector<std::string>{"on_login", "on_login"}));
  EXPECT_EQ(capture.count("auth.register.succeeded"), 2u);

  cloud.on("POST", "/v1/auth/register").reply(409, error_body("ACCOUNT_EMAIL_TAKEN"));
  auto taken = register_account("new@example.com", "long enough 1");
  ASSERT_FALSE(taken.has_value());
  EXPECT_EQ(taken.error().code, "ACCOUNT_EMAIL_TAKEN");
}

TEST_F(CommandsTest, PasswordChangeChecksByKey) {
  struct Case {
    std::string current;
    std::string next;
    std::string key;
  };
  const std::vector<Case> cases = {
      {"", "123", "common:validation.required"},
      {std::string(129, 'c'), "long enough 1", "common:validation.max"},
      {"current", "", "common:validation.required"},
      {"current", "123456789", "common:validation.min"},
      {"current", std::string(129, 'n'), "common:validation.max"},
  };
  for (const Case& c : cases) {
    auto reply = change_password(c.current, c.next);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), key_error(c.key));
  }
  auto logged_out = change_password("current", "long enough 1");
  ASSERT_FALSE(logged_out.has_value());
  EXPECT_EQ(logged_out.error().code, "AUTH_TOKEN_INVALID");
  EXPECT_TRUE(cloud.requests().empty());
}

TEST_F(CommandsTest, PasswordChangeLeavesPasswordChangeRequired) {
  SessionBody required;
  required.must_change_password = true;
  install(required);
  clock.advance(60'000);
  SessionBody changed;
  changed.access_token = "after-change";
  changed.refresh_token = "refresh-after-change";
  cloud.on("POST", "/v1/auth/password/change").reply(200, changed.json());
  auto reply = change_password("current", "long enough 1");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->state_name(), "authenticated");
  EXPECT_EQ(reply->summary()->logged_in_at_ms, kStartWallMs);
  EXPECT_EQ(sink->sessions().back()["state"], "authenticated");
  EXPECT_EQ(sink->sessions().back()["logged_in_at_ms"], kStartWallMs);
  EXPECT_EQ(cloud.requests().at(0).body, R"({"current_password":"current","new_password":"long enough 1"})");
  EXPECT_EQ(store->item(), "refresh-after-change");
  EXPECT_EQ(hooks->calls(), std::vector<std::string>{"restart_control"});
  EXPECT_EQ(run(tokens->access_token()).value_or(""), "after-change");
}

TEST_F(CommandsTest, PasswordChangeRenewsOnceOnExpiry) {
  install();
  clock.advance(60'000);
  cloud.on("POST", "/v1/auth/password/change")
      .reply(401, error_body("AUTH_TOKEN_EXPIRED"))
      .reply(400, error_body("AUTH_INVALID_CREDENTIALS"));
  cloud.on("POST", "/v1/auth/refresh").reply(200, SessionBody{}.json());
  auto reply = change_password("wrong", "long enough 1");
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error().code, "AUTH_INVALID_CREDENTIALS");
  EXPECT_EQ(requests_to("/v1/auth/password/change"), 2u);
  EXPECT_EQ(requests_to("/v1/auth/refresh"), 1u);
  EXPECT_TRUE(hooks->calls().empty());
}

TEST_F(CommandsTest, ForgotPassword) {
  auto bad = run(auth_forgot_password(ForgotPasswordArgs{"nobody"}, service()));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), field_error("email", "email"));
  EXPECT_TRUE(cloud.requests().empty());

  cloud.on("POST", "/v1/auth/password/forgot").reply(204);
  auto reply = run(auth_forgot_password(ForgotPasswordArgs{"ANA@Example.com"}, service()));
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->is_null());
  EXPECT_EQ(cloud.requests().at(0).body, R"({"email":"ana@example.com"})");
  EXPECT_EQ(capture.count("auth.forgot.requested"), 1u);
}

}  // namespace
}  // namespace commands_test
}  // namespace qv::app::auth::testing
