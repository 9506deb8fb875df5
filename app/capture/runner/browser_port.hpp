// capture/runner/browser_port.hpp - the capture runner's view of Chrome: launch, the page, close.
//
// `ChromeLauncher::launch` starts Chrome on the agent's profile and connects its DevTools client;
// the `BrowserPort` it gives is one running Chrome: its event stream (taken once), the page
// (attached, with the Page and Network domains enabled), the DevTools methods used so far, and
// the two ways to close it. A `PagePort` is one attached page: every call carries the page's
// DevTools session and returns the client's error unchanged; none retries. The real ports sit
// over the component's Chrome launch, DevTools client and page control; tests use fakes.
//
// Lives on: the runner task owns the browser; a page may be shared with the gift-catalogue task
// (calls may overlap, replies match by id).
// Errors: qv::tiktok_capture::CaptureError ("launch_failed", "cdp", "cdp_timeout").
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qv/async/queue.hpp"
#include "qv/json/value.hpp"
#include "qv/tiktok_capture/browser/capture_error.hpp"
#include "qv/tiktok_capture/browser/page_fetch.hpp"
#include "qv/tiktok_capture/browser/page_session.hpp"
#include "qv/tiktok_capture/cdp_event.hpp"

namespace qv::app::capture {

using tiktok_capture::CaptureError;
using DevToolsEvents = async::QueueReceiver<tiktok_capture::CdpEvent>;

struct LaunchSettings {
  std::filesystem::path chrome_path;
  std::filesystem::path profile_dir;  // "<data folder>/chrome-profile"
  bool headless = false;
};

using tiktok_capture::Cookie;
using tiktok_capture::FetchResponse;

class PagePort {
 public:
  virtual ~PagePort() = default;

  [[nodiscard]] virtual std::string target_id() const = 0;
  [[nodiscard]] virtual std::string session_id() const = 0;
  // "Network.getCookies" for `url`.
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<std::vector<Cookie>, CaptureError>> cookies(
      std::string url) = 0;
  // "Page.navigate"; a page that then fails to load is still a success.
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<void, CaptureError>> navigate(std::string url) = 0;
  // Any page method, its reply not read ("Page.reload").
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<void, CaptureError>> command(std::string method,
                                                                                        json::Value params) = 0;
  // `fetch` of the URL the JavaScript expression `url_expression` evaluates to, with the page's
  // cookies, aborted in the page after `timeout_ms` (the DevTools call gets 5 s more); status 0
  // and an empty body when the request failed inside the page.
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<FetchResponse, CaptureError>> fetch(
      std::string url_expression, std::int64_t timeout_ms) = 0;
};

// How the Chrome process stands after a short wait.
enum class ChromeExit : std::uint8_t { Running, Succeeded, Failed };

class BrowserPort {
 public:
  virtual ~BrowserPort() = default;

  // The DevTools event stream the first time; nothing afterwards.
  [[nodiscard]] virtual std::optional<DevToolsEvents> take_events() = 0;
  // Attaches to the browser's page and enables the Page and Network domains.
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<std::shared_ptr<PagePort>, CaptureError>> open_page() = 0;
  // Every DevTools method sent so far, in ascending byte order.
  [[nodiscard]] virtual std::vector<std::string> methods_used() const = 0;
  // True once the DevTools connection has closed (the user closed the Chrome window).
  [[nodiscard]] virtual bool connection_closed() const { return false; }
  // Events dropped so far because the event stream was full (its reader fell behind).
  [[nodiscard]] virtual std::uint64_t dropped_events() const { return 0; }
  // Waits at most `limit_ms` for the process to exit.
  [[nodiscard]] virtual boost::asio::awaitable<ChromeExit> wait_for_exit(std::int64_t limit_ms) = 0;
  // "Browser.close", up to 10 s for Chrome to go, then the quick way.
  [[nodiscard]] virtual boost::asio::awaitable<void> close() = 0;
  // "Browser.close" when handed over, then the process is killed.
  [[nodiscard]] virtual boost::asio::awaitable<void> close_quickly() = 0;
};

class ChromeLauncher {
 public:
  virtual ~ChromeLauncher() = default;
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<std::unique_ptr<BrowserPort>, CaptureError>> launch(
      LaunchSettings settings) = 0;
};

class OwnershipPort;

// Starts the regional gift-catalogue task for a live room; nobody waits for it.
using GiftCatalogueStart =
    std::function<void(std::shared_ptr<PagePort> page, std::string room_id, std::shared_ptr<OwnershipPort> ownership)>;

// The Chrome executable, or the places that were checked.
using ChromeLocator = std::function<std::expected<std::filesystem::path, std::vector<std::string>>()>;

}  // namespace qv::app::capture
