// ingest/services/uploader.cpp - the upload loop: session gate, queue read, pacing, post, outcome.
#include "ingest/services/uploader.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <utility>

#include "qv/async/select.hpp"
#include "ingest/services/purge_job.hpp"
#include "qv/log/log.hpp"

namespace qv::app::ingest {
namespace {

constexpr log::Target kLog{"ingest"};

// Session changes as a wake signal, so that a wait can also end on one.
struct SessionSignal {
  async::Notify changed;
  std::atomic<bool> closed{false};
};

boost::asio::awaitable<void> forward_session(async::WatchReceiver<auth::SessionState> watch,
                                             std::shared_ptr<SessionSignal> signal) {
  for (;;) {
    std::optional<auth::SessionState> next = co_await watch.changed();
    if (!next) {
      signal->closed.store(true);
      signal->changed.notify();
      co_return;
    }
    signal->changed.notify();
  }
}

bool authenticated(const auth::SessionState& state) {
  return std::holds_alternative<auth::SessionState::Authenticated>(state.value);
}

std::int64_t saturating_add(std::int64_t now_ms, std::int64_t delta_ms) {
  if (delta_ms > 0 && now_ms > std::numeric_limits<std::int64_t>::max() - delta_ms) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return now_ms + delta_ms;
}

std::expected<void, ingest_store::Error> write_outcome(db::Connection& connection, const std::string& batch_id,
                                                       std::int64_t now_ms, const UploadOutcome& outcome) {
  if (auto started = ingest_store::batch_attempt_started(connection, batch_id, now_ms); !started) return started;
  if (const auto* confirmed = std::get_if<Confirmed>(&outcome)) {
    return ingest_store::batch_confirmed(connection, batch_id, confirmed->server_status, now_ms);
  }
  if (const auto* retry = std::get_if<ingest_core::UploadRetry>(&outcome)) {
    const std::int64_t delay_ms = std::chrono::duration_cast<std::chrono::milliseconds>(retry->delay).count();
    return ingest_store::batch_retry_later(connection, batch_id, saturating_add(now_ms, delay_ms), retry->code);
  }
  if (std::holds_alternative<TokenExpired>(outcome)) {
    return ingest_store::batch_retry_later(connection, batch_id, now_ms, "AUTH_TOKEN_EXPIRED");
  }
  if (const auto* paused = std::get_if<PausedForSession>(&outcome)) {
    return ingest_store::batch_retry_later(connection, batch_id, now_ms, paused->code);
  }
  const auto& rejected = std::get<Rejected>(outcome);
  return ingest_store::batch_rejected(connection, batch_id, rejected.code, rejected.reason, rejected.path);
}

void log_outcome(const std::string& batch_id, std::uint32_t attempt, const UploadOutcome& outcome) {
  if (const auto* confirmed = std::get_if<Confirmed>(&outcome)) {
    kLog.info("ingest.batch.confirmed",
              {{"batch_id", batch_id}, {"server_status", confirmed->server_status}, {"attempts", attempt}});
    return;
  }
  if (const auto* rejected = std::get_if<Rejected>(&outcome)) {
    const log::Field path = rejected->path ? log::Field("path", *rejected->path) : log::Field("path", nullptr);
    kLog.warn("ingest.batch.rejected", {{"batch_id", batch_id}, {"reason", rejected->reason}, path});
    return;
  }
  std::string code = "AUTH_TOKEN_EXPIRED";
  if (const auto* retry = std::get_if<ingest_core::UploadRetry>(&outcome)) code = retry->code;
  if (const auto* paused = std::get_if<PausedForSession>(&outcome)) code = paused->code;
  kLog.warn("ingest.upload.failed", {{"batch_id", batch_id}, {"code", code}, {"attempt", attempt}});
}

class Uploader {
 public:
  Uploader(std::shared_ptr<IngestService> service, std::shared_ptr<SessionSignal> session)
      : service_(std::move(service)), session_(std::move(session)) {}

