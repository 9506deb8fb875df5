// shell/shell_adapters.cpp - forwarding the ports to the shell, errors as their texts.
#include "shell/shell_adapters.hpp"

namespace qv::app::shell {
namespace {

// Passes each port call to the desktop shell and turns the shell's error type into plain text, so
// callers of the ports need not know that type. The adapters add no retry and no log line.
std::expected<void, std::string> as_text(const std::expected<void, qv::shell::Error>& outcome) {
  if (!outcome) return std::unexpected(outcome.error().message());
  return {};
}

}  // namespace

// Only the presence of a state counts; what the state says is not looked at.
bool ShellWindows::has_window(std::string_view label) { return shell_.window_state(label).has_value(); }

std::expected<void, std::string> ShellWindows::unminimize(std::string_view label) {
  return as_text(shell_.unminimize_window(label));
}

std::expected<void, std::string> ShellWindows::show(std::string_view label) { return as_text(shell_.show_window(label)); }

std::expected<void, std::string> ShellWindows::focus(std::string_view label) {
  return as_text(shell_.focus_window(label));
}

std::expected<void, std::string> ShellUrlOpener::open_url(std::string_view url) { return as_text(shell_.open_url(url)); }

}  // namespace qv::app::shell
