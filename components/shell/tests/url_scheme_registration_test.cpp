// tests/url_scheme_registration_test.cpp - the desktop entry and the default-handler list.
#include "qv/shell/url_scheme_registration.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qv::shell {
namespace url_scheme_registration_test {
namespace {

std::string read(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class UrlSchemes : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::path(::testing::TempDir()) / ("xdg-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    registration_ = {"com.quorvane.agent.desktop", "Quorvane", "/opt/quorvane/quorvane-agent", {"quorvane"},
                     {root_ / "data", root_ / "config"}};
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::filesystem::path root_;
  UrlSchemeRegistration registration_;
};

TEST_F(UrlSchemes, TheEntryOpensUrlsWithTheExecutable) {
  ASSERT_TRUE(register_url_schemes(registration_));
  EXPECT_EQ(read(root_ / "data/applications/com.quorvane.agent.desktop"),
            "[Desktop Entry]\nType=Application\nName=Quorvane\nExec=/opt/quorvane/quorvane-agent %u\n"
            "Terminal=false\nNoDisplay=true\nMimeType=x-scheme-handler/quorvane;\n");
  EXPECT_EQ(read(root_ / "config/mimeapps.list"),
            "[Default Applications]\nx-scheme-handler/quorvane=com.quorvane.agent.desktop;\n");
}

TEST_F(UrlSchemes, ExecutablePathsWithReservedCharactersAreQuotedSoTheyStayOneArgument) {
  struct Case {
    std::string path;
    std::string exec;
  };
  const std::vector<Case> cases = {
      {"/home/ana/My Apps/quorvane", R"x(Exec="/home/ana/My Apps/quorvane" %u)x"},
      {"/tmp/a\"b", R"x(Exec="/tmp/a\\"b" %u)x"},
      {"/tmp/$(rm -rf ~)", R"x(Exec="/tmp/\\$(rm -rf ~)" %u)x"},
      {"/tmp/`id`", R"x(Exec="/tmp/\\`id\\`" %u)x"},
      {"/tmp/back\\slash", R"x(Exec="/tmp/back\\\\slash" %u)x"},
      {"/tmp/100%", R"x(Exec=/tmp/100%% %u)x"},
      {"/tmp/100% sure", R"x(Exec="/tmp/100%% sure" %u)x"},
      {"/usr/lib/quorvane-agent_1.2/bin", "Exec=/usr/lib/quorvane-agent_1.2/bin %u"},
  };
  for (const Case& c : cases) {
    registration_.executable = c.path;
    auto text = desktop_entry_text(registration_);
    ASSERT_TRUE(text) << c.path;
    EXPECT_NE(text->find(c.exec + "\n"), std::string::npos) << *text;
  }
  registration_.executable = "/tmp/new\nline";
  EXPECT_FALSE(desktop_entry_text(registration_));
}

TEST_F(UrlSchemes, SchemesAndFileNamesThatCouldBreakTheEntryAreRefused) {
  for (const std::string scheme : {"", "1abc", "quor vane", "quorvane;x", "a\nb", "quorvane/"}) {
    registration_.schemes = {scheme};
    EXPECT_FALSE(register_url_schemes(registration_)) << scheme;
  }
  registration_.schemes = {"quorvane"};
  for (const std::string name : {"", "../evil.desktop", "a/b.desktop", "quorvane"}) {
    registration_.desktop_file_name = name;
    EXPECT_FALSE(register_url_schemes(registration_)) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(root_ / "config/mimeapps.list"));
}

TEST_F(UrlSchemes, OtherDefaultsAreKeptAndOurEntryIsReplacedNotRepeated) {
  std::filesystem::create_directories(root_ / "config");
  std::ofstream(root_ / "config/mimeapps.list")
      << "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
         "x-scheme-handler/quorvane=old.desktop;\ntext/html=firefox.desktop;\n\n[Removed Associations]\n";
  ASSERT_TRUE(register_url_schemes(registration_));
  ASSERT_TRUE(register_url_schemes(registration_));
  EXPECT_EQ(read(root_ / "config/mimeapps.list"),
            "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
            "x-scheme-handler/quorvane=com.quorvane.agent.desktop;\ntext/html=firefox.desktop;\n\n"
            "[Removed Associations]\n");

  std::ofstream(root_ / "config/mimeapps.list", std::ios::trunc)
      << "[Default Applications]\ntext/html=firefox.desktop;\n\n[Removed Associations]\n";
  ASSERT_TRUE(register_url_schemes(registration_));
  EXPECT_EQ(read(root_ / "config/mimeapps.list"),
            "[Default Applications]\ntext/html=firefox.desktop;\nx-scheme-handler/quorvane=com.quorvane.agent.desktop;\n"
            "\n[Removed Associations]\n");
}

TEST(UrlSchemeEnvironment, FoldersComeFromXdgVariablesOrHome) {
  const char* home = std::getenv("HOME");
  const std::string saved_home = home != nullptr ? home : "";
  ::setenv("HOME", "/home/ana", 1);
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
  auto folders = xdg_folders_from_environment();
  ASSERT_TRUE(folders);
  EXPECT_EQ(folders->data_home, "/home/ana/.local/share");
  EXPECT_EQ(folders->config_home, "/home/ana/.config");
  ::setenv("XDG_DATA_HOME", "/xdg/data", 1);
  ::setenv("XDG_CONFIG_HOME", "/xdg/config", 1);
  folders = xdg_folders_from_environment();
  EXPECT_EQ(folders->data_home, "/xdg/data");
  EXPECT_EQ(folders->config_home, "/xdg/config");
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  EXPECT_FALSE(xdg_folders_from_environment());
  ::setenv("HOME", saved_home.c_str(), 1);
  EXPECT_TRUE(current_executable());
}

}  // namespace
}  // namespace url_scheme_registration_test
}  // namespace qv::shell
