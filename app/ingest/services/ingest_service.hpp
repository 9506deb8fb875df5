// ingest/services/ingest_service.hpp - what the ingest tasks share: the store, the ports, the signals.
//
// The start step builds one `IngestService`; the scheduler, the recorder, the uploader and the
// queue-status notifier all hold it, and the sync commands hold its `IngestHandle`. The two wake
// signals are single-permit notifies (a wake while nobody waits is kept, several count as one)
// and never carry data: whoever is woken reads the database again. `next_seal_at` (Unix ms, 0
// until the first interval is drawn) is written only by the scheduler, `paused_for_session` only
// by the uploader.
//
// Lives on: any thread; the members are immutable once built, their contents are thread-safe
// (atomics, notifies, the database handle, the ports' own guarantees).
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "auth/session_state.hpp"
#include "problems/problem_center.hpp"
#include "qv/async/clock.hpp"
#include "qv/async/notify.hpp"
#include "qv/async/watch.hpp"
#include "qv/db/database.hpp"
#include "qv/ingest_core/id_source.hpp"
#include "qv/ingest_store/sessions.hpp"
#include "qv/tiktok_capture/capture_bus.hpp"

namespace qv::app::ingest {

// The user's session as ingest uses it: the auth service's token manager in the agent.
class SessionPort {
 public:
  virtual ~SessionPort() = default;
  // The current state, and a receiver that wakes on every later one.
  [[nodiscard]] virtual auth::SessionState state() const = 0;
  [[nodiscard]] virtual async::WatchReceiver<auth::SessionState> subscribe() const = 0;
  // The access token (renewed when it is about to expire); none on any failure.
  [[nodiscard]] virtual boost::asio::awaitable<std::optional<std::string>> access_token() = 0;
  // A new access token after the cloud said the last one expired; none on any failure.
  [[nodiscard]] virtual boost::asio::awaitable<std::optional<std::string>> refresh() = 0;
};

// The signed-in user of `state` ("authenticated" or "password_change_required"), if any.
[[nodiscard]] std::optional<std::string> user_of(const auth::SessionState& state);

// What one upload post got back: the status, the Retry-After in whole seconds, the body.
struct PostReply {
  std::uint16_t status = 0;
  std::optional<std::uint64_t> retry_after_s;
  std::string body;
};

// Sends a sealed batch; the error is the network failure's text.
class BatchTransport {
 public:
  virtual ~BatchTransport() = default;
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<PostReply, std::string>> post_batch(
      std::string access_token, std::vector<std::uint8_t> body_gz) = 0;
};

struct IngestSignals {
  async::Notify upload_wake;
  async::Notify status_wake;
  std::atomic<std::int64_t> next_seal_at{0};
  std::atomic<bool> paused_for_session{false};
};

// What the sync commands and the status query work with.
struct IngestHandle {
  db::Database database;
  std::shared_ptr<SessionPort> session;
  async::Clock* clock = nullptr;  // must outlive every task
  std::shared_ptr<IngestSignals> signals;
};

struct IngestService {
  // Starts a task of its own (Runtime::spawn in the agent).
  using Spawn = std::function<void(boost::asio::awaitable<void> task, std::string_view name)>;

  IngestHandle handle;
  tiktok_capture::CaptureBus bus;
  std::function<double()> jitter;  // the seal interval's spread, in [-1, 1]
  std::shared_ptr<BatchTransport> transport;
  std::shared_ptr<problems::ProblemCenter> problems;
  std::shared_ptr<ingest_core::IdSource> ids;
  std::shared_ptr<ingest_store::GameSessionSource> game_sessions;
  std::string agent_version;  // written into every batch
  std::string cloud_base;     // the cloud API base, for the default avatar and gift images
  Spawn spawn;

  [[nodiscard]] async::Clock& clock() const { return *handle.clock; }
  [[nodiscard]] IngestSignals& signals() const { return *handle.signals; }
};

// A store failure as the error of a writer job, its text unchanged.
[[nodiscard]] db::Error job_error(std::string text);

}  // namespace qv::app::ingest
