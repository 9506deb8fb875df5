// shell/shell_adapters.hpp - the application's ports implemented over the desktop shell.
//
// Lives on: see qv/shell/shell_host.hpp; the shell must outlive the adapters.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "qv/shell/shell_host.hpp"
#include "shell/quit_ports.hpp"
#include "shell/url_opener.hpp"
#include "shell/window_port.hpp"

namespace qv::app::shell {

// Lets code written against the window, exit and link ports run on the real desktop shell. Each
// adapter holds a reference to a ShellHost and no other state, so several can share one host and
// none of them owns it. Calls go straight through on the caller's thread.
class ShellWindows final : public WindowPort {
 public:
  explicit ShellWindows(qv::shell::ShellHost& shell) : shell_(shell) {}
  [[nodiscard]] bool has_window(std::string_view label) override;
  [[nodiscard]] std::expected<void, std::string> unminimize(std::string_view label) override;
  [[nodiscard]] std::expected<void, std::string> show(std::string_view label) override;
  [[nodiscard]] std::expected<void, std::string> focus(std::string_view label) override;

 private:
  qv::shell::ShellHost& shell_;
};

// Hands the code on unchanged. The port returns nothing, so a caller learns of no failure here.
class ShellAppExit final : public AppExit {
 public:
  explicit ShellAppExit(qv::shell::ShellHost& shell) : shell_(shell) {}
  void request_exit(int code) override { shell_.request_exit(code); }

 private:
  qv::shell::ShellHost& shell_;
};

// Does no check of the URL itself; whatever the caller passes goes to the shell.
class ShellUrlOpener final : public UrlOpener {
 public:
  explicit ShellUrlOpener(qv::shell::ShellHost& shell) : shell_(shell) {}
  [[nodiscard]] std::expected<void, std::string> open_url(std::string_view url) override;

 private:
  qv::shell::ShellHost& shell_;
};

}  // namespace qv::app::shell
