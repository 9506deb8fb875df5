// bench/control/dispatch_bench.cpp - the dispatcher's forwarding under a stalled download, and a
// configuration refresh answered 304 on loopback.
//
// Forwarding: 10,000 server messages a second for three seconds into the client's channel, the
// first of them a configuration announcement whose download never finishes while they flow; five
// bus subscribers each measure, for every message, the time from its send to its arrival. Printed:
// messages sent, received by each subscriber, lost, and the p50 / p99 / max delay.
// Refresh: `ConfigSync::sync_game` of a cached game against the fake cloud answering 304.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "control/services/config_sync.hpp"
#include "qv/async/block_on.hpp"
#include "qv/async/runtime.hpp"
#include "qv/control_channel/dispatcher.hpp"
#include "qv/db/open.hpp"
#include "qv/log/log.hpp"
#include "qv/testing/fake_cloud.hpp"
#include "qv/testing/temp_folder.hpp"

namespace qv::control_channel {
namespace {

using Clock = std::chrono::steady_clock;

// Steady time, so a stamp taken by the sending thread can be subtracted from one taken on a
// runtime thread, and setting the wall clock cannot distort a delay.
std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Drops every event but counts the dispatcher's own lag reports.
struct LagCounter final : log::Sink {
  // Matches on the record's key alone. The counter is atomic because records may be written from
  // runtime threads while the main thread reads the total.
  void write(const log::Record& record) override {
    if (record.key == "control.dispatch.lagged") lagged.fetch_add(1);
  }
  std::atomic<int> lagged{0};
};
// Shared between main, which installs it as the log sink, and `forwarding`, which prints its
// count.
std::shared_ptr<LagCounter> g_lag = std::make_shared<LagCounter>();

// Builds the same id on every call, so the announcement, the games in play and the fake cloud's
// path all name one game.
Uuid game() {
  Uuid::Bytes bytes{};
  bytes[6] = 0x70;
  bytes[8] = 0x80;
  bytes[15] = 1;
  return Uuid(bytes);
}

// A game in play whose download waits until the end of the run.
class StalledPorts final : public DispatchPorts {
 public:
  explicit StalledPorts(async::QueueReceiver<int> release) : release_(std::move(release)) {}
  std::vector<Uuid> games_in_play() override { return {game()}; }
  std::map<Uuid, std::string> roblox_sessions() override { return {}; }
  void set_roblox_sessions(std::vector<std::pair<Uuid, std::string>>) override {}
  // Reports nothing cached, so the announced version 2 cannot pass for one already held.
  std::optional<std::uint32_t> cached_version(const Uuid&) override { return std::nullopt; }
  // Suspends on the queue until `forwarding` sends its release value. The coroutine waits without
  // holding a runtime thread, so the stall itself takes no thread away from forwarding.
  boost::asio::awaitable<void> sync_game(Uuid, std::optional<std::uint32_t>) override {
    std::optional<int> released = co_await release_.recv();
    static_cast<void>(released);
  }
  boost::asio::awaitable<void> store_skew(std::int64_t, std::string) override { co_return; }

