// tests/browser/chromium_e2e_test.cpp - real headless Chromium on a temporary profile, the fake TikTok site.
//
// Launches the machine's Chromium, attaches to its page, signs in through the fake login form,
// fetches from inside the page, opens the fake live page and follows its webcast WebSocket through
// the DevTools Network events into the capture pipeline and onto the capture bus.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "devtools_peer.hpp"
#include "qv/async/select.hpp"
#include "qv/testing/fake_live.hpp"
#include "qv/testing/webcast_encoder.hpp"
#include "qv/tiktok_capture/browser/chrome_discovery.hpp"
#include "qv/tiktok_capture/browser/chrome_launch.hpp"
#include "qv/tiktok_capture/browser/gift_catalogue.hpp"
#include "qv/tiktok_capture/browser/page_fetch.hpp"
#include "qv/tiktok_capture/browser/page_session.hpp"
#include "qv/tiktok_capture/capture_pipeline.hpp"
#include "temp_folder.hpp"

namespace qv::tiktok_capture {
namespace chromium_e2e_test {
namespace {

namespace asio = boost::asio;
namespace webcast = qv::testing::webcast;
using testing::ClientLoop;
using testing::TempFolder;
using tiktok_decoder::EventKind;
using tiktok_decoder::LiveEvent;

// Drives the capture code against an installed browser and a local site that plays the remote
// side. The fixture builds one set of launch options, and every test launches from it and attaches
// to a page. The test body blocks in `loop_.run` while a coroutine runs on the loop's own thread,
// so the steps happen in the order written. DevTools events come from the `events` stream or from
// a `backlog` handed along with it. The first test passes them through a PipelineContext and reads
// the results from the bus, the second checks cookies and in-page fetches, and the third checks
// process lifetimes.
constexpr std::int64_t kRoom = 7350000000000000001;
constexpr std::int64_t kLoadMs = 10'000;

// Packs all the given messages into one frame, so the gift and the like in the first test travel
// together.
std::string frame_of(std::vector<webcast::BatchMessage> messages) { return webcast::msg_frame(messages); }

webcast::UserFields viewer() { return webcast::UserFields{.id = 5, .nickname = "Vi", .username = "vi.ewer"}; }

// Feeds the page's DevTools events to the pipeline until `wanted` LiveEvents reached the bus.
asio::awaitable<std::vector<LiveEvent>> capture(CdpEvents& events, std::deque<CdpEvent>& backlog,
                                                PipelineContext& context, CaptureBus::Receiver& bus,
                                                std::size_t wanted, async::Clock& clock) {
  std::vector<LiveEvent> captured;
  // One deadline covers the whole loop. It is not renewed per event, so a busy page that never
  // yields enough LiveEvents still ends the wait after 20 s.
  const std::int64_t deadline = clock.mono_ms() + 20'000;
  while (captured.size() < wanted) {
    std::optional<CdpEvent> event;
    // Events set aside earlier are older than those still in the stream, so they are dispatched
    // first to keep the order.
    if (!backlog.empty()) {
      event = std::move(backlog.front());
      backlog.pop_front();
    } else {
      auto next = co_await async::select(events, async::Deadline{clock, deadline});
      // Index 1 means the deadline won; an empty result at index 0 means the event stream has
      // ended. Either way the function returns what it has, possibly fewer than `wanted`, so the
      // caller must check the size before indexing.
      if (next.index() == 1 || !std::get<0>(next)) break;
      event = std::move(*std::get<0>(next));
    }
    [[maybe_unused]] auto inputs = co_await capture_pipeline_dispatch(context, *event);
    // Empties the bus after each dispatch, because one DevTools event can publish several messages
    // or none. Messages that are not LiveEvents are dropped, and the result can hold more than
    // `wanted`: with 3 wanted and 2 captured, an event that publishes two gives 4.
    while (auto message = bus.try_recv()) {
      if (const auto* live_event = std::get_if<LiveEvent>(&**message)) captured.push_back(*live_event);
    }
  }
  co_return captured;
}

asio::awaitable<bool> wait_load(CdpEvents& events, std::deque<CdpEvent>& backlog, const PageSession& page,
                                async::Clock& clock) {
  std::string method = "Page.loadEventFired";
  // Works on a copy, since the string is moved into the call below and `page` must keep its
  // session id for later commands.
  std::string session = page.session_id;
  co_return co_await wait_for_event(events, backlog, std::move(method), std::move(session), clock, kLoadMs);
}

class ChromiumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto chrome = find_chrome(platform_chrome_search());
    // A skip in SetUp also keeps the test body from running, so no test launches with the default
    // `options_`.
    if (!chrome) GTEST_SKIP() << "no Chromium on this machine";
    options_ = launch_options_for_host(*chrome, profile_.path() / "chrome-profile", true);
  }

