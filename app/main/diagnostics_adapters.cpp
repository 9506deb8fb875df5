// main/diagnostics_adapters.cpp - the export's view of the agent, and the desktop ports.
#include "main/diagnostics_adapters.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "connectivity/status.hpp"
#include "platform/ui_language.hpp"

namespace qv::app::main {

boost::asio::awaitable<std::expected<diagnostics::PreferencesFacts, platform::PlatformError>>
AgentStateSources::preferences() {
  co_return diagnostics::PreferencesFacts{platform::current_ui_language(), "dark"};
}

boost::asio::awaitable<std::expected<std::uint16_t, platform::PlatformError>> AgentStateSources::local_api_port() {
  std::shared_ptr<settings::SettingsService> service = state_->settings;
  auto port = co_await service->local_api_port();
  co_return port;
}

std::expected<bool, platform::PlatformError> AgentStateSources::autostart_enabled() {
  if (!state_->login_item) return std::unexpected(platform::PlatformError::io("sin elemento de inicio"));
  return state_->login_item->is_enabled();
}

diagnostics::ConnectivityFacts AgentStateSources::connectivity() {
  json::Value status = json::Value::parse(json::to_text(connectivity::status_json(state_->connectivity->status())));
  return diagnostics::ConnectivityFacts{std::move(status), state_->connectivity->last_error()};
}

boost::asio::awaitable<std::expected<std::optional<std::int64_t>, platform::PlatformError>>
AgentStateSources::stored_refresh_expires_at_ms() {
  co_return std::optional<std::int64_t>{};
}

diagnostics::SessionFacts AgentStateSources::session() { return diagnostics::SessionFacts{}; }

std::expected<void, std::string> ShellFileOpener::open_path(const std::filesystem::path& path) {
  auto opened = shell_.open_path(path);
  if (!opened) return std::unexpected(opened.error().message());
  return {};
}

std::expected<void, std::string> ShellFileOpener::reveal_path(const std::filesystem::path& path) {
  return open_path(path.parent_path());
}

std::optional<std::filesystem::path> HomeDownloads::downloads_dir() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::nullopt;
  return std::filesystem::path(home) / "Downloads";
}

std::optional<std::filesystem::path> find_chrome_on_path() {
  const char* path_variable = std::getenv("PATH");
  if (path_variable == nullptr) return std::nullopt;
  const std::string_view search(path_variable);
  for (const char* name : {"google-chrome", "google-chrome-stable", "chromium", "chromium-browser"}) {
    std::size_t begin = 0;
    while (begin <= search.size()) {
      const std::size_t end = std::min(search.find(':', begin), search.size());
      const std::string_view folder = search.substr(begin, end - begin);
      if (!folder.empty()) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
      }
      begin = end + 1;
    }
  }
  return std::nullopt;
}

}  // namespace qv::app::main
