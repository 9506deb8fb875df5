// tests/capability_test.cpp - the operations granted to the window "main", and to nothing else.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "shell/config/capability.hpp"

namespace qv::app::shell_config {
namespace capability_test {
namespace {

const Caller kMainPage{"main", "main", PageContext::Local};

TEST(MainWindowCapability, GrantsTheCoreDefaultsOnceAndTheEventOperationsTwice) {
  const Permissions permissions = main_window_permissions();
  const std::vector<std::string> keys = permissions.operations();
  EXPECT_EQ(keys.size(), 92U);
  std::map<std::string, int> per_area;
  for (const std::string& key : keys) {
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    ++per_area[key.substr(7, key.find('|') - 7)];
    const std::size_t expected = key.starts_with("plugin:event|") ? 2 : 1;
    const auto grants = permissions.grants(key);
    ASSERT_EQ(grants.size(), expected) << key;
    for (const Grant& grant : grants) {
      EXPECT_EQ(grant, (Grant{PageContext::Local, {"main"}, {}})) << key;
    }
  }
  EXPECT_EQ(per_area, (std::map<std::string, int>{{"app", 8},  {"event", 4},     {"image", 5},
                                                  {"menu", 22}, {"path", 8},      {"resources", 1},
                                                  {"tray", 12}, {"webview", 4},   {"window", 28}}));
  for (const char* key : {"plugin:event|emit", "plugin:event|emit_to", "plugin:event|listen",
                          "plugin:event|unlisten", "plugin:app|shell_version", "plugin:webview|internal_toggle_devtools",
                          "plugin:window|internal_toggle_maximize", "plugin:resources|close"}) {
    EXPECT_FALSE(permissions.grants(key).empty()) << key;
  }
}

TEST(MainWindowCapability, DecidesEachCallByOperationWindowAndPage) {
  const Permissions permissions = main_window_permissions();
  struct Case {
    std::string_view key;
    Caller caller;
    bool allowed;
  };
  const Caller other_window{"settings", "settings", PageContext::Local};
  const Caller remote_frame{"main", "main", PageContext::Remote};
  const std::vector<Case> cases = {
      {"plugin:window|title", kMainPage, true},
      {"plugin:event|listen", kMainPage, true},
      {"plugin:app|version", kMainPage, true},
      {"plugin:path|join", kMainPage, true},
      {"plugin:tray|set_tooltip", kMainPage, true},
      {"plugin:window|set_title", kMainPage, false},
      {"plugin:window|show", kMainPage, false},
      {"plugin:window|hide", kMainPage, false},
      {"plugin:window|close", kMainPage, false},
      {"plugin:window|set_size", kMainPage, false},
      {"plugin:dialog|open", kMainPage, false},
      {"plugin:opener|open_url", kMainPage, false},
      {"plugin:process|restart", kMainPage, false},
      {"plugin:updater|check", kMainPage, false},
      {"plugin:autostart|enable", kMainPage, false},
      {"plugin:deep-link|get_current", kMainPage, false},
      {"plugin:window", kMainPage, false},
      {"plugin:", kMainPage, false},
      {"plugin:window|title", other_window, false},
      {"plugin:event|listen", other_window, false},
      {"plugin:window|title", remote_frame, false},
      {"plugin:app|version", remote_frame, false},
      {"plugin:window|title", {"Main", "Main", PageContext::Local}, false},
      {"plugin:window|title", {"main-2", "main-2", PageContext::Local}, false},
      {"voice_status", kMainPage, true},
      {"voice_status", other_window, true},
      {"settings_get", remote_frame, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(permissions.allows(c.key, c.caller), c.allowed)
        << c.key << " from " << c.caller.window_label
        << (c.caller.context == PageContext::Local ? " (local)" : " (remote)");
  }
}

TEST(MainWindowCapability, ACapabilityWithoutWindowsGrantsNoCaller) {
  const CapabilitySpec preview{"preview", PageContext::Local, {}, {"core:path:default"}};
  Permissions permissions(std::span(&preview, 1));
  EXPECT_FALSE(permissions.allows("plugin:path|join", kMainPage));
  EXPECT_TRUE(permissions.grants("plugin:window|title").empty());
  EXPECT_EQ(permissions.operations().size(), 8U);
}

}  // namespace
}  // namespace capability_test
}  // namespace qv::app::shell_config
