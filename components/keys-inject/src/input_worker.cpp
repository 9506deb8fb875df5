// qv/keys_inject/input_worker.cpp - running queued input plans against the clock.
#include "qv/keys_inject/input_worker.hpp"

#include <algorithm>
#include <type_traits>

namespace qv::keys_inject {
namespace {

using namespace std::chrono_literals;

// Runs queued jobs one at a time, pacing each plan's steps against a clock and reporting how each
// job ended. A job first passes the skip checks, then alternates between waiting without the lock
// and posting one step under it. The held lists record what is down, so every ending of a started
// job can release it, and a change of the cancel epoch ends the run.
constexpr auto kMaxSleep = 5ms;
constexpr auto kSpinWindow = 1ms;

// One object serves one job and keeps references only, so the job must outlive it; the worker loop
// runs it as a temporary while the job is in scope.
class JobRun {
 public:
  JobRun(const InputJob& job, const InputReports& reports, InputShared& shared, WorkerClock& clock)
      : job_(job), reports_(reports), shared_(shared), clock_(clock) {}

  void run() {
    if (job_.generation != shared_.flush_generation.load()) {
      reports_(job_.id, InputSkip{SkipKind::Flushed, {}, {}});
      return;
    }
    // Read before the remaining checks, so a cancel arriving during them already differs from this
    // value and stops the job at its first wait.
    epoch_ = shared_.cancel_epoch.load();
    if (job_.deadline.has_value() && clock_.now() > *job_.deadline) {
      reports_(job_.id, InputSkip{SkipKind::Stale, {}, {}});
      return;
    }
    if (auto skip = start_checks()) {
      reports_(job_.id, std::move(*skip));
      return;
    }
    // Every step is timed from this one origin, so a late step does not push back the ones after
    // it. Time spent in the started report counts too.
    const auto origin = clock_.now();
    reports_(job_.id, InputStarted{origin});
    for (const TimedStep& step : job_.plan->steps) {
      if (!wait_until(origin + std::chrono::microseconds(step.at_us))) {
        cancel_ending();
        return;
      }
      std::unique_lock lock(shared_.mutex);
      // Checked again under the lock because a cancel may have come between the end of the wait
      // and the locking. The lock is dropped first since cancel_ending takes it itself.
      if (cancelled()) {
        lock.unlock();
        cancel_ending();
        return;
      }
      if (auto done = perform(step.step); !done) {
        release_all(shared_.held);
        lock.unlock();
        reports_(job_.id, InputFailed{std::move(done.error())});
        return;
      }
      ++steps_;
    }
    // Waits out what remains after the last step; for a plan without steps, such as a pure wait,
    // this is its whole duration.
    if (!wait_until(origin + std::chrono::microseconds(job_.plan->total_us))) {
      cancel_ending();
      return;
    }
    {
      std::lock_guard lock(shared_.mutex);
      release_all(shared_.held);
    }
    reports_(job_.id, InputDone{steps_, clock_.now()});
  }

 private:
  std::optional<InputSkip> start_checks() {
    std::lock_guard lock(shared_.mutex);
    InputBackend& backend = *shared_.held.backend;
    if (auto trusted = backend.accessibility_trusted(); !trusted) {
      return InputSkip{SkipKind::Permission, std::move(trusted.error()), {}};
    }
    std::optional<FrontApp> app = backend.frontmost_app();
    if (!target_matches(job_.target, app)) {
      std::optional<std::string> found;
      // An empty name is reported as no application found.
      if (app.has_value() && !app->name.empty()) {
        found = app->name;
      }
      return InputSkip{SkipKind::Target, {}, std::move(found)};
    }
    // An unknown elevation counts as not elevated, and an elevated agent may type into an elevated
    // application.
    if (app.has_value() && app->elevated.value_or(false) && !backend.self_elevated()) {
      return InputSkip{SkipKind::Elevated, {}, {}};
    }
    return std::nullopt;
  }

  [[nodiscard]] bool cancelled() const { return shared_.cancel_epoch.load() != epoch_; }

  // Sleeps in steps of at most 5 ms until 1 ms remains, then spins; false when cancelled meanwhile.
  bool wait_until(std::chrono::steady_clock::time_point due) {
    for (;;) {
      const auto now = clock_.now();
      if (now >= due) {
        return !cancelled();
      }
      const auto remaining = due - now;
      if (remaining <= kSpinWindow) {
        while (clock_.now() < due) {
          clock_.relax();
        }
        // A cancel during the spin is noticed only here, at most about 1 ms late.
        return !cancelled();
      }
      // With 12 ms left and exact sleeps this sleeps 5, 5 and 1 ms, then the last 1 ms is spun.
      // The cap bounds how long a cancel goes unnoticed.
      clock_.sleep_for(std::min<std::chrono::nanoseconds>(remaining - kSpinWindow, kMaxSleep));
      if (cancelled()) {
        return false;
      }
    }
  }

  // Lock held: one step through the backend, and what it changes in the held lists.
  std::expected<void, BackendError> perform(const InputStep& step) {
    HeldInputs& held = shared_.held;
    return std::visit(
        [&held](const auto& s) -> std::expected<void, BackendError> {
          using S = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<S, KeyDown>) {
            auto done = held.backend->post_key(s.key, true);
            // Recorded only after a successful post and only once, so a repeated press still needs
            // a single release.
            if (done && std::ranges::find(held.keys, s.key) == held.keys.end()) {
              held.keys.push_back(s.key);
            }
            return done;
          } else if constexpr (std::is_same_v<S, KeyUp>) {
            auto done = held.backend->post_key(s.key, false);
            // A failed release keeps the key listed, so the release_all that follows the failure
            // tries it again.
            if (done) {
              std::erase(held.keys, s.key);
            }
            return done;
          } else if constexpr (std::is_same_v<S, ButtonDown>) {
            auto done = held.backend->post_mouse_button(s.button, true);
            if (done && std::ranges::find(held.buttons, s.button) == held.buttons.end()) {
              held.buttons.push_back(s.button);
            }
            return done;
          } else if constexpr (std::is_same_v<S, ButtonUp>) {
            auto done = held.backend->post_mouse_button(s.button, false);
            if (done) {
              std::erase(held.buttons, s.button);
            }
            return done;
          } else if constexpr (std::is_same_v<S, Move>) {
            return held.backend->post_mouse_move(s.x, s.y, s.relative);
          } else {
            return held.backend->type_text(s.character);
          }
        },
        step);
  }

  void cancel_ending() {
    {
      std::lock_guard lock(shared_.mutex);
      release_all(shared_.held);
    }
    reports_(job_.id, InputCancelled{steps_, clock_.now()});
  }

  const InputJob& job_;
  const InputReports& reports_;
  InputShared& shared_;
  WorkerClock& clock_;
  std::uint64_t epoch_ = 0;
  std::uint64_t steps_ = 0;
};

}  // namespace

void run_input_worker(async::QueueReceiver<InputJob>& jobs, const InputReports& reports, InputShared& shared,
                      WorkerClock& clock) {
  while (auto job = jobs.blocking_recv()) {
    JobRun(*job, reports, shared, clock).run();
  }
  // The loop ends once the queue is closed and drained; this last release covers anything still
  // held.
  std::lock_guard lock(shared.mutex);
  release_all(shared.held);
}

}  // namespace qv::keys_inject
