// Tests of the TikTok login window on the fake browser and a virtual clock: a profile already
// signed in, a sign-in during the wait, and every way the wait ends without an account.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "capture/commands/login_commands.hpp"
#include "service_fixture.hpp"

namespace qv::app::capture::testing {
namespace login_flow_test {
namespace {

using tiktok_capture::CaptureErrorCode;

const FetchResponse kAnaSignedIn{200, R"({"message":"success","data":{"user_id_str":"7001","username":"ana.live","screen_name":" Ana "}})"};

bool called(const FakeSite& site, const std::string& call) {
  return std::ranges::find(site.calls, call) != site.calls.end();
}

TEST(LoginFlow, AProfileAlreadySignedInIsProbedWithoutTheLoginPage) {
  ServiceFixture f;
  f.site->cookies = {{"sid_tt", "abc"}};
  f.site->account = kAnaSignedIn;
  auto reply = f.loop.finish(capture_open_login(*f.service));
  ASSERT_TRUE(reply.has_value());
  ASSERT_TRUE(reply->has_value());
  EXPECT_EQ((*reply)->unique_id, "ana.live");
  EXPECT_EQ((*reply)->nickname, "Ana");
  EXPECT_FALSE(called(*f.site, "navigate:https://tt.test/login"));
  EXPECT_TRUE(called(*f.site, "navigate:https://tt.test/"));
  ASSERT_EQ(f.launcher->browsers.size(), 1U);
  EXPECT_TRUE(f.launcher->browsers[0]->closed);
  const auto done = f.capture.sink().events_with_key("capture.login.done");
  ASSERT_EQ(done.size(), 1U);
  EXPECT_EQ(done[0].field("found"), log::FieldValue{true});
}

TEST(LoginFlow, ASignInDuringTheWaitIsNoticedAtTheNextCheck) {
  ServiceFixture f;
  f.site->account = kAnaSignedIn;
  auto login = f.loop.start(capture_open_login(*f.service));
  f.loop.run();
  EXPECT_TRUE(called(*f.site, "navigate:https://tt.test/login"));
  f.advance(4'000);
  ASSERT_FALSE(login.done());
  f.site->cookies = {{"sessionid", ""}, {"sessionid_ss", "s"}};
  f.advance(2'000);
  ASSERT_TRUE(login.done());
  ASSERT_TRUE(login.value().has_value());
  ASSERT_TRUE(login.value()->has_value());
  EXPECT_EQ((*login.value())->user_id, "7001");
}

TEST(LoginFlow, TheWaitEndsWithoutAnAccount) {
  struct Case {
    const char* name;
    std::function<void(ServiceFixture&)> end;
  };
  const std::vector<Case> cases = {
      {"cancel", [](ServiceFixture& f) { EXPECT_TRUE(capture_link_tiktok_cancel(*f.service)); }},
      {"window closed", [](ServiceFixture& f) {
         f.launcher->browsers.back()->lose();
         f.advance(2'000);
       }},
      {"no sign-in within 300 s", [](ServiceFixture& f) { f.advance(300'000); }},
  };
  for (const Case& c : cases) {
    ServiceFixture f;
    f.site->account = kAnaSignedIn;  // never reached: no session cookie appears
    auto login = f.loop.start(capture_open_login(*f.service));
    f.loop.run();
    f.advance(1'000);
    ASSERT_FALSE(login.done()) << c.name;
    c.end(f);
    f.loop.run();
    ASSERT_TRUE(login.done()) << c.name;
    ASSERT_TRUE(login.value().has_value()) << c.name;
    EXPECT_FALSE(login.value()->has_value()) << c.name;
    EXPECT_FALSE(called(*f.site, "fetch:account")) << c.name;
    EXPECT_EQ(f.capture.sink().events_with_key("capture.login.done").at(0).field("found"), log::FieldValue{false})
        << c.name;
    EXPECT_FALSE(capture_link_tiktok_cancel(*f.service)) << c.name;
  }
}

TEST(LoginFlow, AStopEndsAWaitingLoginAtOnce) {
  ServiceFixture f;
  auto login = f.loop.start(capture_open_login(*f.service));
  f.loop.run();
  auto stopped = f.loop.start(f.service->stop());
  f.loop.run();
  EXPECT_TRUE(login.done());
  EXPECT_TRUE(stopped.done());
  EXPECT_TRUE(f.launcher->browsers.back()->closed);
}

// A Chrome whose start-up finishes when the test says so.
class GatedLauncher final : public ChromeLauncher {
 public:
  explicit GatedLauncher(std::shared_ptr<FakeLauncher> inner) : inner_(std::move(inner)) {}

  boost::asio::awaitable<std::expected<std::unique_ptr<BrowserPort>, CaptureError>> launch(LaunchSettings settings) override {
    co_await gate.wait();
    auto launched = co_await inner_->launch(std::move(settings));
    co_return launched;
  }

  async::Notify gate;

 private:
  std::shared_ptr<FakeLauncher> inner_;
};

TEST(LoginFlow, ALoginThatWaitedForTheSlotDuringAStopDoesNotHoldTheStopUp) {
  auto gated = std::make_shared<GatedLauncher>(std::make_shared<FakeLauncher>(std::make_shared<FakeSite>()));
  ServiceFixture f(10'000, gated);
  auto first = f.loop.start(f.service->open_login());  // holds the slot while its Chrome starts
  f.loop.run();
  auto second = f.loop.start(f.service->open_login());  // waits for the slot
  auto stopped = f.loop.start(f.service->stop());
  f.loop.run();
  gated->gate.notify();  // the first login's Chrome
  f.advance(2'000);
  gated->gate.notify();  // the second login's Chrome
  f.advance(2'000);
  for (auto* login : {&first, &second}) {
    ASSERT_TRUE(login->done());
    ASSERT_TRUE(login->value().has_value());
    EXPECT_FALSE(login->value()->has_value());
  }
  EXPECT_TRUE(stopped.done());
}

TEST(LoginFlow, ACaptureStartWaitsForTheLoginAndALoginIsRefusedWhileCapturing) {
  ServiceFixture f;
  auto login = f.loop.start(f.service->open_login());
  f.loop.run();
  auto start = f.loop.start(f.service->start(StartCaptureRequest{}));
  f.loop.run();
  EXPECT_FALSE(start.done());
  EXPECT_TRUE(f.service->cancel_login());
  f.loop.run();
  ASSERT_TRUE(login.done());
  ASSERT_TRUE(start.done());
  ASSERT_TRUE(start.value().has_value());

  auto refused = f.loop.finish(capture_open_login(*f.service));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "already_running");
}

TEST(LoginFlow, WithoutChromeTheLoginIsRefusedWithThePlacesChecked) {
  ServiceFixture f;
  f.chrome_missing = true;
  auto refused = f.loop.finish(capture_open_login(*f.service));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "chrome_not_found");
  EXPECT_EQ(refused.error().checked.size(), 2U);
  EXPECT_TRUE(f.launcher->browsers.empty());
}

}  // namespace
}  // namespace login_flow_test
}  // namespace qv::app::capture::testing
