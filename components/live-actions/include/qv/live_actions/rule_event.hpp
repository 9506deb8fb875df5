// qv/live_actions/rule_event.hpp - a live event in the form rule matching reads.
//
// The same members as the capture's `LiveEvent`, with the live id and the game id as text (the
// lower-case hyphenated form of 36 characters), so that events made by the rules editor or a test
// harness, which carry their own ids, take the same road as captured ones.
//
// Lives on: any thread (plain value).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "qv/tiktok_decoder/live_event.hpp"

namespace qv::live_actions {

using tiktok_decoder::EventKind;

struct RuleEvent {
  std::string id;
  std::string ts;
  std::string live_id;
  std::optional<std::string> game_id;
  std::string room_id;
  bool test = false;
  EventKind kind = EventKind::Gift;
  std::optional<tiktok_decoder::LiveUser> user;
  std::optional<tiktok_decoder::LiveGift> gift;
  std::optional<std::string> comment;
  std::optional<tiktok_decoder::LiveLike> like;
  std::optional<tiktok_decoder::LiveViewers> viewers;
  std::optional<std::uint32_t> subscribe_months;

  friend bool operator==(const RuleEvent&, const RuleEvent&) = default;
};

[[nodiscard]] RuleEvent to_rule_event(const tiktok_decoder::LiveEvent& event);

}  // namespace qv::live_actions
