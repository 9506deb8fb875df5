// Tests of folder replacement: the placeholders, name boundaries, order, escaped forms, environment.
#include "qv/log/path_redaction.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace qv::log {
namespace path_redaction_test {
namespace {

TEST(RedactPaths, ReplacesTheUserFoldersWhereTheyAreWholeNames) {
  struct Case {
    std::string local;
    std::string home;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      // Home beginning with "/" becomes "~".
      {"", "/Users/ana", "/Users/ana/Library/agent.db", "~/Library/agent.db"},
      {"", "/Users/ana", "abre /Users/ana", "abre ~"},
      {"", "/Users/ana", "/Users/ana.log y /Users/ana€", "~.log y ~€"},
      {"", "/Users/ana", "/Users/ana /Users/ana/x", "~ ~/x"},
      // A longer name is left alone: letter, digit, "_" and non-ASCII letters continue it.
      {"", "/Users/ana", "/Users/anabel/x", "/Users/anabel/x"},
      {"", "/Users/ana", "/Users/ana_b /Users/ana2 /Users/anaé", "/Users/ana_b /Users/ana2 /Users/anaé"},
      // Trailing separators of the folder value do not count.
      {"", "/Users/ana///", "/Users/ana/x", "~/x"},
      // Matching is case-sensitive.
      {"", "/Users/ana", "/users/ana/x", "/users/ana/x"},
      // Folders of three bytes or less, and unset folders, are never replaced.
      {"", "/", "/etc/hosts", "/etc/hosts"},
      {"C:\\", "/ab", "C:\\x /ab/c", "C:\\x /ab/c"},
      {"", "", "/Users/ana/x", "/Users/ana/x"},
      // Home not beginning with "/" becomes "%USERPROFILE%"; the plain and the JSON-escaped forms.
      {"", "C:\\Users\\ana", "C:\\Users\\ana\\Desktop", "%USERPROFILE%\\Desktop"},
      {"", "C:\\Users\\ana", R"({"path":"C:\\Users\\ana\\Desktop"})", R"({"path":"%USERPROFILE%\\Desktop"})"},
      // The longer folder goes first, so the local-data folder inside home keeps its own placeholder.
      {"C:\\Users\\ana\\AppData\\Local", "C:\\Users\\ana", "C:\\Users\\ana\\AppData\\Local\\Quorvane y C:\\Users\\ana",
       "%LOCALAPPDATA%\\Quorvane y %USERPROFILE%"},
      {"/Users/ana/Library/Local", "/Users/ana", "/Users/ana/Library/Local/q /Users/ana/d", "%LOCALAPPDATA%/q ~/d"},
      // Same length: the local-data folder goes first.
      {"/data/abc", "/home/abc", "/data/abc /home/abc", "%LOCALAPPDATA% ~"},
      {"", "/Users/ana", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(redact_paths(c.text, c.local, c.home), c.expected) << c.text;
  }
}

// Sets or unsets environment variables for one test and restores them after.
class ScopedEnvironment {
 public:
  void set(const char* name, std::optional<std::string> value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    apply(name, value);
  }
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) apply(it->name, it->value);
  }

 private:
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  };
  static void apply(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  std::vector<Saved> saved_;
};

TEST(UserFolders, HomeIsUserProfileWhenSetElseHome) {
  struct Case {
    std::optional<std::string> local;
    std::optional<std::string> user_profile;
    std::optional<std::string> home;
    UserFolders expected;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, "/home/ana", {"", "/home/ana"}},
      {"C:\\L", "C:\\Users\\ana", "/home/ana", {"C:\\L", "C:\\Users\\ana"}},
      {std::nullopt, "", "/home/ana", {"", "/home/ana"}},
      {std::nullopt, std::nullopt, std::nullopt, {"", ""}},
      // A local-data value that is not UTF-8 counts as unset.
      {std::string("C:\\\xff"), std::nullopt, "/h/ana", {"", "/h/ana"}},
  };
  for (const Case& c : cases) {
    ScopedEnvironment env;
    env.set("LOCALAPPDATA", c.local);
    env.set("USERPROFILE", c.user_profile);
    env.set("HOME", c.home);
    const UserFolders folders = UserFolders::from_environment();
    EXPECT_EQ(folders.local_app_data, c.expected.local_app_data);
    EXPECT_EQ(folders.home, c.expected.home);
  }
}

TEST(ToRedactedString, ReadsTheFoldersFromTheEnvironmentAtEachCall) {
  ScopedEnvironment env;
  env.set("LOCALAPPDATA", std::nullopt);
  env.set("USERPROFILE", std::nullopt);
  env.set("HOME", "/home/ana");
  EXPECT_EQ(to_redacted_string(std::filesystem::path("/home/ana/.local/agent.db")), "~/.local/agent.db");
  env.set("HOME", "/home/bea");
  EXPECT_EQ(to_redacted_string(std::filesystem::path("/home/ana/.local/agent.db")), "/home/ana/.local/agent.db");
  EXPECT_EQ(to_redacted_string("error en /home/bea/x: sin permiso"), "error en ~/x: sin permiso");
}

}  // namespace
}  // namespace path_redaction_test
}  // namespace qv::log
