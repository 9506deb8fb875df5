// Concurrent configuration reads of one game share a read that starts after each of them asked.
#include "config_reads.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>

#include "qv/async/block_on.hpp"
#include "qv/async/oneshot.hpp"

namespace qv::local_api {
namespace {

// Holds one configuration read at version 1, queues fifty more callers after the version becomes
// 2, and checks that they share a second read which answers 2. The fake store blocks inside get
// until the test releases it, so the test thread sets the order by waiting on started_ and raising
// released_. Answers come back through one-shot channels, kept in the order the callers asked.
const text::Uuid kGame = *text::Uuid::parse_canonical("0190b000-0000-7000-8000-000000000001");

// A configuration store whose reads wait until the test lets them go; each read answers the
// version current when it started.
class GatedConfigs final : public ConfigPort {
 public:
  std::optional<CachedConfig> get(const text::Uuid&) const override {
    std::unique_lock lock(mutex_);
    // Taken before the wait, so a read held across set_version(2) still answers 1.
    const std::int64_t version = version_;
    ++started_;
    changed_.notify_all();
    // Waiting gives up the mutex, which lets set_version and release_one run meanwhile. Both
    // counters are running totals: the first read needs released_ to reach 1, the second needs 2.
    changed_.wait(lock, [&] { return released_ >= started_; });
    return CachedConfig{version, "2024-05-01T00:00:00.000Z", std::make_shared<const json::Value>(), false};
  }
  boost::asio::awaitable<std::expected<void, std::string>> ensure(text::Uuid, std::int64_t) override {
    co_return std::expected<void, std::string>{};
  }
  void set_version(std::int64_t version) {
    std::lock_guard lock(mutex_);
    version_ = version;
  }
  void wait_started(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return started_ >= count; });
  }
  void release_one() {
    std::lock_guard lock(mutex_);
    ++released_;
    changed_.notify_all();
  }
  void release_all() {
    std::lock_guard lock(mutex_);
    // Far above the number of reads started here, so later reads pass without waiting.
    released_ = 1'000'000;
    changed_.notify_all();
  }
  int started() const {
    std::lock_guard lock(mutex_);
    return started_;
  }

 private:
  mutable std::mutex mutex_;
  // Serves both waits, for a start and for a release, hence notify_all rather than waking a single
  // thread that may be waiting for the other.
  mutable std::condition_variable changed_;
  std::int64_t version_ = 1;
  mutable int started_ = 0;
  int released_ = 0;
};

TEST(ConfigReads, CallersDuringAReadShareTheNextOneAndNeverGetAnOlderVersion) {
  async::Runtime runtime({.worker_threads = 2, .blocking_threads = 2});
  auto configs = std::make_shared<GatedConfigs>();
  auto reads = std::make_shared<ConfigReads>(runtime);

  constexpr int kLate = 50;
  std::vector<async::OneshotReceiver<std::int64_t>> answers;
  const auto ask = [&] {
    auto [tx, rx] = async::oneshot<std::int64_t>();
    answers.push_back(std::move(rx));
    // Takes everything as parameters and captures nothing: the coroutine keeps its parameters,
    // while captures would die with this lambda when ask returns.
    auto call = [](std::shared_ptr<ConfigReads> from, std::shared_ptr<ConfigPort> port,
                   async::OneshotSender<std::int64_t> out) -> boost::asio::awaitable<void> {
      const auto got = co_await from->get(std::move(port), kGame);
      static_cast<void>(out.send(got ? got->config_version : -1));
    };
    std::shared_ptr<ConfigPort> port = configs;
    runtime.spawn(call(reads, port, std::move(tx)));
  };

  ask();  // the first read starts at version 1 and is held
  // Without this wait the first read could start after set_version(2) and answer 2.
  configs->wait_started(1);
  configs->set_version(2);
  for (int i = 0; i < kLate; ++i) ask();  // all asked after version 2 was written
  while (reads->waiting(kGame) < kLate) std::this_thread::yield();
  // Released only once all fifty are waiting; a caller arriving after the second read had started
  // would need a third.
  configs->release_one();
  configs->wait_started(2);  // the late callers' one shared read
  configs->release_all();

  std::vector<std::int64_t> versions;
  // A -2 means no answer was received, while -1 means the read returned no configuration.
  for (auto& answer : answers) versions.push_back(async::block_on(runtime, answer.recv()).value_or(-2));
  EXPECT_EQ(versions.front(), 1);
  for (int i = 1; i <= kLate; ++i) EXPECT_EQ(versions[static_cast<std::size_t>(i)], 2) << "caller " << i;
  EXPECT_EQ(configs->started(), 2) << "one read for the first caller, one for the fifty behind it";
}

}  // namespace
}  // namespace qv::local_api
