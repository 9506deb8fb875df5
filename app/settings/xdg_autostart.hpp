// settings/xdg_autostart.hpp - the login item as an XDG autostart desktop entry.
//
// The entry "quorvane-agent.desktop" in `<config home>/autostart/` starts the agent with
// "--minimized" at login. It is looked up on every call, so an entry removed outside the agent
// is seen at the next `is_enabled`.
//
// Lives on: any thread (the file system is the only state).
// Errors: PlatformError::Io with the file system's message.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "settings/autostart_port.hpp"

namespace qv::app::settings {

class XdgAutostart final : public AutostartPort {
 public:
  // `config_home`: $XDG_CONFIG_HOME, or ~/.config; `executable`: the agent's program file.
  XdgAutostart(std::filesystem::path config_home, std::filesystem::path executable);

  [[nodiscard]] std::expected<bool, platform::PlatformError> is_enabled() override;
  [[nodiscard]] std::expected<void, platform::PlatformError> set_enabled(bool enabled) override;

  [[nodiscard]] const std::filesystem::path& entry_path() const { return entry_; }

 private:
  std::filesystem::path entry_;
  std::filesystem::path executable_;
};

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config; none without either.
[[nodiscard]] std::optional<std::filesystem::path> xdg_config_home();

// The entry's text: a desktop entry whose Exec quotes the program path as the format requires.
[[nodiscard]] std::string autostart_entry_text(const std::filesystem::path& executable);

}  // namespace qv::app::settings
