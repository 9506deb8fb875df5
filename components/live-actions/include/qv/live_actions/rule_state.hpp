// qv/live_actions/rule_state.hpp - what the matcher remembers between events.
//
// The rule-cooldown map holds each rule's last firing (wall-clock Unix milliseconds); the like
// totals hold, per live id and rule id, the running like total a likes_every_n rule has seen, held
// at the largest signed 64-bit value (the stores keep it as a signed integer).
// Both are ordered maps so that copies compare and serialise the same way every time.
//
// Lives on: the thread of the state's owner (plain values).
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace qv::live_actions {

using RuleCooldowns = std::map<std::string, std::int64_t>;
using LikeTotals = std::map<std::string, std::map<std::string, std::uint64_t>>;

}  // namespace qv::live_actions
