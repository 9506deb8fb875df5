// End-to-end TikTok login window: the capture service drives a real headless Chromium to the local
// stand-in's login page, a scripted user submits its form, and the flow reads the signed-in account.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "capture/commands/login_commands.hpp"
#include "capture/runner/devtools_ports.hpp"
#include "capture/service/capture_service.hpp"
#include "qv/async/block_on.hpp"
#include "qv/async/runtime.hpp"
#include "qv/testing/fake_live.hpp"
#include "qv/tiktok_capture/browser/chrome_discovery.hpp"

namespace qv::app::capture {
namespace {

// The user at the keyboard: once the login page is open, submits its form.
constexpr const char* kSubmitLogin =
    "new Promise(done => { const go = () => { const form = document.getElementById('login');"
    " if (form) { form.submit(); done(true); } else { setTimeout(go, 20); } }; go(); })";

class UserPage final : public PagePort {
 public:
  explicit UserPage(std::shared_ptr<PagePort> inner) : inner_(std::move(inner)) {}

  std::string target_id() const override { return inner_->target_id(); }
  std::string session_id() const override { return inner_->session_id(); }
  boost::asio::awaitable<std::expected<std::vector<Cookie>, CaptureError>> cookies(std::string url) override {
    auto got = co_await inner_->cookies(std::move(url));
    co_return got;
  }
  boost::asio::awaitable<std::expected<void, CaptureError>> navigate(std::string url) override {
    const bool to_login = url.ends_with("/login");
    auto done = co_await inner_->navigate(std::move(url));
    if (done && to_login) {
      for (int attempt = 0; attempt < 5; ++attempt) {
        std::string method = "Runtime.evaluate";
        json::Value params{{"expression", kSubmitLogin}, {"awaitPromise", true}};
        const auto submitted = co_await inner_->command(std::move(method), std::move(params));
        if (submitted) break;
      }
    }
    co_return done;
  }
  boost::asio::awaitable<std::expected<void, CaptureError>> command(std::string method, json::Value params) override {
    auto done = co_await inner_->command(std::move(method), std::move(params));
    co_return done;
  }
  boost::asio::awaitable<std::expected<FetchResponse, CaptureError>> fetch(std::string expression,
                                                                         std::int64_t timeout_ms) override {
    auto got = co_await inner_->fetch(std::move(expression), timeout_ms);
    co_return got;
  }

 private:
  std::shared_ptr<PagePort> inner_;
};

class UserBrowser final : public BrowserPort {
 public:
  explicit UserBrowser(std::unique_ptr<BrowserPort> inner) : inner_(std::move(inner)) {}

  std::optional<DevToolsEvents> take_events() override { return inner_->take_events(); }
  boost::asio::awaitable<std::expected<std::shared_ptr<PagePort>, CaptureError>> open_page() override {
    auto page = co_await inner_->open_page();
    if (!page) co_return std::unexpected(std::move(page.error()));
    co_return std::make_shared<UserPage>(std::move(*page));
  }
  std::vector<std::string> methods_used() const override { return inner_->methods_used(); }
  bool connection_closed() const override { return inner_->connection_closed(); }
  boost::asio::awaitable<ChromeExit> wait_for_exit(std::int64_t limit_ms) override {
    const ChromeExit exit = co_await inner_->wait_for_exit(limit_ms);
    co_return exit;
  }
  boost::asio::awaitable<void> close() override { co_await inner_->close(); }
  boost::asio::awaitable<void> close_quickly() override { co_await inner_->close_quickly(); }

 private:
  std::unique_ptr<BrowserPort> inner_;
};

class UserLauncher final : public ChromeLauncher {
 public:
  explicit UserLauncher(async::Clock& clock) : real_(clock) {}

  boost::asio::awaitable<std::expected<std::unique_ptr<BrowserPort>, CaptureError>> launch(LaunchSettings settings) override {
    auto browser = co_await real_.launch(std::move(settings));
    if (!browser) co_return std::unexpected(std::move(browser.error()));
    co_return std::make_unique<UserBrowser>(std::move(*browser));
  }

 private:
  DevToolsChromeLauncher real_;
};

class LoginE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    auto chrome = tiktok_capture::find_chrome(tiktok_capture::platform_chrome_search());
    if (!chrome) GTEST_SKIP() << "no Chromium on this machine";
    profile = std::filesystem::temp_directory_path() /
              ("qv-login-e2e-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(profile);
    CaptureServiceOptions options;
    options.executor = runtime.executor();
    options.clock = &clock;
    options.settings.launch = LaunchSettings{{}, profile, true};
    options.settings.tiktok_origin = site.base_url();
    options.ports.launcher = std::make_shared<UserLauncher>(clock);
    options.ports.ownership = std::make_shared<AcceptAllOwnership>();
    options.locate_chrome = [path = *chrome]() -> std::expected<std::filesystem::path, std::vector<std::string>> {
      return path;
    };
    service.emplace(std::move(options));
  }
  void TearDown() override {
    service.reset();
    if (!profile.empty()) std::filesystem::remove_all(profile);
  }

  qv::testing::FakeLive site;
  async::Runtime runtime{{.worker_threads = 2, .blocking_threads = 2}};
  async::SystemClock clock;
  std::filesystem::path profile;
  std::optional<CaptureService> service;
};

TEST_F(LoginE2e, SigningInOnTheLoginPageAnswersTheAccount) {
  site.set_account({"7001", "ana.live", "Ana"});
  auto reply = async::block_on(runtime, capture_open_login(*service));
  ASSERT_TRUE(reply.has_value()) << reply.error().code;
  ASSERT_TRUE(reply->has_value());
  EXPECT_EQ((*reply)->user_id, "7001");
  EXPECT_EQ((*reply)->unique_id, "ana.live");
  EXPECT_EQ((*reply)->nickname, "Ana");
  ASSERT_TRUE(site.session_token().has_value());

  bool login_page_shown = false;
  bool probe_with_cookie = false;
  for (const qv::testing::SiteRequest& request : site.requests()) {
    if (request.method == "GET" && request.target == "/login") login_page_shown = true;
    if (request.target.starts_with("/passport/web/account/info/") &&
        request.cookie.find("sessionid=" + *site.session_token()) != std::string::npos) {
      probe_with_cookie = true;
    }
  }
  EXPECT_TRUE(login_page_shown);
  EXPECT_TRUE(probe_with_cookie);
  EXPECT_FALSE(capture_link_tiktok_cancel(*service));  // nothing waits any more
}

}  // namespace
}  // namespace qv::app::capture
