// qv/keys_inject/worker_clock.hpp - the time source of the input worker.
//
// The worker paces steps against `now` and waits with `sleep_for` and `relax`; tests give it a
// clock whose sleeps move a virtual time forward at once, so a 2 s plan runs in microseconds.
//
// Lives on: the worker's thread (the system clock is stateless and may be shared).
#pragma once

#include <chrono>

namespace qv::keys_inject {

class WorkerClock {
 public:
  virtual ~WorkerClock() = default;
  [[nodiscard]] virtual std::chrono::steady_clock::time_point now() = 0;
  virtual void sleep_for(std::chrono::nanoseconds duration) = 0;
  // One pause of an active wait (the processor's spin-wait hint).
  virtual void relax() = 0;
};

class SystemWorkerClock final : public WorkerClock {
 public:
  [[nodiscard]] std::chrono::steady_clock::time_point now() override;
  void sleep_for(std::chrono::nanoseconds duration) override;
  void relax() override;
};

}  // namespace qv::keys_inject
