// main/diagnostics_adapters.cpp - the export's view of the agent, and the desktop ports.
#include "main/diagnostics_adapters.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "auth/auth_service.hpp"
#include "auth/session_repository.hpp"
#include "connectivity/status.hpp"
#include "platform/ui_language.hpp"
#include "preferences/preferences_service.hpp"
#include "qv/tiktok_capture/browser/chrome_discovery.hpp"
#include "settings/xdg_autostart.hpp"

namespace qv::app::main {
namespace {

// Turns the running services and the desktop's folders into plain values for a diagnostics export.
// Services kept in the managed state are looked up on each call, so a missing one gives default
// facts, while a failed read is passed on as an error. Session facts come from the token manager's
// state through the mapping here. The Downloads folder is resolved in two stages: first the home
// folder, without which there is no answer, then the user's XDG file, whose value is unquoted
// before it is joined to that home.
diagnostics::SessionFacts session_facts(const auth::SessionState& state) {
  const auth::SessionSummary* summary = state.summary();
  if (summary == nullptr) return diagnostics::SessionFacts{};
  const bool change_required = std::holds_alternative<auth::SessionState::PasswordChangeRequired>(state.value);
  return diagnostics::SessionFacts{
      change_required ? diagnostics::SessionState::PasswordChangeRequired : diagnostics::SessionState::Authenticated,
      diagnostics::SessionUser{summary->user_id, summary->email, summary->roles, summary->must_change_password,
                               summary->logged_in_at_ms}};
}

std::optional<std::filesystem::path> home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return std::filesystem::path(home);
  const long size_hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when it has no limit to give; 16384 bytes are used then. The strings of
  // `entry` point into this buffer, so the path is built from `pw_dir` before the buffer goes
  // away.
  std::vector<char> buffer(size_hint > 0 ? static_cast<std::size_t>(size_hint) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // An account without an entry is not an error for getpwuid_r: it returns 0 and leaves `found`
  // null, hence both tests.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  if (found->pw_dir == nullptr || *found->pw_dir == '\0') return std::nullopt;
  return std::filesystem::path(found->pw_dir);
}

// The value of a `KEY="value"` line with the shell escapes "\"" and "\\"; nothing when unquoted.
std::optional<std::string> quoted_value(std::string_view rest) {
  if (rest.empty() || rest.front() != '"') return std::nullopt;
  std::string value;
  for (std::size_t i = 1; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c == '"') return value;
    // Whatever follows a backslash is taken literally, so "a\"b" between quotes gives a"b and the
    // escaped quote does not end the value.
    if (c == '\\' && i + 1 < rest.size()) {
      value.push_back(rest[++i]);
      continue;
    }
    value.push_back(c);
  }
  // The closing quote was not reached, so the line is rejected instead of giving a cut-off value.
  return std::nullopt;
}

}  // namespace

boost::asio::awaitable<std::expected<diagnostics::PreferencesFacts, platform::PlatformError>>
AgentStateSources::preferences() {
  // Holding the shared pointer in the coroutine keeps the service alive while `get` is suspended.
  const std::shared_ptr<preferences::PreferencesService> service = managed_.get<preferences::PreferencesService>();
  if (!service) co_return diagnostics::PreferencesFacts{platform::current_ui_language(), "dark"};
  auto effective = co_await service->get();
  if (!effective) co_return std::unexpected(std::move(effective.error()));
  co_return diagnostics::PreferencesFacts{std::move(effective->language), std::move(effective->theme)};
}

boost::asio::awaitable<std::expected<std::uint16_t, platform::PlatformError>> AgentStateSources::local_api_port() {
  std::shared_ptr<settings::SettingsService> service = state_->settings;
  auto port = co_await service->local_api_port();
  co_return port;
}

std::expected<bool, platform::PlatformError> AgentStateSources::autostart_enabled() {
  // A missing login item is an error and not `false`, so the export can tell it from autostart
  // being turned off.
  if (!state_->login_item) return std::unexpected(platform::PlatformError::io("sin elemento de inicio"));
  return state_->login_item->is_enabled();
}

diagnostics::ConnectivityFacts AgentStateSources::connectivity() {
  // The status is written as text and parsed again to get the `json::Value` that the facts carry.
  json::Value status = json::Value::parse(json::to_text(connectivity::status_json(state_->connectivity->status())));
  return diagnostics::ConnectivityFacts{std::move(status), state_->connectivity->last_error()};
}

boost::asio::awaitable<std::expected<std::optional<std::int64_t>, platform::PlatformError>>
AgentStateSources::stored_refresh_expires_at_ms() {
  const auth::SessionRepository rows(state_->db);
  auto stored = co_await rows.load();
  if (!stored) co_return std::unexpected(std::move(stored.error()));
  // No stored session is a successful, empty answer; only a failed load is an error.
  if (!*stored) co_return std::optional<std::int64_t>{};
  co_return std::optional<std::int64_t>((*stored)->refresh_expires_at_ms);
}

diagnostics::SessionFacts AgentStateSources::session() {
  const std::shared_ptr<auth::AuthService> service = managed_.get<auth::AuthService>();
  if (!service) return diagnostics::SessionFacts{};
  return session_facts(service->tokens.session_state());
}

std::expected<void, std::string> ShellFileOpener::open_path(const std::filesystem::path& path) {
  auto opened = shell_.open_path(path);
  if (!opened) return std::unexpected(opened.error().message());
  return {};
}

std::expected<void, std::string> ShellFileOpener::reveal_path(const std::filesystem::path& path) {
  // Opens the containing folder without selecting the file: "/tmp/out/report.zip" opens
  // "/tmp/out".
  return open_path(path.parent_path());
}

std::optional<std::filesystem::path> XdgDownloads::downloads_dir() {
  const std::optional<std::filesystem::path> home = home_folder();
  if (!home) return std::nullopt;
  return xdg_download_dir(*home, settings::xdg_config_home());
}

std::filesystem::path xdg_download_dir(const std::filesystem::path& home,
                                       const std::optional<std::filesystem::path>& config_home) {
  const std::filesystem::path fallback = home / "Downloads";
  if (!config_home) return fallback;
  // A file that cannot be opened makes the first getline fail, which leads to the fallback below
  // the loop.
  std::ifstream file(*config_home / "user-dirs.dirs");
  constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR=";
  constexpr std::string_view kHome = "$HOME";
  std::string line;
  while (std::getline(file, line)) {
    const std::string_view text(line);
    // Only a line that begins with the key counts, so "#XDG_DOWNLOAD_DIR=..." is skipped. The
    // first match decides: each branch after it returns, and later lines are not read.
    if (!text.starts_with(kKey)) continue;
    const std::optional<std::string> value = quoted_value(text.substr(kKey.size()));
    if (!value) return fallback;
    const std::string_view path(*value);
    if (path == kHome) return home;
    // With home "/home/ana", "$HOME/Descargas" gives "/home/ana/Descargas". The +1 drops the slash
    // as well: joining "/Descargas" would replace the home folder, since an absolute right-hand
    // path wins.
    if (path.starts_with("$HOME/")) return home / std::filesystem::path(path.substr(kHome.size() + 1));
    if (path.starts_with('/')) return std::filesystem::path(path);
    return fallback;
  }
  return fallback;
}

std::optional<std::filesystem::path> find_system_chrome() {
  auto found = tiktok_capture::find_chrome(tiktok_capture::platform_chrome_search());
  if (!found) return std::nullopt;
  return *found;
}

}  // namespace qv::app::main
