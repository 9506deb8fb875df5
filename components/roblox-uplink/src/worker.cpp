// roblox_uplink/src/worker.cpp - one game's worker: read a batch, post it, act on the answer.
#include <utility>

#include "core.hpp"
#include "qv/roblox_uplink/backoff.hpp"
#include "qv/roblox_uplink/batch.hpp"
#include "qv/roblox_uplink/outbox.hpp"
#include "qv/roblox_uplink/store.hpp"
#include "qv/roblox_uplink/token_source.hpp"
#include "qv/roblox_uplink/transport.hpp"
#include "qv/text/splitmix.hpp"

namespace qv::roblox_uplink {
namespace {

// GCC 12 mishandles temporaries in coroutines: log lines are written from plain functions, and
// every awaitable is named before it is awaited.
void log_game_error(std::string_view key, const std::string& game_id, const std::string& error) {
  kUplinkLog.error(key, {{"game_id", game_id}, {"error", error}});
}

void log_warning(std::string_view key, const std::string& error) { kUplinkLog.warn(key, {{"error", error}}); }

void log_game_paused(const std::string& game_id, const std::string& code) {
  kUplinkLog.info("roblox_uplink.game_paused", {{"game_id", game_id}, {"code", code}});
}

void log_all_paused(const std::string& code) { kUplinkLog.warn("roblox_uplink.all_paused", {{"code", code}}); }

void log_dropped(const std::string& game_id, std::uint16_t status, const std::string& code, std::size_t events) {
  kUplinkLog.warn("roblox_uplink.request_dropped",
                  {{"game_id", game_id}, {"status", status}, {"code", code}, {"events", events}});
}

void log_retry(const std::string& game_id, std::uint16_t status, const std::string& code, std::int64_t wait_ms) {
  kUplinkLog.info("roblox_uplink.retry", {{"game_id", game_id}, {"status", status}, {"code", code}, {"wait_ms", wait_ms}});
}

enum class Outcome : std::uint8_t { Delivered, Dropped, Retry, SlowDown, RateLimited, PauseGame, PauseAll };

// A default-built Answer has status 0, which send returns when there is no token or no reply;
// classify lets it fall through to Retry.
struct Answer {
  std::uint16_t status = 0;
  ErrorReply error;
  std::optional<std::string> body;  // the whole answer, for the mailbox report
};

// The exact statuses must be tested before the 4xx range: below it, a 404 would count as Dropped
// instead of PauseGame. What no test matches, such as 0, 302 or 503, is retried.
Outcome classify(const Answer& answer) {
  const std::uint16_t status = answer.status;
  if (status >= 200 && status <= 299) return Outcome::Delivered;
  if (status == 401) return Outcome::Retry;  // a refresh was already tried
  // One code limits the pause to this game. A 403 with another code, or with none, pauses all of
  // them.
  if (status == 403) return answer.error.code == "GAME_NOT_VISIBLE" ? Outcome::PauseGame : Outcome::PauseAll;
  if (status == 404 || status == 409) return Outcome::PauseGame;
  if (status == 408 || status == 425) return Outcome::Retry;
  if (status == 429) {
    // Without a delay a "RATE_LIMITED" answer is a plain "slow down", never an immediate resend.
    const bool limited = answer.error.code == "RATE_LIMITED" && answer.error.retry_after_ms.has_value();
    // The has_value test above is what lets next_step dereference retry_after_ms for RateLimited
    // without checking again.
    return limited ? Outcome::RateLimited : Outcome::SlowDown;
  }
  if (status >= 400 && status <= 499) return Outcome::Dropped;
  return Outcome::Retry;
}

// A batch sent without success, kept for the next pass while its live and generation hold.
struct KeptBatch {
  OutboxBatch batch;
  std::string live_id;
  // pause_game raises the game's generation, so a batch read before a pause no longer matches and
  // run reads anew.
  std::uint64_t generation = 0;
};

// Each pass of run checks permission, gets a batch, posts it and acts on the answer, one step
// awaited after another, so kept_ and the counters are used without a lock. The state in core_ is
// shared and is touched only under core_->mutex, which is released before the next co_await.
class Worker {
 public:
  Worker(std::shared_ptr<UplinkCore> core, std::string game_id, std::shared_ptr<async::Notify> wake, std::uint64_t seed)
      : core_(std::move(core)), game_id_(std::move(game_id)), wake_(std::move(wake)), random_state_(seed) {}

