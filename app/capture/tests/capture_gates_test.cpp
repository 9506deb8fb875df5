// Tests of the session-driven capture gates: the flags gate against the fake cloud, and the
// ownership logout on a test loop.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "capture/gates/flags_gate.hpp"
#include "capture/gates/ownership_logout.hpp"
#include "qv/async/queue.hpp"
#include "qv/async/runtime.hpp"
#include "qv/async/test_loop.hpp"
#include "qv/async/watch.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/fake_cloud.hpp"

namespace qv::app::capture {
namespace capture_gates_test {
namespace {

using Phase = SessionView::Phase;

SessionView signed_in(std::string user, Phase phase = Phase::Authenticated) { return {phase, std::move(user)}; }

constexpr auto kSame = [](const SessionView& view) { return view; };
using Watch = MappedSessionWatch<SessionView, decltype(kSame)>;

// Tells the test each time the gate has finished with a state and waits for the next one.
class SignallingWatch final : public SessionWatch {
 public:
  SignallingWatch(async::WatchReceiver<SessionView> receiver, async::QueueSender<int> waiting)
      : inner_(std::move(receiver), kSame), waiting_(std::move(waiting)) {}

  SessionView current() override { return inner_.current(); }
  boost::asio::awaitable<std::optional<SessionView>> changed() override {
    (void)waiting_.try_send(0);
    std::optional<SessionView> next = co_await inner_.changed();
    co_return next;
  }

 private:
  Watch inner_;
  async::QueueSender<int> waiting_;
};

class CloudFlags final : public FlagsSource {
 public:
  explicit CloudFlags(platform::http::ApiClient client) : client_(std::move(client)) {}

  boost::asio::awaitable<std::expected<std::optional<platform::cloud::FlagsResponse>, platform::AuthError>> fetch_flags()
      override {
    auto answer = co_await platform::cloud::fetch_flags(client_, "tok-1");
    if (!answer) co_return std::unexpected(platform::AuthError{platform::AuthError::Api{std::move(answer.error())}});
    co_return std::move(*answer);
  }

 private:
  platform::http::ApiClient client_;
};

class FlagsGateFixture {
 public:
  FlagsGateFixture() {
    platform::http::ApiClientOptions options;
    options.base_url = cloud.base_url();
    options.agent_version = "0.1.44153";
    flags.emplace(platform::http::ApiClient::create(runtime, std::move(options)).value());
  }

  // Starts the gate on the current session state and waits until it has handled it.
  void run() {
    auto [waiting_tx, waiting_rx] = async::bounded<int>(64);
    waiting.emplace(std::move(waiting_rx));
    watch.emplace(sender.subscribe(), std::move(waiting_tx));
    runtime.spawn(body(*this), "flags-gate-test");
    settle();
  }
  // Publishes a new session state and waits until the gate has handled it.
  void publish(SessionView view) {
    sender.send(std::move(view));
    settle();
  }
  void settle() { ASSERT_TRUE(waiting->blocking_recv().has_value()); }

  static boost::asio::awaitable<void> body(FlagsGateFixture& f) {
    co_await run_flags_gate(*f.watch, *f.flags, f.gate);
    f.ended.set_value();
  }

  std::size_t flag_requests() const { return cloud.requests().size(); }

