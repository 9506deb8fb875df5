// qv/live_actions/rule_event.cpp - a captured live event in the matcher's form.
#include "qv/live_actions/rule_event.hpp"

namespace qv::live_actions {

RuleEvent to_rule_event(const tiktok_decoder::LiveEvent& event) {
  RuleEvent out;
  out.id = event.id;
  out.ts = event.ts;
  out.live_id = event.live_id.to_string();
  if (event.game_id) out.game_id = event.game_id->to_string();
  out.room_id = event.room_id;
  out.test = event.test;
  out.kind = event.type;
  out.user = event.user;
  out.gift = event.gift;
  out.comment = event.comment;
  out.like = event.like;
  out.viewers = event.viewers;
  out.subscribe_months = event.subscribe;
  return out;
}

}  // namespace qv::live_actions
