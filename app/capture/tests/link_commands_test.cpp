// Tests of the TikTok link command over the fake browser, the fake cloud and a real database: the
// reply of each verification outcome with its cache change, a login window without an account,
// the cancel, and the refusals of a window that cannot open.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "capture/commands/link_commands.hpp"
#include "capture/commands/login_commands.hpp"
#include "ownership_fixture.hpp"
#include "qv/json/writer.hpp"
#include "service_fixture.hpp"

namespace qv::app::capture::testing {
namespace link_commands_test {
namespace {

const FetchResponse kAnaSignedIn{200, R"({"message":"success","data":{"user_id_str":"7001","username":"ana.live","screen_name":"Ana"}})"};

class LinkCommandsTest : public VerifierFixture {
 protected:
  void SetUp() override {
    sign_in();
    f.site->cookies = {{"sid_tt", "abc"}};
    f.site->account = kAnaSignedIn;
  }

  // Runs the service loop until `started` is done; the cloud's answers arrive from other threads.
  template <class T>
  void drive(async::testing::Started<T>& started) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!started.done() && std::chrono::steady_clock::now() < limit) {
      f.loop.io.restart();
      f.loop.io.run_one_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(started.done());
  }

  std::expected<LinkTikTokReply, platform::CommandError> link() {
    auto started = f.loop.start(capture_link_tiktok(*f.service, verifier));
    drive(started);
    if (!started.done()) return std::unexpected(platform::CommandError::from_code("NOT_DONE"));
    return started.value();
  }

  ServiceFixture f;
};

TEST_F(LinkCommandsTest, EachVerificationOutcomeHasItsReplyAndCacheChange) {
  struct Case {
    const char* name;
    unsigned status;
    std::string body;
    std::string reply;
    bool row_after;
  };
  const std::vector<Case> cases = {
      {"verified", 200, linked_body(),
       R"({"result":"verified","link":)" + std::string(kAnaLinkDto) + R"(,"linked_unique_id":null,"presented_unique_id":null})",
       true},
      {"mismatch", 403,
       error_body("LINK_TIKTOK_OWNERSHIP_MISMATCH", {{"linked_unique_id", "rosa"}, {"presented_unique_id", "ana.live"}}),
       R"({"result":"mismatch","link":null,"linked_unique_id":"rosa","presented_unique_id":"ana.live"})", false},
      {"taken", 409, error_body("LINK_TIKTOK_TAKEN"),
       R"({"result":"taken","link":null,"linked_unique_id":null,"presented_unique_id":null})", false},
      {"locked", 409, error_body("TIKTOK_LINK_LOCKED", {{"linked_unique_id", "rosa"}}),
       R"({"result":"locked","link":null,"linked_unique_id":null,"presented_unique_id":null})", false},
      {"offline", 503, "", R"({"result":"unavailable","link":null,"linked_unique_id":null,"presented_unique_id":null})",
       true},
      {"another 409", 409, error_body("COMMON_CONFLICT"),
       R"({"result":"unavailable","link":null,"linked_unique_id":null,"presented_unique_id":null})", true},
      {"400", 400, error_body("COMMON_VALIDATION_FAILED"),
       R"({"result":"unavailable","link":null,"linked_unique_id":null,"presented_unique_id":null})", true},
  };
  for (const Case& c : cases) {
    plant(aged_row("7001", 60'000));
    cloud.on("POST", std::string(kLinkPath)).reply(c.status, c.body);
    auto reply = link();
    ASSERT_TRUE(reply.has_value()) << c.name;
    EXPECT_EQ(json::to_text(json::write(*reply)), c.reply) << c.name;
    EXPECT_EQ(row().has_value(), c.row_after) << c.name;
  }
  const auto done = f.capture.sink().events_with_key("capture.tiktok_link.done");
  ASSERT_EQ(done.size(), cases.size());
  EXPECT_EQ(done[0].text("result"), "Verified");
  EXPECT_EQ(done[1].text("result"), "Mismatch");
  EXPECT_EQ(done[3].text("result"), "Locked");
  EXPECT_EQ(done[4].text("result"), "Unavailable");
}

TEST_F(LinkCommandsTest, AWindowWithoutAnAccountRepliesNoSessionWithoutAskingTheCloud) {
  struct Case {
    const char* name;
    FetchResponse probe;
  };
  for (const Case& c : {Case{"nobody signed in", {200, R"({"data":{"error_code":13}})"}},
                        Case{"unreadable account", {200, "<html>"}}}) {
    f.site->account = c.probe;
    auto reply = link();
    ASSERT_TRUE(reply.has_value()) << c.name;
    EXPECT_EQ(*reply, LinkTikTokReply{}) << c.name;
  }
  EXPECT_EQ(requests_to(kLinkPath), 0u);
  EXPECT_EQ(f.capture.sink().events_with_key("capture.tiktok_link.done").at(0).text("result"), "NoSession");
}

TEST_F(LinkCommandsTest, TheCancelEndsAWaitingWindowAndSaysWhetherOneWasWaiting) {
  f.site->cookies.clear();
  EXPECT_FALSE(capture_link_tiktok_cancel(*f.service));
  auto started = f.loop.start(capture_link_tiktok(*f.service, verifier));
  f.loop.run();
  f.advance(2'000);
  ASSERT_FALSE(started.done());
  EXPECT_TRUE(capture_link_tiktok_cancel(*f.service));
  drive(started);
  ASSERT_TRUE(started.value().has_value());
  EXPECT_EQ(started.value()->result, LinkResult::NoSession);
  EXPECT_FALSE(capture_link_tiktok_cancel(*f.service));
  const auto cancels = f.capture.sink().events_with_key("capture.tiktok_link.cancel");
  ASSERT_EQ(cancels.size(), 3u);
  EXPECT_EQ(cancels[1].field("cancelled"), log::FieldValue{true});
  EXPECT_EQ(requests_to(kLinkPath), 0u);
}

TEST_F(LinkCommandsTest, AWindowThatCannotOpenFailsWithTheCaptureErrorsKey) {
  struct Case {
    const char* name;
    std::function<void(ServiceFixture&)> arrange;
    std::string code;
    std::string key;
  };
  const std::vector<Case> cases = {
      {"no Chrome", [](ServiceFixture& s) { s.chrome_missing = true; }, "chrome_not_found",
       "agent:capture.end_reason.chrome_not_found"},
      {"launch failed", [](ServiceFixture& s) { s.launcher->fail_next = 1; }, "launch_failed",
       "agent:capture.end_reason.launch_failed"},
      {"capturing", [](ServiceFixture& s) { ASSERT_TRUE(s.start(CaptureMode::Own).has_value()); },
       "already_running", "agent:capture.errors.already_running"},
  };
  for (const Case& c : cases) {
    c.arrange(f);
    auto reply = link();
    ASSERT_FALSE(reply.has_value()) << c.name;
    EXPECT_EQ(reply.error().code, c.code) << c.name;
    EXPECT_EQ(reply.error().i18n_key, c.key) << c.name;
    f.chrome_missing = false;
  }
  const auto failed = f.capture.sink().events_with_key("capture.tiktok_link.failed");
  ASSERT_EQ(failed.size(), cases.size());
  EXPECT_EQ(failed[2].text("code"), "already_running");
  EXPECT_EQ(requests_to(kLinkPath), 0u);
}

}  // namespace
}  // namespace link_commands_test
}  // namespace qv::app::capture::testing
