// updates/services/one_at_a_time.hpp - one run of a piece of work at a time; latecomers join it.
//
// `enter` gives the caller a `Turn` when nothing runs: it runs its work and the turn ends with it.
// A caller that comes while a turn is held gets a `Latecomer` instead, whose `ended` returns once
// that turn has ended, so it sees the outcome and runs nothing of its own (one install at a time,
// one policy fetch at a time). `join` only joins a held turn, and takes none when nothing runs.
//
// Lives on: any thread; `enter` is a short swap under a mutex, the waits are on a watch.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "qv/async/watch.hpp"

namespace qv::app::updates {

class OneAtATime {
 public:
  // The right to run; ends the run when released or destroyed.
  class Turn {
   public:
    Turn(Turn&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Turn& operator=(Turn&&) = delete;
    Turn(const Turn&) = delete;
    ~Turn() { release(); }
    void release();

   private:
    friend class OneAtATime;
    explicit Turn(OneAtATime* owner) : owner_(owner) {}
    OneAtATime* owner_;
  };

  // A caller that found a turn held.
  class Latecomer {
   public:
    // Returns once the turn held when `enter` was called has ended.
    [[nodiscard]] boost::asio::awaitable<void> ended();

   private:
    friend class OneAtATime;
    explicit Latecomer(async::WatchReceiver<std::uint64_t> ends) : ends_(std::move(ends)) {}
    async::WatchReceiver<std::uint64_t> ends_;
  };

  OneAtATime() : ends_(async::watch<std::uint64_t>(0).first) {}

  [[nodiscard]] std::variant<Turn, Latecomer> enter();
  // A latecomer of the turn held now; none when no turn is held.
  [[nodiscard]] std::optional<Latecomer> join();

 private:
  void finish();

  std::mutex mutex_;  // makes "is one running" and "wait for its end" one step
  bool running_ = false;
  std::uint64_t runs_ = 0;
  async::WatchSender<std::uint64_t> ends_;
};

}  // namespace qv::app::updates
