// Tests of the conversions into CommandError: platform errors, every AuthError variant, and the
// reading of a cloud error's details.
#include "platform/errors/conversions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv/json/json.hpp"
#include "qv/log/capture_sink.hpp"

namespace qv::app::platform {
namespace conversions_test {
namespace {

// Checks how platform and auth errors turn into a CommandError, comparing whole values, so a stray
// field, delay or reason fails a case just as a wrong code does. Internal failures must come out
// as the bare COMMON_INTERNAL code while their text goes to the log, which a ScopedCapture opened
// before the call collects. The last test leaves AuthError out and feeds parsed JSON straight into
// cloud_field_errors and cloud_reason, to pin how badly formed details are read.
json::Value parse(const char* text) { return json::read_text<json::Value>(text).value(); }

// Wraps three levels: AuthError holds its Api alternative, which holds an http::ApiError, which
// holds an Api alternative of its own. The defaults mean null details and no delay, so a case that
// passes neither expects just a code.
AuthError cloud(std::uint16_t status, std::string code, json::Value details = nullptr,
                std::optional<std::uint64_t> retry_after_ms = std::nullopt) {
  return AuthError{
      AuthError::Api{http::ApiError{http::ApiError::Api{status, std::move(code), std::move(details), retry_after_ms}}}};
}

TEST(CommandErrorFromPlatform, AnswersCommonInternalAndLogsTheDisplayForm) {
  log::ScopedCapture capture;
  const CommandError error = command_error_from_platform(PlatformError::storage("el hilo escritor terminó"));
  EXPECT_EQ(error, CommandError::from_code("COMMON_INTERNAL"));

  const auto logged = capture.sink().events_with_key("ipc.internal_error");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].level, log::Level::Error);
  // The display form puts "almacenamiento local: " in front of the text given to storage(). None
  // of it may show in the returned error, which the equality above makes sure of.
  EXPECT_EQ(logged[0].text("error"), "almacenamiento local: el hilo escritor terminó");
}

TEST(CommandErrorFromAuth, EachVariant) {
  struct Case {
    const char* name;
    AuthError error;
    CommandError expected;
  };
  CommandError with_field = CommandError::from_code("COMMON_VALIDATION_FAILED");
  // A rule without a parameter ends as an empty string, so the std::nullopt of the field case
  // below has to become "" here.
  with_field.fields = {FieldError{"email", "required", ""}};
  CommandError with_param = with_field;
  with_param.fields = {FieldError{"password", "min", "8"}};
  CommandError rate_limited = CommandError::from_code("RATE_LIMITED");
  rate_limited.retry_after_ms = 1500;
  // The cloud's NAME_TAKEN is replaced by COMMON_INTERNAL, yet the delay of 20, the field and the
  // reason must survive the change of code.
  CommandError unlisted = CommandError::from_code("COMMON_INTERNAL");
  unlisted.retry_after_ms = 20;
  unlisted.fields = {FieldError{"name", "taken", ""}};
  unlisted.reason = "duplicate";

  // A code is treated by where it comes from: AUTH_SESSION_GONE from SessionEnded passes through
  // unchanged, while the cloud's NAME_TAKEN falls back. The text "connection refused" is absent
  // from the expected network error, which has a code and a message key instead.
  const Case cases[] = {
      {"not logged in", AuthError{AuthError::NotLoggedIn{}}, CommandError::from_code("AUTH_TOKEN_INVALID")},
      {"session ended with an unlisted code", AuthError{AuthError::SessionEnded{"AUTH_SESSION_GONE"}},
       CommandError::from_code("AUTH_SESSION_GONE")},
      {"validation", AuthError{AuthError::Validation{"common:validation.required", "email"}},
       CommandError::with_key("COMMON_VALIDATION_FAILED", "common:validation.required")},
      {"field without parameter", AuthError{AuthError::Field{"email", "required", std::nullopt}}, with_field},
      {"field with parameter", AuthError{AuthError::Field{"password", "min", "8"}}, with_param},
      {"network", AuthError{AuthError::Api{http::ApiError::network("connection refused")}},
       CommandError::with_key("NETWORK", "common:toast.offline")},
      {"listed cloud code", cloud(401, "AUTH_TOKEN_EXPIRED"), CommandError::from_code("AUTH_TOKEN_EXPIRED")},
      {"retry delay", cloud(429, "RATE_LIMITED", nullptr, 1500), rate_limited},
      {"unlisted cloud code keeps delay, fields and reason",
       cloud(409, "NAME_TAKEN", parse(R"({"fields":[{"field":"name","rule":"taken"}],"reason":"duplicate"})"), 20),
       unlisted},
      {"lower-case code", cloud(500, "common_internal"), CommandError::from_code("COMMON_INTERNAL")},
  };
  for (const Case& c : cases) EXPECT_EQ(command_error_from_auth(c.error), c.expected) << c.name;
}

TEST(CommandErrorFromAuth, LocalFailureIsLoggedAndHidden) {
  log::ScopedCapture capture;
  EXPECT_EQ(command_error_from_auth(AuthError{AuthError::Local{"/v1/account/me sin cuerpo"}}),
            CommandError::from_code("COMMON_INTERNAL"));
  const auto logged = capture.sink().events_with_key("auth.local_error");
  // Stops the test here if the event is missing, since logged[0] would then read past the end.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].level, log::Level::Error);
  EXPECT_EQ(logged[0].text("error"), "/v1/account/me sin cuerpo");
}

TEST(CloudDetails, FieldsAndReason) {
  struct Case {
    const char* details;
    std::vector<FieldError> fields;
    std::optional<std::string> reason;
  };
  // Bad entries are dropped singly and scalars become text. In the second case 13 turns into "13",
  // while the field true and the string "junk" go. In the third, 7 and 2.5 become "7" and "2.5"
  // and a null rule drops its entry, but an array as param merely leaves "b" with an empty one. An
  // object in place of the fields array gives no entries and leaves the reason readable.
  const Case cases[] = {
      {R"({"fields": [{"field": "email", "rule": "required"}]})", {{"email", "required", ""}}, std::nullopt},
      {R"({"fields": [{"field": "age", "rule": "min", "param": 13}, {"field": true, "rule": "x"}, "junk"]})",
       {{"age", "min", "13"}},
       std::nullopt},
      {R"({"fields": [{"field": 7, "rule": "max", "param": 2.5}, {"field": "a", "rule": null}, {"field": "b", "rule": "r", "param": [1]}]})",
       {{"7", "max", "2.5"}, {"b", "r", ""}},
       std::nullopt},
      {R"({"fields": {"field": "a", "rule": "b"}, "reason": "locked"})", {}, "locked"},
      {R"({"reason": 5})", {}, std::nullopt},
      {R"("just text")", {}, std::nullopt},
      {R"([{"field": "a", "rule": "b"}])", {}, std::nullopt},
      {"null", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    // Both readers get every document, also those whose root is a string, an array or null, so
    // neither may take an object for granted.
    const json::Value details = parse(c.details);
    EXPECT_EQ(cloud_field_errors(details), c.fields) << c.details;
    EXPECT_EQ(cloud_reason(details), c.reason) << c.details;
  }
}

}  // namespace
}  // namespace conversions_test
}  // namespace qv::app::platform