  // False once the session store is gone.
  boost::asio::awaitable<bool> upload_next_batch() {
    IngestSignals& signals = service_->signals();
    for (;;) {
      if (!signals.paused_for_session.load(std::memory_order_acquire) && authenticated(session_state())) break;
      if (session_->closed.load()) co_return false;
      co_await session_->changed.wait();
      if (session_->closed.load()) co_return false;
      if (authenticated(session_state()) && signals.paused_for_session.load(std::memory_order_acquire)) {
        signals.paused_for_session.store(false);
        kLog.info("ingest.upload.resumed");
        signals.status_wake.notify();
      }
    }
    const std::optional<std::string> user_id = user_of(session_state());
    if (!user_id) co_return true;

    // Operations and awaitables are named first: GCC 12 mishandles temporaries in an awaited expression.
    auto oldest = [user = *user_id](db::Connection& connection)
        -> std::expected<std::optional<ingest_store::PendingBatch>, db::Error> {
      auto batch = ingest_store::oldest_pending_batch(connection, user);
      if (!batch) return std::unexpected(job_error(batch.error().message()));
      return std::move(*batch);
    };
    auto reading = service_->handle.database.read(std::move(oldest));
    auto read = co_await std::move(reading);
    if (!read) {
      kLog.error("ingest.upload.read_failed", {{"error", read.error().message()}});
      co_await wait(kReadRetryMs);
      co_return true;
    }
    if (!*read) {
      co_await wait(std::nullopt);
      co_return true;
    }
    const ingest_store::PendingBatch& batch = **read;

    const std::int64_t now_ms = clock().now_ms();
    const std::int64_t pause_ms =
        std::max(std::max(next_post_at_, now_ms) - now_ms - kPostBurstMs, batch.next_attempt_at_ms - now_ms);
    if (pause_ms > 0) {
      co_await wait(pause_ms);
      co_return true;
    }

    std::optional<std::string> token = co_await service_->handle.session->access_token();
    std::uint32_t attempt = batch.attempts + 1;
    UploadOutcome outcome = ingest_core::network_retry(attempt, ingest_core::jitter_unit());
    if (token) {
      outcome = co_await post(std::move(*token), batch, attempt);
      if (std::holds_alternative<TokenExpired>(outcome)) {
        co_await record_outcome(*service_, batch, attempt, outcome);
        ++attempt;
        std::optional<std::string> renewed = co_await service_->handle.session->refresh();
        if (!renewed) {
          outcome = ingest_core::network_retry(attempt, ingest_core::jitter_unit());
        } else {
          outcome = co_await post(std::move(*renewed), batch, attempt);
          if (std::holds_alternative<TokenExpired>(outcome)) outcome = PausedForSession{"AUTH_TOKEN_EXPIRED"};
        }
      }
    }
    co_await record_outcome(*service_, batch, attempt, outcome);
    co_return true;
  }

 private:
  [[nodiscard]] async::Clock& clock() const { return service_->clock(); }
  [[nodiscard]] auth::SessionState session_state() const { return service_->handle.session->state(); }

  boost::asio::awaitable<UploadOutcome> post(std::string token, const ingest_store::PendingBatch& batch,
                                             std::uint32_t attempt) {
    next_post_at_ = std::max(next_post_at_, clock().now_ms()) + kPostSpacingMs;
    std::vector<std::uint8_t> body = batch.body_gz;
    auto posting = service_->transport->post_batch(std::move(token), std::move(body));
    std::expected<PostReply, std::string> reply = co_await std::move(posting);
    co_return classify_reply(reply, attempt, ingest_core::jitter_unit());
  }

  // Until a wake, a new session state or, when given, `timer_ms` of the clock.
  boost::asio::awaitable<void> wait(std::optional<std::int64_t> timer_ms) {
    IngestSignals& signals = service_->signals();
    if (timer_ms) {
      async::Deadline deadline{clock(), clock().mono_ms() + *timer_ms};
      auto waiting = async::select(signals.upload_wake, session_->changed, deadline);
      co_await std::move(waiting);
    } else {
      auto waiting = async::select(signals.upload_wake, session_->changed);
      co_await std::move(waiting);
    }
  }

  std::shared_ptr<IngestService> service_;
  std::shared_ptr<SessionSignal> session_;
  std::int64_t next_post_at_ = 0;
};

}  // namespace

boost::asio::awaitable<void> record_outcome(const IngestService& service, const ingest_store::PendingBatch& batch,
                                            std::uint32_t attempt, const UploadOutcome& outcome) {
  const std::string batch_id = batch.batch_id.to_string();
  const std::int64_t now_ms = service.clock().now_ms();
  auto job = [batch_id, now_ms, outcome](db::Connection& connection) -> std::expected<void, db::Error> {
    auto written = write_outcome(connection, batch_id, now_ms, outcome);
    if (!written) return std::unexpected(job_error(written.error().message()));
    return {};
  };
  auto writing = service.handle.database.write(std::move(job));
  auto done = co_await std::move(writing);
  if (!done) {
    kLog.error("ingest.upload.record_failed", {{"batch_id", batch_id}, {"error", done.error().message()}});
  } else if (std::holds_alternative<Confirmed>(outcome)) {
    co_await purge_expired_batches(service.handle.database, now_ms);
  }
  log_outcome(batch_id, attempt, outcome);
  if (std::holds_alternative<PausedForSession>(outcome)) service.signals().paused_for_session.store(true);
  service.signals().status_wake.notify();
}

boost::asio::awaitable<void> run_uploader(std::shared_ptr<IngestService> service) {
  auto session = std::make_shared<SessionSignal>();
  service->spawn(forward_session(service->handle.session->subscribe(), session), "ingest.session_watch");
  Uploader uploader(std::move(service), std::move(session));
  for (;;) {
    const bool going_on = co_await uploader.upload_next_batch();
    if (!going_on) co_return;
  }
}

}  // namespace qv::app::ingest
