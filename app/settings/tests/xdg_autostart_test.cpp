// tests/xdg_autostart_test.cpp - the desktop entry on disk, its removal from outside, and Exec quoting.
#include "settings/xdg_autostart.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support.hpp"

namespace qv::app::settings {
namespace xdg_autostart_test {
namespace {

// Checks the autostart entry as a file in a temporary folder, reading it back whole to look for
// the exact Exec line. The entry's text is also built directly, without a disk, for paths that
// need quoting. Refusals are told apart by error kind: Io when the folder cannot be made, Invalid
// for a path that cannot be written on one line.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(XdgAutostartTest, RegistersAndRemovesTheEntryAndSeesOutsideRemoval) {
  testing::TempFolder folder;
  XdgAutostart autostart(folder.path(), "/opt/quorvane/agent");
  // The fallback is the opposite of the expected value, so an error fails the check too and cannot
  // pass for "off".
  EXPECT_EQ(autostart.is_enabled().value_or(true), false);

  ASSERT_TRUE(autostart.set_enabled(true).has_value());
  EXPECT_EQ(autostart.entry_path(), folder.path() / "autostart" / "quorvane-agent.desktop");
  EXPECT_EQ(autostart.is_enabled().value_or(false), true);
  EXPECT_NE(read_file(autostart.entry_path()).find("Exec=\"/opt/quorvane/agent\" --minimized\n"), std::string::npos);

  // Deletes the file as a user or desktop tool might; the next answer must come from the disk and
  // not from the earlier call.
  std::filesystem::remove(autostart.entry_path());
  EXPECT_EQ(autostart.is_enabled().value_or(true), false);

  ASSERT_TRUE(autostart.set_enabled(true).has_value());
  ASSERT_TRUE(autostart.set_enabled(false).has_value());
  // The second call finds nothing to remove and must still succeed.
  ASSERT_TRUE(autostart.set_enabled(false).has_value());
  EXPECT_EQ(autostart.is_enabled().value_or(true), false);
}

TEST(XdgAutostartTest, AConfigFolderThatCannotBeMadeIsAnIoFailure) {
  testing::TempFolder folder;
  // A plain file stands where the config folder should be, so "autostart" cannot be created
  // beneath it.
  std::ofstream(folder.path() / "file") << "x";
  XdgAutostart autostart(folder.path() / "file", "/bin/agent");
  auto changed = autostart.set_enabled(true);
  ASSERT_FALSE(changed.has_value());
  EXPECT_EQ(changed.error().kind, platform::PlatformError::Kind::Io);
}

TEST(XdgAutostartTest, ExecQuotesCharactersTheLauncherWouldReadOtherwise) {
  struct Case {
    const char* path;
    const char* exec;
  };
  // The C++ literals double every backslash once more. In the file, `$HOME` is preceded by two
  // backslashes, and the single backslash of the last path becomes four.
  const Case cases[] = {
      {"/home/a b/agent", "Exec=\"/home/a b/agent\" --minimized\n"},
      {"/x/100%/agent", "Exec=\"/x/100%%/agent\" --minimized\n"},
      {"/x/$HOME/a\"b", "Exec=\"/x/\\\\$HOME/a\\\\\"b\" --minimized\n"},
      {"/x/a\\b", "Exec=\"/x/a\\\\\\\\b\" --minimized\n"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(autostart_entry_text(c.path).find(c.exec), std::string::npos) << c.path;
  }
  testing::TempFolder folder;
  // Unrefused, this path would end the Exec line early and add `Hidden=true` as a line of its own.
  XdgAutostart autostart(folder.path(), "/x/a\nHidden=true");
  auto refused = autostart.set_enabled(true);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, platform::PlatformError::Kind::Invalid);
}

}  // namespace
}  // namespace xdg_autostart_test
}  // namespace qv::app::settings
