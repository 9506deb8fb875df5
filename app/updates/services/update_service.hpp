// updates/services/update_service.hpp - the one update service, its live state and its state ops.
//
// The service is built once by the start-up and shared by every update task and command. Its live
// state sits behind a short-held lock that is never held across a wait, a settings lock or an
// emit: components change it under the lock, release it, then publish the whole state on
// "updates://state". `busy` lets one release check or mandatory attempt run at a time; it is taken
// as a `BusyToken`, so only the task that took it can give it back. `installs` lets one install run
// at a time and `policy_fetches` one policy fetch; a caller that finds one running waits for it and
// runs nothing of its own. `mandatory_running` is true while the mandatory task exists. The jitter
// of the scheduler and of the release signals comes from one seeded generator behind a lock of its
// own, held for one draw.
//
// Lives on: any thread; the state lock is a plain mutex, the rest is shared read-only or atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "capture/live_activity.hpp"
#include "qv/async/clock.hpp"
#include "qv/async/notify.hpp"
#include "qv/async/runtime.hpp"
#include "qv/async/task.hpp"
#include "qv/async/watch.hpp"
#include "qv/updates_core/jitter.hpp"
#include "qv/updates_core/release.hpp"
#include "qv/updates_core/schedule.hpp"
#include "qv/updates_core/update_state.hpp"
#include "qv/updates_core/version.hpp"
#include "updates/services/flag_source.hpp"
#include "updates/services/one_at_a_time.hpp"
#include "updates/services/plugin_backend.hpp"
#include "updates/services/policy_source.hpp"
#include "updates/services/probe.hpp"
#include "updates/services/settings_cell.hpp"
#include "updates/services/state_emitter.hpp"

namespace qv::app::updates {

class Downloader;

// Fixed at start-up.
struct UpdateTimings {
  std::int64_t check_timeout_ms = 30'000;
  std::int64_t first_check_delay_ms = 30'000;
  std::int64_t check_interval_ms = 21'600'000;
  std::int64_t signal_jitter_max_ms = 600'000;
  std::int64_t check_jitter_max_ms = 1'800'000;
  std::int64_t policy_interval_ms = 1'800'000;
  std::int64_t live_grace_ms = 300'000;
  std::int64_t mandatory_retry_delay_ms = 60'000;
};

struct HeldRelease {
  updates_core::ReleaseInfo release;
  updates_core::CheckOrigin origin = updates_core::CheckOrigin::Auto;
};

// The signal check waiting for its delay; `id` tells the task whether the slot is still its own.
struct PendingFetch {
  std::uint64_t id = 0;
  async::TaskHandle task;
};

// The minimum version the cloud requires, while it is above the running one.
struct MandatoryPolicy {
  updates_core::Version min_version;
  std::optional<std::string> latest_version;
  std::optional<std::string> live_deadline_at;  // UTC text with milliseconds, while a live is waited for
  std::int64_t started_at_mono_ms = 0;           // when the policy was first applied
  bool retrying = false;
};

// The mutable part of the service; every member is guarded by the state lock.
struct LiveUpdateState {
  updates_core::UpdatePhase phase;
  std::optional<std::string> last_check_at;
  bool auto_check = true;
  std::optional<std::string> banner_version;
  std::optional<std::string> updated_version;
  std::optional<updates_core::ReleaseInfo> pending_release;
  std::optional<HeldRelease> held_release;
  std::optional<PendingFetch> pending_fetch;      // at most one; a manual check cancels it
  std::uint64_t fetches_scheduled = 0;            // the last fetch's id
  std::optional<updates_core::ServerSignal> last_server_signal;  // the control channel's, for the scheduler
  std::optional<updates_core::Version> resume_scheduled_version;  // the version last logged as resumed
  std::optional<MandatoryPolicy> mandatory;
};

struct UpdateParts {
  std::string current_version;
  UpdateTimings timings;
  std::shared_ptr<UpdaterBackend> backend;
  std::shared_ptr<ReleaseProbe> probe;
  std::shared_ptr<Downloader> downloader;
  std::shared_ptr<FlagSource> flags;
  std::shared_ptr<PolicySource> policy;
  std::shared_ptr<SettingsCell> cell;
  capture::LiveActivity live;
  std::shared_ptr<StateEmitter> emitter;
  std::uint64_t jitter_seed = 0;
};

class UpdateService;

// The right to run a check; gives `busy` back when released or destroyed, once.
class BusyToken {
 public:
  BusyToken(BusyToken&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
  BusyToken& operator=(BusyToken&&) = delete;
  BusyToken(const BusyToken&) = delete;
  ~BusyToken() { release(); }
  void release();

 private:
  friend class UpdateService;
  explicit BusyToken(UpdateService* owner) : owner_(owner) {}
  UpdateService* owner_;
};

class UpdateService : public std::enable_shared_from_this<UpdateService> {
 public:
  UpdateService(UpdateParts parts, async::Runtime& runtime, async::Clock& clock,
                const updates_core::UpdateSettings& settings);

  const std::string current_version;
  const updates_core::Version running;
  const UpdateTimings timings;
  const std::shared_ptr<UpdaterBackend> backend;
  const std::shared_ptr<ReleaseProbe> probe;
  const std::shared_ptr<Downloader> downloader;
  const std::shared_ptr<FlagSource> flags;
  const std::shared_ptr<PolicySource> policy;
  const std::shared_ptr<SettingsCell> cell;
  const capture::LiveActivity live;
  const std::shared_ptr<StateEmitter> emitter;
  async::Runtime& runtime;
  async::Clock& clock;
  async::Notify force_install;
  OneAtATime installs;
  OneAtATime policy_fetches;
  // Unix milliseconds of the last policy the agent state delivered; 0 until the first.
  std::atomic<std::int64_t> last_policy_at_ms{0};
  std::atomic<bool> mandatory_running{false};

  // The state under its lock: `with_state([](LiveUpdateState& s) { ... })`.
  template <class Fn>
  auto with_state(Fn fn) {
    std::lock_guard lock(state_mutex_);
    return fn(state_);
  }

  // `busy`, when no other task holds it.
  [[nodiscard]] std::optional<BusyToken> try_take_busy();
  [[nodiscard]] bool busy() const { return busy_.load(std::memory_order_acquire); }

  // Replaces the auto-check value and wakes its watchers, also when it did not change.
  void send_auto_check(bool enabled) { auto_check_.send(enabled); }
  [[nodiscard]] async::WatchReceiver<bool> watch_auto_check() const { return auto_check_.subscribe(); }

  // A random delay in [0, max_ms] from the service's one jitter generator.
  [[nodiscard]] std::int64_t draw_jitter_ms(std::int64_t max_ms);

 private:
  friend class BusyToken;
  std::mutex state_mutex_;
  LiveUpdateState state_;
  std::atomic<bool> busy_{false};
  async::WatchSender<bool> auto_check_;
  std::mutex jitter_mutex_;  // one draw at a time from the scheduler and the signal tasks
  updates_core::SplitMixJitter jitter_;
};

[[nodiscard]] updates_core::UpdateState snapshot_state(UpdateService& service);
void publish_state(UpdateService& service);
void set_phase(UpdateService& service, updates_core::UpdatePhase phase);

}  // namespace qv::app::updates