 private:
  async::QueueReceiver<int> release_;
};

// Each subscriber writes here once, when it ends. `received` is sized beforehand, so every index
// is valid.
struct Delays {
  std::mutex mutex;  // guards samples and received
  std::vector<std::int64_t> samples;
  std::vector<std::size_t> received;
};

// Gathers its samples locally and takes the lock only after the bus closes, so the subscribers do
// not contend while delays are being measured. An item that is neither a message nor the close is
// passed over, and what was missed shows up later as lost.
boost::asio::awaitable<void> subscriber(async::BroadcastReceiver<ServerMessage> rx, std::shared_ptr<Delays> delays,
                                        std::size_t index) {
  std::vector<std::int64_t> mine;
  std::size_t count = 0;
  for (;;) {
    async::BroadcastItem<ServerMessage> item = co_await rx.recv();
    if (std::holds_alternative<async::Closed>(item)) break;
    if (const auto* message = std::get_if<ServerMessage>(&item)) {
      ++count;
      // The ping's timestamp field carries the sender's steady-clock nanoseconds, so the
      // difference is the delay. The configuration announcement has no stamp and is counted but
      // not timed.
      if (const auto* ping = std::get_if<Ping>(message)) mine.push_back(now_ns() - ping->ts);
    }
  }
  std::lock_guard lock(delays->mutex);
  delays->samples.insert(delays->samples.end(), mine.begin(), mine.end());
  delays->received[index] = count;
}

void forwarding() {
  async::Runtime runtime(async::RuntimeOptions{4, 2});
  async::SystemClock clock;
  auto [release_tx, release_rx] = async::bounded<int>(1);
  // Held in an optional so that the sender can be dropped in mid-function, which is how the
  // dispatcher's input is closed.
  std::optional<async::BroadcastSender<ServerMessage>> client(async::broadcast<ServerMessage>(64));
  async::BroadcastSender<ServerMessage> bus = async::broadcast<ServerMessage>(64);
  auto delays = std::make_shared<Delays>();
  delays->received.resize(5);
  std::vector<async::TaskHandle> subscribers;
  // Subscribed here on the main thread, before anything is sent, so a task that starts late has
  // still joined the bus in time.
  for (std::size_t i = 0; i < 5; ++i) subscribers.push_back(runtime.spawn(subscriber(bus.subscribe(), delays, i)));
  async::TaskHandle dispatcher = runtime.spawn(run_dispatcher(DispatcherParts{
      client->subscribe(), std::nullopt, bus, std::make_shared<StalledPorts>(std::move(release_rx)),
      std::make_shared<ReleaseSinkSlot>(), &clock}));

  // Goes first, so the download is already pending while the pings flow.
  client->send(ConfigChanged{game(), 2});
  constexpr int kSeconds = 3;
  constexpr int kPerMs = 10;
  std::size_t sent = 0;
  const Clock::time_point start = Clock::now();
  for (int ms = 0; ms < kSeconds * 1000; ++ms) {
    // Sleeps to an absolute time, so oversleeping does not add up: after a late wake the following
    // ticks run at once until the schedule is caught up. 3,000 ticks of 10 make 30,000 pings.
    std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
    for (int i = 0; i < kPerMs; ++i, ++sent) client->send(Ping{now_ns()});
  }
  // Gives messages still in flight time to arrive before the shutdown begins.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  client.reset();
  static_cast<void>(release_tx.try_send(1));  // the download ends only now; the dispatcher drains then ends
  dispatcher.wait();
  // Replacing the sender lets go of the old bus. With the dispatcher already finished, the
  // subscribers see the close and return; waiting for them before this line would hang.
  bus = async::broadcast<ServerMessage>(1);
  for (auto& task : subscribers) task.wait();

  // Read without the lock, since every subscriber task has ended by now.
  std::vector<std::int64_t> samples = delays->samples;
  std::sort(samples.begin(), samples.end());
  // Takes the sample at the truncated rank and turns nanoseconds into milliseconds. The samples of
  // all subscribers are pooled: with 150,000 of them, q = 0.99 gives 148,499.01 and so index
  // 148,499. No samples give zero.
  const auto at = [&](double q) { return samples.empty() ? 0.0 : samples[static_cast<std::size_t>(q * (samples.size() - 1))] / 1e6; };
  std::printf("forwarding: %zu pings sent in %d s (+1 stalled config.changed), 5 subscribers\n", sent, kSeconds);
  for (std::size_t i = 0; i < 5; ++i) {
    // The extra one is the announcement, which subscribers count as well: 30,001 expected and
    // 29,990 received print as 11 lost.
    std::printf("  subscriber %zu received %zu (lost %zd)\n", i, delays->received[i],
                static_cast<std::ptrdiff_t>(sent + 1) - static_cast<std::ptrdiff_t>(delays->received[i]));
  }
  std::printf("  dispatcher lag reports: %d (a subscriber's losses are its own lag on the 64-slot bus)\n",
              g_lag->lagged.load());
  std::printf("  delay p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", at(0.5), at(0.99), at(1.0));
}

// Answers at once with a constant, so the refresh timing includes no sign-in work.
class FixedToken final : public TokenSource {
 public:
  boost::asio::awaitable<std::expected<std::string, SessionError>> access_token() override { co_return std::string("t"); }
  boost::asio::awaitable<std::expected<std::string, SessionError>> refresh_access_token() override {
    co_return std::string("t");
  }
};

void refresh_304() {
  qv::testing::TempFolder folder("qv-dispatch-bench-");
  qv::testing::FakeCloud cloud;
  const std::string path = "/v1/agent/games/" + game().to_string() + "/config";
  // The first request gets the configuration with its ETag, and the 304 is queued behind it for
  // the refreshes that follow.
  cloud.on("GET", path).reply(200, R"({"config_version":1})").header("ETag", "\"e\"").reply(304);
  async::Runtime runtime(async::RuntimeOptions{2, 2});
  async::SystemClock clock;
  auto database = db::open_database(folder.path() / "agent.db", runtime);
  if (!database) return;
  app::control::ConfigSync sync(app::control::ConfigSyncParts{
      *database, std::make_shared<app::control::ConfigCache>(),
      std::make_shared<ControlApi>(cloud.base_url(), "0.1.44153"), std::make_shared<FixedToken>(), &clock,
      async::broadcast<app::control::ConfigUpdated>(4)});
  // Untimed: it uses up the 200 answer, so the loop below measures only refreshes of a game
  // already fetched.
  static_cast<void>(async::block_on(runtime, sync.sync_game(game(), std::nullopt)));
  std::vector<double> ms;
  for (int i = 0; i < 500; ++i) {
    const Clock::time_point begin = Clock::now();
    // Blocks until the refresh completes, so the refreshes never overlap and each time includes
    // the hand-over to the runtime and back.
    static_cast<void>(async::block_on(runtime, sync.sync_game(game(), std::nullopt)));
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
  }
  std::sort(ms.begin(), ms.end());
  // The fixed indexes hold only for 500 sorted runs: 250 is the middle and 495 leaves four slower
  // ones above it. Changing the loop count means changing both.
  std::printf("config refresh answered 304 on loopback (500 runs): p50 %.3f ms, p99 %.3f ms\n", ms[250], ms[495]);
}

}  // namespace
}  // namespace qv::control_channel

int main() {
  // Installed before `forwarding`, or the dispatcher's lag reports would go uncounted. The two
  // measurements run one after the other, so neither loads the other.
  qv::log::set_sink(qv::control_channel::g_lag);
  qv::control_channel::forwarding();
  qv::control_channel::refresh_304();
  return 0;
}