  boost::asio::awaitable<void> run() {
    while (true) {
      auto allowed = may_send();
      if (!allowed) {
        // Dropping the kept batch loses no events: its rows stay in the store until complete_batch
        // or pause_game deletes them. A wake-up grants nothing by itself; the loop asks may_send
        // again.
        kept_.reset();
        co_await wake_->wait();
        continue;
      }
      auto& [live_id, generation] = *allowed;
      // After Retry, SlowDown or RateLimited the batch is still here and the same body is posted
      // again without reading the store. A new live or generation makes it stale.
      if (!kept_ || kept_->live_id != live_id || kept_->generation != generation) {
        kept_.reset();
        auto reading = read_outbox_batch(*core_->parts.store, game_id_, live_id);
        auto read = co_await std::move(reading);
        if (!read) {
          log_game_error("roblox_uplink.queue_read_failed", game_id_, read.error().message());
          // Failed reads count together with failed posts, so a failed read after one failed post
          // is attempt 2 and waits about 2000 ms.
          ++retry_attempts_;
          auto sleeping = core_->parts.clock->sleep_for(backoff_delay(retry_attempts_, std::nullopt, next_random()));
          co_await std::move(sleeping);
          continue;
        }
        // An empty outbox is no error: the worker sleeps until notified instead of polling.
        if (!*read) {
          co_await wake_->wait();
          continue;
        }
        kept_.emplace(KeptBatch{std::move(**read), live_id, generation});
      }
      // send takes the body by reference, so kept_ must not change until it has finished; it is
      // next_step that may empty it.
      auto sending = send(kept_->batch.body);
      const Answer answer = co_await std::move(sending);
      auto applying = next_step(answer);
      co_await std::move(applying);
    }
  }

 private:
  // The live and the game's generation when the game may send now.
  std::optional<std::pair<std::string, std::uint64_t>> may_send() const {
    // The result is a copy, so the lock ends here, and the live or the state may change while the
    // batch is being sent.
    std::lock_guard lock(core_->mutex);
    const SharedState& state = core_->state;
    if (!state.live_id || !state.live_confirmed) return std::nullopt;
    const auto game = state.games.find(game_id_);
    if (game == state.games.end() || game->second.state != UplinkState::Active) return std::nullopt;
    return std::pair(*state.live_id, game->second.generation);
  }

  // Posts the body with the current token, once more after a refresh when the cloud answers 401.
  // Status 0 stands for no answer.
  boost::asio::awaitable<Answer> send(const std::string& body) {
    auto asking = core_->parts.tokens->access_token();
    auto token = co_await std::move(asking);
    if (!token) {
      log_warning("roblox_uplink.token_unavailable", token.error().message());
      co_return Answer{};
    }
    // One call posts at most twice: 401, refresh, post again. A second 401 is returned as it is
    // and becomes a Retry with backoff.
    bool may_refresh = true;
    while (true) {
      auto posting = core_->parts.transport->post(body, *token);
      auto reply = co_await std::move(posting);
      if (!reply) {
        log_warning("roblox_uplink.network_error", reply.error().message());
        co_return Answer{};
      }
      // Braced initialisers run left to right, so the envelope is read from the body before the
      // body is moved away. Reordering the fields of Answer would break this.
      Answer answer{reply->status, read_error_envelope(reply->body), std::move(reply->body)};
      if (answer.status != 401 || !may_refresh) co_return answer;
      may_refresh = false;
      auto refreshing = core_->parts.tokens->refresh();
      auto refreshed = co_await std::move(refreshing);
      if (!refreshed) {
        log_warning("roblox_uplink.token_unavailable", refreshed.error().message());
        co_return answer;
      }
      token = std::move(refreshed);
    }
  }

  // What the answer's class does, as one awaitable; a plain function, so that no temporary of a
  // branch lives in a coroutine frame.
  boost::asio::awaitable<void> next_step(const Answer& answer) {
    const std::string& code = answer.error.code;
    switch (classify(answer)) {
      case Outcome::Delivered:
        reset_counters();
        return complete_batch(answer.body, code);
      case Outcome::Dropped:
        reset_counters();
        // The log line needs the kept batch, so it must come before complete_batch, which moves it
        // out.
        log_dropped(game_id_, answer.status, code, kept_->batch.event_ids.size());
        // Without a body no mailbox report is read; the rows are deleted just as for a delivered
        // batch.
        return complete_batch(std::nullopt, code);
      case Outcome::Retry:
        ++retry_attempts_;
        // Each kind of failure restarts the other's count: after three 503 answers, a plain 429 is
        // slow-down attempt 1, and the next 503 is retry attempt 1 again.
        rate_limit_attempts_ = 0;
        return wait(answer, backoff_delay(retry_attempts_, std::nullopt, next_random()));
      case Outcome::SlowDown:
        ++rate_limit_attempts_;
        retry_attempts_ = 0;
        return wait(answer, backoff_delay(rate_limit_attempts_,
                                          answer.error.retry_after_ms.value_or(kSlowDownDefaultMs), next_random()));
      case Outcome::RateLimited:
        // The server's delay is used without random stretch, and neither counter moves.
        return wait(answer, rate_limited_wait_ms(*answer.error.retry_after_ms));
      case Outcome::PauseGame:
        return pause_game(code);
      case Outcome::PauseAll:
        return pause_all(code);
    }
    return complete_batch(answer.body, code);
  }

