// overlays/tests/service_fixture.hpp - the overlay service over in-memory ports.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "overlays/service.hpp"
#include "qv/async/block_on.hpp"
#include "qv/async/runtime.hpp"
#include "qv/async/watch.hpp"

namespace qv::app::overlays::testing {

// Holds the names of the flags that are on, so a flag never set reads as off. The mutex is needed
// because tests flip flags from their own thread while runtime workers read them.
class FakeFlags final : public ServerFlags {
 public:
  bool enabled(std::string_view flag) const override {
    std::lock_guard lock(mutex_);
    return on_.contains(std::string(flag));
  }
  void set(std::string_view flag, bool on) {
    std::lock_guard lock(mutex_);
    if (on) {
      on_.insert(std::string(flag));
    } else {
      on_.erase(std::string(flag));
    }
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::string> on_;
};

// Settings in memory; a key listed in `fail_get` / `fail_set` fails its read / write.
class MemorySettings final : public OverlaySettings {
 public:
  // Has three outcomes: an error for a key in `fail_get`, an empty optional for a key never
  // stored, and otherwise a copy of the value. The body never suspends, so the lock is not held
  // across a wait.
  boost::asio::awaitable<std::expected<std::optional<json::Value>, platform::PlatformError>> get(std::string key) override {
    std::lock_guard lock(mutex_);
    if (fail_get.contains(key)) co_return std::unexpected(platform::PlatformError::storage("lectura fallida"));
    const auto found = values.find(key);
    if (found == values.end()) co_return std::optional<json::Value>();
    co_return std::optional<json::Value>(found->second);
  }
  boost::asio::awaitable<std::expected<void, platform::PlatformError>> set(std::string key, json::Value value) override {
    std::unique_lock lock(mutex_);
    // Counted before the failure check, so `writes` includes failed attempts; a failed write
    // leaves the old value in place.
    ++writes[key];
    if (fail_set.contains(key)) co_return std::unexpected(platform::PlatformError::storage("escritura fallida"));
    values[key] = std::move(value);
    co_return std::expected<void, platform::PlatformError>{};
  }
  // Lets a test look at the stored value without a coroutine and without regard to `fail_get`.
  std::optional<json::Value> value(const std::string& key) {
    std::lock_guard lock(mutex_);
    const auto found = values.find(key);
    return found == values.end() ? std::nullopt : std::optional<json::Value>(found->second);
  }

  std::mutex mutex_;
  std::map<std::string, json::Value> values;
  std::map<std::string, int> writes;
  std::set<std::string> fail_get;
  std::set<std::string> fail_set;
};

// The local API as the service sees it: snapshots are {"id": <id>} for every overlay the source
// returns; actions run when `action_error` is empty.
class FakeLink final : public LocalApiLink {
 public:
  // The watch pair is made in the body and moved into optionals, which also lets close() drop the
  // sender alone.
  explicit FakeLink(std::uint16_t port = 40123) : port_(port) {
    auto [tx, rx] = async::watch<std::uint64_t>(0);
    tx_.emplace(std::move(tx));
    rx_.emplace(std::move(rx));
  }
  // Keeps a plain pointer without owning it, so the source must outlive its use here. Until this
  // call snapshot() finds nothing.
  void attach(const OverlaySource* source) { source_ = source; }

  std::uint16_t port() const override { return port_; }
  void sync_overlays() override {
    ++syncs;
    // The number rises with every send, so each one carries a new value. After close() there is no
    // sender, so the calls that send must not be made any more.
    tx_->send(++changes_);
  }
  std::optional<json::Value> snapshot(std::uint32_t id) override {
    if (source_ == nullptr || !source_->get(id)) return std::nullopt;
    return json::Value{{"id", id}};
  }
  std::expected<void, std::string> run_action(std::uint32_t id, const std::vector<json::Value>& commands) override {
    // Recorded and announced before `action_error` is looked at, so `ran` holds refused actions
    // too.
    ran.emplace_back(id, commands);
    tx_->send(++changes_);
    if (action_error.empty()) return {};
    return std::unexpected(action_error);
  }
  // Gives true for a new change and false once close() has dropped the sender.
  boost::asio::awaitable<bool> next_change() override {
    auto pending = rx_->changed();  // named: GCC 12 mishandles awaited temporaries
    const std::optional<std::uint64_t> next = co_await std::move(pending);
    co_return next.has_value();
  }
  // get() is called for its side effect of marking the current value as seen, so the result is
  // thrown away.
  void mark_seen() override { static_cast<void>(rx_->get()); }
  void change() { tx_->send(++changes_); }
  void close() { tx_.reset(); }

  int syncs = 0;
  std::string action_error;
  std::vector<std::pair<std::uint32_t, std::vector<json::Value>>> ran;

 private:
  std::uint16_t port_;
  const OverlaySource* source_ = nullptr;
  std::uint64_t changes_ = 0;
  std::optional<async::WatchSender<std::uint64_t>> tx_;
  std::optional<async::WatchReceiver<std::uint64_t>> rx_;
};

// Wires a service to in-memory ports with the overlays flag on. The spawn callback captures
// `this`, so the fixture must stay at one address and outlive the tasks.
struct ServiceFixture {
  explicit ServiceFixture(bool with_local_api = true, std::shared_ptr<PackageHttp> http = nullptr,
                          std::string cdn_base = "https://overlays.example.com") {
    flags->set(kOverlaysFlag, true);
    if (with_local_api) link = std::make_shared<FakeLink>();
    service = std::make_shared<OverlayService>(OverlayServiceParts{
        .flags = flags,
        .settings = settings,
        .http = std::move(http),
        .local_api = link,
        .check_sources = {},
        .cdn_base = std::move(cdn_base),
        .spawn =
            [this](boost::asio::awaitable<void> task, std::string_view name) {
              // The service may spawn from a worker thread while the test thread is in
              // wait_spawned(), hence the lock.
              std::lock_guard lock(spawned_mutex);
              spawned.push_back(runtime.spawn(std::move(task), name));
            },
    });
    // Link and service need each other: the service takes the link when it is built, so the link
    // learns its source only afterwards.
    if (link) link->attach(service.get());
  }

  // Waits for every task the service spawned so far.
  void wait_spawned() {
    std::vector<async::TaskHandle> tasks;
    {
      std::lock_guard lock(spawned_mutex);
      // Takes the handles under the lock but waits outside it: a running task may itself spawn,
      // and would block for good on a mutex held here. Tasks added during the wait are left for
      // the next call.
      tasks.swap(spawned);
    }
    for (const async::TaskHandle& task : tasks) task.wait();
  }

  template <class T>
  T run(boost::asio::awaitable<T> work) {
    return async::block_on(runtime, std::move(work));
  }

  // Declared first and so destroyed last, after the service and the task handles.
  async::Runtime runtime{async::RuntimeOptions{.worker_threads = 2, .blocking_threads = 2}};
  std::shared_ptr<FakeFlags> flags = std::make_shared<FakeFlags>();
  std::shared_ptr<MemorySettings> settings = std::make_shared<MemorySettings>();
  std::shared_ptr<FakeLink> link;
  std::shared_ptr<OverlayService> service;
  std::mutex spawned_mutex;
  std::vector<async::TaskHandle> spawned;
};

}  // namespace qv::app::overlays::testing
