// server_state/services/state_service.cpp - one refresh, the status record, the listeners.
#include "server_state/services/state_service.hpp"

#include <algorithm>
#include <utility>

#include "qv/log/log.hpp"

namespace qv::app::server_state {
namespace {

constexpr log::Target kLog{"server_state"};

std::string error_debug(const platform::AuthError& error) {
  using platform::AuthError;
  if (const auto* api = std::get_if<AuthError::Api>(&error.value)) {
    if (const auto* answer = api->error.api()) {
      return "Api { status: " + std::to_string(answer->status) + ", code: \"" + answer->code + "\" }";
    }
    return "Network(" + api->error.network_failure()->text + ")";
  }
  if (const auto* local = std::get_if<AuthError::Local>(&error.value)) return "Local(" + local->message + ")";
  if (const auto* ended = std::get_if<AuthError::SessionEnded>(&error.value)) return "SessionEnded(" + ended->code + ")";
  if (const auto* validation = std::get_if<AuthError::Validation>(&error.value)) return "Validation(" + validation->key + ")";
  if (std::holds_alternative<AuthError::NotLoggedIn>(error.value)) return "NotLoggedIn";
  return "Field";
}

}  // namespace

std::string_view trigger_name(RefreshTrigger trigger) {
  switch (trigger) {
    case RefreshTrigger::Manual:
      return "manual";
    case RefreshTrigger::Session:
      return "session";
    case RefreshTrigger::Resume:
      return "resume";
    case RefreshTrigger::Push:
      return "push";
    case RefreshTrigger::Interval:
      return "interval";
  }
  return "manual";
}

std::string_view outcome_wire_name(RefreshOutcome outcome) {
  switch (outcome) {
    case RefreshOutcome::Updated:
      return "updated";
    case RefreshOutcome::Unchanged:
      return "unchanged";
    case RefreshOutcome::RateLimited:
      return "rate_limited";
    case RefreshOutcome::Cooldown:
      return "cooldown";
    case RefreshOutcome::Offline:
      return "offline";
    case RefreshOutcome::Failed:
      return "failed";
  }
  return "failed";
}

std::string_view outcome_log_name(RefreshOutcome outcome) {
  switch (outcome) {
    case RefreshOutcome::Updated:
      return "Updated";
    case RefreshOutcome::Unchanged:
      return "Unchanged";
    case RefreshOutcome::RateLimited:
      return "RateLimited";
    case RefreshOutcome::Cooldown:
      return "Cooldown";
    case RefreshOutcome::Offline:
      return "Offline";
    case RefreshOutcome::Failed:
      return "Failed";
  }
  return "Failed";
}

json::OrderedValue status_json(const StateStatus& status) {
  json::OrderedValue out = json::OrderedValue::object();
  out["outcome"] = status.outcome ? json::OrderedValue(std::string(outcome_wire_name(*status.outcome))) : nullptr;
  out["cooldown_until_ms"] = status.cooldown_until_ms;
  out["retry_until_ms"] = status.retry_until_ms;
  out["state_version"] = status.state_version ? json::OrderedValue(*status.state_version) : nullptr;
  out["fetched_at_ms"] = status.fetched_at_ms;
  return out;
}

std::optional<RefreshOutcome> StateService::admit(RefreshTrigger trigger, std::int64_t started) {
  std::lock_guard lock(mutex_);
  if (started < retry_until_ms_) return RefreshOutcome::RateLimited;
  if (trigger != RefreshTrigger::Manual) return std::nullopt;
  if (last_manual_ms_ && started < *last_manual_ms_ + kManualCooldownMs) return RefreshOutcome::Cooldown;
  last_manual_ms_ = started;
  return std::nullopt;
}

RefreshOutcome StateService::apply(RefreshTrigger trigger, StateFetch fetched, std::int64_t now) {
  if (!fetched.state) {
    {
      std::lock_guard lock(mutex_);
      fetched_at_ms_ = now;
    }
    for (const auto& listener : listeners()) listener->on_unchanged(now);
    return RefreshOutcome::Unchanged;
  }
  std::optional<AgentState> old;
  {
    std::lock_guard lock(mutex_);
    fetched_at_ms_ = now;
    etag_ = fetched.etag ? *fetched.etag : "\"" + fetched.state->state_version + "\"";
    old = std::exchange(state_, *fetched.state);
  }
  const AgentState& fresh = *fetched.state;
  if (old && old->state_version == fresh.state_version) return RefreshOutcome::Unchanged;
  for (const auto& listener : listeners()) listener->on_state(fresh, now);
  if (old && events_) {
    json::OrderedValue payload = json::OrderedValue::object();
    payload["games_changed"] = old->games != fresh.games;
    payload["state_version"] = fresh.state_version;
    payload["trigger"] = std::string(trigger_name(trigger));
    events_->emit_ordered(kStateChangedEvent, payload);
  }
  return RefreshOutcome::Updated;
}

RefreshOutcome StateService::fail(const platform::AuthError& error, std::int64_t now) {
  const auto* api = std::get_if<platform::AuthError::Api>(&error.value);
  if (api != nullptr && api->error.network_failure() != nullptr) return RefreshOutcome::Offline;
  const platform::http::ApiError::Api* answer = api != nullptr ? api->error.api() : nullptr;
  if (answer != nullptr && answer->status == 429) {
    // A server-given wait is bounded, so one answer cannot block every refresh until a restart.
    const std::int64_t wait = answer->retry_after_ms
                                  ? static_cast<std::int64_t>(std::min<std::uint64_t>(*answer->retry_after_ms, kMaxRetryAfterMs))
                                  : kDefaultRetryAfterMs;
    std::lock_guard lock(mutex_);
    retry_until_ms_ = now + wait;
    return RefreshOutcome::RateLimited;
  }
  if (answer != nullptr && answer->status >= 500) return RefreshOutcome::Offline;
  kLog.warn("state.refresh_failed", {{"error", error_debug(error)}});
  return RefreshOutcome::Failed;
}

boost::asio::awaitable<StateStatus> StateService::refresh(RefreshTrigger trigger) {
  const std::int64_t started = clock_.now_ms();
  if (std::optional<RefreshOutcome> refused = admit(trigger, started)) co_return status(*refused);
  async::MutexGuard held = co_await gate_.lock();
  std::optional<std::string> etag;
  {
    std::lock_guard lock(mutex_);
    if (trigger != RefreshTrigger::Manual && fetched_at_ms_ > started) co_return status(RefreshOutcome::Unchanged);
    etag = etag_;
  }
  std::expected<StateFetch, platform::AuthError> fetched = co_await fetcher_->fetch(std::move(etag));
  const std::int64_t now = clock_.now_ms();
  const RefreshOutcome outcome = fetched ? apply(trigger, std::move(*fetched), now) : fail(fetched.error(), now);
  kLog.info("state.refreshed",
            {{"trigger", std::string(trigger_name(trigger))}, {"outcome", std::string(outcome_log_name(outcome))}});
  co_return status(outcome);
}

StateStatus StateService::status(std::optional<RefreshOutcome> outcome) const {
  std::lock_guard lock(mutex_);
  StateStatus out;
  out.outcome = outcome;
  out.retry_until_ms = retry_until_ms_;
  out.fetched_at_ms = fetched_at_ms_;
  out.cooldown_until_ms = std::max(retry_until_ms_, last_manual_ms_ ? *last_manual_ms_ + kManualCooldownMs : 0);
  if (state_) out.state_version = state_->state_version;
  return out;
}

std::optional<AgentState> StateService::state_snapshot() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void StateService::subscribe_state(std::shared_ptr<StateListener> listener) {
  std::unique_lock lock(listeners_mutex_);
  listeners_.push_back(std::move(listener));
}

std::vector<std::shared_ptr<StateListener>> StateService::listeners() const {
  std::shared_lock lock(listeners_mutex_);
  return listeners_;
}

void StateService::clear_cache() {
  std::lock_guard lock(mutex_);
  state_.reset();
  etag_.reset();
  fetched_at_ms_ = 0;
}

}  // namespace qv::app::server_state
