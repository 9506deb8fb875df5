// tests/fixture.hpp - an update service on a real agent.db, a test clock and recorded UI events.
//
// The service is built by `updates_init` itself, so every test starts the way the agent does; the
// release endpoint, the manifest probe, the policy and the downloads go to a FakeCloud on
// 127.0.0.1, release signals come through the fixture's own listener slot, live capture and the
// agent's installation are fakes. The scheduler starts with the service: tests that move the clock
// for something else start with automatic checks off, so it stays parked. `start_on_fakes` builds
// the service over a fake backend and a fake policy source instead (downloads still go to the
// FakeCloud), with only the live-end watcher running, so a test drives the flows itself.
// `TestClock` is a virtual
// clock that reports each sleep, so a test can wait until a task sleeps and then move time, or let
// every pause pass at once (`auto_advance`), recording the pauses.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capture/live_activity.hpp"
#include "qv/async/block_on.hpp"
#include "qv/async/runtime.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/control_channel/dispatcher.hpp"
#include "qv/db/database.hpp"
#include "qv/testing/fake_cloud.hpp"
#include "qv/testing/minisign_tool.hpp"
#include "qv/testing/temp_folder.hpp"
#include "platform/events.hpp"
#include "fakes.hpp"
#include "updates/services/update_service.hpp"

namespace qv::app::updates::testing {

class TestClock final : public async::Clock {
 public:
  [[nodiscard]] std::int64_t now_ms() const override { return inner_.now_ms(); }
  [[nodiscard]] std::int64_t mono_ms() const override { return inner_.mono_ms(); }
  [[nodiscard]] boost::asio::awaitable<void> sleep_until(std::int64_t deadline_mono_ms) override;
  [[nodiscard]] boost::asio::awaitable<bool> park_until(std::mutex& owner, async::detail::Waiter& waiter,
                                                        std::int64_t deadline_mono_ms) override {
    return inner_.park_until(owner, waiter, deadline_mono_ms);
  }
  [[nodiscard]] bool park_thread_until(std::mutex& owner, async::detail::Waiter& waiter,
                                       std::int64_t deadline_mono_ms) override {
    return inner_.park_thread_until(owner, waiter, deadline_mono_ms);
  }

  void advance(std::int64_t ms) { inner_.advance(ms); }
  // Every later sleep ends at once, time moving by its length.
  void auto_advance(bool on);
  // Blocks until `count` sleeps have started in all (a real-time safety net of 10 s).
  [[nodiscard]] bool wait_for_sleeps(std::size_t count);
  // Blocks until a sleep of exactly `length_ms` has started (10 s safety net), whatever else sleeps.
  [[nodiscard]] bool wait_for_sleep_of(std::int64_t length_ms);
  // The lengths of the sleeps so far.
  [[nodiscard]] std::vector<std::int64_t> sleeps() const;

 private:
  async::VirtualClock inner_{1'767'225'600'000};  // 2026-01-01T00:00:00Z
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::int64_t> sleeps_;
  bool auto_advance_ = false;
};

// The events the service emitted, as JSON text.
class RecordingEvents final : public platform::UiEventSink {
 public:
  void emit(std::string_view event, const json::Value& payload) override { emit_ordered(event, json::to_ordered(payload)); }
  void emit_ordered(std::string_view event, const json::OrderedValue& payload) override;
  [[nodiscard]] std::vector<std::string> of(std::string_view event) const;
  // Blocks until an emitted "updates://state" satisfies `test` (10 s safety net).
  [[nodiscard]] bool wait_for_state(const std::function<bool(const json::OrderedValue&)>& test);
  // Blocks until `count` events named `event` were emitted (10 s safety net).
  [[nodiscard]] bool wait_for_count(std::string_view event, std::size_t count);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, json::OrderedValue>> events_;
};

class FixedFlag final : public FlagSource {
 public:
  explicit FixedFlag(updates_core::AutoUpdateFlag flag) : flag_(flag) {}
  boost::asio::awaitable<updates_core::AutoUpdateFlag> auto_update() override { co_return flag_; }
  void set(updates_core::AutoUpdateFlag flag) { flag_ = flag; }

 private:
  std::atomic<updates_core::AutoUpdateFlag> flag_;
};

// The seed of every service's jitter, so a test can draw the same delays.
inline constexpr std::uint64_t kJitterSeed = 7;

struct StartOptions {
  std::string version = "0.1.44153";
  updates_core::AutoUpdateFlag flag = updates_core::AutoUpdateFlag::Off;
  // Stored before the start; none keeps the stored value (a new row: on).
  std::optional<bool> auto_check = std::nullopt;
  std::uint64_t jitter_seed = kJitterSeed;
  std::shared_ptr<FlagSource> flags = nullptr;  // in place of the fixed flag (`start_on_fakes`)
  bool policy_poll = false;  // the policy poll's sleeps would mix with those a test counts
};

class UpdatesFixture {
 public:
  UpdatesFixture();
  ~UpdatesFixture();

  // Starts (or starts again, on the same database and folder) the update service.
  void start(StartOptions options = {});
  void start_on_fakes(StartOptions options = {});
  // The verified installer of `release` in the updates folder, recorded as downloaded.
  void place_installer(const updates_core::ReleaseInfo& release, const std::string& package);
  // The service's events go to a new recorder with each start.
  template <class T>
  T run(boost::asio::awaitable<T> work) {
    return async::block_on(runtime_, std::move(work));
  }
  // A package of `size` bytes, its Base64 signature (signed by `key` for `signed_version`).
  [[nodiscard]] std::string sign(const std::string& package, const std::string& signed_version) const;
  // The release document of `version` whose package `url_path` the cloud serves.
  [[nodiscard]] std::string release_document(const std::string& version, const std::string& url_path,
                                             const std::string& signature) const;
  [[nodiscard]] updates_core::ReleaseInfo release(const std::string& version, const std::string& url_path,
                                                  const std::string& package) const;
  [[nodiscard]] std::filesystem::path updates_folder() const { return home_.path() / "data" / "updates"; }
  [[nodiscard]] std::string read_setting(const std::string& column);
  // The requests the cloud got for `path`, and a wait for their number (10 s safety net), so a
  // test counts only what it is about.
  [[nodiscard]] std::vector<qv::testing::RecordedRequest> requests_to(const std::string& path) const;
  [[nodiscard]] bool wait_for_requests_to(const std::string& path, std::size_t count) const;

  async::Runtime runtime_{async::RuntimeOptions{2, 4}};
  TestClock clock_;
  qv::testing::TempFolder home_{"qv-updates-test-"};
  qv::testing::MinisignTool signer_;
  qv::testing::FakeCloud cloud_;
  std::optional<db::Database> db_;
  capture::LiveActivity live_;
  std::shared_ptr<RecordingEvents> events_;
  std::shared_ptr<FixedFlag> flag_;
  std::shared_ptr<FakeCapture> capture_ = std::make_shared<FakeCapture>();
  std::shared_ptr<FakeInstallation> installation_ = std::make_shared<FakeInstallation>();
  std::shared_ptr<FakeBackend> backend_;
  std::shared_ptr<FakePolicy> policy_;
  std::shared_ptr<WaitableLog> logs_ = std::make_shared<WaitableLog>();
  std::shared_ptr<log::Sink> previous_sink_;
  std::shared_ptr<UpdateService> service_;
  std::shared_ptr<control_channel::ReleaseSinkSlot> sinks_ = std::make_shared<control_channel::ReleaseSinkSlot>();
  std::string public_key_;
};

}  // namespace qv::app::updates::testing
