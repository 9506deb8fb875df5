// tests/preferences_service_test.cpp - effective preferences, the set commands and the session hooks.
#include "preferences/preferences_service.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixture.hpp"
#include "platform/errors/conversions.hpp"
#include "platform/ui_language.hpp"
#include "preferences/commands/preferences_commands.hpp"
#include "qv/json/writer.hpp"

namespace qv::app::preferences {
namespace preferences_service_test {
namespace {

using testing::PreferencesFixture;

// Drives the service through its commands and session hooks, then checks the places a change can
// reach: device settings, the user's row, the process's UI language, the announced event and the
// cloud. Table tests share one fixture across their cases, so each resets or renames whatever an
// earlier case could leave behind. Requests and events pile up over a test, which is why counts
// are compared with the round number.
constexpr const char* kPath = "/v1/account/preferences";

class PreferencesServiceTest : public PreferencesFixture {
 protected:
  // Goes through the command rather than the service, so the answer is the one the UI receives. A
  // failure is recorded and replaced by default preferences, letting the test continue.
  Preferences get() {
    auto effective = run(preferences_get(*service_));
    EXPECT_TRUE(effective.has_value());
    return effective.value_or(Preferences{});
  }
  std::expected<Preferences, platform::CommandError> set_language(std::string language) {
    return run(preferences_set_language({.language = std::move(language)}, *service_));
  }
  std::expected<Preferences, platform::CommandError> set_theme(std::string theme) {
    return run(preferences_set_theme({.theme = std::move(theme)}, *service_));
  }
};

TEST_F(PreferencesServiceTest, EffectivePreferencesComeFromTheDeviceAndTheUsersRow) {
  struct Case {
    std::string name;
    std::optional<std::string> language_text;  // stored JSON text of "ui.language"
    std::optional<std::string> theme_text;     // stored JSON text of "ui.theme"
    std::optional<std::string> row_theme;      // the signed-in user's row; nullopt: signed out
    bool signed_in;
    std::string expected;  // JSON text of the answer
  };
  // "ES" falls back just like "nl", so codes are matched with their case. The theme cases use
  // "light" where the fallback is "dark", so a value that was read cannot be mistaken for the
  // default.
  const Case cases[] = {
      {"fresh install", {}, {}, {}, false, R"({"language":"es","theme":"dark","device_language":null})"},
      {"device language", R"("ca")", {}, {}, false, R"({"language":"ca","theme":"dark","device_language":"ca"})"},
      {"unknown code", R"("nl")", {}, {}, false, R"({"language":"es","theme":"dark","device_language":null})"},
      {"upper case", R"("ES")", {}, {}, false, R"({"language":"es","theme":"dark","device_language":null})"},
      {"not a string", "7", {}, {}, false, R"({"language":"es","theme":"dark","device_language":null})"},
      {"signed out theme", {}, R"("light")", {}, false, R"({"language":"es","theme":"light","device_language":null})"},
      {"unsupported theme", {}, R"("blue")", {}, false, R"({"language":"es","theme":"dark","device_language":null})"},
      {"signed in without row ignores ui.theme", {}, R"("light")", {}, true,
       R"({"language":"es","theme":"dark","device_language":null})"},
      {"signed in with row", R"("fr")", R"("dark")", "light", true,
       R"({"language":"fr","theme":"light","device_language":"fr"})"},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An unset value is stored as JSON null instead of removing the row, which also overwrites
    // what the previous case stored. The service treats null as any other non-string: no value.
    store_setting("ui.language", c.language_text.value_or("null"));
    store_setting("ui.theme", c.theme_text.value_or("null"));
    // A new user for each case keeps rows apart: the case without a row is the eighth and runs as
    // "u8", for whom nothing was ever stored.
    const std::string user = std::string("u").append(std::to_string(++round));
    if (c.row_theme) {
      // The row says "de" while the device setting of that case says "fr", and "fr" is expected:
      // the row's language must not influence the answer.
      store_row({user, "de", *c.row_theme, std::nullopt});
    }
    if (c.signed_in) {
      account_->sign_in(user);
    } else {
      account_->sign_out();
    }
    EXPECT_EQ(json::to_text(json::write(get())), c.expected);
  }
}

TEST_F(PreferencesServiceTest, UnsupportedValuesAreRefusedAndChangeNothing) {
  // Signed in, so that a value slipping through validation would show up in the row and in the
  // cloud requests, not just in the settings.
  account_->sign_in("u1");
  for (const std::string language : {"pt-BR", "EN", ""}) {
    auto answer = set_language(language);
    ASSERT_FALSE(answer.has_value()) << language;
    EXPECT_EQ(answer.error(), platform::CommandError::from_code("COMMON_VALIDATION_FAILED"));
  }
  // "Dark" differs from a supported theme only by its capital, so the check must be
  // case-sensitive.
  for (const std::string theme : {"Dark", "blue", ""}) {
    auto answer = set_theme(theme);
    ASSERT_FALSE(answer.has_value()) << theme;
    EXPECT_EQ(answer.error(), platform::CommandError::from_code("COMMON_VALIDATION_FAILED"));
  }
  EXPECT_EQ(setting_text("ui.language"), std::nullopt);
  EXPECT_EQ(row("u1"), std::nullopt);
  EXPECT_TRUE(sink_->changes().empty());
  // Not even a GET is sent: validation comes before anything that could touch the cloud.
  EXPECT_TRUE(cloud_.requests().empty());
}

// Both commands succeed although no cloud reply is set up. Having no session must therefore not
// count as a failed push, and nothing may be sent.
TEST_F(PreferencesServiceTest, SignedOutChangesStayOnTheDevice) {
  auto language = set_language("it");
  ASSERT_TRUE(language.has_value()) << language.error().code;
  EXPECT_EQ(platform::current_ui_language(), "it");
  auto theme = set_theme("light");
  ASSERT_TRUE(theme.has_value()) << theme.error().code;
  EXPECT_EQ(*theme, (Preferences{"it", "light", "it"}));
  EXPECT_EQ(setting_text("ui.language"), R"("it")");
  EXPECT_EQ(setting_text("ui.theme"), R"("light")");
  // One event for each command; the second, at index 1, already carries the language set by the
  // first.
  ASSERT_EQ(sink_->changes().size(), 2U);
  EXPECT_EQ(sink_->changes()[1], json::Value::parse(R"({"device_language":"it","language":"it","theme":"light"})"));
  EXPECT_TRUE(cloud_.requests().empty());
}

TEST_F(PreferencesServiceTest, SignedInChangesWriteTheRowAndTheCloud) {
  account_->sign_in("u1");
  // The sync time is deliberately different from the fixture's clock, which stands at
  // 1'700'000'000'000. If a command stamped the row anew instead of keeping the time, the
  // comparisons below would fail.
  store_row({"u1", "es", "light", 1'600'000'000'000});
  cloud_.on("GET", kPath).reply(200, R"({"language":"es","theme":"light","is_default":false})");
  // The reply carries an unknown key, which must not keep the record from being cached.
  cloud_.on("PUT", kPath).reply(200, R"({"language":"de","theme":"light","is_default":false,"extra":1})");

  auto answer = set_language("de");
  ASSERT_TRUE(answer.has_value()) << answer.error().code;
  EXPECT_EQ(*answer, (Preferences{"de", "light", "de"}));
  // The theme is the row's own "light" and the sync time the seeded one: a language change
  // rewrites the row but keeps both.
  EXPECT_EQ(row("u1"), (UserPreferencesRow{"u1", "de", "light", 1'600'000'000'000}));
  const auto puts = requests("PUT");
  ASSERT_EQ(puts.size(), 1U);
  // Only the two choices are sent; `is_default` is not part of the request.
  EXPECT_EQ(puts[0].body, R"({"language":"de","theme":"light"})");
  EXPECT_EQ(puts[0].header("Authorization"), "Bearer token-1");
  EXPECT_EQ(service_->account().cached(), (RemotePreferences{"de", "light", false}));

  auto theme = set_theme("dark");
  ASSERT_TRUE(theme.has_value()) << theme.error().code;
  EXPECT_EQ(row("u1"), (UserPreferencesRow{"u1", "de", "dark", 1'600'000'000'000}));
  // While signed in the theme goes to the row alone, and the device setting stays absent.
  EXPECT_EQ(setting_text("ui.theme"), std::nullopt);
  EXPECT_EQ(requests("PUT").size(), 2U);
}

// An account whose cloud copy cannot be read still gets the change, or the command says it did not.
TEST_F(PreferencesServiceTest, AChangeReachesTheCloudOrItsFailureIsReported) {
  struct Case {
    std::string name;
    unsigned put_status;
    std::string put_body;
    bool succeeds;
  };
  const Case cases[] = {
      {"read 404, write accepted", 200, R"({"language":"ja","theme":"dark","is_default":false})", true},
      {"read 404, write 204", 204, "", true},
      {"read 404, write 404", 404, R"({"error":{"code":"COMMON_NOT_FOUND"}})", false},
      {"read 404, write 500", 500, "", false},
  };
  account_->sign_in("u1");
  // The read fails in every case, so each push has to work without knowing the present cloud copy.
  cloud_.on("GET", kPath).reply(404, R"({"error":{"code":"COMMON_NOT_FOUND"}})");
  std::size_t round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++round;
    // Without this the record cached by the second case, "ja" and "dark", would still be there in
    // the third, where an empty cache is expected.
    service_->account().clear_cache();
    cloud_.on("PUT", kPath).reply(c.put_status, c.put_body);
    auto answer = set_language("ja");
    // Exactly one PUT per case: the failed read does not stop the write, and a failed write is not
    // repeated.
    EXPECT_EQ(requests("PUT").size(), round);
    if (c.succeeds) {
      ASSERT_TRUE(answer.has_value()) << answer.error().code;
      // In the 204 case no record comes back, so the cached one must be made of what was sent,
      // with `is_default` false.
      EXPECT_EQ(service_->account().cached(), (RemotePreferences{"ja", "dark", false}));
    } else {
      ASSERT_FALSE(answer.has_value());
      const auto expected = platform::command_error_from_auth(platform::AuthError{
          platform::AuthError::Api{platform::http::ApiError::from_body(static_cast<std::uint16_t>(c.put_status), c.put_body)}});
      EXPECT_EQ(answer.error(), expected);
      EXPECT_EQ(service_->account().cached(), std::nullopt);
    }
    // The local change stays and was announced either way.
    EXPECT_EQ(setting_text("ui.language"), R"("ja")");
    EXPECT_EQ(platform::current_ui_language(), "ja");
    // Failing cases count as well, since the event goes out before the push.
    EXPECT_EQ(sink_->changes().size(), round);
  }
}

// The 204 reply says nothing about `is_default`, so the flag must come from the copy read
// beforehand: true here, where the test above, whose reads fail, ends up with false. The theme is
// the new "light", the language the effective "es".
TEST_F(PreferencesServiceTest, AWriteWithoutBodyKeepsTheKnownDefaultFlag) {
  account_->sign_in("u1");
  cloud_.on("GET", kPath).reply(200, R"({"language":"es","theme":"dark","is_default":true})");
  cloud_.on("PUT", kPath).reply(204);
  auto answer = set_theme("light");
  ASSERT_TRUE(answer.has_value()) << answer.error().code;
  EXPECT_EQ(service_->account().cached(), (RemotePreferences{"es", "light", true}));
}

TEST_F(PreferencesServiceTest, LoginAdoptsOnlyARealSupportedCloudChoice) {
  struct Case {
    std::string name;
    unsigned status;
    std::string body;
    bool adopted;
  };
  // Each refused case breaks one condition for adoption: the default flag, the theme, the
  // language, or having a record at all. The first case meets them all.
  const Case cases[] = {
      {"a real choice", 200, R"({"language":"fr","theme":"light","is_default":false})", true},
      {"server defaults", 200, R"({"language":"fr","theme":"light","is_default":true})", false},
      {"unsupported theme", 200, R"({"language":"fr","theme":"sepia","is_default":false})", false},
      {"unsupported language", 200, R"({"language":"nl","theme":"light","is_default":false})", false},
      {"no copy in the cloud", 404, R"({"error":{"code":"COMMON_NOT_FOUND"}})", false},
      {"no body", 204, "", false},
  };
  std::size_t round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string user = std::string("u").append(std::to_string(++round));
    account_->sign_in(user);
    // The first case leaves "fr" behind, so both the stored and the running language are put back;
    // otherwise a later case could not show that nothing was adopted.
    store_setting("ui.language", R"("es")");
    platform::set_ui_language("es");
    cloud_.on("GET", kPath).reply(c.status, c.body);
    // Moving the clock gives each case its own time: the first expects a sync time of
    // 1'700'000'001'000, which proves that the clock is read during the sync.
    now_ms_ += 1000;
    auto synced = run(service_->sync_after_login());
    ASSERT_TRUE(synced.has_value());
    // One event per login, whether or not a copy was adopted and even when the cloud answered with
    // an error.
    ASSERT_EQ(sink_->changes().size(), round);
    if (c.adopted) {
      EXPECT_EQ(setting_text("ui.language"), R"("fr")");
      EXPECT_EQ(platform::current_ui_language(), "fr");
      EXPECT_EQ(row(user), (UserPreferencesRow{user, "fr", "light", now_ms_}));
      EXPECT_EQ(sink_->changes().back(), json::Value::parse(R"({"device_language":"fr","language":"fr","theme":"light"})"));
    } else {
      EXPECT_EQ(setting_text("ui.language"), R"("es")");
      EXPECT_EQ(platform::current_ui_language(), "es");
      // Without adoption no row is created, so the theme announced next is the fallback, "dark".
      EXPECT_EQ(row(user), std::nullopt);
      EXPECT_EQ(sink_->changes().back(), json::Value::parse(R"({"device_language":"es","language":"es","theme":"dark"})"));
    }
    // Syncing only reads from the cloud; an adopted copy is not written back.
    EXPECT_TRUE(requests("PUT").empty());
  }
}

TEST_F(PreferencesServiceTest, LogoutResetsTheThemeKeepsTheLanguageAndDropsTheCloudCopy) {
  cloud_.on("GET", kPath).reply(200, R"({"language":"pt","theme":"light","is_default":false})");
  account_->sign_in("u1");
  ASSERT_TRUE(run(service_->sync_after_login()).has_value());
  // Makes sure there is a cached copy, or the check that it is dropped would prove nothing.
  ASSERT_TRUE(service_->account().cached().has_value());
  // The session ends before the hook runs, so set_theme() stores the device setting and get()
  // later reads the theme from there. "light" is chosen so that the reset to "dark" is visible.
  account_->sign_out();
  auto theme = set_theme("light");
  ASSERT_TRUE(theme.has_value());

  auto reset = run(service_->reset_after_logout());
  ASSERT_TRUE(reset.has_value());
  EXPECT_EQ(setting_text("ui.theme"), R"("dark")");
  // The language adopted at login, "pt", outlives the logout, because it lives in the device
  // setting that the reset leaves alone.
  EXPECT_EQ(get(), (Preferences{"pt", "dark", "pt"}));
  EXPECT_EQ(service_->account().cached(), std::nullopt);
  EXPECT_EQ(sink_->changes().back(), json::Value::parse(R"({"device_language":"pt","language":"pt","theme":"dark"})"));
}

TEST_F(PreferencesServiceTest, StorageFailuresAreInternal) {
  // Closing the handle and deleting the file with its "-wal" and "-shm" companions leaves nothing
  // to read from or write to.
  database_->close();
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::filesystem::remove(folder_.path() / (std::string("agent.db") + suffix));
  }
  auto read = run(preferences_get(*service_));
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), platform::CommandError::from_code("COMMON_INTERNAL"));
  auto changed = set_language("en");
  ASSERT_FALSE(changed.has_value());
  EXPECT_EQ(changed.error(), platform::CommandError::from_code("COMMON_INTERNAL"));
  // The language command fails at its first write, before the point where the change would be
  // announced.
  EXPECT_TRUE(sink_->changes().empty());
}

// Needs no fixture, because the UI language belongs to the process and not to a service.
TEST(UiLanguage, OnlyCodesOfTheCatalogueReplaceIt) {
  set_ui_language("ru");
  EXPECT_EQ(platform::current_ui_language(), "ru");
  set_ui_language("nl");
  EXPECT_EQ(platform::current_ui_language(), "ru");
  // Puts "es" back, since a process-wide value would otherwise carry over into tests that run
  // later.
  set_ui_language("es");
}

}  // namespace
}  // namespace preferences_service_test
}  // namespace qv::app::preferences
