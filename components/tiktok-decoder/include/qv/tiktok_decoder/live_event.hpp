// qv/tiktok_decoder/live_event.hpp - LiveEvent, the one normalised record of something on a live.
//
// Live capture fills one `LiveEvent` per webcast message it understands; every consumer (event
// feed, game dispatch, outboxes, recording, the chat reader, the UI feed) reads this record or its
// JSON form. The JSON form always holds all 14 top-level keys in this order: v, id, type, ts,
// live_id, game_id, room_id, test, user, gift, comment, like, viewers, subscribe; an absent part is
// null, never left out, and the keys of every part follow their declared order as well.
//
// This header pulls in no Asio: every area may include it.
//
// Lives on: any thread (plain values; every consumer owns its copy).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "qv/json/shape.hpp"
#include "qv/json/value.hpp"
#include "qv/text/ids.hpp"

namespace qv::tiktok_decoder {

// The kind of an event. Values are only ever appended.
enum class EventKind : std::uint8_t { Gift, Comment, Like, Follow, Share, Subscribe, Join, Viewers };

// "gift", "comment", "like", "follow", "share", "subscribe", "join", "viewers".
[[nodiscard]] std::string_view as_str(EventKind kind) noexcept;

constexpr auto json_shape(std::type_identity<EventKind>) {
  return json::enumeration<EventKind>({{"gift", EventKind::Gift},
                                       {"comment", EventKind::Comment},
                                       {"like", EventKind::Like},
                                       {"follow", EventKind::Follow},
                                       {"share", EventKind::Share},
                                       {"subscribe", EventKind::Subscribe},
                                       {"join", EventKind::Join},
                                       {"viewers", EventKind::Viewers}});
}

// The viewer's standing in this live.
struct LiveBadges {
  bool moderator = false;
  bool subscriber = false;
  bool follower = false;
  bool top_gifter = false;
  std::uint32_t fan_club_level = 0;  // 0 (none) to 1000
  std::uint32_t gifter_level = 0;    // 0 (none) to 1000

  friend bool operator==(const LiveBadges&, const LiveBadges&) = default;
};

constexpr auto json_shape(std::type_identity<LiveBadges>) {
  return json::record<LiveBadges>("LiveBadges", json::field("moderator", &LiveBadges::moderator),
                                  json::field("subscriber", &LiveBadges::subscriber),
                                  json::field("follower", &LiveBadges::follower),
                                  json::field("top_gifter", &LiveBadges::top_gifter),
                                  json::field("fan_club_level", &LiveBadges::fan_club_level),
                                  json::field("gifter_level", &LiveBadges::gifter_level));
}

// The viewer who acted.
struct LiveUser {
  std::string user_id;     // decimal account id, 1 or more
  std::string unique_id;   // the handle (at most 64 characters), or user_id when none was sent
  std::string nickname;    // at most 128 characters, may be empty
  std::string avatar_url;  // an "https://" URL, or the default avatar
  LiveBadges badges;

  friend bool operator==(const LiveUser&, const LiveUser&) = default;
};

constexpr auto json_shape(std::type_identity<LiveUser>) {
  return json::record<LiveUser>("LiveUser", json::field("user_id", &LiveUser::user_id),
                                json::field("unique_id", &LiveUser::unique_id),
                                json::field("nickname", &LiveUser::nickname),
                                json::field("avatar_url", &LiveUser::avatar_url),
                                json::field("badges", &LiveUser::badges));
}

// A combo of one streakable gift.
struct LiveStreak {
  std::string streak_id;   // the live service's group id, decimal
  std::uint32_t total = 0;  // units of the streak so far, at most 1 000 000
  bool ended = false;

  friend bool operator==(const LiveStreak&, const LiveStreak&) = default;
};

constexpr auto json_shape(std::type_identity<LiveStreak>) {
  return json::record<LiveStreak>("LiveStreak", json::field("streak_id", &LiveStreak::streak_id),
                                  json::field("total", &LiveStreak::total), json::field("ended", &LiveStreak::ended));
}

struct LiveGift {
  std::string gift_id;  // decimal, 1 or more
  std::string name;     // at most 128 characters, or gift_id
  std::string image_url;
  std::optional<std::string> roblox_image_id;  // set only by the Roblox bridge on its copies
  // Units this event reports: 1 to 1 000 000 for a plain gift; for a streak the units new since its
  // previous event (0 on the event that only reports the streak's end).
  std::uint32_t count = 0;
  std::uint64_t diamonds_unit = 0;   // 0 to 1 000 000
  std::uint64_t diamonds_total = 0;  // diamonds_unit * count
  bool streakable = false;
  std::optional<LiveStreak> streak;  // present exactly for streakable gifts

  friend bool operator==(const LiveGift&, const LiveGift&) = default;
};

constexpr auto json_shape(std::type_identity<LiveGift>) {
  return json::record<LiveGift>(
      "LiveGift", json::field("gift_id", &LiveGift::gift_id), json::field("name", &LiveGift::name),
      json::field("image_url", &LiveGift::image_url), json::field("roblox_image_id", &LiveGift::roblox_image_id),
      json::field("count", &LiveGift::count), json::field("diamonds_unit", &LiveGift::diamonds_unit),
      json::field("diamonds_total", &LiveGift::diamonds_total), json::field("streakable", &LiveGift::streakable),
      json::field("streak", &LiveGift::streak));
}

struct LiveLike {
  std::uint64_t count = 0;  // 1 to 1 000 000
  std::uint64_t total = 0;  // the live's total as the service reported it, 0 to 10^12

  friend bool operator==(const LiveLike&, const LiveLike&) = default;
};

constexpr auto json_shape(std::type_identity<LiveLike>) {
  return json::record<LiveLike>("LiveLike", json::field("count", &LiveLike::count),
                                json::field("total", &LiveLike::total));
}

struct LiveViewers {
  std::uint64_t current = 0;                  // 0 to 100 000 000
  std::optional<std::uint64_t> total_unique;  // 1 to 10^9, absent when not reported

  friend bool operator==(const LiveViewers&, const LiveViewers&) = default;
};

constexpr auto json_shape(std::type_identity<LiveViewers>) {
  return json::record<LiveViewers>("LiveViewers", json::field("current", &LiveViewers::current),
                                   json::field("total_unique", &LiveViewers::total_unique));
}

struct LiveEvent {
  static constexpr std::uint8_t kVersion = 1;

  std::uint8_t v = kVersion;
  std::string id;  // "tt:<message id>" or "ag:<UUID v7>"
  EventKind type = EventKind::Gift;
  std::string ts;  // UTC, "%Y-%m-%dT%H:%M:%S%.3fZ"
  text::Uuid live_id;
  std::optional<text::Uuid> game_id;  // never set by live capture
  std::string room_id;                // decimal, "0" when the message had none
  bool test = false;                  // never set by live capture
  std::optional<LiveUser> user;
  std::optional<LiveGift> gift;
  std::optional<std::string> comment;  // 1 to 1000 characters
  std::optional<LiveLike> like;
  std::optional<LiveViewers> viewers;
  std::optional<std::uint32_t> subscribe;  // months

  // The JSON form described at the top of this file.
  [[nodiscard]] json::OrderedValue to_json() const;

  friend bool operator==(const LiveEvent&, const LiveEvent&) = default;
};

// The same form for records that embed a LiveEvent (found by nlohmann's lookup, so json::write and
// json::to_value accept a LiveEvent member).
void to_json(json::OrderedValue& out, const LiveEvent& event);
void to_json(json::Value& out, const LiveEvent& event);

}  // namespace qv::tiktok_decoder
