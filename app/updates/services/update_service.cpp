// updates/services/update_service.cpp - the service's state, its snapshot and its publication.
#include "updates/services/update_service.hpp"

namespace qv::app::updates {

void BusyToken::release() {
  if (owner_ != nullptr) std::exchange(owner_, nullptr)->busy_.store(false, std::memory_order_release);
}

UpdateService::UpdateService(UpdateParts parts, async::Runtime& rt, async::Clock& clk,
                             const updates_core::UpdateSettings& settings)
    : current_version(std::move(parts.current_version)),
      running(updates_core::parse_triple(current_version).value_or(updates_core::Version{})),
      timings(parts.timings),
      backend(std::move(parts.backend)),
      probe(std::move(parts.probe)),
      downloader(std::move(parts.downloader)),
      flags(std::move(parts.flags)),
      policy(std::move(parts.policy)),
      cell(std::move(parts.cell)),
      live(std::move(parts.live)),
      emitter(std::move(parts.emitter)),
      runtime(rt),
      clock(clk),
      auto_check_(async::watch<bool>(settings.auto_check).first),
      jitter_(parts.jitter_seed) {
  state_.last_check_at = settings.last_check_at;
  state_.auto_check = settings.auto_check;
}

std::optional<BusyToken> UpdateService::try_take_busy() {
  if (busy_.exchange(true, std::memory_order_acq_rel)) return std::nullopt;
  return BusyToken(this);
}

std::int64_t UpdateService::draw_jitter_ms(std::int64_t max_ms) {
  std::lock_guard lock(jitter_mutex_);
  return jitter_.next_delay_ms(max_ms);
}

updates_core::UpdateState snapshot_state(UpdateService& service) {
  updates_core::UpdateState out = service.with_state([&](const LiveUpdateState& s) {
    updates_core::UpdateState state;
    state.current_version = service.current_version;
    state.last_check_at = s.last_check_at;
    state.auto_check = s.auto_check;
    state.state = s.phase;
    state.banner_version = s.banner_version;
    state.updated_version = s.updated_version;
    if (s.mandatory) {
      const std::optional<std::uint64_t> retry_secs =
          s.mandatory->retrying ? std::optional<std::uint64_t>(service.timings.mandatory_retry_delay_ms / 1000)
                                : std::nullopt;
      state.mandatory = updates_core::MandatoryView{updates_core::to_string(s.mandatory->min_version),
                                                    s.mandatory->latest_version, s.mandatory->live_deadline_at,
                                                    retry_secs};
    }
    return state;
  });
  out.live_active = service.live.get();
  return out;
}

void publish_state(UpdateService& service) {
  service.emitter->emit(kStateEvent, updates_core::state_json(snapshot_state(service)));
}

void set_phase(UpdateService& service, updates_core::UpdatePhase phase) {
  service.with_state([&](LiveUpdateState& s) { s.phase = std::move(phase); });
  publish_state(service);
}

}  // namespace qv::app::updates
