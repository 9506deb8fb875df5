// main/diagnostics_adapters.hpp - what the diagnostics area reads from the rest of the agent.
//
// `AgentStateSources` answers an export's questions from the application state (the session is
// "logged out" until the account area provides it). `ShellFileOpener` opens folders with the
// desktop's handler; revealing a file opens its folder. `HomeDownloads` is "$HOME/Downloads".
// `find_chrome_on_path` looks for the usual Chrome and Chromium program names on $PATH.
//
// Lives on: see diagnostics/state_sources.hpp and diagnostics/shell_ports.hpp.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "diagnostics/shell_ports.hpp"
#include "diagnostics/state_sources.hpp"
#include "qv/shell/shell_host.hpp"
#include "shell/app_state.hpp"

namespace qv::app::main {

class AgentStateSources final : public diagnostics::StateSources {
 public:
  explicit AgentStateSources(std::shared_ptr<shell::AppState> state) : state_(std::move(state)) {}

  boost::asio::awaitable<std::expected<diagnostics::PreferencesFacts, platform::PlatformError>> preferences() override;
  boost::asio::awaitable<std::expected<std::uint16_t, platform::PlatformError>> local_api_port() override;
  std::expected<bool, platform::PlatformError> autostart_enabled() override;
  diagnostics::ConnectivityFacts connectivity() override;
  boost::asio::awaitable<std::expected<std::optional<std::int64_t>, platform::PlatformError>>
  stored_refresh_expires_at_ms() override;
  diagnostics::SessionFacts session() override;

 private:
  std::shared_ptr<shell::AppState> state_;
};

class ShellFileOpener final : public diagnostics::FileOpener {
 public:
  explicit ShellFileOpener(qv::shell::ShellHost& shell) : shell_(shell) {}
  std::expected<void, std::string> open_path(const std::filesystem::path& path) override;
  std::expected<void, std::string> reveal_path(const std::filesystem::path& path) override;

 private:
  qv::shell::ShellHost& shell_;
};

class HomeDownloads final : public diagnostics::DownloadsFolder {
 public:
  std::optional<std::filesystem::path> downloads_dir() override;
};

[[nodiscard]] std::optional<std::filesystem::path> find_chrome_on_path();

}  // namespace qv::app::main
