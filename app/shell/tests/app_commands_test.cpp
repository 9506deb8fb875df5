// Tests of app_info and app_open_url.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui_language.hpp"
#include "qv/json/strict_reader.hpp"
#include "qv/json/writer.hpp"
#include "qv/log/capture_sink.hpp"
#include "shell/commands/app_info.hpp"
#include "shell/commands/app_open_url.hpp"
#include "shell/fake/fake_shell_ports.hpp"

namespace qv::app::shell {
namespace app_commands_test {
namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // The old value is copied into a string before setenv runs, because the pointer from getenv may
  // not survive the change.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  // A variable that was unset is removed again, not left empty, since code can tell the two apart.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // A copy would put the old value back a second time, perhaps over a newer one.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Kept as a bare pointer, so the name must outlive the object; the string literals used here do.
  const char* name_;
  std::optional<std::string> old_;
};

// Restores the process's UI language to Spanish when a test ends.
class UiLanguageTest : public ::testing::Test {
 protected:
  // The language is shared by the whole process. TearDown also runs after a failed ASSERT, so the
  // next test does not inherit "ja".
  void TearDown() override { platform::set_ui_language("es"); }
};

// The first base carries the legal pages, the second the agent download.
const WebLinks kLinks{"https://quorvane.example", "https://api.quorvane.example"};

// HOME is set here so that the result does not depend on the machine: "/home/ana" becomes "~", and
// "data" and "logs" are added below the given folder.
TEST(AppInfo, FoldersUnderHomeShowTheTildeAndKeysKeepTheirOrder) {
  const ScopedEnv home("HOME", "/home/ana");
  const ScopedEnv profile("USERPROFILE", "");
  const auto info = app_info({"0.1.44153", "https://api.quorvane.example", "/home/ana/.local/share/quorvane"});
  ASSERT_TRUE(info.has_value());
  // Comparing the whole text pins the order of the keys as well as their values.
  EXPECT_EQ(json::to_text(json::write(*info)),
            R"({"version":"0.1.44153","api_base_url":"https://api.quorvane.example",)"
            R"("data_dir":"~/.local/share/quorvane/data","logs_dir":"~/.local/share/quorvane/logs"})");
  EXPECT_EQ(info->data_dir.find("/home/ana"), std::string::npos);
}

TEST_F(UiLanguageTest, EveryTargetOpensItsPage) {
  // Of the five pages only "terms" has the language in its path; the others must come out the same
  // under "ja".
  ASSERT_TRUE(platform::set_ui_language("ja"));
  struct Case {
    const char* target;
    const char* page;
  };
  const std::vector<Case> cases = {
      {"terms", "https://quorvane.example/ja/legal/terms/"},
      {"agent_download", "https://api.quorvane.example/v1/agent/download"},
      {"chrome_download", "https://www.google.com/chrome/"},
      {"scripthookv", "https://www.dev-c.com/gtav/scripthookv/"},
      {"shvdn3", "https://github.com/scripthookvdotnet/scripthookvdotnet/releases"},
  };
  for (const Case& c : cases) {
    // A new opener for each case, so the list compared below holds this call's pages only and a
    // second opening would fail the test.
    FakeUrlOpener opener;
    const auto answer = app_open_url({c.target}, kLinks, opener);
    ASSERT_TRUE(answer.has_value()) << c.target;
    EXPECT_TRUE(answer->is_null());
    EXPECT_EQ(opener.opened, std::vector<std::string>{c.page}) << c.target;
  }
  // The same links now give the "/es/" page, which shows that the language is read at each call
  // and not kept from the first.
  platform::set_ui_language("es");
  FakeUrlOpener opener;
  ASSERT_TRUE(app_open_url({"terms"}, kLinks, opener).has_value());
  EXPECT_EQ(opener.opened, std::vector<std::string>{"https://quorvane.example/es/legal/terms/"});
}

// The language is an argument here, so the process's setting is not touched. "nl" falls back to
// "es" while "pt" is kept.
TEST(PageForTarget, AnUnsupportedLanguageReadsAsSpanish) {
  EXPECT_EQ(page_for_target("terms", "nl", kLinks), "https://quorvane.example/es/legal/terms/");
  EXPECT_EQ(page_for_target("terms", "pt", kLinks), "https://quorvane.example/pt/legal/terms/");
  EXPECT_EQ(page_for_target("agent_download", "nl", kLinks), "https://api.quorvane.example/v1/agent/download");
}

// A target is a name from a fixed list, matched exactly: another case, a trailing space, an empty
// text or a full URL all fail.
TEST(AppOpenUrl, UnknownTargetsAreRejectedAndNothingOpens) {
  for (const char* target : {"Terms", "https://evil.example/", "", "terms ", "file:///etc/passwd"}) {
    FakeUrlOpener opener;
    // Opened inside the loop so that the count of one below covers this target alone.
    log::ScopedCapture capture;
    const auto answer = app_open_url({target}, kLinks, opener);
    ASSERT_FALSE(answer.has_value()) << target;
    EXPECT_EQ(answer.error(), platform::CommandError::from_code("COMMON_VALIDATION_FAILED"));
    EXPECT_EQ(answer.error().i18n_key, "errors:COMMON_VALIDATION_FAILED");
    EXPECT_TRUE(opener.opened.empty());
    const auto rejected = capture.sink().events_with_key("app.open_url.rejected");
    ASSERT_EQ(rejected.size(), 1u);
    EXPECT_EQ(rejected[0].level, log::Level::Warn);
    // The log keeps the target as it was given, trailing space included.
    EXPECT_EQ(rejected[0].text("target"), target);
  }
}

// The opener's own text goes to the log, while the caller gets the general code.
TEST(AppOpenUrl, AFailingOpenerAnswersCommonInternal) {
  FakeUrlOpener opener;
  opener.failure = "no browser";
  log::ScopedCapture capture;
  const auto answer = app_open_url({"chrome_download"}, kLinks, opener);
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), platform::CommandError::from_code("COMMON_INTERNAL"));
  const auto failed = capture.sink().events_with_key("app.open_url.failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].text("target"), "chrome_download");
  EXPECT_EQ(failed[0].text("error"), "no browser");
}

// A number is not turned into text, and a missing key is an error rather than an empty target.
TEST(AppOpenUrl, TheArgumentIsReadFromItsKey) {
  auto args = json::read_text<OpenUrlArgs>(R"({"target": "terms"})");
  ASSERT_TRUE(args.has_value());
  EXPECT_EQ(args->target, "terms");
  EXPECT_FALSE(json::read_text<OpenUrlArgs>(R"({"target": 3})").has_value());
  EXPECT_FALSE(json::read_text<OpenUrlArgs>(R"({})").has_value());
}

}  // namespace
}  // namespace app_commands_test
}  // namespace qv::app::shell
