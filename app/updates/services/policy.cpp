// updates/services/policy.cpp - applying, fetching and polling the update policy.
#include "updates/services/policy.hpp"

#include <variant>

#include "qv/log/log.hpp"
#include "qv/updates_core/required_version.hpp"
#include "updates/services/first_of.hpp"
#include "updates/services/mandatory.hpp"

namespace qv::app::updates {
namespace {

constexpr log::Target kLog{"updates"};

using updates_core::PhaseKind;
using updates_core::Version;

enum class Change : std::uint8_t { Created, Updated, Lifted, None };

// The fetch within the check time limit and its application, holding the policy fetches' turn.
boost::asio::awaitable<void> fetch_and_apply(std::shared_ptr<UpdateService> service,
                                             [[maybe_unused]] OneAtATime::Turn turn) {
  auto fetch = service->policy->fetch();
  auto limit = service->clock.sleep_for(service->timings.check_timeout_ms);
  auto race = first_of(std::move(fetch), std::move(limit));
  std::variant<PolicyResult, std::monostate> first = co_await std::move(race);
  if (first.index() == 1) {
    kLog.info("update.policy_failed", {{"error", "timeout"}});
    co_return;
  }
  PolicyResult& body = std::get<0>(first);
  if (!body) {
    kLog.info("update.policy_failed", {{"error", updates_core::failure_log_name(body.error())}});
    co_return;
  }
  apply_policy(*service, updates_core::parse_version(body->min_supported_version), std::move(body->latest_version));
}

}  // namespace

void apply_policy(UpdateService& service, std::optional<Version> min, std::optional<std::string> latest) {
  const bool mandatory = min && *min > service.running;
  const std::int64_t now = service.clock.mono_ms();
  const auto [change, exists] = service.with_state([&](LiveUpdateState& s) {
    Change made = Change::None;
    if (mandatory && !s.mandatory) {
      s.mandatory = MandatoryPolicy{*min, std::move(latest), std::nullopt, now, false};
      made = Change::Created;
    } else if (mandatory) {
      s.mandatory->min_version = *min;
      if (latest) s.mandatory->latest_version = std::move(latest);
      made = Change::Updated;
    } else if (s.mandatory && s.phase.kind != PhaseKind::Installing) {
      s.mandatory.reset();
      made = Change::Lifted;
    }
    return std::pair(made, s.mandatory.has_value());
  });
  if (change == Change::Created) {
    kLog.warn("update.mandatory", {{"current", updates_core::to_string(service.running)},
                                   {"min", updates_core::to_string(*min)}});
  }
  if (change == Change::Lifted) kLog.info("update.mandatory_lifted");
  if (change != Change::None) publish_state(service);
  if (exists) start_mandatory(service);
}

boost::asio::awaitable<void> refresh_policy(std::shared_ptr<UpdateService> service) {
  std::variant<OneAtATime::Turn, OneAtATime::Latecomer> entry = service->policy_fetches.enter();
  if (auto* latecomer = std::get_if<OneAtATime::Latecomer>(&entry)) {
    auto waiting = latecomer->ended();
    co_await std::move(waiting);
    co_return;
  }
  auto fetching = fetch_and_apply(std::move(service), std::move(std::get<OneAtATime::Turn>(entry)));
  co_await std::move(fetching);
}

boost::asio::awaitable<void> run_policy_poll(std::shared_ptr<UpdateService> service) {
  const std::int64_t interval = service->timings.policy_interval_ms;
  for (;;) {
    const std::int64_t now = service->clock.now_ms();
    const std::int64_t last = service->last_policy_at_ms.load(std::memory_order_acquire);
    if (last < 1 || now - last >= interval) {
      auto refresh = refresh_policy(service);
      co_await std::move(refresh);
    }
    auto pause = service->clock.sleep_for(interval);
    co_await std::move(pause);
  }
}

void on_update_policy(UpdateService& service, std::string_view min_supported_version,
                      std::optional<std::string> latest_version) {
  service.last_policy_at_ms.store(service.clock.now_ms(), std::memory_order_release);
  apply_policy(service, updates_core::parse_version(min_supported_version), std::move(latest_version));
}

void on_state_unchanged(UpdateService& service) {
  if (service.last_policy_at_ms.load(std::memory_order_acquire) < 1) return;
  service.last_policy_at_ms.store(service.clock.now_ms(), std::memory_order_release);
}

void on_update_required(UpdateService& service, std::optional<Version> min) {
  if (min) {
    apply_policy(service, min, std::nullopt);
    return;
  }
  std::variant<OneAtATime::Turn, OneAtATime::Latecomer> entry = service.policy_fetches.enter();
  if (!std::holds_alternative<OneAtATime::Turn>(entry)) return;  // joins the fetch that runs
  service.runtime.spawn(fetch_and_apply(service.shared_from_this(), std::move(std::get<OneAtATime::Turn>(entry))),
                        "updates.policy_refresh");
}

platform::http::UpdateRequiredListener update_required_listener(std::weak_ptr<UpdateService> service) {
  return [service = std::move(service)](std::string_view body) {
    if (const std::shared_ptr<UpdateService> live = service.lock()) {
      on_update_required(*live, updates_core::required_version_from_body(body));
    }
  };
}

}  // namespace qv::app::updates
