// platform/cloud/metrics_lives_records.hpp - a page of lives, a live's minutes and its gifters.
//
// Read as metrics_records.hpp describes: counts are unsigned (a 32-bit one above its range fails),
// texts are kept as received, an absent or null optional is none, unknown keys are skipped.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/cloud/metrics_records.hpp"
#include "qv/json/shape.hpp"

namespace qv::app::platform::cloud {

// A game played in a live of the lives list.
struct GameRef {
  std::string game_id;
  std::string name;
  std::string platform;

  friend bool operator==(const GameRef&, const GameRef&) = default;
};

constexpr auto json_shape(std::type_identity<GameRef>) {
  return json::record<GameRef>("GameRef", json::field("game_id", &GameRef::game_id),
                               json::field("name", &GameRef::name), json::field("platform", &GameRef::platform));
}
// One live of the lives list.
struct LiveItem {
  std::string live_id;
  std::string room_id;
  std::string unique_id;
  bool observer = false;
  LiveStatus status = LiveStatus::Active;
  std::string started_at;
  std::optional<std::string> ended_at;
  std::optional<std::string> end_reason;
  std::uint64_t duration_s = 0;
  Totals totals;
  std::vector<GameRef> games;

  friend bool operator==(const LiveItem&, const LiveItem&) = default;
};

constexpr auto json_shape(std::type_identity<LiveItem>) {
  return json::record<LiveItem>(
      "LiveItem", json::field("live_id", &LiveItem::live_id), json::field("room_id", &LiveItem::room_id),
      json::field("unique_id", &LiveItem::unique_id), json::field("observer", &LiveItem::observer),
      json::field("status", &LiveItem::status), json::field("started_at", &LiveItem::started_at),
      json::field("ended_at", &LiveItem::ended_at), json::field("end_reason", &LiveItem::end_reason),
      json::field("duration_s", &LiveItem::duration_s), json::field("totals", &LiveItem::totals),
      json::field("games", &LiveItem::games));
}
// A page of "/v1/metrics/lives"; `next_cursor` is none on the last page.
struct LivesPage {
  std::vector<LiveItem> items;
  std::optional<std::string> next_cursor;

  friend bool operator==(const LivesPage&, const LivesPage&) = default;
};

constexpr auto json_shape(std::type_identity<LivesPage>) {
  return json::record<LivesPage>("LivesPage", json::field("items", &LivesPage::items),
                                 json::field("next_cursor", &LivesPage::next_cursor));
}
// One minute of a live; `viewers` is none when the minute has no viewer figure.
struct MinuteRow {
  std::string minute_ts;
  std::uint32_t offset_min = 0;
  std::optional<std::uint64_t> viewers;
  std::uint64_t likes = 0;
  std::uint64_t comments = 0;
  std::uint64_t joins = 0;
  std::uint64_t gifts = 0;
  std::uint64_t diamonds = 0;

  friend bool operator==(const MinuteRow&, const MinuteRow&) = default;
};

constexpr auto json_shape(std::type_identity<MinuteRow>) {
  return json::record<MinuteRow>(
      "MinuteRow", json::field("minute_ts", &MinuteRow::minute_ts), json::field("offset_min", &MinuteRow::offset_min),
      json::field("viewers", &MinuteRow::viewers), json::field("likes", &MinuteRow::likes),
      json::field("comments", &MinuteRow::comments), json::field("joins", &MinuteRow::joins),
      json::field("gifts", &MinuteRow::gifts), json::field("diamonds", &MinuteRow::diamonds));
}
// The minute series of one live, in the cloud's order, gaps kept.
struct LiveMinutes {
  std::string live_id;
  LiveStatus status = LiveStatus::Active;
  std::string start_minute;
  std::optional<std::string> end_minute;
  bool complete = false;
  std::optional<std::string> summary_updated_at;
  std::vector<MinuteRow> minutes;

  friend bool operator==(const LiveMinutes&, const LiveMinutes&) = default;
};

constexpr auto json_shape(std::type_identity<LiveMinutes>) {
  return json::record<LiveMinutes>(
      "LiveMinutes", json::field("live_id", &LiveMinutes::live_id), json::field("status", &LiveMinutes::status),
      json::field("start_minute", &LiveMinutes::start_minute), json::field("end_minute", &LiveMinutes::end_minute),
      json::field("complete", &LiveMinutes::complete),
      json::field("summary_updated_at", &LiveMinutes::summary_updated_at),
      json::field("minutes", &LiveMinutes::minutes));
}
// One row of a live's gifter ranking.
struct TopGifter {
  std::uint32_t rank = 0;
  std::string viewer_id;
  std::string unique_id;
  std::string nickname;
  std::string avatar_url;
  std::uint64_t diamonds = 0;
  std::uint64_t gifts = 0;

  friend bool operator==(const TopGifter&, const TopGifter&) = default;
};

constexpr auto json_shape(std::type_identity<TopGifter>) {
  return json::record<TopGifter>(
      "TopGifter", json::field("rank", &TopGifter::rank), json::field("viewer_id", &TopGifter::viewer_id),
      json::field("unique_id", &TopGifter::unique_id), json::field("nickname", &TopGifter::nickname),
      json::field("avatar_url", &TopGifter::avatar_url), json::field("diamonds", &TopGifter::diamonds),
      json::field("gifts", &TopGifter::gifts));
}
// A page of a live's gifter ranking.
struct TopGiftersPage {
  std::string live_id;
  std::optional<std::string> summary_updated_at;
  std::vector<TopGifter> items;
  std::optional<std::string> next_cursor;

  friend bool operator==(const TopGiftersPage&, const TopGiftersPage&) = default;
};

constexpr auto json_shape(std::type_identity<TopGiftersPage>) {
  return json::record<TopGiftersPage>("TopGiftersPage", json::field("live_id", &TopGiftersPage::live_id),
                                      json::field("summary_updated_at", &TopGiftersPage::summary_updated_at),
                                      json::field("items", &TopGiftersPage::items),
                                      json::field("next_cursor", &TopGiftersPage::next_cursor));
}
}  // namespace qv::app::platform::cloud
