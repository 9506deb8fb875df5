// metrics/services/lives_service.hpp - the lives list: its request path and its cards.
//
// The list always asks for every live ("observer=all") and lets the cloud choose the page size;
// a cursor, when given (an empty one too), is appended percent-encoded byte by byte. Each live of
// the page becomes one card, in the page's order, with its duration split into whole hours and
// minutes (never rounded up).
//
// Lives on: any thread (pure functions, plain values).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/cloud/metrics_lives_records.hpp"
#include "qv/json/shape.hpp"

namespace qv::app::metrics {

struct Duration {
  std::uint64_t hours = 0;
  std::uint64_t minutes = 0;

  friend bool operator==(const Duration&, const Duration&) = default;
};

constexpr auto json_shape(std::type_identity<Duration>) {
  return json::record<Duration>("Duration", json::field("hours", &Duration::hours),
                                json::field("minutes", &Duration::minutes));
}

struct LiveCard {
  std::string live_id;
  std::string unique_id;
  bool observer = false;
  platform::cloud::LiveStatus status = platform::cloud::LiveStatus::Active;
  std::string started_at;
  std::uint64_t duration_s = 0;
  Duration duration;
  std::uint64_t diamonds = 0;
  std::uint64_t gifts = 0;
  std::uint64_t viewers_peak = 0;
  std::vector<std::string> game_names;

  friend bool operator==(const LiveCard&, const LiveCard&) = default;
};

constexpr auto json_shape(std::type_identity<LiveCard>) {
  return json::record<LiveCard>(
      "LiveCard", json::field("live_id", &LiveCard::live_id), json::field("unique_id", &LiveCard::unique_id),
      json::field("observer", &LiveCard::observer), json::field("status", &LiveCard::status),
      json::field("started_at", &LiveCard::started_at), json::field("duration_s", &LiveCard::duration_s),
      json::field("duration", &LiveCard::duration), json::field("diamonds", &LiveCard::diamonds),
      json::field("gifts", &LiveCard::gifts), json::field("viewers_peak", &LiveCard::viewers_peak),
      json::field("game_names", &LiveCard::game_names));
}

struct LivesView {
  std::vector<LiveCard> cards;
  std::optional<std::string> next_cursor;

  friend bool operator==(const LivesView&, const LivesView&) = default;
};

constexpr auto json_shape(std::type_identity<LivesView>) {
  return json::record<LivesView>("LivesView", json::field("cards", &LivesView::cards),
                                 json::field("next_cursor", &LivesView::next_cursor));
}

// "/v1/metrics/lives?observer=all", then "&cursor=" and the encoded cursor when one is given.
[[nodiscard]] std::string lives_path(const std::optional<std::string>& cursor);

[[nodiscard]] Duration split_duration(std::uint64_t seconds) noexcept;

[[nodiscard]] LivesView lives_view(platform::cloud::LivesPage page);

}  // namespace qv::app::metrics
