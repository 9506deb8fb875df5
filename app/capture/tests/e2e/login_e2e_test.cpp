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
#include "signing_in_user.hpp"
#include "qv/async/block_on.hpp"
#include "qv/async/runtime.hpp"
#include "qv/testing/fake_live.hpp"
#include "qv/tiktok_capture/browser/chrome_discovery.hpp"

namespace qv::app::capture {
namespace login_e2e_test {
namespace {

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
    options.ports.launcher = std::make_shared<testing::UserLauncher>(clock);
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
}  // namespace login_e2e_test
}  // namespace qv::app::capture
