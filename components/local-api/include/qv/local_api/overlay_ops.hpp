// qv/local_api/overlay_ops.hpp - the running sources of every overlay, and how live events reach them.
//
// `OverlayOps` holds one `OverlayRuntime` per overlay (its source states, fingerprints and round)
// and the current live's recent events, from which new or changed sources are filled. It sits
// behind one blocking mutex: nothing awaits, performs I/O or calls the overlay source while
// holding it, and the overlay watch channel (a version counter whose receivers are the overlay
// WebSocket sessions) is signalled only after the lock is released.
//
// `apply_event` feeds one live event to every source, timers and gates first so that a source
// gated by `when` sees whether its gate is open; `render_sources` makes sure an overlay's runtime
// matches its resolved sources and returns its round and the view of every source; `sync` follows
// the overlay list, dropping runtimes of overlays that left it.
//
// Lives on: any thread (the one mutex guards everything but the watch channel, which is shared).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qv/async/watch.hpp"
#include "qv/json/value.hpp"
#include "qv/local_api/overlay_source.hpp"
#include "qv/local_api/source_state.hpp"

namespace qv::local_api {

class LocalApiState;

inline constexpr std::size_t kMaxRecentEvents = 50'000;
inline constexpr std::size_t kMaxLikeIndex = 50'000;

struct OverlayRuntime {
  std::map<std::string, std::string, std::less<>> fingerprints;  // source name to its definition's JSON text
  std::map<std::string, SourceState, std::less<>> states;
  std::uint64_t round = 1;
  std::int64_t round_started_at_ms = 0;
};

// Everything the overlay lock guards.
struct OverlayOpsData {
  std::deque<OpEvent> recent_events;  // oldest first
  // User id to (absolute queue position, Unix second) of the user's latest like record.
  std::unordered_map<std::string, std::pair<std::uint64_t, std::int64_t>> like_index;
  std::uint64_t recent_base = 0;  // absolute position of the first recent event
  std::optional<std::string> live_id;
  std::unordered_map<std::uint32_t, OverlayRuntime> overlays;
};

// The round and data objects of an overlay's snapshot.
struct RenderedSources {
  json::Value round;  // {"n", "started_at_ms"}
  json::Value data;   // source name to its view
};

class OverlayOps {
 public:
  OverlayOps();

  // Feeds one event to every source of every overlay; signals the watch channel when a source
  // changed. True when one did.
  bool apply_event(const OpEvent& event);
  // The overlay's round and source views at `now_ms`, after configuring its runtime (created when
  // missing). Never signals.
  [[nodiscard]] RenderedSources render_sources(std::uint32_t id, const JsonMap& sources, std::int64_t now_ms);
  // Keeps runtimes for the listed overlays only, configured from their sources; always signals.
  void sync(const std::vector<OverlayView>& overlays, std::int64_t now_ms);
  // The earliest end of the overlay's running timers, for a session that wakes when it passes.
  [[nodiscard]] std::optional<std::int64_t> earliest_timer_end(std::uint32_t id);

  // Runs `fn` on the guarded data under the lock; `fn` must not block, await or call out.
  template <class Fn>
  decltype(auto) locked(Fn&& fn) {
    const std::lock_guard lock(mutex_);
    return std::forward<Fn>(fn)(data_);
  }

  // Wakes every receiver of the watch channel. Call with the lock released.
  void signal();
  [[nodiscard]] async::WatchReceiver<std::uint64_t> subscribe() const;

 private:
  std::mutex mutex_;  // guards data_ for one event, render, sync or command list
  OverlayOpsData data_;
  std::atomic<std::uint64_t> version_{0};
  async::WatchSender<std::uint64_t> watch_;
};

// Reconciles one overlay's states with its sources object: unchanged sources keep their state,
// new or changed ones start fresh (replayed from the recent events when eligible), removed ones
// go. A sources object that does not compile leaves the overlay without sources. Call under the lock.
void configure_sources(const OverlayOpsData& data, OverlayRuntime& runtime, const JsonMap& sources, std::int64_t now_ms);

// Reads the overlay list from the state's overlay source (empty while none is installed) and the
// clock, then brings the state's overlay runtime in step with it.
void sync_overlays(LocalApiState& state);

// The overlay event of a live event's JSON tree, stamped `at_ms`; none for a test event or a type
// the overlays do not read.
[[nodiscard]] std::optional<OpEvent> read_op_event(const json::Value& tree, std::int64_t at_ms);

// The capture link's overlay intake: reads the tree and applies it with the state's clock.
void apply_live_event(LocalApiState& state, const json::Value& tree);

}  // namespace qv::local_api
