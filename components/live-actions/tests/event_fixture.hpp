// event_fixture.hpp - live events and rules for the matching and firing tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "qv/live_actions/rule.hpp"
#include "qv/live_actions/rule_event.hpp"

namespace qv::live_actions::testing {

// Shared by the events built here, so they belong to one live unless likes() is given another id.
inline constexpr const char* kLive = "01890a5d-ac96-774b-bcce-b302099a8057";

inline tiktok_decoder::LiveUser user(std::string id, std::string nickname = "Rosa") {
  tiktok_decoder::LiveUser out;
  out.user_id = std::move(id);
  // Built from out.user_id because id has already been moved from; user "1" becomes "u1".
  out.unique_id = "u" + out.user_id;
  out.nickname = std::move(nickname);
  return out;
}

// Passing std::nullopt gives an event without a user. The event id is the same for each call, so a
// test that needs distinct ids has to set them.
inline RuleEvent event_of(EventKind kind, std::optional<tiktok_decoder::LiveUser> who = user("1")) {
  RuleEvent event;
  event.id = "tt:1";
  event.live_id = kLive;
  event.kind = kind;
  event.user = std::move(who);
  return event;
}

// Sets no streak data; streak_gift() builds on this and adds it.
inline RuleEvent plain_gift(std::string gift_id, std::uint32_t count, std::uint64_t diamonds_unit = 1) {
  RuleEvent event = event_of(EventKind::Gift);
  tiktok_decoder::LiveGift gift;
  gift.gift_id = std::move(gift_id);
  gift.name = "Rose";
  gift.count = count;
  gift.diamonds_unit = diamonds_unit;
  event.gift = gift;
  return event;
}

// A message of a streak: `total` so far, `count` as the message reports it.
inline RuleEvent streak_gift(std::uint32_t total, bool ended = false, std::uint32_t count = 1,
                             std::string streak_id = "s1", std::string user_id = "1") {
  RuleEvent event = plain_gift("5655", count);
  // Replaces the default user "1" that event_of() filled in, so streaks of different senders can
  // be built.
  event.user = user(std::move(user_id));
  // plain_gift() has already filled event.gift, which the arrow access relies on.
  event.gift->streakable = true;
  event.gift->streak = tiktok_decoder::LiveStreak{std::move(streak_id), total, ended};
  return event;
}

inline RuleEvent comment(std::string text) {
  RuleEvent event = event_of(EventKind::Comment);
  event.comment = std::move(text);
  return event;
}

// A total of 0 is the default, for tests that look at the count alone.
inline RuleEvent likes(std::uint64_t count, std::uint64_t total = 0, std::string live_id = kLive) {
  RuleEvent event = event_of(EventKind::Like);
  event.like = tiktok_decoder::LiveLike{count, total};
  event.live_id = std::move(live_id);
  return event;
}

inline Rule rule_of(std::string id, Trigger trigger, std::uint8_t priority = 5, std::uint32_t cooldown_seconds = 0) {
  Rule rule;
  rule.rule_id = std::move(id);
  // Reads rule.rule_id, since id was moved from above.
  rule.name = "Regla " + rule.rule_id;
  rule.enabled = true;
  rule.priority = priority;
  rule.cooldown_seconds = cooldown_seconds;
  rule.trigger = std::move(trigger);
  // One short wait gives the rule an action that needs neither voice nor input.
  rule.actions = {Action{"wait", {{"ms", {std::uint64_t{10}}}}}};
  return rule;
}

}  // namespace qv::live_actions::testing
