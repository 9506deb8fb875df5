// config_reads.cpp - one configuration read for every poll of a game that waits for it.
#include "config_reads.hpp"

#include <exception>
#include <utility>

#include "qv/log/log.hpp"

namespace qv::local_api {
namespace {

// Queues each caller's one-shot sender under its game, and the caller that creates the game's slot
// starts the job that reads and answers for all of them. A slot in waiting_ means that a job is
// running, even while its queue is empty; later callers rely on this and only queue.
constexpr log::Target kLog{"local_api"};

}  // namespace

boost::asio::awaitable<std::optional<CachedConfig>> ConfigReads::get(std::shared_ptr<ConfigPort> configs,
                                                                     text::Uuid game_id) {
  auto [answer, reply] = async::oneshot<std::optional<CachedConfig>>();
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    auto [slot, fresh] = waiting_.try_emplace(game_id);
    slot->second.push_back(std::move(answer));
    first = fresh;
  }
  if (first) runtime_.spawn(serve(std::move(configs), game_id), "local_api.config_reads");
  // An empty outer optional means the sender went away without an answer; the caller then sees the
  // same nullopt as for a game with no cached configuration.
  std::optional<std::optional<CachedConfig>> got = co_await reply.recv();
  co_return got ? std::move(*got) : std::nullopt;
}

std::size_t ConfigReads::waiting(const text::Uuid& game_id) const {
  std::lock_guard lock(mutex_);
  const auto slot = waiting_.find(game_id);
  return slot == waiting_.end() ? 0 : slot->second.size();
}

boost::asio::awaitable<void> ConfigReads::serve(std::shared_ptr<ConfigPort> configs, text::Uuid game_id) {
  // Keeps this object alive in the coroutine's frame while the blocking job uses it; `configs` and
  // `game_id`, which the job takes by reference, live in that frame too.
  const std::shared_ptr<ConfigReads> self = shared_from_this();
  auto job = [this, &configs, &game_id] { answer_until_none_waits(*configs, game_id); };
  co_await runtime_.run_blocking(job);
}

void ConfigReads::answer_until_none_waits(const ConfigPort& configs, const text::Uuid& game_id) {
  for (;;) {
    std::vector<Answer> batch;
    {
      std::lock_guard lock(mutex_);
      const auto slot = waiting_.find(game_id);
      // Checked and erased under the lock that get() queues under: a caller is either seen here or
      // finds no slot and starts a new job, so none is left waiting.
      if (slot->second.empty()) {
        waiting_.erase(slot);
        return;
      }
      // Leaves an empty queue in the slot, so callers arriving during the read below wait for the
      // next one.
      batch.swap(slot->second);
    }
    // Stays empty when the read throws, so the batch is still answered and the loop goes on to the
    // next.
    std::optional<CachedConfig> read;
    try {
      read = configs.get(game_id);
    } catch (const std::exception& failure) {
      kLog.warn("local_api.config.read_failed", {{"game_id", game_id.to_string()}, {"error", failure.what()}});
    }
    for (Answer& waiter : batch) static_cast<void>(waiter.send(read));
  }
}

}  // namespace qv::local_api
