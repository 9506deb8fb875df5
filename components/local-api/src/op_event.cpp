// local_api/op_event.cpp - a live event's JSON tree read into the form the overlay sources read.
#include <memory>

#include "qv/local_api/game_feed.hpp"
#include "qv/local_api/overlay_ops.hpp"
#include "qv/text/text_form.hpp"

namespace qv::local_api {
namespace {

// Flattens a live event's JSON tree into an OpEvent, reading each field by JSON pointer. Events of
// unknown type and test events are turned away first; after that a missing field does not fail the
// read but takes a default, which is zero for the numbers read through this helper.
std::uint64_t u64_at(const json::Value& tree, std::string_view pointer) { return json_u64_at(tree, pointer).value_or(0); }

// The boolean at a JSON pointer; `fallback` when it is missing or not a boolean.
bool bool_at(const json::Value& tree, const char* pointer, bool fallback) {
  const json::Value::json_pointer at(pointer);
  // Tested first because at() throws on a path that does not exist.
  if (!tree.contains(at)) return fallback;
  const json::Value& value = tree.at(at);
  return value.is_boolean() ? value.get<bool>() : fallback;
}

}  // namespace

std::optional<OpEvent> read_op_event(const json::Value& tree, std::int64_t at_ms) {
  const std::optional<EventCode> type = event_code(json_text_at(tree, "/type"));
  // A missing test flag counts as false, so only an explicit true drops the event.
  if (!type || bool_at(tree, "/test", false)) return std::nullopt;
  OpEvent event;
  event.type = *type;
  // count is taken from the gift or the like; other types keep the value a new OpEvent has.
  if (*type == EventCode::Gift) event.count = u64_at(tree, "/gift/count");
  if (*type == EventCode::Like) event.count = u64_at(tree, "/like/count");
  event.live_id = json_text_at(tree, "/live_id");
  // Held through a shared pointer to const, so copies of the event share one user that none of
  // them can change through it.
  event.user = std::make_shared<const OpUser>(OpUser{json_text_at(tree, "/user/user_id"), json_text_at(tree, "/user/unique_id"),
                                                     json_text_at(tree, "/user/nickname"),
                                                     json_text_at(tree, "/user/avatar_url")});
  event.gift_id = json_text_at(tree, "/gift/gift_id");
  event.gift_name = json_text_at(tree, "/gift/name");
  event.image_url = json_text_at(tree, "/gift/image_url");
  event.diamonds_total = u64_at(tree, "/gift/diamonds_total");
  event.streak_id = json_text_at(tree, "/gift/streak/streak_id");
  // Without a flag the streak counts as ended, so a gift that carries no streak is not taken for
  // one still running.
  event.streak_ended = bool_at(tree, "/gift/streak/ended", true);
  event.like_total = u64_at(tree, "/like/total");
  event.months = u64_at(tree, "/subscribe/months");
  event.viewers = u64_at(tree, "/viewers/current");
  // Stays optional, so an unknown total differs from zero, unlike viewers above.
  event.total_unique = json_u64_at(tree, "/viewers/total_unique");
  if (*type == EventCode::Comment) event.text = text::normalize_text(json_text_at(tree, "/comment/text"));
  event.at_ms = at_ms;
  return event;
}

}  // namespace qv::local_api
