// platform/cloud/metrics_compare_records.hpp - comparisons of lives and of games.
//
// Read as metrics_records.hpp describes. Averages and rates are any JSON number or null; the
// observer filter is one of "all", "only", "exclude", any other text fails.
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

// One minute of a compared live's curve, counted from its start.
struct CompareMinute {
  std::uint32_t offset_min = 0;
  std::optional<std::uint64_t> viewers;
  std::uint64_t likes = 0;
  std::uint64_t comments = 0;
  std::uint64_t joins = 0;
  std::uint64_t gifts = 0;
  std::uint64_t diamonds = 0;

  friend bool operator==(const CompareMinute&, const CompareMinute&) = default;
};

constexpr auto json_shape(std::type_identity<CompareMinute>) {
  return json::record<CompareMinute>(
      "CompareMinute", json::field("offset_min", &CompareMinute::offset_min),
      json::field("viewers", &CompareMinute::viewers), json::field("likes", &CompareMinute::likes),
      json::field("comments", &CompareMinute::comments), json::field("joins", &CompareMinute::joins),
      json::field("gifts", &CompareMinute::gifts), json::field("diamonds", &CompareMinute::diamonds));
}
// One compared live.
struct CompareLiveItem {
  std::string live_id;
  std::string unique_id;
  bool observer = false;
  LiveStatus status = LiveStatus::Active;
  std::string started_at;
  std::optional<std::string> ended_at;
  std::uint64_t duration_s = 0;
  Totals totals;
  std::uint64_t gifters = 0;
  std::optional<double> viewers_avg;
  std::optional<double> diamonds_per_hour;
  std::optional<double> comments_per_minute;
  std::optional<double> likes_per_minute;
  std::optional<std::vector<CompareMinute>> minutes;

  friend bool operator==(const CompareLiveItem&, const CompareLiveItem&) = default;
};

constexpr auto json_shape(std::type_identity<CompareLiveItem>) {
  return json::record<CompareLiveItem>(
      "CompareLiveItem", json::field("live_id", &CompareLiveItem::live_id),
      json::field("unique_id", &CompareLiveItem::unique_id), json::field("observer", &CompareLiveItem::observer),
      json::field("status", &CompareLiveItem::status), json::field("started_at", &CompareLiveItem::started_at),
      json::field("ended_at", &CompareLiveItem::ended_at), json::field("duration_s", &CompareLiveItem::duration_s),
      json::field("totals", &CompareLiveItem::totals), json::field("gifters", &CompareLiveItem::gifters),
      json::field("viewers_avg", &CompareLiveItem::viewers_avg),
      json::field("diamonds_per_hour", &CompareLiveItem::diamonds_per_hour),
      json::field("comments_per_minute", &CompareLiveItem::comments_per_minute),
      json::field("likes_per_minute", &CompareLiveItem::likes_per_minute),
      json::field("minutes", &CompareLiveItem::minutes));
}
// The answer of a comparison of lives.
struct CompareLivesResponse {
  std::string kind;
  std::vector<CompareLiveItem> items;

  friend bool operator==(const CompareLivesResponse&, const CompareLivesResponse&) = default;
};

constexpr auto json_shape(std::type_identity<CompareLivesResponse>) {
  return json::record<CompareLivesResponse>("CompareLivesResponse", json::field("kind", &CompareLivesResponse::kind),
                                            json::field("items", &CompareLivesResponse::items));
}
enum class ObserverFilter : std::uint8_t { All, Only, Exclude };

constexpr auto json_shape(std::type_identity<ObserverFilter>) {
  return json::enumeration<ObserverFilter>(
      {{"all", ObserverFilter::All}, {"only", ObserverFilter::Only}, {"exclude", ObserverFilter::Exclude}});
}

// One compared game.
struct CompareGameItem {
  std::string game_id;
  std::string name;
  std::string platform;
  std::uint64_t lives = 0;
  std::uint64_t sessions = 0;
  std::uint64_t sessions_duration_s = 0;
  std::uint64_t diamonds = 0;
  std::uint64_t gifts = 0;
  std::uint64_t events = 0;
  std::optional<double> diamonds_per_hour;
  std::optional<double> events_per_hour;

  friend bool operator==(const CompareGameItem&, const CompareGameItem&) = default;
};

constexpr auto json_shape(std::type_identity<CompareGameItem>) {
  return json::record<CompareGameItem>(
      "CompareGameItem", json::field("game_id", &CompareGameItem::game_id), json::field("name", &CompareGameItem::name),
      json::field("platform", &CompareGameItem::platform), json::field("lives", &CompareGameItem::lives),
      json::field("sessions", &CompareGameItem::sessions),
      json::field("sessions_duration_s", &CompareGameItem::sessions_duration_s),
      json::field("diamonds", &CompareGameItem::diamonds), json::field("gifts", &CompareGameItem::gifts),
      json::field("events", &CompareGameItem::events),
      json::field("diamonds_per_hour", &CompareGameItem::diamonds_per_hour),
      json::field("events_per_hour", &CompareGameItem::events_per_hour));
}
// The answer of a comparison of games.
struct CompareGamesResponse {
  std::string kind;
  std::optional<std::string> from;
  std::optional<std::string> to;
  ObserverFilter observer = ObserverFilter::All;
  std::vector<CompareGameItem> items;

  friend bool operator==(const CompareGamesResponse&, const CompareGamesResponse&) = default;
};

constexpr auto json_shape(std::type_identity<CompareGamesResponse>) {
  return json::record<CompareGamesResponse>(
      "CompareGamesResponse", json::field("kind", &CompareGamesResponse::kind),
      json::field("from", &CompareGamesResponse::from), json::field("to", &CompareGamesResponse::to),
      json::field("observer", &CompareGamesResponse::observer), json::field("items", &CompareGamesResponse::items));
}
}  // namespace qv::app::platform::cloud
