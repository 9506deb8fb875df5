// config_reads.hpp - the configuration reads of waiting polls of a game, shared.
//
// An append wakes every long poll of its game at once, and each answer carries the game's
// configuration version: a database read. The polls that ask while a read of their game runs
// share the next read, which starts once that one is done, so an answer is never older than its
// question, and a burst of any size costs at most two reads on the blocking pool.
//
// Lives on: any thread (one mutex guards the table of reads in progress). The reads of a game run
// one after another in one job on the runtime's blocking pool, which also hands each read to its
// callers, so a burst's next read starts, and its callers are woken, without a trip through the
// runtime's busy workers in between.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qv/async/oneshot.hpp"
#include "qv/async/runtime.hpp"
#include "qv/local_api/ports.hpp"
#include "qv/text/ids.hpp"

namespace qv::local_api {

class ConfigReads : public std::enable_shared_from_this<ConfigReads> {
 public:
  explicit ConfigReads(async::Runtime& runtime) : runtime_(runtime) {}

  // The game's cached configuration as a read of `configs` started after this call finds it.
  [[nodiscard]] boost::asio::awaitable<std::optional<CachedConfig>> get(std::shared_ptr<ConfigPort> configs,
                                                                        text::Uuid game_id);
  // How many callers of the game wait for a read that has not started yet.
  [[nodiscard]] std::size_t waiting(const text::Uuid& game_id) const;

 private:
  using Answer = async::OneshotSender<std::optional<CachedConfig>>;

  // Runs answer_until_none_waits on the blocking pool.
  boost::asio::awaitable<void> serve(std::shared_ptr<ConfigPort> configs, text::Uuid game_id);
  // Blocking: reads for the game's waiting callers, a batch at a time, until none waits.
  void answer_until_none_waits(const ConfigPort& configs, const text::Uuid& game_id);

  async::Runtime& runtime_;
  mutable std::mutex mutex_;  // guards waiting_
  // The callers of each game with a read running for it, waiting for the next read.
  std::map<text::Uuid, std::vector<Answer>> waiting_;
};

}  // namespace qv::local_api
