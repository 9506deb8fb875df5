// tests/browser/page_session_test.cpp - attaching to the page and the page operations, against a DevTools peer.
#include "qv/tiktok_capture/browser/page_session.hpp"

#include <gtest/gtest.h>

#include <future>

#include "devtools_peer.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/tiktok_capture/browser/page_fetch.hpp"

namespace qv::tiktok_capture {
namespace page_session_test {
namespace {

using json::Value;
using testing::ClientLoop;
using testing::DevToolsPeer;

// Runs attach_page, enable_page, get_cookies and page_fetch over one connected client, with the
// test itself playing the browser. An operation is started on the loop and stays pending while the
// test takes its request from the peer, checks it and sends a reply; only then is the result
// collected with get(). The clock is virtual, so a time limit passes only when a test advances it.
class PageSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto client = loop_.run(CdpClient::connect(peer_.url(), clock_));
    // A failed connection ends SetUp with a fatal failure, so the body of the test does not run
    // and nobody dereferences an empty client_.
    ASSERT_TRUE(client.has_value());
    client_.emplace(std::move(*client));
  }

  // Answers the next request, checking its method; returns the request.
  Value answer(const char* method, Value result) {
    Value request = peer_.next_request();
    // EXPECT rather than ASSERT: the function returns a value, and the reply still goes out after
    // a mismatch, so the pending operation can finish.
    EXPECT_EQ(request["method"], method);
    // The reply repeats the request's id, which is how a DevTools client finds the call it belongs
    // to.
    peer_.send_json(Value{{"id", request["id"]}, {"result", std::move(result)}});
    return request;
  }

  // Plays the browser's side of the attach handshake, one reply per step, and returns what
  // attach_page made of it.
  std::expected<PageSession, CaptureError> attach_with(const Value& targets, const Value& attached) {
    auto attaching = loop_.start(attach_page(*client_));
    EXPECT_EQ(answer("Target.setDiscoverTargets", Value::object())["params"], Value({{"discover", true}}));
    EXPECT_EQ(answer("Target.getTargets", targets)["params"], Value::object());
    // Without a target list, or with a null `attached`, attach_page is expected to give up here,
    // so no third request is awaited.
    if (!targets.contains("targetInfos") || attached.is_null()) return attaching.get();
    const Value request = answer("Target.attachToTarget", attached);
    // The id is fixed, so a target list that gets this far must have PAGE-1 as its first page.
    EXPECT_EQ(request["params"], Value({{"targetId", "PAGE-1"}, {"flatten", true}}));
    EXPECT_FALSE(request.contains("sessionId"));
    return attaching.get();
  }

