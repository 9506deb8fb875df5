// capture/service/login_flow.cpp - the TikTok login window: Chrome on the login page until a session cookie appears.
//
// The flow holds the runner slot from start to end, so no capture session runs meanwhile. It
// polls the page's cookies every 2 s (a cancel, a closed Chrome window, three failed checks in a
// row or 300 s end the wait without an account); once a session cookie is there it opens the
// origin page and reads the signed-in account with the account probe, then closes Chrome.
#include <deque>
#include <utility>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "capture/runner/page_probes.hpp"
#include "capture/service/capture_service.hpp"
#include "qv/log/log.hpp"
#include "qv/tiktok_capture/browser/cdp_client.hpp"

namespace qv::app::capture {
namespace {

using tiktok_capture::CaptureErrorCode;

constexpr log::Target kLog{"capture"};
constexpr std::int64_t kLoginWindowMs = 300'000;
constexpr std::int64_t kLoginPollMs = 2'000;
constexpr int kLoginCheckErrorLimit = 3;

enum class SessionCookie : std::uint8_t { Present, Absent, Error };

using LoginResult = std::expected<std::optional<AccountProbe>, CaptureError>;

boost::asio::awaitable<SessionCookie> check_session(PagePort& page, const std::string& origin) {
  std::string url = origin + "/";
  const auto cookies = co_await page.cookies(std::move(url));
  if (!cookies) co_return SessionCookie::Error;
  co_return has_session_cookie(*cookies) ? SessionCookie::Present : SessionCookie::Absent;
}

// Events are not read while the window is open; dropping them keeps the connection's queue free.
void discard_events(DevToolsEvents& events) {
  while (events.try_recv()) {
  }
}

// Waits for the user's sign-in. True when a session cookie appeared.
boost::asio::awaitable<bool> wait_for_sign_in(BrowserPort& browser, PagePort& page, DevToolsEvents& events,
                                              async::Notify& cancel, async::Clock& clock, const std::string& origin) {
  using namespace boost::asio::experimental::awaitable_operators;
  const std::int64_t deadline = clock.mono_ms() + kLoginWindowMs;
  int errors = 0;
  while (clock.mono_ms() < deadline) {
    const auto waited = co_await (cancel.wait() || clock.sleep_for(kLoginPollMs));
    if (waited.index() == 0) co_return false;
    discard_events(events);
    const SessionCookie found = co_await check_session(page, origin);
    if (browser.connection_closed()) co_return false;
    switch (found) {
      case SessionCookie::Present:
        co_return true;
      case SessionCookie::Absent:
        errors = 0;
        break;
      case SessionCookie::Error:
        if (++errors >= kLoginCheckErrorLimit) co_return false;
        break;
    }
  }
  co_return false;
}

// Opens the origin page and reads the signed-in account.
boost::asio::awaitable<LoginResult> probe_account(BrowserPort& browser, PagePort& page, DevToolsEvents& events,
                                                  async::Clock& clock, const std::string& origin) {
  discard_events(events);
  std::string home = origin + "/";
  const auto navigated = co_await page.navigate(std::move(home));
  if (!navigated) co_return std::unexpected(navigated.error());
  std::deque<tiktok_capture::CdpEvent> backlog;
  std::string method = "Page.loadEventFired";
  std::string session = page.session_id();
  const bool loaded = co_await tiktok_capture::wait_for_event(events, backlog, std::move(method), std::move(session),
                                                              clock, kPageLoadWaitMs);
  (void)loaded;  // the probe copes with a page that did not load
  std::string expression = account_probe_expression();
  auto reply = co_await page.fetch(std::move(expression), kProbeFetchTimeoutMs);
  if (!reply) {
    if (browser.connection_closed()) co_return std::optional<AccountProbe>{};
    co_return std::unexpected(std::move(reply.error()));
  }
  co_return std::optional<AccountProbe>{read_account_probe(*reply)};
}

boost::asio::awaitable<LoginResult> run_login(BrowserPort& browser, async::Notify& cancel, async::Clock& clock,
                                              const std::string& origin) {
  std::optional<DevToolsEvents> events = browser.take_events();
  if (!events) co_return std::unexpected(CaptureError::cdp("sin eventos"));
  auto page = co_await browser.open_page();
  if (!page) co_return std::unexpected(std::move(page.error()));
  const SessionCookie first = co_await check_session(**page, origin);
  if (first != SessionCookie::Present) {
    std::string login = origin + "/login";
    const auto navigated = co_await (*page)->navigate(std::move(login));
    if (!navigated) co_return std::unexpected(navigated.error());
    const bool signed_in = co_await wait_for_sign_in(browser, **page, *events, cancel, clock, origin);
    if (!signed_in) co_return std::optional<AccountProbe>{};
  }
  LoginResult probed = co_await probe_account(browser, **page, *events, clock, origin);
  co_return probed;
}

}  // namespace

bool CaptureService::cancel_login() {
  std::shared_ptr<async::Notify> cancel;
  {
    std::lock_guard lock(login_mutex_);
    cancel = std::exchange(login_cancel_, nullptr);
  }
  if (!cancel) return false;
  cancel->notify();
  return true;
}

boost::asio::awaitable<LoginResult> CaptureService::open_login() {
  const std::uint64_t stops_before = stop_requests_.load();
  async::MutexGuard guard = co_await slot_mutex_.lock();
  if (slot_ && !slot_->task.done()) co_return std::unexpected(CaptureError{CaptureErrorCode::AlreadyRunning, {}, {}});
  auto chrome = options_.locate_chrome();
  if (!chrome) co_return std::unexpected(CaptureError::chrome_not_found(std::move(chrome.error())));

  auto cancel = std::make_shared<async::Notify>();
  {
    std::lock_guard lock(login_mutex_);
    login_cancel_ = cancel;
  }
  if (stop_requests_.load() != stops_before) cancel->notify();  // a stop came while this login waited
  const auto clear_cancel = [this, &cancel] {
    std::lock_guard lock(login_mutex_);
    if (login_cancel_ == cancel) login_cancel_.reset();
  };

  LaunchSettings launch = options_.settings.launch;
  launch.chrome_path = std::move(*chrome);
  auto browser = co_await options_.ports.launcher->launch(std::move(launch));
  if (!browser) {
    clear_cancel();
    co_return std::unexpected(std::move(browser.error()));
  }

  LoginResult result = co_await run_login(**browser, *cancel, clock_, options_.settings.tiktok_origin);
  const bool found = result.has_value() && result->has_value();
  kLog.info("capture.login.done", {{"found", found}});
  methods_->add((*browser)->methods_used());
  co_await (*browser)->close();
  clear_cancel();
  co_return result;
}

}  // namespace qv::app::capture
