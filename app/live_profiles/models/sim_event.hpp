// live_profiles/models/sim_event.hpp - the made-up live event of a test fire.
//
// `SimEvent` is what the UI sends (every field optional; texts are trimmed and a blank one counts
// as absent). `build_sim_event` turns it, with the chosen rule when there is one, into the event
// the orchestrator runs: id "test:<UUID v7>", the time now, live and room "test", test set, a
// viewer "Tester" (or the nickname) whose unique id is the nickname in lower case with spaces as
// "_", follower badge on. The kind is the event's, else the rule trigger's, else gift; a gift
// always reaches the rule's diamond minimum (diamonds_unit = max(1, ceil(min / count))); a comment
// is the event's text, the comment trigger's or "GG"; likes are at least 1 (default the trigger's
// n, else 100); a subscription is 1 month.
//
// Lives on: any thread (plain values, pure function).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "qv/json/shape.hpp"
#include "qv/live_actions/rule.hpp"
#include "qv/live_actions/rule_event.hpp"

namespace qv::app::live_profiles {

enum class SimKind : std::uint8_t { Gift, Comment, Like, Follow, Share, Subscribe, Join };

constexpr auto json_shape(std::type_identity<SimKind>) {
  return json::enumeration<SimKind>({{"gift", SimKind::Gift},
                                     {"comment", SimKind::Comment},
                                     {"like", SimKind::Like},
                                     {"follow", SimKind::Follow},
                                     {"share", SimKind::Share},
                                     {"subscribe", SimKind::Subscribe},
                                     {"join", SimKind::Join}});
}

struct SimEvent {
  std::optional<SimKind> kind = std::nullopt;
  std::optional<std::string> nickname = std::nullopt;
  std::optional<std::string> gift_id = std::nullopt;
  std::optional<std::string> gift_name = std::nullopt;
  std::optional<std::uint64_t> count = std::nullopt;
  std::optional<std::string> comment = std::nullopt;
  std::optional<std::uint64_t> likes = std::nullopt;
};

constexpr auto json_shape(std::type_identity<SimEvent>) {
  using S = SimEvent;
  return json::record<S>("SimEvent", json::field("kind", &S::kind), json::field("nickname", &S::nickname),
                         json::field("gift_id", &S::gift_id), json::field("gift_name", &S::gift_name),
                         json::field("count", &S::count), json::field("comment", &S::comment),
                         json::field("likes", &S::likes));
}

// `rule` is the chosen rule (none without a rule id); `event_id` the new UUID's text.
[[nodiscard]] live_actions::RuleEvent build_sim_event(const SimEvent& sim, const live_actions::Rule* rule,
                                                      std::int64_t now_ms, const std::string& event_id);

}  // namespace qv::app::live_profiles
