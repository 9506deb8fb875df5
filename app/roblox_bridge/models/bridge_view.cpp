// roblox_bridge/models/bridge_view.cpp - the cached mailboxes merged with the uplink's games.
#include "roblox_bridge/models/bridge_view.hpp"

#include <algorithm>
#include <charconv>

namespace qv::app::roblox_bridge {

// Joins cached mailboxes with the uplink's games into one view, in mailbox order; a game without a
// mailbox gets no entry. The time in an ack is the number before its first dash, so
// "1767225600000-4" gives 1767225600000, while empty, non-digit, zero or overflowing text gives
// none.
std::optional<std::int64_t> ack_at_ms(std::string_view ack) {
  std::string_view head = ack.substr(0, ack.find('-'));
  if (head.starts_with('+')) head.remove_prefix(1);
  if (head.empty() || !std::all_of(head.begin(), head.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(head.data(), head.data() + head.size(), value);
  if (error != std::errc() || end != head.data() + head.size() || value <= 0) return std::nullopt;
  return value;
}

bool is_stale(const ViewCache& cache, std::int64_t now_ms) {
  if (!cache.failing_since_ms) return false;
  // Age counts from the last fetch time, or from the start of the failures when there is none.
  // Without a current failure the cache is not stale, however old.
  const std::int64_t since = cache.fetched_at_ms.value_or(*cache.failing_since_ms);
  return now_ms - since >= kStaleAfterMs;
}

BridgeView build_bridge_view(const ViewCache& cache, const BridgeStatus& status, std::int64_t now_ms) {
  BridgeView view{cache.fetched_at_ms, is_stale(cache, now_ms), cache.last_error, {}};
  view.games.reserve(cache.mailboxes.size());
  for (const platform::cloud::ServerMailbox& mailbox : cache.mailboxes) {
    GameView game{mailbox.game_id,   mailbox.game_name,       mailbox.active,        mailbox.session,
                  mailbox.types,     mailbox.pending_events,  mailbox.pending_bytes, mailbox.ack,
                  ack_at_ms(mailbox.ack), mailbox.live_id,    mailbox.ended_at,      std::nullopt,
                  std::nullopt,      std::nullopt};
    // The first game with the same id wins; without one, the local fields stay unset.
    const auto local = std::find_if(status.games.begin(), status.games.end(),
                                    [&](const GameStatus& g) { return g.game_id == mailbox.game_id; });
    if (local != status.games.end()) {
      game.local_state = local->state;
      // An empty code means the answer had none, so the field stays null.
      if (!local->last_code.empty()) game.last_code = local->last_code;
    }
    view.games.push_back(std::move(game));
  }
  return view;
}

}  // namespace qv::app::roblox_bridge