  log::ScopedCapture capture;
  qv::testing::FakeCloud cloud;
  async::Runtime runtime{{.worker_threads = 2, .blocking_threads = 2}};
  std::optional<CloudFlags> flags;
  async::WatchSender<SessionView> sender = async::watch<SessionView>(SessionView{}).first;
  std::optional<SignallingWatch> watch;
  std::optional<async::QueueReceiver<int>> waiting;
  CaptureGate gate;
  std::promise<void> ended;
};

TEST(FlagsGate, TheSwitchFollowsTheSignedInUsersObserverFlag) {
  FlagsGateFixture f;
  f.cloud.on("GET", "/v1/flags/me")
      .reply(200, R"({"flags":{"observer_mode":true,"rules_editor":false}})")
      .reply(200, R"({"flags":{"observer_mode":false}})")
      .reply(200, R"({"flags":{"observer_mode":true}})")
      .reply(200, R"({"flags":{"observer_mode":true}})")
      .reply(204)
      .reply(200, R"({"flags":{"observer_mode":true}})")
      .reply(200, R"({"flags":{}})")
      .reply(200, R"({"flags":{"observer_mode":true}})")
      .reply(503, R"({"error":{"code":"COMMON_UNAVAILABLE"}})");
  f.run();
  EXPECT_FALSE(f.gate.observer_allowed()) << "nobody signed in before the first login";
  EXPECT_EQ(f.flag_requests(), 0U);

  struct Step {
    const char* name;
    SessionView session;
    bool allowed;
    std::size_t requests;  // flag fetches so far
  };
  const std::vector<Step> steps = {
      {"login with the flag on", signed_in("u1"), true, 1},
      {"the flag turned off", signed_in("u1"), false, 2},
      {"on again", signed_in("u1"), true, 3},
      {"password change required", signed_in("u1", Phase::PasswordChangeRequired), false, 3},
      {"signed in again", signed_in("u1"), true, 4},
      {"an empty answer", signed_in("u1"), false, 5},
      {"on again", signed_in("u1"), true, 6},
      {"the flag absent", signed_in("u1"), false, 7},
      {"on again", signed_in("u1"), true, 8},
      {"flags unreachable", signed_in("u1"), false, 9},
  };
  for (const Step& step : steps) {
    f.publish(step.session);
    EXPECT_EQ(f.gate.observer_allowed(), step.allowed) << step.name;
    EXPECT_EQ(f.flag_requests(), step.requests) << step.name;
  }
  const auto unavailable = f.capture.sink().events_with_key("capture.flags_unavailable");
  ASSERT_EQ(unavailable.size(), 1U) << "only the failed fetch is written, not the empty answer";
  EXPECT_NE(unavailable[0].text("error").find("503"), std::string::npos) << unavailable[0].text("error");

  f.publish(signed_in("u1"));  // the last answer repeats: unreachable
  f.publish(SessionView{});
  EXPECT_FALSE(f.gate.observer_allowed());
  for (const auto& request : f.cloud.requests()) EXPECT_EQ(request.header("Authorization"), "Bearer tok-1");

  f.sender = async::watch<SessionView>(SessionView{}).first;  // the store's publisher goes away
  EXPECT_EQ(f.ended.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

class RecordingCache final : public OwnershipCache {
 public:
  boost::asio::awaitable<std::expected<void, std::string>> clear_ownership_cache(std::string user_id) override {
    cleared.push_back(user_id);
    if (fail) co_return std::unexpected(std::string("database is locked"));
    co_return std::expected<void, std::string>{};
  }
  std::vector<std::string> cleared;
  bool fail = false;
};

TEST(OwnershipLogout, ForgetsTheSignedOutUsersRowOnly) {
  log::ScopedCapture capture;
  async::testing::Loop loop;
  auto [sender, receiver] = async::watch<SessionView>(signed_in("u1"));
  Watch watch(receiver, kSame);
  RecordingCache cache;
  auto task = loop.start(run_ownership_logout(watch, cache));
  loop.run();

  const auto step = [&](SessionView view) {
    sender.send(std::move(view));
    loop.run();
  };
  step(SessionView{Phase::LoggedOut, std::nullopt});
  EXPECT_EQ(cache.cleared, (std::vector<std::string>{"u1"}));
  step(SessionView{Phase::LoggedOut, std::nullopt});
  step(signed_in("u2"));
  step(signed_in("u3"));  // another user straight after: nothing to forget
  EXPECT_EQ(cache.cleared, (std::vector<std::string>{"u1"}));
  cache.fail = true;
  step(SessionView{Phase::LoggedOut, std::nullopt});
  EXPECT_EQ(cache.cleared, (std::vector<std::string>{"u1", "u3"}));
  const auto failed = capture.sink().events_with_key("capture.ownership.cache_failed");
  ASSERT_EQ(failed.size(), 1U);
  EXPECT_EQ(failed[0].text("error"), "database is locked");

  { auto gone = std::move(sender); }
  loop.run();
  EXPECT_TRUE(task.returned());
}

}  // namespace
}  // namespace capture_gates_test
}  // namespace qv::app::capture
