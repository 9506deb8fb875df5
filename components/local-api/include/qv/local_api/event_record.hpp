// qv/local_api/event_record.hpp - the game event record in its typed form, and `read_event`.
//
// The local API forwards each live event as the JSON tree the capture side wrote and reads a copy
// into `Event` only where it must look inside (rule dispatch). The reader takes what the writer
// writes and more: any key order, unknown keys skipped (a game's copy adds `actions`), null or an
// absent key for every optional value, `gift.count` and `streak.total` as u64, any text for `ts`,
// `live_id` and `game_id`, and each record also as an array of its values in declaration order.
// `type` is an event name or a single-key map {"gift": null}.
//
// Lives on: any thread (pure function).
// Errors: the strict reader's one-line text (qv/json/error_text.hpp).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>

#include "qv/json/shape.hpp"
#include "qv/json/value.hpp"
#include "qv/tiktok_decoder/live_event.hpp"

namespace qv::local_api {

using tiktok_decoder::EventKind;

struct Badges {
  bool moderator = false;
  bool subscriber = false;
  bool follower = false;
  bool top_gifter = false;
  std::uint32_t fan_club_level = 0;
  std::uint32_t gifter_level = 0;
  friend bool operator==(const Badges&, const Badges&) = default;
};

struct User {
  std::string user_id;
  std::string unique_id;
  std::string nickname;
  std::string avatar_url;
  Badges badges;
  friend bool operator==(const User&, const User&) = default;
};

struct Streak {
  std::string streak_id;
  std::uint64_t total = 0;
  bool ended = false;
  friend bool operator==(const Streak&, const Streak&) = default;
};

struct Gift {
  std::string gift_id;
  std::string name;
  std::string image_url;
  std::optional<std::string> roblox_image_id;
  std::uint64_t count = 0;
  std::uint64_t diamonds_unit = 0;
  std::uint64_t diamonds_total = 0;
  bool streakable = false;
  std::optional<Streak> streak;
  friend bool operator==(const Gift&, const Gift&) = default;
};

struct Comment {
  std::string text;
  friend bool operator==(const Comment&, const Comment&) = default;
};

struct Like {
  std::uint64_t count = 0;
  std::uint64_t total = 0;
  friend bool operator==(const Like&, const Like&) = default;
};

struct Viewers {
  std::uint64_t current = 0;
  std::optional<std::uint64_t> total_unique;
  friend bool operator==(const Viewers&, const Viewers&) = default;
};

struct Subscribe {
  std::uint32_t months = 0;
  friend bool operator==(const Subscribe&, const Subscribe&) = default;
};

struct Event {
  std::uint8_t v = 0;
  std::string id;
  EventKind type = EventKind::Gift;
  std::string ts;
  std::string live_id;
  std::optional<std::string> game_id;
  std::string room_id;
  bool test = false;
  std::optional<User> user;
  std::optional<Gift> gift;
  std::optional<Comment> comment;
  std::optional<Like> like;
  std::optional<Viewers> viewers;
  std::optional<Subscribe> subscribe;
  friend bool operator==(const Event&, const Event&) = default;
};

[[nodiscard]] std::expected<Event, std::string> read_event(const json::Value& record);

constexpr auto json_shape(std::type_identity<Badges>) {
  return json::record<Badges>("Badges", json::field("moderator", &Badges::moderator),
                              json::field("subscriber", &Badges::subscriber), json::field("follower", &Badges::follower),
                              json::field("top_gifter", &Badges::top_gifter),
                              json::field("fan_club_level", &Badges::fan_club_level),
                              json::field("gifter_level", &Badges::gifter_level));
}
constexpr auto json_shape(std::type_identity<User>) {
  return json::record<User>("User", json::field("user_id", &User::user_id), json::field("unique_id", &User::unique_id),
                            json::field("nickname", &User::nickname), json::field("avatar_url", &User::avatar_url),
                            json::field("badges", &User::badges));
}
constexpr auto json_shape(std::type_identity<Streak>) {
  return json::record<Streak>("Streak", json::field("streak_id", &Streak::streak_id),
                              json::field("total", &Streak::total), json::field("ended", &Streak::ended));
}
constexpr auto json_shape(std::type_identity<Gift>) {
  return json::record<Gift>("Gift", json::field("gift_id", &Gift::gift_id), json::field("name", &Gift::name),
                            json::field("image_url", &Gift::image_url),
                            json::field("roblox_image_id", &Gift::roblox_image_id), json::field("count", &Gift::count),
                            json::field("diamonds_unit", &Gift::diamonds_unit),
                            json::field("diamonds_total", &Gift::diamonds_total),
                            json::field("streakable", &Gift::streakable), json::field("streak", &Gift::streak));
}
constexpr auto json_shape(std::type_identity<Comment>) {
  return json::record<Comment>("Comment", json::field("text", &Comment::text));
}
constexpr auto json_shape(std::type_identity<Like>) {
  return json::record<Like>("Like", json::field("count", &Like::count), json::field("total", &Like::total));
}
constexpr auto json_shape(std::type_identity<Viewers>) {
  return json::record<Viewers>("Viewers", json::field("current", &Viewers::current),
                               json::field("total_unique", &Viewers::total_unique));
}
constexpr auto json_shape(std::type_identity<Subscribe>) {
  return json::record<Subscribe>("Subscribe", json::field("months", &Subscribe::months));
}
constexpr auto json_shape(std::type_identity<Event>) {
  return json::record<Event>(
      "Event", json::field("v", &Event::v), json::field("id", &Event::id), json::field("type", &Event::type),
      json::field("ts", &Event::ts), json::field("live_id", &Event::live_id), json::field("game_id", &Event::game_id),
      json::field("room_id", &Event::room_id), json::field("test", &Event::test), json::field("user", &Event::user),
      json::field("gift", &Event::gift), json::field("comment", &Event::comment), json::field("like", &Event::like),
      json::field("viewers", &Event::viewers), json::field("subscribe", &Event::subscribe));
}

}  // namespace qv::local_api
