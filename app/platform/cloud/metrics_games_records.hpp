// platform/cloud/metrics_games_records.hpp - the games of one live and the user's totals per game.
//
// Read as metrics_records.hpp describes. A share or a rate is any JSON number (integers too);
// `share_of_diamonds` is required, `diamonds_per_hour` may be absent or null.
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

// Diamonds and gifts of a live, or of its time without a game.
struct DiamondsGifts {
  std::uint64_t diamonds = 0;
  std::uint64_t gifts = 0;

  friend bool operator==(const DiamondsGifts&, const DiamondsGifts&) = default;
};

constexpr auto json_shape(std::type_identity<DiamondsGifts>) {
  return json::record<DiamondsGifts>("DiamondsGifts", json::field("diamonds", &DiamondsGifts::diamonds),
                                     json::field("gifts", &DiamondsGifts::gifts));
}
// One game connected during a live.
struct LiveGameItem {
  std::string game_id;
  std::string name;
  std::string platform;
  std::uint64_t sessions = 0;
  std::uint64_t sessions_duration_s = 0;
  std::uint64_t diamonds = 0;
  std::uint64_t gifts = 0;
  std::uint64_t events = 0;
  double share_of_diamonds = 0.0;

  friend bool operator==(const LiveGameItem&, const LiveGameItem&) = default;
};

constexpr auto json_shape(std::type_identity<LiveGameItem>) {
  return json::record<LiveGameItem>(
      "LiveGameItem", json::field("game_id", &LiveGameItem::game_id), json::field("name", &LiveGameItem::name),
      json::field("platform", &LiveGameItem::platform), json::field("sessions", &LiveGameItem::sessions),
      json::field("sessions_duration_s", &LiveGameItem::sessions_duration_s),
      json::field("diamonds", &LiveGameItem::diamonds), json::field("gifts", &LiveGameItem::gifts),
      json::field("events", &LiveGameItem::events), json::field("share_of_diamonds", &LiveGameItem::share_of_diamonds));
}
// How a live's diamonds and gifts split across its games.
struct LiveGamesResponse {
  std::string live_id;
  LiveStatus status = LiveStatus::Active;
  std::optional<std::string> summary_updated_at;
  DiamondsGifts totals;
  std::vector<LiveGameItem> games;
  DiamondsGifts unassigned;

  friend bool operator==(const LiveGamesResponse&, const LiveGamesResponse&) = default;
};

constexpr auto json_shape(std::type_identity<LiveGamesResponse>) {
  return json::record<LiveGamesResponse>("LiveGamesResponse", json::field("live_id", &LiveGamesResponse::live_id),
                                         json::field("status", &LiveGamesResponse::status),
                                         json::field("summary_updated_at", &LiveGamesResponse::summary_updated_at),
                                         json::field("totals", &LiveGamesResponse::totals),
                                         json::field("games", &LiveGamesResponse::games),
                                         json::field("unassigned", &LiveGamesResponse::unassigned));
}
// One game's totals over all of the user's lives.
struct GameTotalItem {
  std::string game_id;
  std::string name;
  std::string platform;
  std::uint64_t lives = 0;
  std::uint64_t sessions_duration_s = 0;
  std::uint64_t diamonds = 0;
  std::uint64_t gifts = 0;
  std::uint64_t events = 0;
  std::optional<double> diamonds_per_hour;
  std::string last_played_at;

  friend bool operator==(const GameTotalItem&, const GameTotalItem&) = default;
};

constexpr auto json_shape(std::type_identity<GameTotalItem>) {
  return json::record<GameTotalItem>(
      "GameTotalItem", json::field("game_id", &GameTotalItem::game_id), json::field("name", &GameTotalItem::name),
      json::field("platform", &GameTotalItem::platform), json::field("lives", &GameTotalItem::lives),
      json::field("sessions_duration_s", &GameTotalItem::sessions_duration_s),
      json::field("diamonds", &GameTotalItem::diamonds), json::field("gifts", &GameTotalItem::gifts),
      json::field("events", &GameTotalItem::events),
      json::field("diamonds_per_hour", &GameTotalItem::diamonds_per_hour),
      json::field("last_played_at", &GameTotalItem::last_played_at));
}
// The answer of "/v1/metrics/games".
struct GamesTotalsResponse {
  std::vector<GameTotalItem> items;

  friend bool operator==(const GamesTotalsResponse&, const GamesTotalsResponse&) = default;
};

constexpr auto json_shape(std::type_identity<GamesTotalsResponse>) {
  return json::record<GamesTotalsResponse>("GamesTotalsResponse", json::field("items", &GamesTotalsResponse::items));
}
}  // namespace qv::app::platform::cloud
