// tests/e2e/signing_in_user.hpp - a Chrome launcher whose user signs in whenever the login page opens.
//
// It wraps the real DevTools launcher: each page it opens submits the stand-in site's login form
// as soon as the agent navigates to "/login", the way a user at the keyboard would.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/runner/devtools_ports.hpp"
#include "qv/json/value.hpp"

namespace qv::app::capture::testing {

// The user at the keyboard: once the login page is open, submits its form.
inline constexpr const char* kSubmitLogin =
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

}  // namespace qv::app::capture::testing
