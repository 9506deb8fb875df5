// tests/preferences_account_test.cpp - the account's cloud copy read for the UI.
#include "preferences/preferences_account.hpp"

#include <gtest/gtest.h>

#include <string>

#include "fixture.hpp"
#include "platform/errors/conversions.hpp"
#include "preferences/commands/preferences_commands.hpp"
#include "qv/json/writer.hpp"

namespace qv::app::preferences {
namespace preferences_account_test {
namespace {

using testing::PreferencesFixture;

// Checks the cloud copy two ways, through the get command and directly through fetch(), looking at
// the answer and at the cache each time. The command reports a failure as a CommandError, whereas
// fetch() answers an empty optional. In both, only a complete record reaches the cache.
constexpr const char* kPath = "/v1/account/preferences";

class PreferencesAccountTest : public PreferencesFixture {};

TEST_F(PreferencesAccountTest, ARecordIsAnsweredInDeclaredOrderAndCached) {
  account_->sign_in("u1");
  // The keys come in another order and with an extra "since", so the text comparison below shows
  // both that the order is fixed and that unknown keys are dropped.
  cloud_.on("GET", kPath).reply(200, R"({"is_default":true,"theme":"light","language":"ca","since":3})");
  auto copy = run(account_preferences_get(*service_));
  ASSERT_TRUE(copy.has_value()) << copy.error().code;
  EXPECT_EQ(json::to_text(json::write(*copy)), R"({"language":"ca","theme":"light","is_default":true})");
  EXPECT_EQ(service_->account().cached(), *copy);
  // Taken after cached() was called, so a count of one also shows that looking at the cache sends
  // no request.
  const auto gets = requests("GET");
  ASSERT_EQ(gets.size(), 1U);
  EXPECT_EQ(gets[0].header("Authorization"), "Bearer token-1");
}

TEST_F(PreferencesAccountTest, FailuresAreConvertedAndLeaveTheCacheAlone) {
  struct Case {
    std::string name;
    bool signed_in;
    unsigned status;
    std::string body;
    platform::CommandError expected;
  };
  const std::string expired = R"({"error":{"code":"AUTH_TOKEN_INVALID"}})";
  // The last case has a perfectly good 200 answer ready and still fails, because the fake session
  // refuses before the request is sent. The expected code therefore comes from the missing login,
  // not from the reply.
  const Case cases[] = {
      {"no body", true, 204, "", platform::CommandError::from_code("COMMON_INTERNAL")},
      {"a record missing a key", true, 200, R"({"language":"ca","theme":"light"})",
       platform::CommandError::from_code("COMMON_INTERNAL")},
      {"an error answer", true, 401, expired,
       platform::command_error_from_auth(
           platform::AuthError{platform::AuthError::Api{platform::http::ApiError::from_body(401, expired)}})},
      {"nobody signed in", false, 200, R"({"language":"ca","theme":"light","is_default":false})",
       platform::CommandError::from_code("AUTH_TOKEN_INVALID")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.signed_in) {
      account_->sign_in("u1");
    } else {
      account_->sign_out();
    }
    cloud_.on("GET", kPath).reply(c.status, c.body);
    auto copy = run(account_preferences_get(*service_));
    ASSERT_FALSE(copy.has_value());
    EXPECT_EQ(copy.error(), c.expected);
    // No case ever fills the cache, so it must be empty after each one, whatever the order.
    EXPECT_EQ(service_->account().cached(), std::nullopt);
  }
}

TEST_F(PreferencesAccountTest, FetchNeverFailsAndKeepsTheCacheWithoutABody) {
  account_->sign_in("u1");
  cloud_.on("GET", kPath).reply(200, R"({"language":"zh","theme":"dark","is_default":false})");
  // Fills the cache with a known record, which the two failing fetches below must leave as it is.
  EXPECT_EQ(run(service_->account().fetch()), (RemotePreferences{"zh", "dark", false}));
  cloud_.on("GET", kPath).reply(204);
  EXPECT_EQ(run(service_->account().fetch()), std::nullopt);
  cloud_.on("GET", kPath).reply(503);
  EXPECT_EQ(run(service_->account().fetch()), std::nullopt);
  // Still the first record after a 204 and a 503: an empty answer from fetch() does not mean an
  // empty cache.
  EXPECT_EQ(service_->account().cached(), (RemotePreferences{"zh", "dark", false}));
}

}  // namespace
}  // namespace preferences_account_test
}  // namespace qv::app::preferences
