// server_state/services/state_service.hpp - the agent state: fetched, cached, refreshed, announced.
//
// `refresh(trigger)` fetches "/v1/agent/state" with the stored ETag, one fetch at a time. A new
// `state_version` reaches every listener's `on_state` and, when a document was cached before,
// the UI event "state:changed" {games_changed, state_version, trigger}; a 304 reaches every
// `on_unchanged`. Manual refreshes have a 30 s cooldown, counted from the last accepted one; a 429
// blocks every refresh for its `retry_after_ms` (30 s without one, at most one hour); network
// failures and 5xx answers are "offline"; anything else is "failed" and logged
// "state.refresh_failed". A refresh that queued behind one that got an answer after it began
// returns "unchanged" without a request, unless it is manual. Nothing is stored on disk.
//
// Lives on: any task. The cache mutex is held only for short copies, never across the fetch or a
// listener; listeners run on the refreshing task, in registration order, and must not refresh.
// Errors: none; failures are outcomes.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "platform/errors/auth_error.hpp"
#include "platform/events.hpp"
#include "qv/async/clock.hpp"
#include "qv/async/mutex.hpp"
#include "qv/json/value.hpp"
#include "server_state/models/agent_state.hpp"

namespace qv::app::server_state {

inline constexpr std::string_view kStateChangedEvent = "state:changed";
inline constexpr std::int64_t kManualCooldownMs = 30'000;
inline constexpr std::int64_t kDefaultRetryAfterMs = 30'000;
inline constexpr std::int64_t kMaxRetryAfterMs = 3'600'000;

enum class RefreshTrigger : std::uint8_t { Manual, Session, Resume, Push, Interval };
enum class RefreshOutcome : std::uint8_t { Updated, Unchanged, RateLimited, Cooldown, Offline, Failed };

// "manual", "session", "resume", "push", "interval".
[[nodiscard]] std::string_view trigger_name(RefreshTrigger trigger);
// "updated", ..., "failed".
[[nodiscard]] std::string_view outcome_wire_name(RefreshOutcome outcome);
// "Updated", ..., "Failed".
[[nodiscard]] std::string_view outcome_log_name(RefreshOutcome outcome);

struct StateStatus {
  std::optional<RefreshOutcome> outcome;
  std::int64_t cooldown_until_ms = 0;
  std::int64_t retry_until_ms = 0;
  std::optional<std::string> state_version;
  std::int64_t fetched_at_ms = 0;
};

// {"outcome", "cooldown_until_ms", "retry_until_ms", "state_version", "fetched_at_ms"}.
[[nodiscard]] json::OrderedValue status_json(const StateStatus& status);

// One answer of the cloud: the document with its ETag, or "not modified".
struct StateFetch {
  std::optional<AgentState> state;  // none: 304
  std::optional<std::string> etag;
};

class StateFetcher {
 public:
  virtual ~StateFetcher() = default;
  // An unreadable document fails with AuthError::Local("agent/state ilegible: ...").
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<StateFetch, platform::AuthError>> fetch(
      std::optional<std::string> etag) = 0;
};

class StateListener {
 public:
  virtual ~StateListener() = default;
  virtual void on_state(const AgentState& state, std::int64_t now_ms) = 0;
  virtual void on_unchanged(std::int64_t now_ms) { static_cast<void>(now_ms); }
};

class StateService {
 public:
  StateService(std::shared_ptr<StateFetcher> fetcher, async::Clock& clock, std::shared_ptr<platform::UiEventSink> events)
      : fetcher_(std::move(fetcher)), clock_(clock), events_(std::move(events)) {}

  [[nodiscard]] boost::asio::awaitable<StateStatus> refresh(RefreshTrigger trigger);
  [[nodiscard]] StateStatus status(std::optional<RefreshOutcome> outcome) const;
  [[nodiscard]] std::optional<AgentState> state_snapshot() const;
  void subscribe_state(std::shared_ptr<StateListener> listener);
  // A change of user: no document, no ETag, no answer time (the waits stay).
  void clear_cache();

 private:
  [[nodiscard]] std::optional<RefreshOutcome> admit(RefreshTrigger trigger, std::int64_t started);
  [[nodiscard]] RefreshOutcome apply(RefreshTrigger trigger, StateFetch fetched, std::int64_t now);
  [[nodiscard]] RefreshOutcome fail(const platform::AuthError& error, std::int64_t now);
  [[nodiscard]] std::vector<std::shared_ptr<StateListener>> listeners() const;

  std::shared_ptr<StateFetcher> fetcher_;
  async::Clock& clock_;
  std::shared_ptr<platform::UiEventSink> events_;
  async::Mutex gate_;  // one fetch-and-apply at a time

  mutable std::mutex mutex_;  // guards the cache below
  std::optional<std::int64_t> last_manual_ms_;
  std::optional<AgentState> state_;
  std::optional<std::string> etag_;
  std::int64_t retry_until_ms_ = 0;
  std::int64_t fetched_at_ms_ = 0;

  mutable std::shared_mutex listeners_mutex_;  // guards listeners_
  std::vector<std::shared_ptr<StateListener>> listeners_;
};

}  // namespace qv::app::server_state
