// qv/tiktok_capture/browser/chrome_launch.cpp - the launch sequence and the two ways to close Chrome.
#include "qv/tiktok_capture/browser/chrome_launch.hpp"

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <unistd.h>
#include <utility>

#include "qv/log/log.hpp"
#include "qv/tiktok_capture/browser/chrome_discovery.hpp"
#include "qv/tiktok_capture/browser/chrome_profile.hpp"

namespace qv::tiktok_capture {
namespace {

namespace asio = boost::asio;

constexpr log::Target kLog{"capture"};
constexpr std::int64_t kStartUpMs = 20'000;
constexpr std::int64_t kPollMs = 100;
constexpr std::int64_t kConnectMs = 2'000;
constexpr std::int64_t kCloseWaitMs = 10'000;
constexpr std::int64_t kStaleSettleMs = 500;

bool variable_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

asio::awaitable<std::optional<CdpClient>> try_connect(const std::string& url, async::Clock& clock, CdpOptions cdp) {
  cdp.connect_timeout_ms = kConnectMs;
  std::string endpoint = url;
  auto client = co_await CdpClient::connect(std::move(endpoint), clock, cdp);
  if (!client) co_return std::nullopt;
  co_return std::move(*client);
}

// Waits, polling, until the connection closes or `limit_ms` passes.
asio::awaitable<void> wait_closed(const CdpClient& client, async::Clock& clock, std::int64_t limit_ms) {
  const std::int64_t deadline = clock.mono_ms() + limit_ms;
  while (!client.is_closed() && clock.mono_ms() < deadline) co_await clock.sleep_for(kPollMs);
}

// A Chrome of an earlier run that still holds the profile is asked to end (SIGTERM) and given up
// to 10 s. Nothing is connected to for it: the port a leftover "DevToolsActivePort" names may
// belong to any program by now.
asio::awaitable<void> stop_earlier_instance(const LaunchOptions& options, async::Clock& clock) {
  const std::optional<std::int64_t> pid = earlier_chrome_on_profile(options.profile_dir);
  if (!pid) co_return;
  kLog.info("capture.chrome.stale_closed", {{"pid", *pid}});
  const auto process = static_cast<pid_t>(*pid);
  if (::kill(process, SIGTERM) != 0) co_return;
  const std::int64_t deadline = clock.mono_ms() + kCloseWaitMs;
  while (::kill(process, 0) == 0 && clock.mono_ms() < deadline) co_await clock.sleep_for(kPollMs);
  co_await clock.sleep_for(kStaleSettleMs);
}

// Removes the profile's port file, so that only the one a Chrome writes after this launch's start
// is read.
std::expected<void, CaptureError> forget_port_file(const std::filesystem::path& profile_dir) {
  std::error_code ec;
  std::filesystem::remove(profile_dir / "DevToolsActivePort", ec);
  if (ec) return std::unexpected(CaptureError::launch_failed(ec.message()));
  return {};
}

asio::awaitable<void> send_browser_close(const CdpClient& client) {
  std::string method = "Browser.close";
  [[maybe_unused]] auto reply = co_await client.call(std::move(method), json::Value::object());
}

}  // namespace

LaunchOptions launch_options_for_host(std::filesystem::path chrome_path, std::filesystem::path profile_dir,
                                      bool headless) {
  LaunchOptions options;
  options.chrome_path = std::move(chrome_path);
  options.profile_dir = std::move(profile_dir);
  options.headless = headless || (!variable_set("DISPLAY") && !variable_set("WAYLAND_DISPLAY"));
  options.no_sandbox = ::geteuid() == 0;
  return options;
}

std::vector<std::string> chrome_arguments(const LaunchOptions& options) {
  std::vector<std::string> arguments{
      "--user-data-dir=" + options.profile_dir.string(),
      "--remote-debugging-port=0",
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-features=Translate",
      "--disable-blink-features=AutomationControlled",
      "--window-size=900,640",
      "--app=about:blank",
  };
  if (options.headless) arguments.emplace_back("--headless=new");
  if (options.no_sandbox) arguments.emplace_back("--no-sandbox");
  return arguments;
}

asio::awaitable<std::expected<Browser, CaptureError>> chrome_launch(LaunchOptions options, async::Clock& clock,
                                                                    CdpOptions cdp) {
  co_await stop_earlier_instance(options, clock);
  const auto locks = prepare_profile(options.profile_dir);
  if (!locks) co_return std::unexpected(locks.error());
  if (auto forgotten = forget_port_file(options.profile_dir); !forgotten) co_return std::unexpected(forgotten.error());

  auto process = ChromeProcess::spawn(options.chrome_path, chrome_arguments(options));
  if (!process) co_return std::unexpected(CaptureError::launch_failed(process.error()));

  const std::int64_t deadline = clock.mono_ms() + kStartUpMs;
  bool handed_over = false;
  while (clock.mono_ms() < deadline) {
    if (!handed_over) {
      if (const auto exit = process->try_wait()) {
        if (!exit->success()) co_return std::unexpected(CaptureError::launch_failed("Chrome salió con " + exit->text()));
        handed_over = true;
      }
    }
    if (const auto url = read_devtools_url(options.profile_dir)) {
      auto client = co_await try_connect(*url, clock, cdp);
      if (client) {
        const auto exit = process->try_wait();
        handed_over = handed_over || (exit && exit->success());
        co_return Browser{std::move(*process), std::move(*client), handed_over};
      }
    }
    co_await clock.sleep_for(kPollMs);
  }
  [[maybe_unused]] const auto killed = process->kill();
  co_return std::unexpected(CaptureError::launch_failed("timeout"));
}

asio::awaitable<void> close_browser(Browser browser, async::Clock& clock) {
  co_await send_browser_close(browser.client);
  if (browser.handed_over) {
    co_await wait_closed(browser.client, clock, kCloseWaitMs);
    co_return;
  }
  const std::int64_t deadline = clock.mono_ms() + kCloseWaitMs;
  while (!browser.process.try_wait() && clock.mono_ms() < deadline) co_await clock.sleep_for(kPollMs);
  if (!browser.process.try_wait()) co_await close_browser_quickly(std::move(browser));
}

asio::awaitable<void> close_browser_quickly(Browser browser) {
  if (browser.handed_over && !browser.client.is_closed()) co_await send_browser_close(browser.client);
  [[maybe_unused]] const auto killed = browser.process.kill();
}

}  // namespace qv::tiktok_capture
