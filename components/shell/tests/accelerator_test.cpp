// tests/accelerator_test.cpp - menu shortcuts in GTK's form.
#include "accelerator.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qv::shell {
namespace accelerator_test {
namespace {

// Runs a table of shortcuts through gtk_accelerator: CmdOrCtrl, Ctrl and Command all give Control,
// a single letter turns lower case while F4 and Escape keep their form, and an empty text, a
// missing key or an unknown modifier gives nullopt.
TEST(Accelerator, ShortcutsBecomeGtkAccelerators) {
  struct Case {
    std::string shortcut;
    std::optional<std::string> gtk;
  };
  const std::vector<Case> cases = {
      {"CmdOrCtrl+Q", "<Control>q"},
      {"Ctrl+Shift+I", "<Control><Shift>i"},
      {"alt+F4", "<Alt>F4"},
      {"Super+Escape", "<Super>Escape"},
      {"Command+1", "<Control>1"},
      {"F5", "F5"},
      {"", std::nullopt},
      {"Ctrl+", std::nullopt},
      {"Hyper+Q", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gtk_accelerator(c.shortcut), c.gtk) << c.shortcut;
  }
}

}  // namespace
}  // namespace accelerator_test
}  // namespace qv::shell