  // Leaves kept_ in place for the resend. Only the clock ends the sleep: a notification on wake_
  // does not shorten it, so a changed live or state is noticed afterwards, when run calls
  // may_send.
  boost::asio::awaitable<void> wait(Answer answer, std::int64_t wait_ms) {
    log_retry(game_id_, answer.status, answer.error.code, wait_ms);
    {
      std::lock_guard lock(core_->mutex);
      if (const auto game = core_->state.games.find(game_id_); game != core_->state.games.end()) {
        game->second.last_code = answer.error.code;
        // After Retry or SlowDown one of the two is zero, so the sum is the count now running.
        game->second.attempt = rate_limit_attempts_ + retry_attempts_;
      }
    }
    auto sleeping = core_->parts.clock->sleep_for(wait_ms);
    co_await std::move(sleeping);
  }

  // Takes body and code by value because the coroutine outlives the call in next_step that creates
  // it.
  boost::asio::awaitable<void> complete_batch(std::optional<std::string> body, std::string code) {
    KeptBatch done = std::move(*kept_);
    kept_.reset();
    // The job owns copies of the game id and the event ids, so it does not depend on this object
    // while it runs.
    auto remove = [game_id = game_id_, ids = std::move(done.batch.event_ids)](db::Connection& connection) {
      return delete_outbox_events(connection, game_id, ids);
    };
    auto removing = run_store_job<std::int64_t>(*core_->parts.store, std::move(remove));
    auto deleted = co_await std::move(removing);
    // A failed delete is logged and the worker goes on; kept_ is already empty, so rows still
    // stored are read and sent again.
    if (!deleted) {
      log_game_error("roblox_uplink.queue_delete_failed", game_id_, deleted.error().message());
    }
    std::optional<Mailbox> report = body ? read_mailbox_report(*body) : std::nullopt;
    std::lock_guard lock(core_->mutex);
    if (const auto game = core_->state.games.find(game_id_); game != core_->state.games.end()) {
      game->second.last_code = code;
      game->second.attempt = 0;
      // An answer without a readable report keeps the mailbox from an earlier one.
      if (report) game->second.mailbox = std::move(report);
    }
  }

  // Unlike pause_all, this also deletes the game's stored events and raises its generation, so
  // nothing queued before the pause is sent after it.
  boost::asio::awaitable<void> pause_game(std::string code) {
    reset_counters();
    kept_.reset();
    {
      std::lock_guard lock(core_->mutex);
      if (const auto game = core_->state.games.find(game_id_); game != core_->state.games.end()) {
        game->second.state = UplinkState::PausedInactive;
        game->second.last_code = code;
        ++game->second.generation;
      }
    }
    auto clear = [game_id = game_id_](db::Connection& connection) { return clear_game_outbox(connection, game_id); };
    auto clearing = run_store_job<void>(*core_->parts.store, std::move(clear));
    auto cleared = co_await std::move(clearing);
    if (!cleared) {
      log_game_error("roblox_uplink.queue_clear_failed", game_id_, cleared.error().message());
    }
    log_game_paused(game_id_, code);
    std::vector<std::string> paused(1, game_id_);
    auto saving = core_->save_game_states(std::move(paused));
    co_await std::move(saving);
  }

  // Neither the outbox nor the generations are touched, so queued events stay stored. The ids are
  // collected under the lock and saved once it is released, since saving is awaited.
  boost::asio::awaitable<void> pause_all(std::string code) {
    reset_counters();
    std::vector<std::string> game_ids;
    {
      std::lock_guard lock(core_->mutex);
      for (auto& [game_id, game] : core_->state.games) {
        game.state = UplinkState::PausedForbidden;
        game.last_code = code;
        game_ids.push_back(game_id);
      }
    }
    log_all_paused(code);
    auto saving = core_->save_game_states(std::move(game_ids));
    co_await std::move(saving);
  }

  void reset_counters() {
    retry_attempts_ = 0;
    rate_limit_attempts_ = 0;
  }

  // Advances random_state_ on each call, so the seed alone fixes the sequence of stretch factors.
  double next_random() { return text::unit_interval(text::splitmix64_next(random_state_)); }

  std::shared_ptr<UplinkCore> core_;
  std::string game_id_;
  std::shared_ptr<async::Notify> wake_;
  std::uint64_t random_state_;
  std::uint32_t retry_attempts_ = 0;
  std::uint32_t rate_limit_attempts_ = 0;
  // Must hold a value whenever send or next_step runs; run fills it before both.
  std::optional<KeptBatch> kept_;
};

}  // namespace

// The worker lives in this coroutine's frame, which keeps it alive while run is suspended. The
// loop in run has no exit of its own.
boost::asio::awaitable<void> uplink_worker_task(std::shared_ptr<UplinkCore> core, std::string game_id,
                                                std::shared_ptr<async::Notify> wake, std::uint64_t seed) {
  Worker worker(std::move(core), std::move(game_id), std::move(wake), seed);
  auto running = worker.run();
  co_await std::move(running);
}

}  // namespace qv::roblox_uplink
