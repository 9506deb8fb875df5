// tests/view_test.cpp - the mailbox view: the ack's time, the merge with the local uplink, the
// cache through failures and the stale mark, and the poller's requests while the view is shown.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "qv/async/test_loop.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/json/value.hpp"
#include "qv/json/writer.hpp"
#include "roblox_bridge/commands/bridge_commands.hpp"
#include "roblox_bridge/services/status_poller.hpp"
#include "roblox_bridge/services/view_service.hpp"

namespace qv::app::roblox_bridge {
namespace view_test {
namespace {

using platform::cloud::ServerMailbox;
using platform::cloud::ServerSession;

// Checks the view from the inside out: the ack parser and the view builder as plain functions,
// then the service over a scripted cloud, then the poller driving that same service. Time is a
// virtual clock starting at kT0, and the coroutines move on when the test runs the loop, so a test
// advances the clock, runs the loop and compares exact counts and times. The poller's tests line
// up no answers, so each of their fetches fails.
constexpr std::int64_t kT0 = 1'767'225'600'000;

TEST(AckTime, ReadsTheMillisecondsBeforeTheFirstHyphen) {
  struct Case {
    const char* ack;
    std::optional<std::int64_t> at_ms;
  };
  // Accepted are digits up to the first hyphen or the end, after at most one plus sign. Nothing
  // before the hyphen, a lone sign, zero, a letter, a space, or one more than the largest signed
  // 64-bit value gives no time.
  const Case cases[] = {
      {"1767225600000-4", kT0},
      {"1767225600000", kT0},
      {"+1767225600000-0-9", kT0},
      {"", std::nullopt},
      {"-5", std::nullopt},
      {"0-1", std::nullopt},
      {"17a-1", std::nullopt},
      {"+", std::nullopt},
      {"++1-1", std::nullopt},
      {" 1-1", std::nullopt},
      {"9223372036854775807-1", 9'223'372'036'854'775'807},
      {"9223372036854775808-1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ack_at_ms(c.ack), c.at_ms) << c.ack;
}

// The default ack starts with kT0, so its time in the view can be checked against the same
// constant; an ack such as "x-1" gives none.
ServerMailbox mailbox(std::string game_id, std::string ack = "1767225600000-4") {
  ServerMailbox m;
  m.game_id = std::move(game_id);
  m.game_name = "Obby " + m.game_id;
  m.active = true;
  m.live_id = "0190a8b2-0000-7000-8000-0000000000aa";
  m.session = ServerSession{"rs-1", "261", "job-1", "place-1", "first_joined", "2026-01-01T00:00:00.000Z",
                            "2026-01-01T00:00:05.000Z"};
  m.types = {"gift", "chat"};
  m.pending_events = 3;
  m.pending_bytes = 2048;
  m.ack = std::move(ack);
  return m;
}

TEST(BridgeView, EachCloudMailboxCarriesTheLocalGameOfTheSameIdInTheDeclaredKeyOrder) {
  ViewCache cache;
  cache.fetched_at_ms = kT0;
  // Listed as g-2 then g-1 while the status has g-1 first, so the expected text also shows that
  // the cloud's order is kept.
  cache.mailboxes = {mailbox("g-2", "x-1"), mailbox("g-1")};
  cache.mailboxes[0].session.reset();
  cache.mailboxes[0].live_id.reset();
  cache.mailboxes[0].ended_at = "2026-01-01T00:10:00.000Z";
  // The local side adds the state and the last code, with an empty code shown as null. The report
  // of 1 event and 2 bytes for g-2 does not replace the cloud's 3 and 2048, and g-3, known only
  // locally, gets no entry.
  BridgeStatus status{true, "live-1", true,
                      {{"g-1", "rs-1", "paused_inactive", "GAME_NOT_VISIBLE", std::nullopt},
                       {"g-2", "rs-2", "active", "", MailboxReport{1, 2, "a"}},
                       {"g-3", "rs-3", "active", "", std::nullopt}}};
  EXPECT_EQ(json::to_text(json::write(build_bridge_view(cache, status, kT0 + 1))),
            R"({"fetched_at_ms":1767225600000,"stale":false,"last_error":null,"games":[)"
            R"({"game_id":"g-2","game_name":"Obby g-2","active":true,"session":null,"types":["gift","chat"],)"
            R"("pending_events":3,"pending_bytes":2048,"ack":"x-1","ack_at_ms":null,"live_id":null,)"
            R"("ended_at":"2026-01-01T00:10:00.000Z","local_state":"active","local_pending":null,"last_code":null},)"
            R"({"game_id":"g-1","game_name":"Obby g-1","active":true,"session":{"session_id":"rs-1",)"
            R"("roblox_user_id":"261","job_id":"job-1","place_id":"place-1","selected_by":"first_joined",)"
            R"("created_at":"2026-01-01T00:00:00.000Z","last_poll_at":"2026-01-01T00:00:05.000Z"},)"
            R"("types":["gift","chat"],"pending_events":3,"pending_bytes":2048,"ack":"1767225600000-4",)"
            R"("ack_at_ms":1767225600000,"live_id":"0190a8b2-0000-7000-8000-0000000000aa","ended_at":null,)"
            R"("local_state":"paused_inactive","local_pending":null,"last_code":"GAME_NOT_VISIBLE"}]})");

  // A disabled bridge has no local games, yet both cloud mailboxes stay in the view with their
  // local fields empty.
  const BridgeView disabled = build_bridge_view(cache, BridgeStatus{}, kT0);
  ASSERT_EQ(disabled.games.size(), 2U);
  for (const GameView& game : disabled.games) {
    EXPECT_FALSE(game.local_state.has_value());
    EXPECT_FALSE(game.last_code.has_value());
  }
}

TEST(BridgeStatusJson, TheDisabledSnapshot) {
  EXPECT_EQ(json::to_text(json::write(BridgeStatus{})),
            R"({"enabled":false,"live_id":null,"live_confirmed":false,"games":[]})");
}

class FixedStatus final : public BridgeStatusSource {
 public:
  BridgeStatus bridge_status() const override { return status; }
  BridgeStatus status;
};

// A cloud whose answers the test lines up; each fetch takes the next one and is counted.
struct ScriptedCloud {
  std::deque<std::expected<Mailboxes, std::string>> answers;
  int fetches = 0;

  MailboxesFetch fetch() {
    // The returned callable keeps a pointer to this object, so the script must outlive the service
    // that holds it and must not be moved.
    return [this]() -> boost::asio::awaitable<std::expected<Mailboxes, std::string>> {
      ++fetches;
      // An empty script answers as a failed fetch, and the call is still counted.
      if (answers.empty()) co_return std::unexpected(std::string("NETWORK"));
      auto next = std::move(answers.front());
      answers.pop_front();
      co_return next;
    };
  }
};

class ViewServiceTest : public ::testing::Test {
 protected:
  BridgeView refresh() {
    // The scripted fetch answers at once and refresh_view waits on no timer, so one run of the
    // loop finishes it before the value is read.
    auto started = loop_.start(service_->refresh_view());
    loop_.run();
    return started.value();
  }

  async::testing::Loop loop_;
  async::VirtualClock clock_{kT0, 0};
  ScriptedCloud cloud_;
  std::shared_ptr<FixedStatus> status_ = std::make_shared<FixedStatus>();
  // Its initializer uses the status, the clock and the cloud, so it must stay declared after them.
  std::shared_ptr<ViewService> service_ = std::make_shared<ViewService>(status_, clock_, cloud_.fetch());
};

TEST_F(ViewServiceTest, AFailureKeepsTheLastListAndTurnsStaleOnlyAfterAMinuteWithoutSuccess) {
  const BridgeView empty = service_->build_view();
  EXPECT_EQ(empty, (BridgeView{std::nullopt, false, std::nullopt, {}}));
  EXPECT_EQ(cloud_.fetches, 0) << "building the view asks nothing";

  cloud_.answers = {Mailboxes{mailbox("g-1")}, std::unexpected(std::string("NETWORK")),
                    std::unexpected(std::string("COMMON_INTERNAL")), Mailboxes{}};
  EXPECT_EQ(refresh().fetched_at_ms, kT0);
  clock_.advance(30'000);
  BridgeView failed = refresh();
  EXPECT_EQ(failed.last_error, "NETWORK");
  EXPECT_FALSE(failed.stale);
  EXPECT_EQ(failed.fetched_at_ms, kT0);
  EXPECT_EQ(failed.games.size(), 1U) << "the last good list stays";

  // At 30,000 + 29,999 ms the view is still fresh, and one more millisecond makes it stale, so the
  // limit of 60,000 is included. The time counts from the last success; the failure itself is only
  // 30,000 ms old by then.
  clock_.advance(29'999);
  EXPECT_FALSE(service_->build_view().stale) << "59,999 ms after the success";
  clock_.advance(1);
  EXPECT_TRUE(service_->build_view().stale);
  failed = refresh();
  EXPECT_EQ(failed.last_error, "COMMON_INTERNAL");
  EXPECT_TRUE(failed.stale);

  // An empty list is a success like any other: it replaces the old mailbox, clears the error and
  // sets the new time.
  const BridgeView recovered = refresh();
  EXPECT_EQ(recovered, (BridgeView{kT0 + 60'000, false, std::nullopt, {}}));
}

TEST_F(ViewServiceTest, WhenTheFirstFetchFailsStaleCountsFromThatFailure) {
  clock_.advance(5'000);
  const BridgeView first = refresh();
  EXPECT_EQ(first, (BridgeView{std::nullopt, false, "NETWORK", {}}));
  // The first failure is at kT0 + 5,000, so the limit falls at kT0 + 65,000. Had the second
  // failure restarted the count, the view would be only 1 ms old there and not stale.
  clock_.advance(59'999);
  EXPECT_FALSE(refresh().stale) << "the second failure keeps the first one's time";
  clock_.advance(1);
  EXPECT_TRUE(service_->build_view().stale);
}

class PollerTest : public ViewServiceTest {
 protected:
  void SetUp() override {
    poller_.emplace(loop_.start(status_poller(PollerParts{service_, watch_, &clock_, kViewPollPeriodMs,
                                                          [this](const BridgeView&) { ++emitted_; }})));
    // Lets the poller reach its wait for the view to be shown before a test acts.
    loop_.run();
  }
  void TearDown() override {
    poller_->abort();
    // Lets the cancelled coroutine end while the members it uses still exist.
    loop_.run();
  }
  void watch(bool visible) {
    // Goes through the UI's command instead of setting the watch directly, so the command is
    // covered too.
    static_cast<void>(roblox_bridge_view_watch(*watch_, WatchArgs{visible}));
    loop_.run();
  }
  void advance(std::int64_t ms) {
    clock_.advance(ms);
    // Moving the clock only makes a wait due; the poller resumes when the loop runs.
    loop_.run();
  }

  std::shared_ptr<VisibilityWatch> watch_ = std::make_shared<VisibilityWatch>();
  std::optional<async::testing::Started<void>> poller_;
  int emitted_ = 0;
};

TEST_F(PollerTest, ShownItRefreshesAtOnceAndEvery30sHiddenItAsksNothing) {
  advance(120'000);
  EXPECT_EQ(cloud_.fetches, 0) << "hidden from the start";

  // Shown at 120,000 ms, it fetches at once, then at 150,000 and 180,000, and not at 149,999.
  watch(true);
  EXPECT_EQ(cloud_.fetches, 1);
  EXPECT_EQ(emitted_, 1);
  watch(true);
  EXPECT_EQ(cloud_.fetches, 1) << "shown again while shown";
  advance(29'999);
  EXPECT_EQ(cloud_.fetches, 1);
  advance(1);
  EXPECT_EQ(cloud_.fetches, 2);
  advance(30'000);
  EXPECT_EQ(cloud_.fetches, 3);
  EXPECT_EQ(emitted_, 3) << "a failed fetch is emitted too";

  watch(false);
  // Three whole periods pass while hidden, and showing the view again makes one fetch, not one for
  // each missed period.
  advance(90'000);
  EXPECT_EQ(cloud_.fetches, 3);
  watch(true);
  EXPECT_EQ(cloud_.fetches, 4) << "shown again: at once";
}

}  // namespace
}  // namespace view_test
}  // namespace qv::app::roblox_bridge