  // Each call uses the same `options_`, hence the same profile folder. The last test relies on
  // this to make two launches meet on one profile.
  Browser launch() {
    auto browser = loop_.run(chrome_launch(options_, clock_));
    EXPECT_TRUE(browser.has_value()) << browser.error().message();
    return std::move(*browser);
  }

  // Members are destroyed in reverse order, so the site goes before the loop. The loop's
  // destructor joins its thread and would wait for socket work that is still pending.
  ClientLoop loop_;
  async::SystemClock clock_;
  TempFolder profile_;
  qv::testing::FakeLive site_;
  LaunchOptions options_;
};

TEST_F(ChromiumTest, TheLivePagesWebcastFramesBecomeLiveEventsOnTheBus) {
  site_.set_live("ana.live", "7001", std::to_string(kRoom));
  // This comment is set up before the page opens, while the gift and the like are pushed later.
  // The expected order on the bus, comment first, follows from that.
  site_.set_opening_frames({frame_of({{"WebcastChatMessage",
                                       webcast::chat_message({.base = {.message_id = 101, .room_id = kRoom},
                                                              .user = viewer(),
                                                              .content = "hola"})}})});
  Browser browser = launch();
  auto events = browser.client.take_events();
  ASSERT_TRUE(events.has_value());
  auto page = loop_.run(attach_page(browser.client));
  ASSERT_TRUE(page.has_value()) << page.error().message();
  ASSERT_TRUE(loop_.run(enable_page(*page)).has_value());

  CaptureBus bus;
  // Subscribes before anything is dispatched, so that the receiver is in place when the first
  // event is published.
  auto receiver = loop_.run(bus.subscribe());
  PipelineContext context(bus, clock_, LiveTracker("https://cloud.quorvane.test", "ana.live", true));
  // The context is filled in by hand from the attached page, and the pipeline starts as if the
  // live page had just been opened.
  context.page_session_id = page->session_id;
  context.page_target_id = page->target_id;
  context.live_page_open = true;
  context.state = CaptureState::Connecting;

  ASSERT_TRUE(loop_.run(navigate(*page, site_.base_url() + "/@ana.live/live")).has_value());
  // Pushing needs a connected socket, so the test waits until the page has opened one.
  ASSERT_TRUE(site_.wait_for_webcast_sockets(1));
  site_.push_frame(frame_of({{"WebcastGiftMessage",
                              webcast::gift_message({.base = {.message_id = 102, .room_id = kRoom},
                                                     .gift_id = 5655,
                                                     .repeat_count = 1,
                                                     .user = viewer(),
                                                     .gift = webcast::GiftFields{.id = 5655, .diamond_count = 1, .name = "Rose"}})},
                             {"WebcastLikeMessage", webcast::like_message({.base = {.message_id = 103, .room_id = kRoom},
                                                                           .count = 15,
                                                                           .total = 300,
                                                                           .user = viewer()})}}));

  std::deque<CdpEvent> backlog;
  // Reading starts only now. The events raised since the navigation have to be waiting in
  // `events`, including the one that carries the opening comment.
  const std::vector<LiveEvent> captured = loop_.run(capture(*events, backlog, context, receiver, 3, clock_));
  ASSERT_EQ(captured.size(), 3u);
  EXPECT_EQ(captured[0].type, EventKind::Comment);
  EXPECT_EQ(captured[0].comment, "hola");
  // The event id is the message id behind a "tt:" prefix, here 101.
  EXPECT_EQ(captured[0].id, "tt:101");
  // The room id is above 2^53, so a trip through a double would alter its last digits. Comparing
  // the text catches that.
  EXPECT_EQ(captured[0].room_id, std::to_string(kRoom));
  EXPECT_EQ(captured[1].type, EventKind::Gift);
  ASSERT_TRUE(captured[1].gift.has_value());
  EXPECT_EQ(captured[1].gift->gift_id, "5655");
  EXPECT_EQ(captured[2].type, EventKind::Like);
  ASSERT_TRUE(context.tracker.open_live.has_value());
  EXPECT_EQ(context.tracker.counters.comments, 1u);

  loop_.run(close_browser(std::move(browser), clock_));
}

TEST_F(ChromiumTest, LoginCookieAndFetchesFromInsideThePage) {
  site_.set_account({"7001", "ana.live", "Ana"});
  site_.set_live("ana.live", "7001", std::to_string(kRoom));
  // The value of `rsp_for_strategy` is itself JSON held in a string, which is why its quotes are
  // escaped; the region has to be parsed out in a second step.
  site_.set_json("/webcast/gift/list/", 200,
                 R"({"status_code":0,"data":{"strategy_data":{"rsp_for_strategy":"{\"room_region\":\"ES\"}"},)"
                 R"("gifts":[{"id":5655,"name":"Rose","diamond_count":1,"image":{"url_list":["https://img.test/rose.png"]}}]}})");
  Browser browser = launch();
  auto events = browser.client.take_events();
  auto page = loop_.run(attach_page(browser.client));
  ASSERT_TRUE(page.has_value()) << page.error().message();
  ASSERT_TRUE(loop_.run(enable_page(*page)).has_value());
  std::deque<CdpEvent> backlog;

  ASSERT_TRUE(loop_.run(navigate(*page, site_.base_url() + "/login")).has_value());
  EXPECT_TRUE(loop_.run(wait_load(*events, backlog, *page, clock_)));
  const std::string origin = site_.base_url() + "/";
  // Before the login the call must succeed with an empty list; an error would not compare equal.
  EXPECT_EQ(loop_.run(get_cookies(*page, origin)), std::vector<Cookie>{});

  // Submitting the form starts another page load, so the next step waits for a second load event
  // before it reads the cookies.
  auto submitted = loop_.run(page_command(*page, "Runtime.evaluate",
                                          json::Value{{"expression", "document.getElementById('login').submit()"}}));
  ASSERT_TRUE(submitted.has_value()) << submitted.error().message();
  EXPECT_TRUE(loop_.run(wait_load(*events, backlog, *page, clock_)));
  auto cookies = loop_.run(get_cookies(*page, origin));
  ASSERT_TRUE(cookies.has_value()) << cookies.error().message();
  ASSERT_TRUE(site_.session_token().has_value());
  EXPECT_EQ(*cookies, (std::vector<Cookie>{{"sessionid", *site_.session_token()}}));

  // The path is relative, so it resolves against the site the page is now on, and the session
  // cookie goes with the request.
  auto probe = loop_.run(page_fetch(*page, url_expression("/passport/web/account/info/?aid=1459"), 10'000));
  ASSERT_TRUE(probe.has_value()) << probe.error().message();
  EXPECT_EQ(probe->status, 200);
  EXPECT_EQ(json::Value::parse(probe->body)["data"]["username"], "ana.live");

  auto room = loop_.run(page_fetch(*page, url_expression("/api-live/user/room?aid=1988&sourceType=54&uniqueId=", "ana.live"),
                                   10'000));
  ASSERT_TRUE(room.has_value());
  EXPECT_EQ(json::Value::parse(room->body)["data"]["user"]["roomId"], std::to_string(kRoom));

  // A failed connection is not an error of `page_fetch`: the call succeeds and holds a default
  // response with status 0 and an empty body.
  auto refused = loop_.run(page_fetch(*page, url_expression("http://127.0.0.1:1/nothing"), 10'000));
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(*refused, FetchResponse{});

  // With a limit of 16 bytes the login page is too long, so the answer carries the flag and no
  // part of the body.
  auto too_large = loop_.run(page_fetch(*page, url_expression("/login"), 10'000, 16));
  ASSERT_TRUE(too_large.has_value());
  EXPECT_TRUE(too_large->too_large);
  EXPECT_TRUE(too_large->body.empty());

  auto catalogue = loop_.run(fetch_gift_catalogue(*page, site_.base_url(), std::to_string(kRoom)));
  ASSERT_TRUE(catalogue.has_value());
  EXPECT_EQ(catalogue->region, "ES");
  ASSERT_EQ(catalogue->gifts.size(), 1u);
  EXPECT_EQ(catalogue->gifts[0], (RegionalGift{"5655", "Rose", 1, "https://img.test/rose.png"}));

  loop_.run(close_browser(std::move(browser), clock_));
}

TEST_F(ChromiumTest, ALaunchOnAProfileAChromeStillHoldsClosesThatChromeFirst) {
  Browser first = launch();
  Browser second = launch();
  EXPECT_TRUE(first.client.is_closed());
  // A value here means that the first process has already ended by the time the second launch
  // returns.
  EXPECT_TRUE(first.process.try_wait().has_value());
  EXPECT_FALSE(second.client.is_closed());
  auto page = loop_.run(attach_page(second.client));
  EXPECT_TRUE(page.has_value());

  // The pid is read first because `second` is moved from on the next line.
  const int pid = second.process.pid();
  loop_.run(close_browser(std::move(second), clock_));
  // Signal 0 delivers nothing and only asks whether the pid exists. An ended child that nobody has
  // waited for would still answer 0, so this also checks that the process was reaped.
  EXPECT_NE(::kill(pid, 0), 0);
}

}  // namespace
}  // namespace chromium_e2e_test
}  // namespace qv::tiktok_capture
