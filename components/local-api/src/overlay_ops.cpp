// local_api/overlay_ops.cpp - event intake, configuration, the overlay list and snapshot data.
#include "qv/local_api/overlay_ops.hpp"

#include <limits>

#include "qv/local_api/state.hpp"
#include "saturating.hpp"

namespace qv::local_api {
namespace {

bool is_timed(const SourceState& state) {
  return std::holds_alternative<state::Timer>(state.op) || std::holds_alternative<state::Gate>(state.op);
}

// A live change: every source starts over from its definition and every round from 1.
void restart_live(OverlayOpsData& data, const OpEvent& event) {
  data.live_id = event.live_id;
  data.recent_base += data.recent_events.size();
  data.recent_events.clear();
  data.like_index.clear();
  for (auto& [id, runtime] : data.overlays) {
    for (auto& [name, state] : runtime.states) state = new_source_state(std::move(state.def));
    runtime.round = 1;
    runtime.round_started_at_ms = event.at_ms;
  }
}

void append_recent(OverlayOpsData& data, const OpEvent& event) {
  if (data.recent_events.size() >= kMaxRecentEvents) {
    data.recent_events.pop_front();
    ++data.recent_base;
  }
  data.recent_events.push_back(event);
}

// Likes of one user within one second share a record; comments and joins are not kept.
void record_recent(OverlayOpsData& data, const OpEvent& event) {
  if (event.type == EventCode::Comment || event.type == EventCode::Join) return;
  if (event.type != EventCode::Like || event.user->user_id.empty()) {
    append_recent(data, event);
    return;
  }
  const std::int64_t second = event.at_ms >= 0 ? event.at_ms / 1000 : (event.at_ms - 999) / 1000;
  const auto found = data.like_index.find(event.user->user_id);
  if (found != data.like_index.end() && found->second.second == second &&
      found->second.first >= data.recent_base && found->second.first - data.recent_base < data.recent_events.size()) {
    OpEvent& record = data.recent_events[found->second.first - data.recent_base];
    record.count = sat_add(record.count, event.count);
    record.like_total = std::max(record.like_total, event.like_total);
    return;
  }
  if (found == data.like_index.end() && data.like_index.size() >= kMaxLikeIndex) data.like_index.clear();
  // The event's absolute position once appended, also when the oldest leaves first.
  data.like_index[event.user->user_id] = {data.recent_base + data.recent_events.size(), second};
  append_recent(data, event);
}

bool is_active(SourceState& source, std::int64_t at_ms) {
  if (auto* gate = std::get_if<state::Gate>(&source.op)) return gate->status == TimedStatus::Running;
  auto& timer = std::get<state::Timer>(source.op);
  settle_timer(timer, at_ms);
  return timer.status == TimedStatus::Running && at_ms < timer.ends_at_ms;
}

bool feed_overlay(OverlayRuntime& runtime, const OpEvent& event) {
  bool changed = false;
  std::map<std::string_view, bool> active;
  for (auto& [name, source] : runtime.states) {
    if (!is_timed(source)) continue;
    changed = update_source(source, event, event.at_ms) || changed;
    active.emplace(name, is_active(source, event.at_ms));
  }
  for (auto& [name, source] : runtime.states) {
    if (is_timed(source)) continue;
    if (source.def.when) {
      const auto gate = active.find(*source.def.when);
      if (gate == active.end() || !gate->second) continue;
    }
    changed = update_source(source, event, event.at_ms) || changed;
  }
  return changed;
}

OverlayRuntime& runtime_for(OverlayOpsData& data, std::uint32_t id, std::int64_t now_ms) {
  auto [it, created] = data.overlays.try_emplace(id);
  if (created) it->second.round_started_at_ms = now_ms;
  return it->second;
}

}  // namespace

OverlayOps::OverlayOps() : watch_(async::watch<std::uint64_t>(0).first) {}

bool OverlayOps::apply_event(const OpEvent& event) {
  bool changed = false;
  {
    const std::lock_guard lock(mutex_);
    if (!data_.live_id || *data_.live_id != event.live_id) restart_live(data_, event);
    record_recent(data_, event);
    for (auto& [id, runtime] : data_.overlays) changed = feed_overlay(runtime, event) || changed;
  }
  if (changed) signal();
  return changed;
}

RenderedSources OverlayOps::render_sources(std::uint32_t id, const JsonMap& sources, std::int64_t now_ms) {
  const std::lock_guard lock(mutex_);
  OverlayRuntime& runtime = runtime_for(data_, id, now_ms);
  configure_sources(data_, runtime, sources, now_ms);
  RenderedSources out;
  out.round = {{"n", runtime.round}, {"started_at_ms", runtime.round_started_at_ms}};
  out.data = json::Value::object();
  for (auto& [name, source] : runtime.states) out.data[name] = source_view(source, now_ms);
  return out;
}

void OverlayOps::sync(const std::vector<OverlayView>& overlays, std::int64_t now_ms) {
  {
    const std::lock_guard lock(mutex_);
    std::erase_if(data_.overlays, [&](const auto& entry) {
      return std::ranges::none_of(overlays, [&](const OverlayView& view) { return view.id == entry.first; });
    });
    for (const OverlayView& view : overlays) configure_sources(data_, runtime_for(data_, view.id, now_ms), view.sources, now_ms);
  }
  signal();
}

std::optional<std::int64_t> OverlayOps::earliest_timer_end(std::uint32_t id) {
  const std::lock_guard lock(mutex_);
  const auto found = data_.overlays.find(id);
  if (found == data_.overlays.end()) return std::nullopt;
  std::optional<std::int64_t> earliest;
  for (const auto& [name, source] : found->second.states) {
    const auto* timer = std::get_if<state::Timer>(&source.op);
    if (timer && timer->status == TimedStatus::Running && (!earliest || timer->ends_at_ms < *earliest)) {
      earliest = timer->ends_at_ms;
    }
  }
  return earliest;
}

void OverlayOps::signal() { watch_.send(version_.fetch_add(1) + 1); }

async::WatchReceiver<std::uint64_t> OverlayOps::subscribe() const { return watch_.subscribe(); }

void configure_sources(const OverlayOpsData& data, OverlayRuntime& runtime, const JsonMap& sources, std::int64_t now_ms) {
  std::expected<SourceDefs, std::string> compiled = compile_sources(sources);
  SourceDefs defs = compiled ? std::move(*compiled) : SourceDefs{};
  std::erase_if(runtime.states, [&](const auto& entry) { return !defs.contains(entry.first); });
  std::erase_if(runtime.fingerprints, [&](const auto& entry) { return !defs.contains(entry.first); });
  for (auto& [name, def] : defs) {
    const auto object = sources.find(name);
    std::string fingerprint = object == sources.end() ? std::string() : json::to_text(object->second);
    const auto known = runtime.fingerprints.find(name);
    if (known != runtime.fingerprints.end() && known->second == fingerprint) continue;
    SourceState state = new_source_state(std::move(def));
    const bool replayed = !state.def.when && !is_timed(state);
    if (replayed) {
      const std::int64_t start = state.def.scope == SourceScope::Live ? std::numeric_limits<std::int64_t>::min()
                                                                      : runtime.round_started_at_ms;
      for (const OpEvent& event : data.recent_events) {
        if (event.at_ms >= start) update_source(state, event, now_ms);
      }
    }
    runtime.states.insert_or_assign(name, std::move(state));
    runtime.fingerprints.insert_or_assign(name, std::move(fingerprint));
  }
}

void sync_overlays(LocalApiState& state) {
  const std::shared_ptr<OverlaySource> source = state.overlay_source.get();
  const std::vector<OverlayView> overlays = source ? source->list() : std::vector<OverlayView>{};
  const std::int64_t now_ms = state.ports.clock->now_ms();
  state.overlay_ops->sync(overlays, now_ms);
}

void apply_live_event(LocalApiState& state, const json::Value& tree) {
  std::optional<OpEvent> event = read_op_event(tree, state.ports.clock->now_ms());
  if (event) state.overlay_ops->apply_event(*event);
}

}  // namespace qv::local_api
