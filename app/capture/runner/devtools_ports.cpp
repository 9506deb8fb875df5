// capture/runner/devtools_ports.cpp - browser and page ports forwarding to the component's Chrome control.
#include "capture/runner/devtools_ports.hpp"

#include <optional>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/strand.hpp>

#include "capture/runner/ownership_port.hpp"
#include "qv/tiktok_capture/browser/chrome_launch.hpp"
#include "qv/tiktok_capture/browser/gift_catalogue.hpp"
#include "qv/tiktok_capture/browser/page_fetch.hpp"
#include "qv/tiktok_capture/browser/page_session.hpp"

namespace qv::app::capture {
namespace {

namespace tc = tiktok_capture;

constexpr std::int64_t kExitPollMs = 100;

class DevToolsPage final : public PagePort {
 public:
  explicit DevToolsPage(tc::PageSession page) : page_(std::move(page)) {}

  [[nodiscard]] const tc::PageSession& session() const noexcept { return page_; }
  [[nodiscard]] std::string target_id() const override { return page_.target_id; }
  [[nodiscard]] std::string session_id() const override { return page_.session_id; }

  [[nodiscard]] boost::asio::awaitable<std::expected<std::vector<Cookie>, CaptureError>> cookies(std::string url) override {
    auto got = co_await tc::get_cookies(page_, std::move(url));
    co_return got;
  }
  [[nodiscard]] boost::asio::awaitable<std::expected<void, CaptureError>> navigate(std::string url) override {
    auto done = co_await tc::navigate(page_, std::move(url));
    co_return done;
  }
  [[nodiscard]] boost::asio::awaitable<std::expected<void, CaptureError>> command(std::string method,
                                                                                json::Value params) override {
    auto done = co_await tc::page_command(page_, std::move(method), std::move(params));
    co_return done;
  }
  [[nodiscard]] boost::asio::awaitable<std::expected<FetchResponse, CaptureError>> fetch(std::string url_expression,
                                                                                       std::int64_t timeout_ms) override {
    auto got = co_await tc::page_fetch(page_, std::move(url_expression), timeout_ms);
    co_return got;
  }

 private:
  tc::PageSession page_;
};

class DevToolsBrowser final : public BrowserPort {
 public:
  DevToolsBrowser(tc::Browser browser, async::Clock& clock) : browser_(std::move(browser)), clock_(clock) {}

  [[nodiscard]] std::optional<DevToolsEvents> take_events() override { return browser_->client.take_events(); }

  [[nodiscard]] boost::asio::awaitable<std::expected<std::shared_ptr<PagePort>, CaptureError>> open_page() override {
    auto attached = co_await tc::attach_page(browser_->client);
    if (!attached) co_return std::unexpected(std::move(attached.error()));
    auto enabled = co_await tc::enable_page(*attached);
    if (!enabled) co_return std::unexpected(std::move(enabled.error()));
    co_return std::make_shared<DevToolsPage>(std::move(*attached));
  }

  [[nodiscard]] std::vector<std::string> methods_used() const override { return browser_->client.methods_used(); }
  [[nodiscard]] bool connection_closed() const override { return !browser_ || browser_->client.is_closed(); }
  [[nodiscard]] std::uint64_t dropped_events() const override { return browser_ ? browser_->client.dropped_events() : 0; }

  [[nodiscard]] boost::asio::awaitable<ChromeExit> wait_for_exit(std::int64_t limit_ms) override {
    const std::int64_t deadline = clock_.mono_ms() + limit_ms;
    for (;;) {
      if (const std::optional<tc::ExitStatus> exit = browser_->process.try_wait()) {
        co_return exit->success() ? ChromeExit::Succeeded : ChromeExit::Failed;
      }
      if (clock_.mono_ms() >= deadline) co_return ChromeExit::Running;
      co_await clock_.sleep_for(kExitPollMs);
    }
  }

  [[nodiscard]] boost::asio::awaitable<void> close() override {
    tc::Browser browser = std::move(*browser_);
    browser_.reset();
    co_await tc::close_browser(std::move(browser), clock_);
  }
  [[nodiscard]] boost::asio::awaitable<void> close_quickly() override {
    tc::Browser browser = std::move(*browser_);
    browser_.reset();
    co_await tc::close_browser_quickly(std::move(browser));
  }

 private:
  std::optional<tc::Browser> browser_;  // empty once closed
  async::Clock& clock_;
};

boost::asio::awaitable<void> gift_catalogue_task(tc::PageSession page, std::string webcast_origin, std::string room_id,
                                                 std::shared_ptr<OwnershipPort> ownership) {
  const bool due = co_await ownership->last_gift_upload();
  if (!due) co_return;
  std::optional<tc::RegionalGiftCatalogue> catalogue =
      co_await tc::fetch_gift_catalogue(page, std::move(webcast_origin), std::move(room_id));
  if (catalogue) co_await ownership->upload_regional_gifts(std::move(*catalogue));
}

}  // namespace

GiftCatalogueStart devtools_gift_catalogue(boost::asio::any_io_executor executor, std::string webcast_origin) {
  return [executor = std::move(executor), origin = std::move(webcast_origin)](
             std::shared_ptr<PagePort> page, std::string room_id, std::shared_ptr<OwnershipPort> ownership) {
    const auto* devtools = dynamic_cast<const DevToolsPage*>(page.get());
    if (devtools == nullptr) return;
    boost::asio::co_spawn(boost::asio::make_strand(executor),
                          gift_catalogue_task(devtools->session(), origin, std::move(room_id), std::move(ownership)),
                          boost::asio::detached);
  };
}

boost::asio::awaitable<std::expected<std::unique_ptr<BrowserPort>, CaptureError>> DevToolsChromeLauncher::launch(
    LaunchSettings settings) {
  tc::LaunchOptions options = tc::launch_options_for_host(std::move(settings.chrome_path),
                                                          std::move(settings.profile_dir), settings.headless);
  auto launched = co_await tc::chrome_launch(std::move(options), clock_, cdp_);
  if (!launched) co_return std::unexpected(std::move(launched.error()));
  co_return std::make_unique<DevToolsBrowser>(std::move(*launched), clock_);
}

}  // namespace qv::app::capture
