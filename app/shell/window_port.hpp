// shell/window_port.hpp - the desktop shell's windows, looked up by label, as the handlers see them.
//
// The shell implements this over its window model (GTK or headless); `FakeWindows`
// (fake/fake_windows.hpp) records the calls.
//
// Lives on: the shell's main thread (the tray and menu handlers run there).
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace qv::app::shell {

// The label of the main window.
inline constexpr std::string_view kMainWindow = "main";

class WindowPort {
 public:
  virtual ~WindowPort() = default;

  [[nodiscard]] virtual bool has_window(std::string_view label) = 0;
  // Each call fails with the shell's error text.
  [[nodiscard]] virtual std::expected<void, std::string> unminimize(std::string_view label) = 0;
  [[nodiscard]] virtual std::expected<void, std::string> show(std::string_view label) = 0;
  [[nodiscard]] virtual std::expected<void, std::string> focus(std::string_view label) = 0;
};

// Finds the main window and unminimizes, shows and focuses it, in this order. Every step is tried
// even when an earlier one failed; failures and a missing window are ignored.
void show_main_window(WindowPort& windows);

}  // namespace qv::app::shell
