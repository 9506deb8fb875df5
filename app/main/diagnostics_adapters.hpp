// main/diagnostics_adapters.hpp - what the diagnostics area reads from the rest of the agent.
//
// `AgentStateSources` answers an export's questions from the running agent: the effective
// preferences of the `PreferencesService`, the session state of the `AuthService` (both looked up
// in the managed state on each call; logged out before the session step has registered its
// service, as in a command-line export), the refresh expiry of the stored session row, and the
// settings, login item and connectivity of the application state. Without a preferences service
// the preferences read as the current UI language and the theme "dark".
// `ShellFileOpener` opens folders with the desktop's handler; revealing a file opens its folder.
// `XdgDownloads` is the desktop's Downloads folder (`xdg_download_dir`). `find_system_chrome` is
// the capture's own Chrome discovery, so an export and a capture start never disagree.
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
#include "shell/managed_state.hpp"

namespace qv::app::main {

class AgentStateSources final : public diagnostics::StateSources {
 public:
  AgentStateSources(std::shared_ptr<shell::AppState> state, shell::ManagedState& managed)
      : state_(std::move(state)), managed_(managed) {}

  boost::asio::awaitable<std::expected<diagnostics::PreferencesFacts, platform::PlatformError>> preferences() override;
  boost::asio::awaitable<std::expected<std::uint16_t, platform::PlatformError>> local_api_port() override;
  std::expected<bool, platform::PlatformError> autostart_enabled() override;
  diagnostics::ConnectivityFacts connectivity() override;
  boost::asio::awaitable<std::expected<std::optional<std::int64_t>, platform::PlatformError>>
  stored_refresh_expires_at_ms() override;
  diagnostics::SessionFacts session() override;

 private:
  std::shared_ptr<shell::AppState> state_;
  shell::ManagedState& managed_;
};

class ShellFileOpener final : public diagnostics::FileOpener {
 public:
  explicit ShellFileOpener(qv::shell::ShellHost& shell) : shell_(shell) {}
  std::expected<void, std::string> open_path(const std::filesystem::path& path) override;
  std::expected<void, std::string> reveal_path(const std::filesystem::path& path) override;

 private:
  qv::shell::ShellHost& shell_;
};

// The home folder ($HOME when set and not empty, else the account's home directory) and the
// configuration folder (`settings::xdg_config_home`) of this process, through `xdg_download_dir`.
class XdgDownloads final : public diagnostics::DownloadsFolder {
 public:
  std::optional<std::filesystem::path> downloads_dir() override;
};

// The XDG user folder for downloads: XDG_DOWNLOAD_DIR of "<config_home>/user-dirs.dirs", a
// double-quoted "$HOME/..." or absolute path; "<home>/Downloads" when the file, the line or a
// usable value is absent.
[[nodiscard]] std::filesystem::path xdg_download_dir(const std::filesystem::path& home,
                                                     const std::optional<std::filesystem::path>& config_home);

[[nodiscard]] std::optional<std::filesystem::path> find_system_chrome();

}  // namespace qv::app::main
