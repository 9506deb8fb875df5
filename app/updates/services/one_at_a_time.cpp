// updates/services/one_at_a_time.cpp - the turn and the wait for its end.
#include "updates/services/one_at_a_time.hpp"

namespace qv::app::updates {

void OneAtATime::Turn::release() {
  if (owner_ != nullptr) std::exchange(owner_, nullptr)->finish();
}

boost::asio::awaitable<void> OneAtATime::Latecomer::ended() {
  const std::optional<std::uint64_t> end = co_await ends_.changed();
  static_cast<void>(end);
}

std::variant<OneAtATime::Turn, OneAtATime::Latecomer> OneAtATime::enter() {
  std::lock_guard lock(mutex_);
  if (running_) return Latecomer(ends_.subscribe());
  running_ = true;
  return Turn(this);
}

std::optional<OneAtATime::Latecomer> OneAtATime::join() {
  std::lock_guard lock(mutex_);
  if (!running_) return std::nullopt;
  return Latecomer(ends_.subscribe());
}

void OneAtATime::finish() {
  std::lock_guard lock(mutex_);
  running_ = false;
  ends_.send(++runs_);
}

}  // namespace qv::app::updates