  ClientLoop loop_;
  async::VirtualClock clock_;
  DevToolsPeer peer_;
  // Declared last and so destroyed first, while the peer, the clock and the loop it was connected
  // with still exist.
  std::optional<CdpClient> client_;
};

TEST_F(PageSessionTest, AttachesToTheFirstPageTargetInFlatMode) {
  // The worker in front shows that the type decides, and the second page that the first match
  // wins.
  const Value targets = {{"targetInfos",
                          {{{"type", "service_worker"}, {"targetId", "SW-1"}},
                           {{"type", "page"}, {"targetId", "PAGE-1"}},
                           {{"type", "page"}, {"targetId", "PAGE-2"}}}}};
  auto page = attach_with(targets, {{"sessionId", "SESSION-1"}});
  ASSERT_TRUE(page.has_value()) << page.error().message();
  EXPECT_EQ(page->target_id, "PAGE-1");
  EXPECT_EQ(page->session_id, "SESSION-1");

  auto enabling = loop_.start(enable_page(*page));
  // The session id from attaching must travel with both commands; in flat mode it is what directs
  // a command to the page.
  EXPECT_EQ(answer("Page.enable", Value::object())["sessionId"], "SESSION-1");
  EXPECT_EQ(answer("Network.enable", Value::object())["sessionId"], "SESSION-1");
  EXPECT_TRUE(enabling.get().has_value());
}

TEST_F(PageSessionTest, AttachFailsWithoutAPageOrWithoutASessionId) {
  EXPECT_EQ(page_target_of(Value{{"targetInfos", {{{"type", "service_worker"}, {"targetId", "SW"}}}}}),
            std::unexpected(CaptureError::cdp("sin página")));
  EXPECT_EQ(page_target_of(Value{{"targetInfos", {{{"type", "page"}, {"targetId", 5}}}}}),
            std::unexpected(CaptureError::cdp("sin página")));
  EXPECT_EQ(page_target_of(Value{{"targetInfos", "none"}}), std::unexpected(CaptureError::cdp("sin página")));

  auto no_page = attach_with(Value{{"other", 1}}, Value());
  EXPECT_EQ(no_page.error(), CaptureError::cdp("sin página"));
  const Value targets = {{"targetInfos", {{{"type", "page"}, {"targetId", "PAGE-1"}}}}};
  // A session id that is a number is refused, not converted to text.
  auto no_session = attach_with(targets, Value{{"sessionId", 12}});
  EXPECT_EQ(no_session.error(), CaptureError::cdp("sin sessionId"));
}

TEST_F(PageSessionTest, CookiesKeepNameAndValueAndRejectOtherShapes) {
  const PageSession page{*client_, "PAGE-1", "SESSION-1"};
  auto reading = loop_.start(get_cookies(page, "https://www.tiktok.test/"));
  // The extra "domain" key is ignored, and a cookie with an empty value is kept.
  const Value request = answer("Network.getCookies",
                               {{"cookies",
                                 {{{"name", "sessionid"}, {"value", "abc"}, {"domain", ".tiktok.test"}},
                                  {{"name", "tt_csrf"}, {"value", ""}}}}});
  EXPECT_EQ(request["params"], Value({{"urls", {"https://www.tiktok.test/"}}}));
  EXPECT_EQ(request["sessionId"], "SESSION-1");
  EXPECT_EQ(reading.get(), (std::vector<Cookie>{{"sessionid", "abc"}, {"tt_csrf", ""}}));

  // A list that is a text, a cookie without a value and a missing list: each fails the whole call
  // instead of giving a partial result.
  for (const Value& bad : {Value{{"cookies", "none"}}, Value{{"cookies", {{{"name", "a"}}}}}, Value::object()}) {
    auto failing = loop_.start(get_cookies(page, "https://www.tiktok.test/"));
    answer("Network.getCookies", bad);
    const auto result = failing.get();
    ASSERT_FALSE(result.has_value()) << bad;
    EXPECT_EQ(result.error().kind, CaptureErrorCode::Cdp);
  }
}

TEST_F(PageSessionTest, APageFetchEvaluatesTheScriptAndWaitsTheLimitPlusFiveSeconds) {
  const PageSession page{*client_, "PAGE-1", "SESSION-1"};
  auto fetching = loop_.start(page_fetch(page, url_expression("/api-live/user/room?uniqueId=", "ana"), 10'000));
  // answer() adds the outer "result" of the protocol; the one written here is Runtime.evaluate's
  // own, holding the script's value.
  const Value request = answer("Runtime.evaluate", {{"result", {{"type", "object"}, {"value", {{"status", 200}, {"body", "{}"}}}}}});
  EXPECT_EQ(request["params"]["expression"], page_fetch_script(R"("/api-live/user/room?uniqueId=" + encodeURIComponent("ana"))", 10'000));
  EXPECT_EQ(request["params"]["awaitPromise"], true);
  EXPECT_EQ(request["params"]["returnByValue"], true);
  EXPECT_EQ(fetching.get(), (FetchResponse{200, "{}", false}));

  auto stalled = loop_.start(page_fetch(page, url_expression("/slow"), 10'000));
  ASSERT_FALSE(peer_.next_request().is_null());
  // The timeout must be sleeping on the clock before time moves, otherwise its limit would be
  // counted from the advanced time.
  ASSERT_TRUE(testing::eventually([&] { return clock_.sleepers() == 1; }));
  // 10 000 + 5 000 = 15 000 ms: at 14 999 the call is still pending, and one more millisecond ends
  // it.
  clock_.advance(14'999);
  EXPECT_EQ(stalled.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  clock_.advance(1);
  EXPECT_EQ(stalled.get(), std::unexpected(CaptureError::cdp_timeout("Runtime.evaluate")));
}

}  // namespace
}  // namespace page_session_test
}  // namespace qv::tiktok_capture
